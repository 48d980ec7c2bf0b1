#pragma once

#include "pictures/UCropGeometry.h"

#include <QColor>
#include <QWidget>

namespace ovo {

// The crop frame over a picture: dragged by its corners (keeping its ratio), its edges (within
// a free range of ratios where one is set) and its inside; arrow keys move it by a pixel, with
// Shift by ten. Its geometry is the frame, in its parent's coordinates.
class TStretchHandleSimple : public QWidget {
    Q_OBJECT
public:
    explicit TStretchHandleSimple(QWidget* parent = nullptr);

    double StretchRatio = 1;
    double StretchRatioMax = 0;
    double StretchRatioMin = 0;
    double FormatWidth = 0; // print width in the size hint
    bool Sizable = true;
    QColor Color = Qt::white;

    // The picture the frame lies on, in the parent's coordinates.
    void SetArea(const QRect& area) { Area = area; }
    QRect Frame() const { return geometry(); }
    // The size hint of a free-range drag: "width x height" of the print.
    QString SizeHint() const;

Q_SIGNALS:
    void Changed();
    // The drag ended: the frame is where the customer left it.
    void Released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    virtual void PaintFrame(QPainter& painter);

private:
    void Place(const QRect& frame);

    QRect Area;
    THitZone Dragging = THitZone::None;
    QRect Start;
    QPoint Pressed; // global
};

// The frame with the safety margin drawn inside it.
class TStretchHandleEx : public TStretchHandleSimple {
    Q_OBJECT
public:
    using TStretchHandleSimple::TStretchHandleSimple;

    int Margin = 0; // pixels

protected:
    void PaintFrame(QPainter& painter) override;
};

} // namespace ovo
