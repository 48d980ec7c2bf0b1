/*
 * Shows a picture at a scale inside a small window and lets the user pull it about with the left
 * button or with scroll bars. VisibleOffset is the scaled picture's pixel at the window's top
 * left; every change goes through SetOffset, which clamps it with MoveGrabOffset, sets the bars
 * and repaints. SetCrop sets scale and offset from a crop, and Crop turns the offset back into
 * one. Changed reports press, move and release so the owner can follow.
 */
#include "templates/ui/UPAGrabWin.h"

#include "templates/UAreaGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ovo {

TPAGrabWin::TPAGrabWin(QWidget* parent)
    : QWidget(parent)
    , HBar(new QScrollBar(Qt::Horizontal, this))
    , VBar(new QScrollBar(Qt::Vertical, this))
{
    resize(105, 105);
    HBar->hide();
    VBar->hide();
    // Updating is set while UpdateScrollBars sets the values, so that does not come back in here
    // as a scroll.
    connect(HBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!Updating)
            ScrollTo(QPoint(value, VisibleOffset.y()));
    });
    connect(VBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!Updating)
            ScrollTo(QPoint(VisibleOffset.x(), value));
    });
}

void TPAGrabWin::SetImage(const QImage& image)
{
    Picture = image;
    SetOffset(VisibleOffset);
}

void TPAGrabWin::SetScale(double scale)
{
    // A zero or negative scale is ignored, but the offset is still clamped again.
    if (scale > 0)
        PictureScale = scale;
    SetOffset(VisibleOffset);
}

void TPAGrabWin::SetOffset(const QPoint& offset)
{
    // A move by nothing only clamps.
    VisibleOffset = MoveGrabOffset(offset, QPoint(), PictureScale, Picture.size(), size());
    UpdateScrollBars();
    update();
}

void TPAGrabWin::SetScrolling(bool on)
{
    ScrollingOn = on;
    UpdateScrollBars();
}

void TPAGrabWin::SetCrop(const QRect& crop)
{
    CropRect = crop;
    // The crop's width fills the window's width: a crop 400 wide in 105 pixels gives 0.2625; an
    // empty crop keeps the scale.
    if (!crop.isEmpty())
        PictureScale = double(width()) / crop.width();
    SetOffset(GrabOffsetFromCrop(crop, size()));
}

QRect TPAGrabWin::Crop() const
{
    return CropFromGrabOffset(VisibleOffset, size(), CropRect);
}

QSize TPAGrabWin::ScaledPicture() const
{
    // Each side rounded half away from zero: 1000 x 0.2625 = 262.5 gives 263.
    return QSize(int(std::lround(Picture.width() * PictureScale)),
                 int(std::lround(Picture.height() * PictureScale)));
}

QPoint TPAGrabWin::MaxOffset() const
{
    const QSize scaled = ScaledPicture();
    // Zero on a side where the scaled picture is no larger than the window.
    return QPoint(std::max(0, scaled.width() - width()), std::max(0, scaled.height() - height()));
}

void TPAGrabWin::UpdateScrollBars()
{
    const QSize scaled = ScaledPicture();
    // A bar shows only with scrolling on and the picture larger than the window that way; with
    // both showing, each is shortened by the other's thickness.
    const bool horz = ScrollingOn && scaled.width() > width();
    const bool vert = ScrollingOn && scaled.height() > height();
    const QPoint max = MaxOffset();
    Updating = true;
    HBar->setGeometry(0, height() - ScrollBarSize, width() - (vert ? ScrollBarSize : 0),
                      ScrollBarSize);
    VBar->setGeometry(width() - ScrollBarSize, 0, ScrollBarSize,
                      height() - (horz ? ScrollBarSize : 0));
    HBar->setRange(0, max.x());
    // A page is the window's size, at least 1.
    HBar->setPageStep(std::max(1, width()));
    HBar->setValue(VisibleOffset.x());
    VBar->setRange(0, max.y());
    VBar->setPageStep(std::max(1, height()));
    VBar->setValue(VisibleOffset.y());
    HBar->setVisible(horz);
    VBar->setVisible(vert);
    Updating = false;
}

void TPAGrabWin::ScrollTo(const QPoint& offset)
{
    const QPoint before = VisibleOffset;
    SetOffset(offset);
    // Changed is emitted only when the clamped offset really moved.
    if (VisibleOffset != before)
        Q_EMIT Changed(gcMove);
}

void TPAGrabWin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is filled first, as a smaller picture leaves part of the window uncovered.
    painter.fillRect(rect(), palette().window());
    if (!Picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(-VisibleOffset, ScaledPicture()), Picture);
    }
    if (BorderStyle) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TPAGrabWin::resizeEvent(QResizeEvent*)
{
    // A new size can change the largest offset and the bars.
    SetOffset(VisibleOffset);
}

void TPAGrabWin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    Dragging = true;
    Last = event->position().toPoint();
    // Only the left button starts a drag; others go to the base class.
    setCursor(GrabHandCursor);
    Q_EMIT Changed(gcPress);
}

void TPAGrabWin::mouseMoveEvent(QMouseEvent* event)
{
    if (!Dragging)
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // Movement since the last event; MoveGrabOffset applies it and clamps, and gcMove is emitted
    // even when the offset stays.
    const QPoint delta = at - Last;
    Last = at;
    SetOffset(MoveGrabOffset(VisibleOffset, delta, PictureScale, Picture.size(), size()));
    Q_EMIT Changed(gcMove);
}

void TPAGrabWin::mouseReleaseEvent(QMouseEvent* event)
{
    // Release ends only a drag the left button began.
    if (!Dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    Dragging = false;
    unsetCursor();
    Q_EMIT Changed(gcRelease);
}

} // namespace ovo
