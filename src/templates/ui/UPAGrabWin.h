#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QScrollBar;

namespace ovo {

// A window onto a picture that the user slides with the mouse to choose what an area shows.
// The offset is the visible part's top left in window pixels of the picture shown at Scale.
class TPAGrabWin : public QWidget {
    Q_OBJECT
public:
    // Codes of Changed.
    enum { gcPress = 1, gcMove = 2, gcRelease = 3 };
    static constexpr int ScrollBarSize = 12;

    explicit TPAGrabWin(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return Picture; }
    // Picture pixels to window pixels.
    void SetScale(double scale);
    double Scale() const { return PictureScale; }
    void SetOffset(const QPoint& offset);
    QPoint Offset() const { return VisibleOffset; }
    void SetScrolling(bool on);
    bool Scrolling() const { return ScrollingOn; }
    // The crop fills the window: the scale follows from its width.
    void SetCrop(const QRect& crop);
    QRect Crop() const;

    QCursor GrabHandCursor = QCursor(Qt::ClosedHandCursor);
    bool BorderStyle = true;

    QScrollBar* HorzScrollBar() const { return HBar; }
    QScrollBar* VertScrollBar() const { return VBar; }

Q_SIGNALS:
    void Changed(int changes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize ScaledPicture() const;
    QPoint MaxOffset() const;
    void UpdateScrollBars();
    void ScrollTo(const QPoint& offset);

    QImage Picture;
    double PictureScale = 1;
    QPoint VisibleOffset;
    QRect CropRect;
    bool ScrollingOn = false;
    bool Dragging = false;
    bool Updating = false; // scroll bars being set from the offset
    QPoint Last;
    QScrollBar* HBar = nullptr;
    QScrollBar* VBar = nullptr;
};

} // namespace ovo
