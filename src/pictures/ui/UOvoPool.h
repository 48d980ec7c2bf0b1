#pragma once

#include <QColor>
#include <QListView>
#include <QPixmap>

namespace ovo {

// A tray of thumbnails: owner-drawn cells in a grid, laid out by an arrangement mode (see
// ArrangeColumns), with a hint text while it is empty.
class TOvoPool : public QListView {
    Q_OBJECT
public:
    explicit TOvoPool(QWidget* parent = nullptr);

    virtual void SetThumbnailSize(const QSize& size);
    QSize ThumbnailSize() const { return Thumbnail; }
    void SetItemSpacing(const QSize& spacing);
    void SetArrangeMode(int mode);
    int ArrangeMode() const { return Mode; }
    // Cells come from the two pictures only when both are there; else from the colours.
    void SetSkinBitmaps(const QPixmap& normal, const QPixmap& selected);
    void SetColours(const QColor& normal, const QColor& selected);
    void SetEmptyHint(int textNumber);
    int EmptyHint() const { return HintNumber; }

    // A cell: the item's bounds and the spacing.
    QSize CellSize() const;
    QRect ItemBounds(const QRect& cell) const;
    // Lays the items out by the arrangement mode; the columns it chose.
    int Arrange();
    int Columns() const { return LaidColumns; }

    void PaintCell(QPainter& painter, const QRect& bounds, const QImage& thumbnail,
                   bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    QSize Thumbnail = QSize(70, 70);
    QSize Spacing;
    int Mode = 0;
    int LaidColumns = 1;
    int HintNumber = 6001;
    QPixmap SkinNormal, SkinSelected;
    QColor Normal, Selected;
};

} // namespace ovo
