/*
 * Provides the base view for the picture trays: a QListView in icon mode whose delegate hands each
 * cell to PaintCell. The cell size is the thumbnail size plus a margin and the item spacing.
 * Arrange recomputes the grid and the wrapping whenever the size, the spacing, the arrange mode,
 * the row count or the viewport changes. When there are no rows, the view paints the hint text
 * instead of items.
 */
#include "UOvoPool.h"

#include "environment/LanguageManager.h"
#include "pictures/UImagePool.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace ovo {

namespace {

// Room around a thumbnail inside its cell, for the selection to show.
constexpr int Margin = 4;

class TPoolDelegate : public QStyledItemDelegate {
public:
    explicit TPoolDelegate(TOvoPool* pool)
        : QStyledItemDelegate(pool)
        , Pool(pool)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QImage thumbnail = index.data(TImagePoolItems::ThumbnailRole).value<QImage>();
        Pool->PaintCell(*painter, option.rect, thumbnail,
                        option.state.testFlag(QStyle::State_Selected));
    }

    // Example: a 70x70 thumbnail gives a 78x78 item.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return Pool->ThumbnailSize() + QSize(2 * Margin, 2 * Margin);
    }

private:
    TOvoPool* Pool;
};

} // namespace

TOvoPool::TOvoPool(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSpacing(0);
    setWordWrap(true);
    setItemDelegate(new TPoolDelegate(this));
    // The default fill colours come from the palette at construction until SetColours replaces
    // them.
    const QPalette colours = palette();
    Normal = colours.color(QPalette::Base);
    Selected = colours.color(QPalette::Highlight);
    Arrange();
}

void TOvoPool::SetThumbnailSize(const QSize& size)
{
    Thumbnail = size;
    Arrange();
}

void TOvoPool::SetItemSpacing(const QSize& spacing)
{
    Spacing = spacing;
    Arrange();
}

void TOvoPool::SetArrangeMode(int mode)
{
    Mode = mode;
    Arrange();
}

void TOvoPool::SetSkinBitmaps(const QPixmap& normal, const QPixmap& selected)
{
    SkinNormal = normal;
    SkinSelected = selected;
    viewport()->update();
}

void TOvoPool::SetColours(const QColor& normal, const QColor& selected)
{
    Normal = normal;
    Selected = selected;
    viewport()->update();
}

void TOvoPool::SetEmptyHint(int textNumber)
{
    HintNumber = textNumber;
    viewport()->update();
}

QSize TOvoPool::CellSize() const
{
    return Thumbnail + QSize(2 * Margin, 2 * Margin) + Spacing;
}

// The item area is anchored at the top-left of the grid cell, so the spacing stays empty to its
// right and below it.
QRect TOvoPool::ItemBounds(const QRect& cell) const
{
    return QRect(cell.topLeft(), Thumbnail + QSize(2 * Margin, 2 * Margin));
}

// The column count comes from ArrangeColumns. A single row with horizontal scrolling is used only
// outside mode 0 and when every item fits in the computed columns; for example, 3 items with 5
// columns in mode 1. Otherwise items wrap and there is no horizontal scroll bar.
int TOvoPool::Arrange()
{
    const int count = model() ? model()->rowCount() : 0;
    LaidColumns = ArrangeColumns(Mode, viewport()->size(), CellSize(), count);
    const bool oneRow = count > 0 && LaidColumns >= count && Mode != 0;
    setGridSize(CellSize());
    setWrapping(!oneRow);
    setHorizontalScrollBarPolicy(oneRow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    return LaidColumns;
}

void TOvoPool::PaintCell(QPainter& painter, const QRect& bounds, const QImage& thumbnail,
                         bool selected) const
{
    const QRect cell = ItemBounds(bounds);
    // The skin pixmaps are used only when both are set; otherwise the cell is filled with the
    // plain colours.
    if (!SkinNormal.isNull() && !SkinSelected.isNull())
        painter.drawPixmap(cell, selected ? SkinSelected : SkinNormal);
    else
        painter.fillRect(cell, selected ? Selected : Normal);
    if (thumbnail.isNull())
        return;
    // Example: a 70x50 thumbnail in a 78x78 area is drawn 4 pixels from the left and 14 from the
    // top.
    const QRect area(cell.left() + (cell.width() - thumbnail.width()) / 2,
                     cell.top() + (cell.height() - thumbnail.height()) / 2, thumbnail.width(),
                     thumbnail.height());
    painter.drawImage(area, thumbnail);
}

void TOvoPool::paintEvent(QPaintEvent* event)
{
    // With no model or no rows, the hint text is drawn instead of the empty list.
    if (model() && model()->rowCount() > 0) {
        QListView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const QRect area(10, 10, viewport()->width() - 20, viewport()->height() - 10);
    painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Text(HintNumber));
}

void TOvoPool::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    Arrange();
}

void TOvoPool::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    Arrange();
}

void TOvoPool::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Here the model still counts the rows about to go, so arranging now would use the old count.
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // After the rows are gone.
    QTimer::singleShot(0, this, [this] { Arrange(); });
}

void TOvoPool::reset()
{
    QListView::reset();
    Arrange();
}

} // namespace ovo
