/*
 * Turns a press, later moves and a release into a drag of the selection. PressAt only arms a drag
 * style. MoveTo waits until DragStarted or RotationTrackingStarted agrees, then calls BeginDrag
 * and passes every later move to TrackTo. ReleaseAt tracks the last point, ends tracking and
 * applies the result only if a drag had begun. TPASelector keeps the selected area controls and
 * fits itself around them. During a drag it holds a start and a tracked frame per area, which the
 * designer's overlay draws through TrackedOutlines. Its mouse events are mapped to the parent and
 * handed to the designer, which calls back into PressAt, MoveTo and ReleaseAt.
 */
#include "templates/ui/UPASelector.h"

#include "templates/UTemplateRenderer.h"
#include "templates/ui/UAreaFocusHandler.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/UVorlage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ovo {

// ---- TSelector

TSelector::TSelector(QWidget* parent)
    : QWidget(parent)
{
    // The widget lies over the selected areas but paints only handles and frame lines, so no
    // background is filled and the areas below stay visible.
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button must reach mouseMoveEvent so the cursor can show what a press would
    // do.
    setMouseTracking(true);
    // Stays hidden until Reframe finds a selection.
    hide();
}

void TSelector::PressAt(TDragStyle style, const QPoint& point)
{
    // A dsNone style arms nothing, and MoveTo and ReleaseAt then return at once. Dragging is reset
    // so every new press has to pass the start test again.
    Style = style;
    Dragging = false;
    PressPoint = point;
}

void TSelector::MoveTo(const QPoint& point)
{
    if (Style == dsNone)
        return;
    if (!Dragging) {
        // Until the test reports a start, moves are ignored, so a click without movement reaches
        // ReleaseAt with Dragging false and nothing is applied.
        const bool started = Style == dsRotate ? RotationTrackingStarted(PressPoint, point)
                                               : DragStarted(PressPoint, point);
        if (!started)
            return;
        Dragging = true;
        BeginDrag();
    }
    // The offset is always taken from the press point, not from the last move, so TrackTo rebuilds
    // each frame from its start. A press at (10,10) and a move to (15,12) give (5,2).
    TrackTo(point - PressPoint, point);
}

void TSelector::ReleaseAt(const QPoint& point)
{
    if (Style == dsNone)
        return;
    // Dragging is copied and cleared before Apply, so AreaDrag is false and TrackedOutlines is
    // empty when Apply refreshes the overlay; the outlines are then erased.
    const bool dragged = Dragging;
    if (dragged)
        TrackTo(point - PressPoint, point);
    EndTracking();
    Dragging = false;
    if (dragged)
        Apply();
    // Style is reset only after Apply, which reads DragStyle to choose between move, size and
    // rotate.
    Style = dsNone;
}

void TSelector::Cancel()
{
    // Apply is never reached here, so the template areas keep their old frames and angles.
    if (Dragging)
        EndTracking();
    Dragging = false;
    Style = dsNone;
}

// ---- TPASelector

TPASelector::TPASelector(TVorlage* designer)
    : TSelector(designer)
    , Owner(designer)
{
    Color = Qt::black;
}

void TPASelector::Changed()
{
    // The focus handler learns about emptiness and the frame is refitted before the signal, so
    // listeners see the new geometry.
    if (FocusHandler)
        FocusHandler->SetSelectionEmpty(SelectedItems.isEmpty());
    Reframe();
    Q_EMIT SelectionChanged();
}

void TPASelector::Select(TBereich* area, bool exclusive)
{
    if (!area)
        return;
    if (exclusive)
        SelectedItems.clear();
    // Selecting again reorders the list: selecting B non-exclusively in [A, B, C] gives [A, C, B].
    if (!SelectedItems.contains(area))
        SelectedItems.append(area);
    else
        // The last selected is drawn apart; selecting again makes it last.
        SelectedItems.move(SelectedItems.indexOf(area), SelectedItems.size() - 1);
    Changed();
}

void TPASelector::AddAndDrag(TBereich* area, bool exclusive, const QPoint& point)
{
    // Unlike Select, an exclusive press on an area that is already selected keeps the whole
    // selection, so a group can be dragged by any of its members, and the order is left as it is.
    if (exclusive && !SelectedItems.contains(area))
        SelectedItems.clear();
    if (!SelectedItems.contains(area))
        SelectedItems.append(area);
    Changed();
    // Without Moveable on every area the press arms dsNone, so Pressed stays false and the
    // designer does not enter selector mode.
    PressAt(HandlesAreLive() ? dsMove : dsNone, point);
}

void TPASelector::Deselect(TBereich* area)
{
    // The signal is sent only when the area really was in the list.
    if (SelectedItems.removeAll(area) > 0)
        Changed();
}

void TPASelector::Clear()
{
    // The drag is dropped even when the selection is already empty.
    Cancel();
    if (SelectedItems.isEmpty())
        return;
    SelectedItems.clear();
    Changed();
}

void TPASelector::Reframe()
{
    if (SelectedItems.isEmpty()) {
        hide();
        return;
    }
    QRect bounds;
    for (const TBereich* area : SelectedItems)
        bounds |= area->geometry();
    // The 4-pixel margin keeps handles and the dotted group frame, which are drawn around the
    // areas, inside the widget. A union of (100,50,200,80) becomes (96,46,208,88).
    setGeometry(bounds.adjusted(-4, -4, 4, 4));
    show();
    // Raised so the frame lies above the area controls it surrounds.
    raise();
    update();
}

bool TPASelector::HandlesAreLive() const
{
    // Every selected area must be Moveable; an empty selection counts as true. HandlesLive then
    // weighs this against IgnoreMovingFlags.
    bool all = true;
    for (const TBereich* area : SelectedItems)
        all = all && area->TmplArea()->Moveable;
    return HandlesLive(all, IgnoreMovingFlags);
}

QVector<TSelectorHandle> TPASelector::Handles() const
{
    // Several selected areas get no handles: they can only be moved together.
    if (SelectedItems.size() != 1)
        return {};
    const TBereich* area = SelectedItems.front();
    return SelectorHandles(QRectF(area->Frame()), area->TmplArea()->Angle,
                           area->TmplArea()->Kind == akLine, !HideRotationHandles);
}

TDragStyle TPASelector::HitZoneAt(const QPoint& point) const
{
    if (SelectedItems.isEmpty())
        return dsNone;
    if (SelectedItems.size() == 1) {
        const TBereich* area = SelectedItems.front();
        return HitZone(Handles(), QRectF(area->Frame()), area->TmplArea()->Angle, QPointF(point),
                       HandlesAreLive());
    }
    if (!HandlesAreLive())
        return dsNone;
    for (const TBereich* area : SelectedItems)
        if (area->Contains(point))
            return dsMove;
    return dsNone;
}

TDragLimits TPASelector::LimitsFor(const TBereich& area) const
{
    TDragLimits limits;
    limits.Scale = Owner->Scale();
    limits.Control = Owner->size();
    limits.FitToPage = Owner->FitToPage;
    limits.ShowGrid = Owner->State.ShowGrid;
    limits.GridWidth = Owner->State.GridWidth;
    limits.GridHeight = Owner->State.GridHeight;
    const int kind = area.TmplArea()->Kind;
    // These kinds always keep their ratio; pictures keep it only when the designer's
    // KeepPictureProportions is set.
    limits.KeepRatio = kind == akText || kind == akRectangle || kind == akEllipse
                       || (kind == akImage && Owner->KeepPictureProportions);
    limits.FrameRows = area.TmplArea()->FrameRows;
    limits.FrameCols = area.TmplArea()->FrameCols;
    return limits;
}

void TPASelector::BeginDrag()
{
    DragInfo.clear();
    for (TBereich* area : SelectedItems) {
        TDragAreaInfo info;
        info.Area = area;
        // Start and Tracked begin equal, and Angle equals StartAngle, so an area that TrackTo
        // never changes is written back unchanged.
        info.Start = info.Tracked = area->Frame();
        info.StartAngle = info.Angle = NormalizedAngle(area->TmplArea()->Angle);
        DragInfo.append(info);
    }
    // Only move drags switch to DragCursor; setting cursor() again leaves the current cursor for
    // the other styles.
    setCursor(DragStyle() == dsMove ? DragCursor : cursor());
}

void TPASelector::TrackTo(const QPoint& offset, const QPoint& point)
{
    for (TDragAreaInfo& info : DragInfo) {
        const TDragLimits limits = LimitsFor(*info.Area);
        switch (DragStyle()) {
        case dsMove:
            // Each area is recomputed from its own start frame and limits, so areas of a group are
            // clamped one by one.
            info.Tracked = ApplyMove(info.Start, offset, info.StartAngle, limits);
            break;
        case dsRotate:
            // A rotation uses the control's current geometry and the press and current points, not
            // the offset.
            info.Angle = TrackRotation(info.StartAngle, info.Area->geometry(), PressPoint, point);
            break;
        default:
            // A refused size keeps what was tracked last.
            if (auto sized = ApplySize(info.Start, DragStyle(), offset, info.StartAngle, limits))
                info.Tracked = *sized;
            break;
        }
    }
    // The designer reports the drag state and refreshes only the overlay, not the page.
    Owner->Report(chDragging);
    Owner->UpdateOverlay();
}

void TPASelector::EndTracking()
{
    unsetCursor();
}

QVector<QPolygonF> TPASelector::TrackedOutlines() const
{
    QVector<QPolygonF> outlines;
    // Outlines exist only while a drag runs, so the overlay draws nothing after a release or
    // during Nudge.
    if (!AreaDrag())
        return outlines;
    for (const TDragAreaInfo& info : DragInfo) {
        const auto c = RotatedCorners(QRectF(info.Tracked), NormalizedAngle(info.Angle));
        // The first corner is repeated so the polyline closes.
        outlines.append(QPolygonF({c[0], c[1], c[2], c[3], c[0]}));
    }
    return outlines;
}

void TPASelector::Apply()
{
    if (DragInfo.isEmpty())
        return;
    // A single undo snapshot is taken before any area changes, so the whole drag of a group is
    // undone as one step.
    Owner->SaveUndo();
    int edge = 0;
    switch (DragStyle()) {
    case dsSizeTop:
        edge = erTop;
        break;
    case dsSizeLeft:
        edge = erLeft;
        break;
    case dsSizeBottom:
        edge = erBottom;
        break;
    case dsSizeRight:
        edge = erRight;
        break;
    default:
        break;
    }
    // Corner and edge drags both count as sizing. Only single-edge drags pass an edge to
    // UpdateBounds; moves, rotations and corners pass 0.
    const bool sized = DragStyle() != dsMove && DragStyle() != dsRotate;
    for (const TDragAreaInfo& info : DragInfo) {
        TPATemplateArea* area = info.Area->TmplArea();
        if (DragStyle() == dsRotate) {
            area->Angle = FinishRotation(info.Angle);
        } else {
            info.Area->StoreBounds(info.Tracked);
        }
        if (sized && area->Kind == akText && !area->Text.Lines.isEmpty()) {
            // A resized text area gets a font size derived from its new height and line count. A
            // result of 0 or less leaves the font as it was.
            const int points = FontSizeForHeight(info.Tracked.height(),
                                                 int(area->Text.Lines.size()), Owner->Scale().Sy);
            if (points > 0)
                area->Text.Font.setPointSize(points);
        }
        area->Modified = true;
        info.Area->UpdateBounds(edge);
    }
    // Masked areas are repainted only after every area is stored, so each one sees the final
    // geometry.
    for (const TDragAreaInfo& info : DragInfo)
        Owner->RefreshMaskedOver(info.Area);
    DragInfo.clear();
    Reframe();
    Owner->UpdateOverlay();
    Owner->Report(chDragEnded);
}

void TPASelector::Nudge(const QPoint& offset)
{
    if (SelectedItems.isEmpty() || !HandlesAreLive())
        return;
    // A whole drag runs at once: pressing at the origin makes the offset equal to the point passed
    // to TrackTo. Dragging stays false, so Apply is called here directly. Cancel then resets
    // Style, which would otherwise stay dsMove and keep Pressed true.
    PressAt(dsMove, QPoint());
    BeginDrag();
    TrackTo(offset, offset);
    Apply();
    Cancel();
}

void TPASelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The painter works in parent coordinates, the same ones as the area geometry and the handle
    // points.
    painter.translate(-pos());
    const QColor fill = Focused ? Color : DisabledColor;
    if (SelectedItems.size() == 1) {
        for (const TSelectorHandle& handle : Handles()) {
            // The rotation handle is an antialiased circle with a radius of 5, green while
            // focused. Antialiasing is turned off again so the square handles stay crisp.
            if (handle.Style == dsRotate) {
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(QPen(Qt::black, 1));
                painter.setBrush(Focused ? QColor(Qt::green) : DisabledColor);
                painter.drawEllipse(handle.Point, 5.0, 5.0);
                painter.setRenderHint(QPainter::Antialiasing, false);
            } else {
                painter.setPen(QPen(Qt::white, 1));
                painter.setBrush(fill);
                painter.drawRect(HandleRect(handle.Point).adjusted(0, 0, -1, -1));
            }
        }
        return;
    }
    // With several areas there are no handles: a dotted frame surrounds the union, and each area
    // gets a white line under a dashed one. The most recently selected area is dash-dotted.
    QRect all;
    for (const TBereich* area : SelectedItems)
        all |= area->geometry();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(all.adjusted(-2, -2, 1, 1));
    for (const TBereich* area : SelectedItems) {
        const QRect r = area->geometry().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(r);
        painter.setPen(
            QPen(Qt::black, 1, area == SelectedItems.back() ? Qt::DashDotLine : Qt::DashLine));
        painter.drawRect(r);
    }
}

void TPASelector::mousePressEvent(QMouseEvent* event)
{
    Owner->PressAt(this, mapToParent(event->position().toPoint()), event->button(),
                   event->modifiers());
}

void TPASelector::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = mapToParent(event->position().toPoint());
    // The cursor is updated only while no button is held and no press is armed; during a drag it
    // stays as BeginDrag set it.
    if (event->buttons() == Qt::NoButton && !Pressed()) {
        // The cursor tells what a press would do.
        const TDragStyle style = HitZoneAt(point);
        const int angle = SelectedItems.size() == 1 ? SelectedItems.front()->TmplArea()->Angle : 0;
        // When SizeCursorsExchanged is true for the angle, each sizing zone gets the cursor of the
        // other pair: diagonal zones get the straight cursors, and edges get the diagonal ones.
        // Several areas use angle 0.
        const bool swap = SizeCursorsExchanged(angle);
        switch (style) {
        case dsMove:
            setCursor(Qt::SizeAllCursor);
            break;
        case dsSizeTopLeft:
        case dsSizeBottomRight:
            setCursor(swap ? Qt::SizeVerCursor : Qt::SizeFDiagCursor);
            break;
        case dsSizeTopRight:
        case dsSizeBottomLeft:
            setCursor(swap ? Qt::SizeHorCursor : Qt::SizeBDiagCursor);
            break;
        case dsSizeTop:
        case dsSizeBottom:
            setCursor(swap ? Qt::SizeBDiagCursor : Qt::SizeVerCursor);
            break;
        case dsSizeLeft:
        case dsSizeRight:
            setCursor(swap ? Qt::SizeFDiagCursor : Qt::SizeHorCursor);
            break;
        case dsRotate:
            setCursor(Qt::CrossCursor);
            break;
        default:
            unsetCursor();
            break;
        }
    }
    // Moves are always forwarded, because the designer drives the drag through MoveTo.
    Owner->MoveAt(point, event->buttons());
}

void TPASelector::mouseReleaseEvent(QMouseEvent* event)
{
    Owner->ReleaseAt(mapToParent(event->position().toPoint()), event->button());
}

void TPASelector::mouseDoubleClickEvent(QMouseEvent* event)
{
    Owner->DoubleClickAt(mapToParent(event->position().toPoint()));
}

} // namespace ovo
