#pragma once

#include "UThumbnailProducer.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ovo {

// One picture file of a tray. Trays, drags and the directory share it: removing it from a tray
// leaves it alive for whoever still holds it.
struct TImagePoolEntry {
    explicit TImagePoolEntry(const QString& fileName = QString());
    // Takes the other's picture, thumbnail slot, tag and size; Index and DragItem stay.
    void CopyFrom(const TImagePoolEntry& other);
    void SetFileName(const QString& fileName);

    QString FileName;    // full path; the key everywhere
    int Index = -1;      // where a tray last found it
    QString DisplayName; // the name as it is on disk; the path when that cannot be found
    int ImageIndex = -1; // slot in the tray's thumbnail list
    int Tag = 0;         // carried along unchanged
    int PixelWidth = -1; // as stored; -1 until the thumbnail is made
    int PixelHeight = -1;
    int DragItem = -1; // the tray row that showed it when a drag began
};

using TImagePoolEntryPtr = std::shared_ptr<TImagePoolEntry>;
using TImagePoolEntries = QList<TImagePoolEntryPtr>;

// Every picture of this run that got a thumbnail, by file name. Names are compared as the file
// system does: on a case-sensitive one, two names that differ in case are two pictures.
class TImageDirectory {
public:
    // The first entry of a name stays.
    void Add(const TImagePoolEntryPtr& entry);
    TImagePoolEntryPtr Find(const QString& fileName) const;
    int Count() const { return int(Entries.size()); }

private:
    QHash<QString, TImagePoolEntryPtr> Entries;
};

TImageDirectory& ImageDirectory();
void ResetImageDirectory();

// The pictures placed in one layout with their thumbnails.
class TImagePoolList {
public:
    // A name already listed keeps its first thumbnail.
    void Add(const TImagePoolEntry& entry, const QImage& bitmap);
    TImagePoolEntryPtr Find(const QString& fileName) const;
    const TImagePoolEntries& Entries() const { return List; }
    const QList<QImage>& Thumbnails() const { return Images; }
    int Count() const { return int(List.size()); }

private:
    TImagePoolEntries List;
    QList<QImage> Images;
    QHash<QString, TImagePoolEntryPtr> ByName;
};

// How many columns a tray lays out: 0 fills the width, 1 is one row, 11 is one row while the
// tray is lower than one and a half cells and fills the width otherwise; other modes (and too
// narrow a tray) give one column.
int ArrangeColumns(int mode, const QSize& client, const QSize& cell, int count);
// Text 1710 with "$COUNT" and "$SELECTED" filled in.
QString CountText(const QString& text, int count, int selected);

// The pictures of one tray, with their thumbnails and selection, in tray order.
class TImagePoolItems : public QAbstractListModel {
    Q_OBJECT
public:
    enum { EntryRole = Qt::UserRole + 1, ThumbnailRole };

    struct TBatch {
        TImagePoolEntries Added;
        QStringList Failed;   // no picture in them
        bool Stopped = false; // the progress callback said stop
    };

    explicit TImagePoolItems(TThumbnailProducer producer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QItemSelectionModel* Selection() { return &Selected; }
    TThumbnailProducer& Producer() { return Maker; }
    int Count() const { return int(Items.size()); }
    int SelectedCount() const;
    TImagePoolEntryPtr Entry(int row) const { return Items.value(row); }
    const QList<QImage>& Thumbnails() const { return Images; }
    QImage ThumbnailBitmap(int imageIndex) const { return Images.value(imageIndex); }

    // The picture, selected: the tray's own entry when it shows it already, else a new one.
    // Null when the file gives no picture (the directory is not touched then).
    TImagePoolEntryPtr AddPicture(const QString& fileName);
    // Many at once, thumbnails made in parallel; files shown already are selected.
    TBatch AddPictures(const QStringList& files,
                       const std::function<bool(int done)>& progress = {});
    // This tray's entry (Index set), else the directory's, else AddPicture.
    TImagePoolEntryPtr FindPicture(const QString& fileName);
    void RemovePicture(const QString& fileName);
    void RemoveAt(int row);
    void RemoveSelected();
    // Shows these entries and thumbnails instead of its own (a mirror of another tray or the
    // pictures of a layout).
    void Assign(const TImagePoolEntries& entries, const QList<QImage>& thumbnails);
    void Clear();

    void SelectAll();
    void DeselectAll();
    // New copies of the pointers in tray order; only the selected ones when asked.
    TImagePoolEntries SelectedEntries(bool onlySelected = true) const;
    int IndexOfEntry(const TImagePoolEntryPtr& entry) const;
    int IndexOfFile(const QString& fileName) const;
    int LastItem() const { return Count() - 1; }

Q_SIGNALS:
    // Count or selection changed: labels follow.
    void CountsChanged();

private:
    QHash<QString, int> RowsByName() const;
    void SelectRows(const QList<int>& rows);

    TThumbnailProducer Maker;
    TImagePoolEntries Items;
    QList<QImage> Images;
    QItemSelectionModel Selected;
};

} // namespace ovo
