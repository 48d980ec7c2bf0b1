/*
 * Shows the customer's picture tray as a list view over TImagePoolItems, which holds the entries,
 * the selection and the thumbnails. Adding goes through the model, and any files that gave no
 * picture are reported afterwards in one message. SetViewMode either keeps the tray's own pictures
 * or fills it with copies from a source tray or a layout list. BuildMenus recreates every context
 * menu whenever the language, the editor or the view mode changes, and PopupFor adjusts the item
 * menu to the current selection just before it opens. A drag packs the selected entries in row
 * order and exposes them through DragEntries while it runs.
 */
#include "UImagePool.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/UWaitWindow.h"
#include "pictures/UThumbnailCache.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace ovo {

namespace {

// More files than this at once show the wait window.
constexpr int QuietBatch = 5;

// A private MIME type that carries the file names as UTF-8 joined by newlines, set next to the
// plain URLs so that drop targets in this program can recognise a drag that came from a tray.
const QString PoolDragFormat = QStringLiteral("application/x-ovo-image-pool");

// Takes the action's text from Text(number) and also stores that number on the action in the "Tag"
// property.
QAction* Numbered(QMenu* menu, int number)
{
    QAction* action = menu->addAction(Text(number));
    action->setProperty("Tag", number);
    return action;
}

} // namespace

// Returns a new object. In startDrag, QDrag::setMimeData takes ownership of it.
QMimeData* PoolDragData(const TImagePoolEntries& entries)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList files;
    for (const TImagePoolEntryPtr& entry : entries) {
        urls.append(QUrl::fromLocalFile(entry->FileName));
        files.append(entry->FileName);
    }
    data->setUrls(urls);
    data->setData(PoolDragFormat, files.join(QLatin1Char('\n')).toUtf8());
    return data;
}

// SkipEmptyParts turns an empty payload into an empty list rather than a list with one empty name.
QStringList PoolDragFiles(const QMimeData* data)
{
    if (!data || !data->hasFormat(PoolDragFormat))
        return {};
    return QString::fromUtf8(data->data(PoolDragFormat))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The header declares Cache before Pictures, so Cache is already built when Cache.get() is passed
// to the producer. Without settings the cache is null. Thumbnails are made at 70x70 until
// SetThumbnailSize is called.
TImagePool::TImagePool(const TSettings* settings, QWidget* parent)
    : TOvoPool(parent)
    , Cache(settings ? std::make_unique<TThumbnailCache>(*settings) : nullptr)
    , Pictures(TThumbnailProducer(QSize(70, 70), Cache.get()))
{
    setModel(&Pictures);
    setSelectionModel(Pictures.Selection());
    connect(&Pictures, &TImagePoolItems::CountsChanged, this, &TImagePool::RefreshCounts);
    BuildMenus();
}

TImagePool::~TImagePool() = default;

// The producer must get the new size before the base rearranges, so that thumbnails made from then
// on match the new cells.
void TImagePool::SetThumbnailSize(const QSize& size)
{
    Pictures.Producer().SetSize(size);
    TOvoPool::SetThumbnailSize(size);
}

// Deleting the old menus first lets RefreshTexts, SetPictureEditor and SetViewMode call this
// repeatedly without piling up menus, and it replaces every stored action pointer. Check marks
// follow Mode, removing is disabled in mode 1, and the edit entries appear only when an editor is
// set.
void TImagePool::BuildMenus()
{
    delete ItemMenu;
    delete ShortMenu;
    delete EmptyMenu;
    ItemMenu = new QMenu(this);
    ItemMenu->setObjectName(QStringLiteral("ItemMenu"));
    RemoveItem = Numbered(ItemMenu, 6011);
    connect(RemoveItem, &QAction::triggered, this, &TImagePool::RemoveSelected);
    InfoSeparator = ItemMenu->addSeparator();
    NameItem = ItemMenu->addAction(QString());
    SizeItem = ItemMenu->addAction(QString());
    ExifSeparator = ItemMenu->addSeparator();
    ExifMenu = ItemMenu->addMenu(Text(22252));
    ExifMenu->setObjectName(QStringLiteral("ExifMenu"));
    EditSeparator = ItemMenu->addSeparator();
    EditItem = Numbered(ItemMenu, 22251);
    connect(EditItem, &QAction::triggered, this, &TImagePool::EditSelected);

    ShortMenu = new QMenu(this);
    ShortMenu->setObjectName(QStringLiteral("ShortMenu"));
    ShortRemove = Numbered(ShortMenu, 6011);
    connect(ShortRemove, &QAction::triggered, this, &TImagePool::RemoveSelected);
    ShortMenu->addSeparator();
    ShortMirror = Numbered(ShortMenu, 6012);
    ShortLayout = Numbered(ShortMenu, 6013);
    ShortEditSeparator = ShortMenu->addSeparator();
    ShortEdit = Numbered(ShortMenu, 22251);
    connect(ShortEdit, &QAction::triggered, this, &TImagePool::EditSelected);

    EmptyMenu = new QMenu(this);
    EmptyMenu->setObjectName(QStringLiteral("EmptyMenu"));
    EmptyMirror = Numbered(EmptyMenu, 6012);
    EmptyLayout = Numbered(EmptyMenu, 6013);
    for (QAction* mirror : {ShortMirror, EmptyMirror}) {
        mirror->setCheckable(true);
        connect(mirror, &QAction::triggered, this, [this] { SetViewMode(1); });
    }
    for (QAction* layout : {ShortLayout, EmptyLayout}) {
        layout->setCheckable(true);
        connect(layout, &QAction::triggered, this, [this] { SetViewMode(2); });
    }
    ShortMirror->setChecked(Mode == 1);
    EmptyMirror->setChecked(Mode == 1);
    ShortLayout->setChecked(Mode == 2);
    EmptyLayout->setChecked(Mode == 2);
    RemoveItem->setEnabled(Mode != 1);
    ShortRemove->setEnabled(Mode != 1);
    const bool editable = bool(Editor);
    EditSeparator->setVisible(editable);
    EditItem->setVisible(editable);
    ShortEditSeparator->setVisible(editable);
    ShortEdit->setVisible(editable);
}

void TImagePool::RefreshTexts()
{
    BuildMenus();
    RefreshCounts();
    viewport()->update();
}

void TImagePool::SetPictureEditor(TPictureEditor editor)
{
    Editor = std::move(editor);
    BuildMenus();
}

// Lists at most 20 names. For example, 25 failures give the heading, 20 names and one line with
// "%d" replaced by 5.
void TImagePool::ShowFailures(const QStringList& files)
{
    if (files.isEmpty())
        return;
    // A folder of broken files must not make a message taller than the screen.
    constexpr int MaxListed = 20;
    QStringList lines{Text(10010)};
    lines += files.mid(0, MaxListed);
    if (files.size() > MaxListed)
        lines.append(TextOr(26169, QStringLiteral("… und %d weitere"))
                         .replace(QLatin1String("%d"), QString::number(files.size() - MaxListed)));
    ShowMessageDialog(lines.join(QLatin1Char('\r')), mkError, mbOK);
}

// The single file goes through the batch path so that failures are reported the same way. The
// entry is then looked up by file name, giving null when no row has it or when the model throws.
TImagePoolEntryPtr TImagePool::AddPicture(const QString& fileName, bool arrange)
{
    try {
        const TImagePoolItems::TBatch batch = Pictures.AddPictures({fileName});
        ShowFailures(batch.Failed);
        if (arrange)
            Arrange();
        const int row = Pictures.IndexOfFile(fileName);
        return row >= 0 ? Pictures.Entry(row) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// If the model throws, batch stays default-constructed, so nothing is scrolled to or reported, yet
// the tray is still arranged. The callback returns false after the user aborts, so the model can
// stop. With six files the progress window counts up to 6, while five or fewer add quietly.
TImagePoolEntries TImagePool::AddPictures(const QStringList& files)
{
    const bool progress = files.size() > QuietBatch;
    TWaitWindow& wait =
        WaitWindowMode(progress ? TWaitWindow::ProgressMode : TWaitWindow::PlainMode);
    if (progress) {
        wait.SetRange(int(files.size()));
        wait.Show();
    }
    TImagePoolItems::TBatch batch;
    try {
        batch = Pictures.AddPictures(files, [&](int done) {
            if (!progress)
                return true;
            wait.SetProgress(done);
            return !wait.Aborted();
        });
    } catch (const std::exception&) {
    }
    if (progress)
        wait.Hide();
    Arrange();
    if (!batch.Added.isEmpty())
        scrollTo(Pictures.index(Pictures.IndexOfEntry(batch.Added.first())));
    ShowFailures(batch.Failed);
    return batch.Added;
}

// A file that is in neither the tray nor ImageDirectory() is added through AddPicture. Otherwise
// the model's own lookup decides the result.
TImagePoolEntryPtr TImagePool::FindPicture(const QString& fileName)
{
    try {
        const int row = Pictures.IndexOfFile(fileName);
        if (row < 0 && !ImageDirectory().Find(fileName))
            return AddPicture(fileName);
        return Pictures.FindPicture(fileName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TImagePool::RemovePicture(const QString& fileName)
{
    Pictures.RemovePicture(fileName);
}

void TImagePool::RemoveAt(int row)
{
    Pictures.RemoveAt(row);
}

void TImagePool::RemoveSelected()
{
    // The mirror shows another tray's pictures: they are removed there.
    if (Mode == 1)
        return;
    Pictures.RemoveSelected();
}

void TImagePool::SelectAll()
{
    Pictures.SelectAll();
}

void TImagePool::DeselectAll()
{
    Pictures.DeselectAll();
}

TImagePoolEntries TImagePool::SelectedEntries(bool onlySelected) const
{
    return Pictures.SelectedEntries(onlySelected);
}

int TImagePool::IndexOfEntry(const TImagePoolEntryPtr& entry) const
{
    return Pictures.IndexOfEntry(entry);
}

// Mode 1 copies entries and thumbnails from the source tray, and mode 2 from the layout list. Mode
// 0, or a mode whose source is unset, empties the tray. Menus are rebuilt so that their check
// marks and remove state follow the new mode.
void TImagePool::SetViewMode(int mode)
{
    if (mode == Mode)
        return;
    Mode = mode;
    if (mode == 1 && SourcePool)
        Pictures.Assign(SourcePool->Items().SelectedEntries(false),
                        SourcePool->Items().Thumbnails());
    else if (mode == 2 && LayoutList)
        Pictures.Assign(LayoutList->Entries(), LayoutList->Thumbnails());
    else
        Pictures.Clear();
    BuildMenus();
    Arrange();
    RefreshCounts();
}

// Labels are held through QPointer, so a label destroyed later is skipped rather than written to.
void TImagePool::RegisterCountLabel(QLabel* label)
{
    if (!label || CountLabels.contains(label))
        return;
    CountLabels.append(label);
    RefreshCounts();
}

// The labels are updated only when Text(1710) is longer than two characters; otherwise they keep
// their old text. CountsChanged is emitted in both cases.
void TImagePool::RefreshCounts()
{
    const QString text = Text(1710);
    if (text.size() > 2) {
        const QString shown = CountText(text, Pictures.Count(), Pictures.SelectedCount());
        for (const QPointer<QLabel>& label : std::as_const(CountLabels))
            if (label)
                label->setText(shown);
    }
    Q_EMIT CountsChanged();
}

// With several pictures selected, the last one is edited. The file the editor returns is added and
// arranged; an empty result means nothing was written.
void TImagePool::EditSelected()
{
    const TImagePoolEntries selected = SelectedEntries();
    if (!Editor || selected.isEmpty())
        return;
    const QString edited = Editor(selected.last()->FileName);
    if (!edited.isEmpty())
        AddPicture(edited, true);
}

// Empty space gets the empty menu only when both a source tray and a layout list are set. Menu
// mode 2 returns the short menu without any picture details. Name and pixel size appear only for a
// single selection, and the camera-data sub-menu is shown only when the filler returns true; a
// throwing filler hides it.
QMenu* TImagePool::PopupFor(int row)
{
    if (row < 0)
        return SourcePool && LayoutList ? EmptyMenu : nullptr;
    if (MenuMode == 2)
        return ShortMenu;
    const TImagePoolEntries selected = SelectedEntries();
    const bool single = selected.size() == 1;
    InfoSeparator->setVisible(single);
    NameItem->setVisible(single);
    SizeItem->setVisible(single);
    bool exif = false;
    if (single) {
        const TImagePoolEntry& entry = *selected.first();
        NameItem->setText(Text(70) + QLatin1Char(' ') + entry.FileName);
        SizeItem->setText(Text(71) + QLatin1Char(' ') + QString::number(entry.PixelWidth)
                          + QLatin1Char('x') + QString::number(entry.PixelHeight));
        try {
            exif = ExifFiller && ExifFiller(entry.FileName, ExifMenu);
        } catch (const std::exception&) {
            exif = false;
        }
    }
    ExifSeparator->setVisible(exif);
    ExifMenu->menuAction()->setVisible(exif);
    return ItemMenu;
}

// Right-clicking an unselected item makes it the only selection. Right-clicking an item that is
// already selected keeps a multiple selection intact, so the menu acts on all of it.
void TImagePool::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    if (QMenu* menu = PopupFor(index.isValid() ? index.row() : -1))
        menu->popup(event->globalPos());
}

void TImagePool::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    // Delete goes through RemoveSelected, so it does nothing in mirror mode.
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        return;
    }
    TOvoPool::keyPressEvent(event);
}

// The base runs first so that the selection already includes the clicked item when listeners react
// to the signal.
void TImagePool::mouseDoubleClickEvent(QMouseEvent* event)
{
    TOvoPool::mouseDoubleClickEvent(event);
    Q_EMIT PicturesRequested();
}

// The pixmap is as wide and tall as the larger of the caption and the thumbnail. For example, a
// 70x70 thumbnail with a 120x16 caption gives 120x70, with the caption on a white strip across the
// top.
QPixmap TImagePool::DragPicture(const TImagePoolEntry& entry) const
{
    const QImage thumbnail = Pictures.ThumbnailBitmap(entry.ImageIndex);
    const QFontMetrics metrics(font());
    const QSize text = metrics.size(Qt::TextSingleLine, entry.DisplayName);
    QPixmap picture(text.expandedTo(thumbnail.size()));
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(0, 0, thumbnail);
    const QRect caption(QPoint(0, 0), text);
    painter.fillRect(caption, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, entry.DisplayName);
    return picture;
}

// Each entry records its row in DragItem. exec blocks until the drop, so DragEntries returns the
// list for the whole drag, and it is cleared afterwards. Copy is requested whenever the view
// supports it.
void TImagePool::startDrag(Qt::DropActions supportedActions)
{
    Dragged.clear();
    for (int row = 0; row < Pictures.Count(); ++row) {
        if (!selectionModel()->isRowSelected(row))
            continue;
        const TImagePoolEntryPtr entry = Pictures.Entry(row);
        entry->DragItem = row;
        Dragged.append(entry);
    }
    if (Dragged.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(PoolDragData(Dragged));
    drag->setPixmap(DragPicture(*Dragged.first()));
    drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions,
               Qt::CopyAction);
    Dragged.clear();
}

} // namespace ovo
