/*
 * Keeps picture entries, shared by pointer, among trays, layouts and one directory for the whole
 * run, and shows one tray as a Qt list model with its own selection. A tray holds entries and
 * thumbnails in two parallel lists tied by each entry's ImageIndex. AddPictures has the producer
 * make the thumbnails, appends the new rows in one insertion, registers them in the directory and
 * selects them. The directory and layout lists key names through NameKey, while a tray's own
 * look-ups compare exact names.
 */
#include "UImagePool.h"

#include "foundation/UTools.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace ovo {

namespace {

// What tells two file names apart here.
QString NameKey(const QString& fileName)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // On Windows and macOS names that differ only in case fold to one key, so they count as one
    // picture there.
    return fileName.toCaseFolded();
#else
    return fileName;
#endif
}

// A function-local static, so the directory is built on first use; ResetImageDirectory destroys it
// and the next ImageDirectory call makes a new, empty one.
std::unique_ptr<TImageDirectory>& DirectoryInstance()
{
    static std::unique_ptr<TImageDirectory> instance;
    return instance;
}

} // namespace

TImagePoolEntry::TImagePoolEntry(const QString& fileName)
{
    SetFileName(fileName);
}

void TImagePoolEntry::SetFileName(const QString& fileName)
{
    FileName = fileName;
    // An empty name skips the look-up; when no file part comes back, DisplayName falls back to the
    // full path.
    const QString name = fileName.isEmpty() ? QString() : QFileInfo(ExactName(fileName)).fileName();
    DisplayName = name.isEmpty() ? fileName : name;
}

void TImagePoolEntry::CopyFrom(const TImagePoolEntry& other)
{
    ImageIndex = other.ImageIndex;
    FileName = other.FileName;
    DisplayName = other.DisplayName;
    Tag = other.Tag;
    PixelWidth = other.PixelWidth;
    PixelHeight = other.PixelHeight;
}

void TImageDirectory::Add(const TImagePoolEntryPtr& entry)
{
    // Null entries are ignored, and so is a later entry whose key matches, including a case
    // variant where names fold.
    if (entry && !Entries.contains(NameKey(entry->FileName)))
        Entries.insert(NameKey(entry->FileName), entry);
}

TImagePoolEntryPtr TImageDirectory::Find(const QString& fileName) const
{
    return Entries.value(NameKey(fileName));
}

TImageDirectory& ImageDirectory()
{
    auto& instance = DirectoryInstance();
    if (!instance)
        instance = std::make_unique<TImageDirectory>();
    return *instance;
}

void ResetImageDirectory()
{
    DirectoryInstance().reset();
}

void TImagePoolList::Add(const TImagePoolEntry& entry, const QImage& bitmap)
{
    // A duplicate returns before anything is appended, so Images and List stay the same length and
    // each copy's ImageIndex equals its position in List.
    if (ByName.contains(NameKey(entry.FileName)))
        return;
    auto copy = std::make_shared<TImagePoolEntry>();
    copy->CopyFrom(entry);
    copy->ImageIndex = int(Images.size());
    Images.append(bitmap);
    List.append(copy);
    ByName.insert(NameKey(entry.FileName), copy);
}

TImagePoolEntryPtr TImagePoolList::Find(const QString& fileName) const
{
    return ByName.value(NameKey(fileName));
}

int ArrangeColumns(int mode, const QSize& client, const QSize& cell, int count)
{
    if (cell.width() <= 0 || cell.height() <= 0)
        return 1;
    // Example: client width 1000 and cell width 240 give filling 4. In mode 11, client height 300
    // with cell height 200 gives a ratio of exactly 1.5, which is not above 1.5, so every picture
    // goes in one row; height 301 gives 1.505 and 4 columns. std::max turns 0 columns, such as
    // mode 1 with no pictures, into 1.
    const int filling = client.width() / cell.width();
    int columns = 0;
    switch (mode) {
    case 0:
        columns = filling;
        break;
    case 1:
        columns = count;
        break;
    case 11:
        columns = double(client.height()) / cell.height() > 1.5 ? filling : count;
        break;
    default:
        break;
    }
    return std::max(columns, 1);
}

QString CountText(const QString& text, int count, int selected)
{
    QString result = text;
    result.replace(QLatin1String("$COUNT"), QString::number(count));
    result.replace(QLatin1String("$SELECTED"), QString::number(selected));
    return result;
}

TImagePoolItems::TImagePoolItems(TThumbnailProducer producer, QObject* parent)
    : QAbstractListModel(parent)
    , Maker(std::move(producer))
    , Selected(this)
{
    // Selection changes also emit CountsChanged, so labels showing SelectedCount follow them.
    connect(&Selected, &QItemSelectionModel::selectionChanged, this,
            &TImagePoolItems::CountsChanged);
}

int TImagePoolItems::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : Count();
}

QVariant TImagePoolItems::data(const QModelIndex& index, int role) const
{
    const TImagePoolEntryPtr entry = Entry(index.row());
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return entry->DisplayName;
    case Qt::ToolTipRole:
        return entry->FileName;
    case ThumbnailRole:
        // An ImageIndex outside Images, such as -1, gives a null QImage.
        return Images.value(entry->ImageIndex);
    default:
        return {};
    }
}

Qt::ItemFlags TImagePoolItems::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

int TImagePoolItems::SelectedCount() const
{
    return int(Selected.selectedRows().size());
}

int TImagePoolItems::IndexOfFile(const QString& fileName) const
{
    // A tray tells pictures apart by their exact name, whatever the file system does.
    for (int row = 0; row < Count(); ++row)
        if (Items.at(row)->FileName == fileName)
            return row;
    return -1;
}

int TImagePoolItems::IndexOfEntry(const TImagePoolEntryPtr& entry) const
{
    return int(Items.indexOf(entry));
}

TImagePoolEntryPtr TImagePoolItems::AddPicture(const QString& fileName)
{
    // Going through AddPictures selects the file as well; the row is then found by exact name, and
    // there is none when no thumbnail was made.
    AddPictures({fileName});
    const int row = IndexOfFile(fileName);
    return row >= 0 ? Items.at(row) : nullptr;
}

QHash<QString, int> TImagePoolItems::RowsByName() const
{
    QHash<QString, int> rows;
    rows.reserve(Count());
    for (int row = 0; row < Count(); ++row)
        rows.insert(Items.at(row)->FileName, row);
    return rows;
}

void TImagePoolItems::SelectRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(index(row), index(row));
    Selected.select(selection, QItemSelectionModel::Select);
}

TImagePoolItems::TBatch TImagePoolItems::AddPictures(const QStringList& files,
                                                     const std::function<bool(int)>& progress)
{
    TBatch batch;
    // Thousands of files at once: every look-up by name, insertion and selection is made once
    // for the batch, not once a picture.
    QHash<QString, int> rows = RowsByName();
    QStringList fresh;
    QSet<QString> seen;
    QList<int> shown;
    // Names already in the tray only get their rows selected; new names are kept once each, in
    // their first order, so that fresh.at(i) pairs with made[i] below.
    for (const QString& file : files) {
        if (const auto known = rows.constFind(file); known != rows.constEnd())
            shown.append(*known);
        else if (!seen.contains(file)) {
            seen.insert(file);
            fresh.append(file);
        }
    }
    if (!fresh.isEmpty()) {
        // Returning false from the callback marks the batch Stopped.
        const std::vector<TThumbnail> made = Maker.ProduceAll(fresh, [&](int done) {
            if (progress && !progress(done)) {
                batch.Stopped = true;
                return false;
            }
            return true;
        });
        // A batch that ran while this one waited may have brought some of the same files.
        rows = RowsByName();
        TImagePoolEntries added;
        QList<QImage> bitmaps;
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            const TThumbnail& thumbnail = made[size_t(i)];
            // Only null thumbnails that carry an error count as Failed; the others are dropped
            // without a report.
            if (thumbnail.IsNull()) {
                if (!thumbnail.Error.isEmpty())
                    batch.Failed.append(fresh.at(i));
                continue;
            }
            if (const auto known = rows.constFind(fresh.at(i)); known != rows.constEnd()) {
                shown.append(*known);
                continue;
            }
            auto entry = std::make_shared<TImagePoolEntry>(fresh.at(i));
            entry->PixelWidth = thumbnail.PixelSize.width();
            entry->PixelHeight = thumbnail.PixelSize.height();
            // Both slots are counted ahead of the insertion. Example: 5 thumbnails held and 2
            // entries pending give ImageIndex 7. Images may be longer than Items after removals,
            // so the two numbers can differ.
            entry->ImageIndex = int(Images.size() + bitmaps.size());
            entry->Index = Count() + int(added.size());
            added.append(entry);
            bitmaps.append(thumbnail.Bitmap);
        }
        if (!added.isEmpty()) {
            const int first = Count();
            // One insertion for the whole batch, so views are told once.
            beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
            Images += bitmaps;
            Items += added;
            endInsertRows();
            for (const TImagePoolEntryPtr& entry : std::as_const(added)) {
                // Entries reach the directory only after they are in the tray; where the directory
                // already has the name, its first entry stays.
                ImageDirectory().Add(entry);
                shown.append(entry->Index);
            }
            batch.Added = added;
        }
    }
    // Select adds these rows to the current selection without clearing it.
    SelectRows(shown);
    Q_EMIT CountsChanged();
    return batch;
}

TImagePoolEntryPtr TImagePoolItems::FindPicture(const QString& fileName)
{
    const int row = IndexOfFile(fileName);
    if (row >= 0) {
        // Rows shift when others are removed, so Index is refreshed on every hit.
        Items.at(row)->Index = row;
        return Items.at(row);
    }
    // The directory's entry is returned without being added to this tray.
    if (TImagePoolEntryPtr known = ImageDirectory().Find(fileName))
        return known;
    return AddPicture(fileName);
}

void TImagePoolItems::RemoveAt(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // The thumbnail stays in Images, so the ImageIndex of every remaining entry still points at
    // its own thumbnail.
    Items.removeAt(row);
    endRemoveRows();
    Q_EMIT CountsChanged();
}

void TImagePoolItems::RemovePicture(const QString& fileName)
{
    RemoveAt(IndexOfFile(fileName));
}

void TImagePoolItems::RemoveSelected()
{
    const QModelIndexList rows = Selected.selectedRows();
    QList<int> doomed;
    for (const QModelIndex& row : rows)
        doomed.append(row.row());
    // Descending order, so each removal leaves the rows still to go in place: with rows 2 and 5,
    // row 5 goes first and row 2 is still row 2.
    std::sort(doomed.begin(), doomed.end(), std::greater<int>());
    if (doomed.isEmpty())
        return;
    for (int row : doomed) {
        beginRemoveRows(QModelIndex(), row, row);
        Items.removeAt(row);
        endRemoveRows();
    }
    Selected.clearSelection();
    Q_EMIT CountsChanged();
}

void TImagePoolItems::Assign(const TImagePoolEntries& entries, const QList<QImage>& thumbnails)
{
    beginResetModel();
    // The entries are shared, not copied; their ImageIndex values must point into the given
    // thumbnails for data() to find them.
    Items = entries;
    Images = thumbnails;
    endResetModel();
    Selected.clearSelection();
    Q_EMIT CountsChanged();
}

void TImagePoolItems::Clear()
{
    Assign({}, {});
}

void TImagePoolItems::SelectAll()
{
    if (Count() == 0)
        return;
    // One range covering every row, rather than one selection per row.
    Selected.select(QItemSelection(index(0), index(Count() - 1)), QItemSelectionModel::Select);
}

void TImagePoolItems::DeselectAll()
{
    if (Selected.hasSelection())
        Selected.clearSelection();
}

TImagePoolEntries TImagePoolItems::SelectedEntries(bool onlySelected) const
{
    TImagePoolEntries entries;
    for (int row = 0; row < Count(); ++row)
        if (!onlySelected || Selected.isRowSelected(row))
            entries.append(Items.at(row));
    return entries;
}

} // namespace ovo
