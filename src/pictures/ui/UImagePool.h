#pragma once

#include "UOvoPool.h"
#include "pictures/UImagePool.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMimeData;

namespace ovo {

class TThumbnailCache;
struct TSettings;

// What a drag from a tray carries: the files, for this program's drop targets and for others.
QMimeData* PoolDragData(const TImagePoolEntries& entries);
// The files of a drag that began in a tray; empty for any other drag.
QStringList PoolDragFiles(const QMimeData* data);

// The customer's tray of loaded pictures, from which they are dragged into the order or into
// layouts. Failures of an operation leave the tray as it was.
class TImagePool : public TOvoPool {
    Q_OBJECT
public:
    // Fills the camera data sub-menu of a picture; false when the file carries none.
    using TExifFiller = std::function<bool(const QString& file, QMenu* menu)>;
    // Opens a picture in the image editor: the file it wrote, or empty when cancelled.
    using TPictureEditor = std::function<QString(const QString& file)>;

    // With settings, thumbnails are shared through the desktop's cache as they say.
    explicit TImagePool(const TSettings* settings = nullptr, QWidget* parent = nullptr);
    ~TImagePool() override;

    TImagePoolItems& Items() { return Pictures; }
    // New thumbnails are made at this size.
    void SetThumbnailSize(const QSize& size) override;
    int Count() const { return Pictures.Count(); }

    // The picture, selected; null when it gives none (the user is told).
    TImagePoolEntryPtr AddPicture(const QString& fileName, bool arrange = true);
    // Many at once: more than five show the cancellable wait window; the first new one is
    // scrolled into view; the files that give no picture are told in one message.
    TImagePoolEntries AddPictures(const QStringList& files);
    TImagePoolEntryPtr FindPicture(const QString& fileName);
    void RemovePicture(const QString& fileName);
    void RemoveAt(int row);
    void RemoveSelected();
    void SelectAll();
    void DeselectAll();
    TImagePoolEntries SelectedEntries(bool onlySelected = true) const;
    int IndexOfEntry(const TImagePoolEntryPtr& entry) const;
    int LastItem() const { return Pictures.LastItem(); }
    QImage ThumbnailBitmap(int imageIndex) const { return Pictures.ThumbnailBitmap(imageIndex); }
    // The entries of the running drag; empty when none runs.
    TImagePoolEntries DragEntries() const { return Dragged; }

    // 0 shows its own pictures, 1 those of the source tray, 2 those of the layout list.
    void SetViewMode(int mode);
    int ViewMode() const { return Mode; }
    void SetSource(TImagePool* source) { SourcePool = source; }
    void SetLayoutList(const TImagePoolList* list) { LayoutList = list; }
    // 2: the short menu.
    void SetMenuMode(int mode) { MenuMode = mode; }

    // A label shows the count text from now on; the same label twice counts once.
    void RegisterCountLabel(QLabel* label);
    void RefreshCounts();
    // The language changed: menus and hint take the new texts.
    void RefreshTexts();

    void SetExifFiller(TExifFiller filler) { ExifFiller = std::move(filler); }
    // Without an editor the edit commands are not offered.
    void SetPictureEditor(TPictureEditor editor);
    void EditSelected();

    // The menu as it would open for that row (-1: empty space); null when none opens.
    QMenu* PopupFor(int row);

Q_SIGNALS:
    // A double click: the selected pictures are wanted in the order (none: pictures are wanted).
    void PicturesRequested();
    void CountsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void BuildMenus();
    void ShowFailures(const QStringList& files);
    QPixmap DragPicture(const TImagePoolEntry& entry) const;

    std::unique_ptr<TThumbnailCache> Cache;
    TImagePoolItems Pictures;
    int Mode = 0;
    int MenuMode = 0;
    QPointer<TImagePool> SourcePool;
    const TImagePoolList* LayoutList = nullptr;
    QList<QPointer<QLabel>> CountLabels;
    TImagePoolEntries Dragged;
    TExifFiller ExifFiller;
    TPictureEditor Editor;

    QMenu* ItemMenu = nullptr;
    QAction* RemoveItem = nullptr;
    QAction* InfoSeparator = nullptr;
    QAction* NameItem = nullptr;
    QAction* SizeItem = nullptr;
    QAction* ExifSeparator = nullptr;
    QMenu* ExifMenu = nullptr;
    QAction* EditSeparator = nullptr;
    QAction* EditItem = nullptr;
    QMenu* ShortMenu = nullptr;
    QAction* ShortRemove = nullptr;
    QAction* ShortMirror = nullptr;
    QAction* ShortLayout = nullptr;
    QAction* ShortEditSeparator = nullptr;
    QAction* ShortEdit = nullptr;
    QMenu* EmptyMenu = nullptr;
    QAction* EmptyMirror = nullptr;
    QAction* EmptyLayout = nullptr;
};

} // namespace ovo
