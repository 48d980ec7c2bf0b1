/*
 * Shows the order list in a QListView, either as drawn tiles (thumbnail, quality square, product
 * badge, caption) or as rows of four columns under an owner-drawn header. TItemDelegate routes all
 * painting and sizing back into PaintTile, PaintRow and CellSize by the current view style. The
 * selection lives in TOrderList::Selected: after each model reset ShowListSelection restores it
 * while Syncing is set, and TakeUserSelection copies user changes back and emits SelectionChanged.
 * Column widths are kept as percentages of the viewport width and recomputed on every resize. The
 * header sits in a top viewport margin reserved only in Details. Menus, double clicks and the
 * Delete key emit request signals rather than changing the list.
 */
#include "UOvoListView.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/ui/UTranslate.h"
#include "foundation/UTools.h"
#include "ordering/UOrderList.h"
#include "ordering/UOrderListModel.h"
#include "platform/UFolders.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStandardItemModel>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace ovo {

namespace {

// Tile geometry in pixels.
constexpr int Inset = 5;
// The picture area ends this far above the tile's bottom. CaptionFrame caps its frame height at
// this minus 4, so the caption stays inside the strip.
constexpr int BottomInset = 25; // room for the caption
// Side of the quality square. The caption frame starts to its right.
constexpr int QualitySide = 12;
// The caption text gets the tile width minus this.
constexpr int CaptionMargin = 20;
// Badges are stretched to this size at the tile's inset corner.
constexpr QSize BadgeSize(30, 33);
// Cost budget of the thumbnail cache in kilobytes. An entry costs its ARGB32 bytes over 1024: a
// 100×100 thumbnail costs 40000/1024 = 39, so about 840 of them fit.
constexpr qint64 ThumbnailCacheKb = 32 * 1024;

// Colour of the cross-hatch on tiles that have no picture.
const QColor EmptyHatch(255, 220, 220);

// Formats with LayoutKind 1 or 3 get no quality square in their tile and no info lines in their
// menu.
bool IsTemplate(const TFormatSpecification* format)
{
    return format && (format->LayoutKind == 1 || format->LayoutKind == 3);
}

// Tile square colours. White is never drawn, because PaintTile skips it.
QColor QualityRgb(TQuality quality)
{
    switch (quality) {
    case TQuality::Green:
        return QColor(0, 128, 0);
    case TQuality::Yellow:
        return QColor(255, 255, 0);
    case TQuality::Red:
        return QColor(255, 0, 0);
    case TQuality::White:
        break;
    }
    return Qt::white;
}

// Point sizes; a font given in pixels counts by its pixel size.
qreal FontSize(const QFont& font)
{
    // Qt reports a pointSizeF of -1 for pixel-sized fonts, so the pixel size is taken then.
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

// Keeps the font's own unit and rounds pixel sizes (9.6 becomes 10 px). A size of zero or less
// leaves the font unchanged.
void SetFontSize(QFont& font, qreal size)
{
    if (size <= 0)
        return;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(size);
    else
        font.setPixelSize(int(std::lround(size)));
}

// The owner-drawn header of the details view.
class THeader : public QHeaderView {
public:
    // Holds references to the view's Style and Alignments. Changes made through SetListStyle or
    // SetColumnAlignments therefore show at the next paint without being passed in again.
    THeader(const TListViewStyle& style, const QList<Qt::Alignment>& alignments, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
        , Style(style)
        , Alignments(alignments)
    {
    }

protected:
    // Fills with the header colour, draws a raised one-pixel panel and writes the label with 4 px
    // padding. The label uses the column's alignment, or left for a section beyond the alignment
    // list.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        painter->save();
        painter->fillRect(rect, Style.HeaderColour);
        qDrawShadePanel(painter, rect, palette(), false, 1);
        painter->setFont(Style.HeaderFont);
        painter->setPen(Style.HeaderTextColour);
        const Qt::Alignment alignment =
            section < Alignments.size() ? Alignments.at(section) : Qt::AlignLeft;
        painter->drawText(rect.adjusted(4, 0, -4, 0), int(alignment | Qt::AlignVCenter),
                          model() ? model()->headerData(section, Qt::Horizontal).toString()
                                  : QString());
        painter->restore();
    }

private:
    const TListViewStyle& Style;
    const QList<Qt::Alignment>& Alignments;
};

// Draws and sizes no item itself; each call is handed to the view.
class TItemDelegate : public QAbstractItemDelegate {
public:
    explicit TItemDelegate(TOvoListView* view)
        : QAbstractItemDelegate(view)
        , View(view)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        if (View->View() == TOvoListView::TViewStyle::Tiles)
            View->PaintTile(*painter, option.rect, index.row(), selected);
        else
            View->PaintRow(*painter, option.rect, index.row(), selected);
    }

    // Tiles use the grid cell size. Rows span the viewport width at RowHeight, which follows the
    // list font.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        if (View->View() == TOvoListView::TViewStyle::Tiles)
            return View->CellSize();
        return QSize(View->viewport()->width(), View->RowHeight());
    }

private:
    TOvoListView* View;
};

} // namespace

// The default column percentages add up to 100. The thumbnail side falls back to 100 for each
// dealer number that is missing or not positive.
TOvoListView::TOvoListView(TOrderList& list, QWidget* parent)
    : QListView(parent)
    , List(list)
    , ListModel(new TOrderListModel(list, this))
    , Percentages({40, 15, 25, 20})
    , Alignments({Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft})
    , Thumbnails(ThumbnailCacheKb)
{
    setObjectName(QStringLiteral("ListView1"));
    const TIndividualization& dealer = Individualization();
    const int width = dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH"));
    const int height = dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT"));
    Thumbnail = QSize(width > 0 ? width : 100, height > 0 ? height : 100);

    const QPalette colours = palette();
    // Tiles start from the palette's button colours and rows from its text and base colours;
    // SetListStyle can replace both.
    Style.Tiles = {font(),
                   font(),
                   colours.color(QPalette::ButtonText),
                   colours.color(QPalette::HighlightedText),
                   colours.color(QPalette::Button),
                   colours.color(QPalette::Highlight)};
    Style.Rows = {font(),
                  font(),
                  colours.color(QPalette::Text),
                  colours.color(QPalette::HighlightedText),
                  colours.color(QPalette::Base),
                  colours.color(QPalette::Highlight)};
    Style.RowsBackground = colours.color(QPalette::Base);
    Style.HeaderFont = font();
    Style.HeaderTextColour = colours.color(QPalette::ButtonText);
    Style.HeaderColour = colours.color(QPalette::Button);

    setItemDelegate(new TItemDelegate(this));
    setModel(ListModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The selection model clears itself on a reset; the order list's selection is shown again
    // right after, and nothing in between counts as the user's choice.
    connect(ListModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Syncing makes TakeUserSelection ignore the selection model's clearing during the reset.
        Syncing = true;
        // Kept so ShowListSelection can return to the same scroll position after the reset.
        KeptScroll = verticalScrollBar()->value();
        Badges.clear(); // product pictures may have come with an update
    });
    connect(ListModel, &QAbstractItemModel::modelReset, this, &TOvoListView::ShowListSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TOvoListView::TakeUserSelection);

    // Holds only the four column labels set by RefreshTexts; it has no rows.
    HeaderModel = new QStandardItemModel(0, ColumnCount, this);
    HeaderView = new THeader(Style, Alignments, this);
    HeaderView->setObjectName(QStringLiteral("ListHeader"));
    HeaderView->setModel(HeaderModel);
    // The user may drag every border but the last; the last column takes the rest.
    HeaderView->setSectionResizeMode(QHeaderView::Interactive);
    HeaderView->setStretchLastSection(false);
    // Fires for user drags and also for ResizeColumns' own resizes; UserResizedColumn filters the
    // latter through SizingColumns.
    connect(HeaderView, &QHeaderView::sectionResized, this, &TOvoListView::UserResizedColumn);
    HeaderView->setSectionsClickable(false);
    // A minimum of zero lets ResizeColumns give narrow columns their exact share on a small
    // viewport.
    HeaderView->setMinimumSectionSize(0);
    // Shown only in Details, by SetView.
    HeaderView->hide();

    ViewMenu = new QMenu(this);
    ViewMenu->setObjectName(QStringLiteral("ViewPopup"));
    ThumbnailsItem = Tagged(ViewMenu->addAction(QStringLiteral("Thumbnails")), "Thumbnails1", 3421);
    DetailsItem = Tagged(ViewMenu->addAction(QStringLiteral("Details")), "Details1", 3422);
    connect(ThumbnailsItem, &QAction::triggered, this, [this] { SetView(TViewStyle::Tiles); });
    connect(DetailsItem, &QAction::triggered, this, [this] { SetView(TViewStyle::Details); });
    TranslatePopup(ViewMenu);

    ItemMenu = new QMenu(this);
    ItemMenu->setObjectName(QStringLiteral("ItemPopup"));
    // Four placeholder lines, filled for each item by ItemPopup.
    for (int line = 1; line <= 4; ++line) {
        QAction* info = ItemMenu->addAction(QString());
        info->setObjectName(QStringLiteral("InfoLine%1").arg(line));
        InfoLines.append(info);
    }
    InfoSeparator = ItemMenu->addSeparator();
    ExifMenu = new QMenu(QStringLiteral("Exif-Infos"), ItemMenu);
    ExifMenu->setObjectName(QStringLiteral("ExifInfos"));
    ExifMenu->setProperty("Tag", 27093);
    ItemMenu->addMenu(ExifMenu);
    ExifSeparator = ItemMenu->addSeparator();
    DuplicateItem =
        Tagged(ItemMenu->addAction(QStringLiteral("duplicate image")), "DuplicateImage", 1051);
    EditItem = Tagged(ItemMenu->addAction(QStringLiteral("edit image")), "EditImage", 1050);
    DeleteItem = Tagged(ItemMenu->addAction(QStringLiteral("delete image")), "DeleteImage", 1052);
    connect(DuplicateItem, &QAction::triggered, this, &TOvoListView::DuplicateRequested);
    connect(EditItem, &QAction::triggered, this, &TOvoListView::EditRequested);
    connect(DeleteItem, &QAction::triggered, this, &TOvoListView::DeleteRequested);
    TranslatePopup(ItemMenu);

    ApplyTileGeometry();
    ShowListSelection();
}

TOvoListView::~TOvoListView() = default;

// Lays items in a wrapping left-to-right grid of equal cells of CellSize. Wheel and arrow
// scrolling moves a quarter cell at a time: a 130 px cell scrolls 32 px, and never less than 1.
void TOvoListView::ApplyTileGeometry()
{
    // Static movement keeps the fast uniform layout and leaves drops to the main window.
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setGridSize(CellSize());
    setUniformItemSizes(true);
    verticalScrollBar()->setSingleStep(std::max(1, CellSize().height() / 4));
}

// Header labels come from text numbers 3423–3426; both menus are translated again.
void TOvoListView::RefreshTexts()
{
    HeaderModel->setHorizontalHeaderLabels({Text(3423), Text(3424), Text(3425), Text(3426)});
    TranslatePopup(ViewMenu);
    TranslatePopup(ItemMenu);
    viewport()->update();
}

// Switching to Details remembers the tile font size and enlarges the list font to the larger of
// the two row fonts, so RowHeight fits them. Switching back restores that size. Layout and column
// widths are redone after the mode change, and ViewChanged reports the new style.
void TOvoListView::SetView(TViewStyle view)
{
    if (view == ViewStyle)
        return;
    // Nothing is drawn half switched.
    setUpdatesEnabled(false);
    ViewStyle = view;
    QFont listFont = font();
    if (view == TViewStyle::Details) {
        // Overwritten at each switch to Details, so the switch back always restores the size from
        // just before.
        RememberedFontSize = FontSize(listFont);
        SetFontSize(listFont,
                    std::max(FontSize(Style.Rows.Font), FontSize(Style.Rows.SelectedFont)));
        setFont(listFont);
        setViewMode(QListView::ListMode);
        setMovement(QListView::Static);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setResizeMode(QListView::Adjust);
        setSpacing(0);
        // An empty grid size turns the tile grid off for list mode.
        setGridSize(QSize());
        setUniformItemSizes(true);
        RefreshTexts();
        HeaderView->show();
        PlaceHeader();
    } else {
        SetFontSize(listFont, RememberedFontSize);
        setFont(listFont);
        HeaderView->hide();
        // Gives back the top margin that PlaceHeader reserved for the header.
        setViewportMargins(0, 0, 0, 0);
        ApplyTileGeometry();
    }
    ApplyBackground();
    doItemsLayout();
    ResizeColumns();
    setUpdatesEnabled(true);
    viewport()->update();
    Q_EMIT ViewChanged(view);
}

// Details draws its viewport in Style.RowsBackground; tiles use the widget's own base colour.
void TOvoListView::ApplyBackground()
{
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Base, ViewStyle == TViewStyle::Details
                                         ? Style.RowsBackground
                                         : palette().color(QPalette::Base));
    viewport()->setPalette(colours);
}

// The scaled copies are dropped so PaintTile stretches the new bitmaps at its next paint.
void TOvoListView::SetSkinBitmaps(const QPixmap& normal, const QPixmap& selected)
{
    SkinNormal = normal;
    SkinSelected = selected;
    ScaledSkinNormal = ScaledSkinSelected = QPixmap();
    viewport()->update();
}

// Empty or unchanged sizes are ignored. The grid only exists in tile mode, so only there is it
// recomputed.
void TOvoListView::SetThumbnailSize(const QSize& size)
{
    if (size.isEmpty() || size == Thumbnail)
        return;
    Thumbnail = size;
    if (ViewStyle == TViewStyle::Tiles)
        ApplyTileGeometry();
    doItemsLayout();
}

// The header reads Style by reference, so repainting is enough there. PlaceHeader recomputes the
// header height for a new header font.
void TOvoListView::SetListStyle(const TListViewStyle& style)
{
    Style = style;
    ApplyBackground();
    PlaceHeader();
    doItemsLayout();
    viewport()->update();
    HeaderView->viewport()->update();
}

// Lists of the wrong length are ignored, so ResizeColumns and UserResizedColumn always find one
// entry per column.
void TOvoListView::SetColumnPercentages(const QList<int>& percentages)
{
    if (percentages.size() != ColumnCount)
        return;
    Percentages = percentages;
    ResizeColumns();
}

// Lists of the wrong length are ignored, so PaintRow's Alignments.at(column) stays in range.
void TOvoListView::SetColumnAlignments(const QList<Qt::Alignment>& alignments)
{
    if (alignments.size() != ColumnCount)
        return;
    Alignments = alignments;
    viewport()->update();
    HeaderView->viewport()->update();
}

// The current pixel widths of the four header sections.
QList<int> TOvoListView::ColumnWidths() const
{
    QList<int> widths;
    for (int column = 0; column < ColumnCount; ++column)
        widths.append(HeaderView->sectionSize(column));
    return widths;
}

// Signals of the previous option list are disconnected first. Only a change to option 9, the one
// WhiteFrameOn reads, triggers a repaint.
void TOvoListView::SetHiddenOptions(THiddenOptionList* options)
{
    if (HiddenOptions)
        disconnect(HiddenOptions, nullptr, this, nullptr);
    HiddenOptions = options;
    if (options) {
        connect(options, &THiddenOptionList::Changed, this, [this](int number) {
            if (number == 9)
                viewport()->update();
        });
    }
    viewport()->update();
}

// The frame needs both option 9 set and the dealer flag; with no option list it is off.
bool TOvoListView::WhiteFrameOn() const
{
    if (!HiddenOptions)
        return false;
    const THiddenOption* option = HiddenOptions->GetOption(9);
    return option && option->Value()
           && Individualization().Flag(QStringLiteral("CS_VISUALIZEWHITEFRAME"));
}

// Follows the list font that SetView changes, plus 4 px.
int TOvoListView::RowHeight() const
{
    return fontMetrics().height() + 4;
}

// The first three columns get their percentage of the viewport width, rounded, and the last column
// gets the rest, so the widths add up exactly. For example, at 601 px and 40/15/25 the widths are
// 240, 90, 150 and 121. SizingColumns is set meanwhile and restored on return.
void TOvoListView::ResizeColumns()
{
    const QScopedValueRollback<bool> sizing(SizingColumns, true);
    const int width = viewport()->width();
    int used = 0;
    for (int column = 0; column < ColumnCount - 1; ++column) {
        const int size = int(std::lround(double(width) * Percentages.at(column) / 100.0));
        HeaderView->resizeSection(column, size);
        used += size;
    }
    HeaderView->resizeSection(ColumnCount - 1, std::max(0, width - used));
}

// Ignores its own resizes, drags of the last column and a viewport with no width. The dragged
// column is clamped to what the other first columns leave, and all three percentages are
// recomputed. For example, at 600 px with 90 + 150 elsewhere, a drag to 400 is cut to 360, giving
// 60%, 15% and 25%, and the last column ends at 0.
void TOvoListView::UserResizedColumn(int column)
{
    const int width = viewport()->width();
    if (SizingColumns || column == ColumnCount - 1 || width <= 0)
        return;
    // The dragged column keeps what the others leave it; the last one takes the rest.
    int others = 0;
    for (int other = 0; other < ColumnCount - 1; ++other) {
        if (other != column)
            others += HeaderView->sectionSize(other);
    }
    const int size = std::clamp(HeaderView->sectionSize(column), 0, std::max(0, width - others));
    for (int other = 0; other < ColumnCount - 1; ++other) {
        const int section = other == column ? size : HeaderView->sectionSize(other);
        Percentages[other] = int(std::lround(section * 100.0 / width));
    }
    ResizeColumns();
    viewport()->update();
    Q_EMIT ColumnPercentagesChanged(Percentages);
}

// Reserves the header height (font height + 8) as a top viewport margin and places the header in
// it, as wide as the viewport. The margin is set only when it differs, so repeated calls from
// updateGeometries and resizes do not lay the view out again.
void TOvoListView::PlaceHeader()
{
    if (ViewStyle != TViewStyle::Details)
        return;
    const int height = QFontMetrics(Style.HeaderFont).height() + 8;
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    const QRect client = contentsRect();
    HeaderView->setGeometry(client.left(), client.top(), viewport()->width(), height);
}

bool TOvoListView::viewportEvent(QEvent* event)
{
    // The client width changes with the control and with a scroll bar that comes or goes.
    if (event->type() == QEvent::Resize && ViewStyle == TViewStyle::Details) {
        PlaceHeader();
        ResizeColumns();
    }
    return QListView::viewportEvent(event);
}

// The base class may move the viewport or scroll bars; the header follows.
void TOvoListView::updateGeometries()
{
    QListView::updateGeometries();
    PlaceHeader();
}

// Selection

void TOvoListView::ShowListSelection()
{
    // Syncing keeps the selection set below from being copied back as the user's. The delayed
    // layout runs first so the scroll calls see the rows.
    Syncing = true;
    executeDelayedItemsLayout();
    QItemSelection selection;
    const int count = ListModel->rowCount();
    int first = -1, last = -1;
    // Consecutive rows merge into one range, and rows outside the model are skipped. For example,
    // Selected {2, 3, 4, 7} becomes the ranges 2–4 and 7.
    const auto flush = [&] {
        if (first >= 0)
            selection.select(ListModel->index(first), ListModel->index(last));
    };
    for (int row : List.Selected) {
        if (row < 0 || row >= count)
            continue;
        if (first >= 0 && row == last + 1) {
            last = row;
            continue;
        }
        flush();
        first = last = row;
    }
    flush();
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first selected row becomes current without changing the selection.
    if (!selection.isEmpty())
        selectionModel()->setCurrentIndex(selection.first().topLeft(),
                                          QItemSelectionModel::NoUpdate);
    // Every change of the list resets the model (and a new current item scrolls); the user
    // stays where he was unless the list chose another selection.
    verticalScrollBar()->setValue(KeptScroll);
    if (!selection.isEmpty() && List.Selected != ShownSelection)
        scrollTo(selection.first().topLeft());
    ShownSelection = List.Selected;
    Syncing = false;
}

// Flattens the selection ranges into sorted, unique rows and writes them into the list's selection
// directly. ShownSelection is updated too, so the next reset does not scroll to rows the user
// chose himself.
void TOvoListView::TakeUserSelection()
{
    if (Syncing)
        return;
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    List.Selected = rows;
    ShownSelection = rows;
    Q_EMIT SelectionChanged();
}

// Menus and mouse

QMenu* TOvoListView::ViewPopup()
{
    ThumbnailsItem->setEnabled(ViewStyle == TViewStyle::Details);
    DetailsItem->setEnabled(ViewStyle == TViewStyle::Tiles);
    return ViewMenu;
}

// Returns null while the list is busy, for a row out of range, or for an item with no content
// (after a message). Non-template items get four info lines: name, rotated size, crop and quality
// verdict. Green maps to text 74, Yellow to 75 and any other quality to 76. Duplicate, edit and
// delete are enabled only with exactly one item selected.
QMenu* TOvoListView::ItemPopup(int row)
{
    if (List.Busy || row < 0 || row >= List.Count())
        return nullptr;
    const TNodeStructure& item = List.Item(row);
    if (!item.HasContent()) {
        ShowMessageDialog(Text(6005), mkInformation, mbOK);
        return nullptr;
    }
    const bool print = !IsTemplate(item.Format());
    if (print) {
        const auto line = [](int number, const QString& value) {
            QString text = Text(number) + QLatin1Char(' ') + value;
            // Doubling '&' keeps QMenu from reading it as a shortcut marker.
            return text.replace(QLatin1Char('&'), QLatin1String("&&"));
        };
        const QString size =
            QStringLiteral("%1x%2").arg(item.RotatedWidth()).arg(item.RotatedHeight());
        QString crop;
        if (item.EffectiveCropActive()) {
            const TCropRect& rect = item.CropRect;
            crop =
                Text(77) + QStringLiteral(": ")
                + (rect.IsEmpty() ? size
                                  : QStringLiteral("%1x%2").arg(rect.Width()).arg(rect.Height()));
        } else {
            crop = Text(78);
        }
        const TQuality quality = QualityColour(item);
        const int verdict = quality == TQuality::Green ? 74 : quality == TQuality::Yellow ? 75 : 76;
        InfoLines[0]->setText(line(70, item.DisplayName));
        InfoLines[1]->setText(line(71, size));
        InfoLines[2]->setText(line(72, crop));
        InfoLines[3]->setText(line(73, Text(verdict)));
    }
    for (QAction* info : std::as_const(InfoLines))
        info->setVisible(print);
    InfoSeparator->setVisible(print);

    ExifMenu->clear();
    bool exif = false;
    // The Exif submenu shows only when a filler is set and reports entries; a filler that throws
    // simply hides it.
    try {
        exif = ExifFiller && ExifFiller(item.PicturePath, ExifMenu);
    } catch (...) {
        exif = false;
    }
    ExifMenu->menuAction()->setVisible(exif);
    ExifSeparator->setVisible(exif);

    const bool one = List.Selected.size() == 1;
    DuplicateItem->setEnabled(one);
    EditItem->setEnabled(one);
    DeleteItem->setEnabled(one);
    return ItemMenu;
}

// A keyboard-invoked menu refers to the first selected item. An empty spot gets the view menu.
void TOvoListView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index;
    if (event->reason() == QContextMenuEvent::Mouse)
        index = indexAt(event->pos());
    else if (!List.Selected.isEmpty())
        index = ListModel->index(List.Selected.first());
    if (!index.isValid()) {
        ViewPopup()->exec(event->globalPos());
        return;
    }
    if (List.Busy)
        return;
    // A right click on an unselected item selects it alone through the selection model.
    // TakeUserSelection then updates List.Selected before ItemPopup counts it.
    if (!List.Selected.contains(index.row()))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    if (QMenu* menu = ItemPopup(index.row()))
        menu->exec(event->globalPos());
}

void TOvoListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class runs first, so the click's effect on the selection is in List.Selected before
    // it is checked.
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (List.Selected.isEmpty())
        Q_EMIT AddPicturesRequested();
    else
        Q_EMIT EditRequested();
}

void TOvoListView::keyPressEvent(QKeyEvent* event)
{
    // Delete without modifiers is consumed even when nothing is selected; every other key goes to
    // the list view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (!List.Selected.isEmpty())
            Q_EMIT DeleteRequested();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Drawing

QString TOvoListView::FitCaption(const QString& caption, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    const QString ellipsis(QChar(0x2026));
    QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A lone "*" or "x" does not end a shortened caption.
    const auto ends = [](const QString& word) { return word.size() > 1; };
    while (words.size() > 1) {
        words.removeLast();
        while (words.size() > 1 && !ends(words.last()))
            words.removeLast();
        const QString text = words.join(QLatin1Char(' ')) + ellipsis;
        if (metrics.horizontalAdvance(text) <= width)
            return text;
    }
    return metrics.elidedText(caption, Qt::ElideRight, width);
}

// Items without a format, or with LayoutKind 2, show their own Caption. Others show "copies *
// name". When that is too wide and the format has a group and a surface, the first catalogue
// format of the same group with another nonzero surface is looked for. Words unique to this name
// move to the front so shortening keeps them; for example, "glossy 10x15" against "matt 10x15"
// keeps "glossy" first.
QString TOvoListView::TileCaption(const TNodeStructure& item, const QFontMetrics& metrics,
                                  int width)
{
    const TFormatSpecification* format = item.Format();
    if (!format || format->LayoutKind == 2)
        return FitCaption(item.Caption, metrics, width);
    const QString copies = QString::number(item.Copies) + QStringLiteral(" * ");
    const QString caption = copies + format->Name;
    if (metrics.horizontalAdvance(caption) <= width || format->Group == 0 || format->Surface == 0)
        return FitCaption(caption, metrics, width);
    const QStringList words = format->Name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const TFormatSpecification* other : Catalogue().Formats()) {
        if (other->Group != format->Group || other->Surface == format->Surface
            || other->Surface == 0)
            continue;
        const QStringList theirs = other->Name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList own, shared;
        for (const QString& word : words)
            (theirs.contains(word) ? shared : own).append(word);
        if (own.isEmpty() || shared.isEmpty())
            continue;
        return FitCaption(copies + (own + shared).join(QLatin1Char(' ')), metrics, width);
    }
    return FitCaption(caption, metrics, width);
}

// Each product type is looked up once and cached, including failures as a null pixmap, so missing
// files are not searched again at each paint. The user data folder is tried before the program
// folder. The cache is emptied at every model reset.
const QPixmap& TOvoListView::Badge(const QString& productType)
{
    const auto found = Badges.constFind(productType);
    if (found != Badges.constEnd())
        return *found;
    QPixmap badge;
    for (const QString& folder : {UserDataFolder() + QStringLiteral("files/"), ProgramFolder()}) {
        const QString path = folder + QStringLiteral("img/") + productType + QStringLiteral(".bmp");
        if (QFileInfo::exists(path) && badge.load(path))
            break;
    }
    return *Badges.insert(productType, badge);
}

// The cache key covers the thumbnail image, rotation, crop and target size, so any change builds a
// new entry.
QPixmap TOvoListView::TurnedThumbnail(const TNodeStructure& item, const QRect& crop,
                                      const QSize& size)
{
    const TThumbKey key{item.Thumbnail.cacheKey(),
                        item.Rotation,
                        crop.left(),
                        crop.top(),
                        crop.right(),
                        crop.bottom(),
                        size.width(),
                        size.height()};
    if (const QPixmap* cached = Thumbnails.object(key))
        return *cached;
    QImage turned = item.Thumbnail;
    // Angles that are multiples of 360 skip the transform.
    if (item.Rotation % 360 != 0)
        turned = turned.transformed(QTransform().rotate(item.Rotation));
    QRectF source = turned.rect();
    if (!crop.isNull()) {
        // Picture pixels (turned) to thumbnail pixels.
        const double scaleX = double(turned.width()) / std::max(1, item.RotatedWidth());
        const double scaleY = double(turned.height()) / std::max(1, item.RotatedHeight());
        source = QRectF(crop.left() * scaleX, crop.top() * scaleY, crop.width() * scaleX,
                        crop.height() * scaleY);
    }
    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter painter(&scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), turned, source);
    }
    QPixmap pixmap = QPixmap::fromImage(scaled);
    // The cache takes ownership of the new pixmap; the caller gets its own copy.
    Thumbnails.insert(key, new QPixmap(pixmap),
                      std::max<qint64>(1, qint64(size.width()) * size.height() * 4 / 1024));
    return pixmap;
}

// Draws nothing for an item without a thumbnail. When the picture's own size is unknown, the
// thumbnail's size is used, swapped for 90 and 270 degrees.
void TOvoListView::DrawPicture(QPainter& painter, const QRect& area, const TNodeStructure& item)
{
    if (item.Thumbnail.isNull())
        return;
    int width = item.RotatedWidth();
    int height = item.RotatedHeight();
    if (width <= 0 || height <= 0) {
        const bool turned = item.Rotation == 90 || item.Rotation == 270;
        width = turned ? item.Thumbnail.height() : item.Thumbnail.width();
        height = turned ? item.Thumbnail.width() : item.Thumbnail.height();
    }
    const TCropRect& crop = item.CropRect;
    // The crop is clipped to the picture; a crop lying wholly outside it falls back to the
    // uncropped drawing.
    const QRect cropArea =
        QRect(crop.Left, crop.Top, crop.Width(), crop.Height()) & QRect(0, 0, width, height);
    QRect picture;
    if (item.EffectiveCropActive() && crop.Width() > 0 && crop.Height() > 0
        && !cropArea.isEmpty()) {
        picture = FitToAspect(area, cropArea.width(), cropArea.height());
        painter.drawPixmap(picture.topLeft(), TurnedThumbnail(item, cropArea, picture.size()));
    } else {
        // Unless the dealer flag is set, the picture sits on a white paper box shaped like the
        // format, turned to match the picture's orientation.
        const bool paper = !Individualization().Flag(QStringLiteral("PAPERCROPPING"))
                           && item.FormatWidth() > 0 && item.FormatHeight() > 0;
        QRect box = area;
        if (paper) {
            // Format sizes are scaled by 10 and rounded so the aspect keeps one decimal: 10.2 ×
            // 15.2 becomes 102 × 152. A landscape picture swaps that to 152 × 102.
            int paperWidth = int(std::lround(item.FormatWidth() * 10));
            int paperHeight = int(std::lround(item.FormatHeight() * 10));
            // A square picture counts as landscape.
            const bool upright = height > width;
            if (upright ? paperWidth > paperHeight : paperWidth < paperHeight)
                std::swap(paperWidth, paperHeight);
            box = FitToAspect(area, paperWidth, paperHeight);
            painter.fillRect(box, Qt::white);
        }
        const QRect fitted = FitToAspect(box, width, height);
        painter.drawPixmap(fitted.topLeft(), TurnedThumbnail(item, QRect(), fitted.size()));
        // The print's edge: the paper's where it shows.
        picture = paper ? box : fitted;
    }
    if (WhiteFrameOn()) {
        // The frame strip is 3% of the width plus one pixel on each edge: a 200 px picture gets 7
        // px.
        const int side = int(std::lround(picture.width() / 100.0 * 3)) + 1;
        painter.fillRect(QRect(picture.left(), picture.top(), picture.width(), side), Qt::white);
        painter.fillRect(QRect(picture.left(), picture.bottom() - side + 1, picture.width(), side),
                         Qt::white);
        painter.fillRect(QRect(picture.left(), picture.top(), side, picture.height()), Qt::white);
        painter.fillRect(QRect(picture.right() - side + 1, picture.top(), side, picture.height()),
                         Qt::white);
    }
}

// White, then a reddish cross-hatch, with text 6006 in red, wrapped inside a 2 px border.
void TOvoListView::DrawEmpty(QPainter& painter, const QRect& area) const
{
    painter.fillRect(area, Qt::white);
    painter.fillRect(area, QBrush(EmptyHatch, Qt::DiagCrossPattern));
    painter.setFont(Style.Tiles.Font);
    painter.setPen(Qt::red);
    painter.drawText(area.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, Text(6006));
}

void TOvoListView::DrawGone(QPainter& painter, const QRect& area) const
{
    // Washed out, with a red mark: the picture this tile shows is no longer on the disk.
    painter.fillRect(area, QColor(255, 255, 255, 150));
    // The mark sits in the top-right corner, a quarter of the shorter side and at least 12 px
    // across.
    const int side = std::max(12, std::min(area.width(), area.height()) / 4);
    const QRect mark(area.right() - side, area.top(), side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0));
    painter.drawEllipse(mark);
    QFont bold = Style.Tiles.Font;
    bold.setBold(true);
    bold.setPixelSize(side * 3 / 4);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
    painter.restore();
}

// The frame is the font height plus 4, but at most BottomInset − 4 = 21 px. It ends 2 px above the
// tile's bottom.
QRect TOvoListView::CaptionFrame(const QRect& tile, bool selected) const
{
    const QFontMetrics metrics(selected ? Style.Tiles.SelectedFont : Style.Tiles.Font);
    const int height = std::min(metrics.height() + 4, BottomInset - 4);
    // Right of the quality square; one pixel of frame on either side of the text.
    return QRect(tile.left() + QualitySide + 4, tile.bottom() - 2 - height,
                 tile.width() - CaptionMargin + 2, height);
}

// The shaded frame is drawn only without skin bitmaps. The width given to TileCaption equals the
// frame's interior after its one-pixel sides.
void TOvoListView::DrawCaption(QPainter& painter, const QRect& tile, const TNodeStructure& item,
                               bool selected) const
{
    const QFont& font = selected ? Style.Tiles.SelectedFont : Style.Tiles.Font;
    const QRect frame = CaptionFrame(tile, selected);
    if (!Skinned())
        qDrawShadePanel(&painter, frame, palette(), true, 1);
    painter.setFont(font);
    painter.setPen(selected ? Style.Tiles.SelectedTextColour : Style.Tiles.TextColour);
    painter.drawText(frame.adjusted(1, 0, -1, 0), Qt::AlignCenter,
                     TileCaption(item, QFontMetrics(font), tile.width() - CaptionMargin));
}

// Order of drawing: background (skin or panel), quality square, picture, badge over the picture,
// empty hatch, washed-out overlay and caption last. All of it is clipped to the tile.
void TOvoListView::PaintTile(QPainter& painter, const QRect& tile, int row, bool selected)
{
    if (row < 0 || row >= List.Count())
        return;
    painter.save();
    try {
        const TNodeStructure& item = List.Item(row);
        painter.setClipRect(tile);
        if (Skinned()) {
            // Stretched once per tile size, not on every frame.
            QPixmap& scaled = selected ? ScaledSkinSelected : ScaledSkinNormal;
            if (scaled.size() != tile.size())
                scaled = (selected ? SkinSelected : SkinNormal)
                             .scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap(tile.topLeft(), scaled);
        } else {
            const QBrush fill(selected ? Style.Tiles.SelectedColour : Style.Tiles.Colour);
            qDrawWinPanel(&painter, tile, palette(), false, &fill);
        }
        const TFormatSpecification* format = item.Format();
        const QRect area = tile.adjusted(Inset, Inset, -Inset, -BottomInset);
        if (!IsTemplate(format) && item.HasContent()) {
            // The square appears only for non-template items with content and a quality other than
            // White. It is centred on the caption frame's height.
            const TQuality quality = QualityColour(item);
            if (quality != TQuality::White) {
                const QRect caption = CaptionFrame(tile, selected);
                painter.fillRect(QRect(tile.left() + 2,
                                       caption.top() + (caption.height() - QualitySide) / 2,
                                       QualitySide, QualitySide),
                                 QualityRgb(quality));
            }
        }
        if (item.HasContent())
            DrawPicture(painter, area, item);
        if (format) {
            const QPixmap& badge = Badge(format->ProductType);
            if (!badge.isNull())
                painter.drawPixmap(QRect(tile.topLeft() + QPoint(Inset, Inset), BadgeSize), badge);
        }
        if (!item.HasContent())
            DrawEmpty(painter, area);
        if (item.PictureGone)
            DrawGone(painter, area);
        DrawCaption(painter, tile, item, selected);
    } catch (...) {
        // One item that cannot be drawn stays blank; the list goes on.
    }
    painter.restore();
}

// Fills the row, then writes the four texts, each clipped to its header section's cell with 4 px
// padding. Items without content show "/" as their size.
void TOvoListView::PaintRow(QPainter& painter, const QRect& rect, int row, bool selected) const
{
    if (row < 0 || row >= List.Count())
        return;
    painter.save();
    try {
        const TNodeStructure& item = List.Item(row);
        const TFormatSpecification* format = item.Format();
        const TItemLook& look = Style.Rows;
        painter.fillRect(rect, selected ? look.SelectedColour : look.Colour);
        painter.setFont(selected ? look.SelectedFont : look.Font);
        painter.setPen(selected ? look.SelectedTextColour : look.TextColour);
        // The file's name; the whole path is the row's tooltip.
        const QString texts[ColumnCount] = {
            QFileInfo(item.PicturePath).fileName(), QString::number(item.Copies),
            format ? format->Name : QString(),
            item.HasContent() ? item.SizeText() : QStringLiteral("/")};
        for (int column = 0; column < ColumnCount; ++column) {
            const QRect cell(rect.left() + HeaderView->sectionPosition(column), rect.top(),
                             HeaderView->sectionSize(column), rect.height());
            painter.setClipRect(cell);
            painter.drawText(cell.adjusted(4, 0, -4, 0),
                             int(Alignments.at(column) | Qt::AlignVCenter), texts[column]);
        }
    } catch (...) {
        // One row that cannot be drawn stays blank; the list goes on.
    }
    painter.restore();
}

} // namespace ovo
