#pragma once

#include "templates/UAreaGeometry.h"

#include <QColor>
#include <QCursor>
#include <QList>
#include <QPoint>
#include <QPolygonF>
#include <QRect>
#include <QVector>
#include <QWidget>

namespace ovo {

class TAreaFocusHandler;
class TBereich;
class TVorlage;

// A frame with handles that is dragged by the mouse: the press, the 2-pixel threshold and the
// tracking are here; what a drag does to the framed things is left to the derived selector.
// Points are in the coordinates of the parent widget.
class TSelector : public QWidget {
    Q_OBJECT
public:
    explicit TSelector(QWidget* parent);

    QColor Color = Qt::black;
    QColor DisabledColor = QColor(192, 192, 192);
    bool Focused = true;
    TAreaFocusHandler* FocusHandler = nullptr;
    QCursor DragCursor = QCursor(Qt::SizeAllCursor);

    bool AreaDrag() const { return Dragging; }
    TDragStyle DragStyle() const { return Style; }
    bool Pressed() const { return Style != dsNone; }

    // What a press at the point would start.
    virtual TDragStyle HitZoneAt(const QPoint& point) const = 0;
    // A press that starts a drag of that style; it begins once the mouse moved more than 2
    // pixels (rotations track from the first move past 5).
    void PressAt(TDragStyle style, const QPoint& point);
    void MoveTo(const QPoint& point);
    void ReleaseAt(const QPoint& point);
    // Drops a drag without applying it.
    void Cancel();

protected:
    virtual void BeginDrag() = 0;
    virtual void TrackTo(const QPoint& offset, const QPoint& point) = 0;
    virtual void EndTracking() = 0;
    // Applies what was tracked.
    virtual void Apply() = 0;

    QPoint PressPoint;

private:
    TDragStyle Style = dsNone;
    bool Dragging = false;
};

// The selection of the designer: the selected area controls, framed with size and rotation
// handles while one is selected.
class TPASelector : public TSelector {
    Q_OBJECT
public:
    explicit TPASelector(TVorlage* designer);

    bool Attached() const { return !SelectedItems.isEmpty(); }
    const QList<TBereich*>& Items() const { return SelectedItems; }
    bool IsSelected(const TBereich* area) const { return SelectedItems.contains(area); }

    void Select(TBereich* area, bool exclusive);
    // Selects and starts a move drag at the point (the designer's pixels).
    void AddAndDrag(TBereich* area, bool exclusive, const QPoint& point);
    void Deselect(TBereich* area);
    void Clear();
    // Follows the selected areas' bounds.
    void Reframe();

    bool IgnoreMovingFlags = false;
    // The layout previewer has no rotation.
    bool HideRotationHandles = false;

    // Handles of a single selection, in the designer's pixels; none for several.
    QVector<TSelectorHandle> Handles() const;
    TDragStyle HitZoneAt(const QPoint& point) const override;
    // What a drag is showing: the turned outlines of the tracked frames.
    QVector<QPolygonF> TrackedOutlines() const;
    // Moves the selection by offset pixels as a drag would, with its limits and undo.
    void Nudge(const QPoint& offset);

Q_SIGNALS:
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    void BeginDrag() override;
    void TrackTo(const QPoint& offset, const QPoint& point) override;
    void EndTracking() override;
    void Apply() override;

private:
    struct TDragAreaInfo {
        TBereich* Area = nullptr;
        QRect Start;   // unturned frame at the press
        QRect Tracked; // unturned frame now
        int StartAngle = 0;
        int Angle = 0;
    };

    TDragLimits LimitsFor(const TBereich& area) const;
    bool HandlesAreLive() const;
    void Changed();

    TVorlage* Owner;
    QList<TBereich*> SelectedItems;
    QVector<TDragAreaInfo> DragInfo;
};

} // namespace ovo
