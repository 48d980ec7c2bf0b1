/*
 * Shows one template area as a child widget of the designer and hands all mouse input and drops to
 * that designer, with points mapped into the designer's coordinates. The widget's geometry comes
 * from the area at the designer's scale through UpdateBounds, and StoreBounds writes a frame back
 * into the area. Picture changes replace the area's crop, clear its display cache, repaint and
 * emit Changed. Painting draws the area itself, then overlays turned with it: the help label, a
 * red frame while active, or a dotted outline for a text area without text. SetZOrder reorders the
 * owning template's area list directly.
 */
#include "templates/ui/UBereich.h"

#include "templates/UAreaGeometry.h"
#include "templates/UTemplateRenderer.h"
#include "templates/ui/UPASelector.h"
#include "templates/ui/UVorlage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ovo {

TBereich::TBereich(TVorlage* designer, TPATemplateArea* area)
    : QWidget(designer)
    , Owner(designer)
    , Area(area)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(true);
    // MoveAt is called on moves with no button held too, not only while dragging.
    setMouseTracking(true);
    UpdateBounds();
}

void TBereich::SetActive(bool active)
{
    if (active == IsActive)
        return;
    IsActive = active;
    update();
}

QRect TBereich::Frame() const
{
    return FrameBounds(Area->Rect(), Owner->Scale());
}

void TBereich::UpdateBounds(int kind)
{
    // Only an edge move (erTop to erRight) of an area with a picture and a crop refits the crop to
    // the area's new width and height; the cache is cleared because its bitmap was made from the
    // old crop.
    if (Area->Picture && Area->HasCrop() && kind >= erTop && kind <= erRight) {
        const QSize picture(Area->Picture->PixelWidth, Area->Picture->PixelHeight);
        Area->Crop =
            CropAfterEdgeResize(Area->Crop, kind, QSizeF(Area->Width, Area->Height), picture);
        Area->Cache.Clear();
    }
    // Qualified so the free function is called, not this member.
    setGeometry(ovo::UpdateBounds(*Area, Owner->Scale()));
    // The selection frame follows a selected control's new geometry.
    if (Owner->Selector()->IsSelected(this))
        Owner->Selector()->Reframe();
    update();
}

void TBereich::StoreBounds(const QRect& frame)
{
    // The display bitmap knows by its key whether the new bounds need a new one.
    ovo::StoreBounds(*Area, frame, Owner->Scale());
}

void TBereich::SetPicture(std::shared_ptr<TPImage> picture, const QRect& crop, bool owns)
{
    // When the designer's change report fails, the area keeps its picture and crop.
    if (!Owner->Report(chPicture))
        return;
    Area->SetPicture(std::move(picture), owns);
    Area->Crop = crop;
    Area->Cache.Clear();
    Area->Modified = true;
    update();
    Q_EMIT Changed();
}

void TBereich::ClearPicture()
{
    Area->Picture.reset();
    Area->OwnsPicture = true;
    Area->Crop = QRect();
    Area->Cache.Clear();
    update();
    // Unlike SetPicture, no change report comes first here.
    Owner->RefreshMaskedOver(this);
    Q_EMIT Changed();
}

void TBereich::SetAreaNumber(int number)
{
    // Only image and text areas carry a number; the call is ignored for others.
    if (Area->Kind != akImage && Area->Kind != akText)
        return;
    Area->AreaNr = number;
    if (Area->Owner)
        Area->Owner->Changed = true;
    update();
}

void TBereich::SetZOrder(bool topMost)
{
    TPATemplate* layout = Area->Owner;
    if (!layout)
        return;
    auto& areas = layout->Areas;
    auto self =
        std::find_if(areas.begin(), areas.end(), [this](const auto& a) { return a.get() == Area; });
    if (self == areas.end())
        return;
    // The owning pointer is taken out before erase, so the area object and the raw Area pointer
    // stay valid while it is moved.
    std::unique_ptr<TPATemplateArea> moved = std::move(*self);
    areas.erase(self);
    if (topMost) {
        areas.push_back(std::move(moved));
    } else {
        // Directly above the page's lowest area that must stay lowest, or first of all.
        auto at = areas.begin();
        // Only the first area of the same page marked LowestZOrder counts. Example: [L, A, B] with
        // L on this page and marked gives [L, self, A, B]; with no such area, self goes to the
        // front.
        for (auto it = areas.begin(); it != areas.end(); ++it)
            if ((*it)->Page == Area->Page && (*it)->LowestZOrder) {
                at = it + 1;
                break;
            }
        areas.insert(at, std::move(moved));
    }
    layout->Changed = true;
    Owner->Report(chStacking);
    Owner->RefreshPage(Area->Page);
}

bool TBereich::IsImageArea() const
{
    // An image area with zero width or height does not count.
    return Area->Kind == akImage && Area->Width > 0 && Area->Height > 0;
}

bool TBereich::HasPicture() const
{
    return Area->Picture != nullptr;
}

bool TBereich::IsTextArea() const
{
    return Area->Kind == akText;
}

bool TBereich::Contains(const QPoint& designerPoint) const
{
    const QRectF frame(Frame());
    const auto corners = RotatedCorners(frame, NormalizedAngle(Area->Angle));
    // The point is shifted by half a pixel to test that pixel's centre against the polygon of the
    // turned frame.
    return QPolygonF({corners[0], corners[1], corners[2], corners[3]})
        .containsPoint(QPointF(designerPoint) + QPointF(0.5, 0.5), Qt::OddEvenFill);
}

QString TBereich::HelpLabel(const TPATemplateArea& area)
{
    if (area.AreaNr <= 0)
        return QString();
    if (area.Kind == akImage)
        return QStringLiteral("Bild %1").arg(area.AreaNr);
    if (area.Kind == akText)
        return QStringLiteral("Text %1").arg(area.AreaNr);
    return QString();
}

void TBereich::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Frame is in the designer's coordinates; subtracting the widget's position gives the widget's
    // own. Example: frame at (100,50), widget at (90,40) gives (10,10).
    const QRect frame = Frame().translated(-pos());
    const TPageScale scale = Owner->Scale();
    // markEmpty is true for image areas, so an image area without picture is marked in every mode.
    DrawArea(*Area, painter, frame, scale.Sx, Owner->DrawMode, Owner->ShowQualityInfo,
             Area->Kind == akImage);
    if (Owner->HelpLines)
        PaintHelpLabel(painter, frame);
    const int angle = NormalizedAngle(Area->Angle);
    // The overlays are turned about the frame's centre, as the area is.
    painter.translate(QRectF(frame).center());
    painter.rotate(angle);
    painter.translate(-QRectF(frame).center());
    if (IsActive) {
        painter.setPen(QPen(Qt::red, 5));
        painter.setBrush(Qt::NoBrush);
        // A 5-pixel pen on a rectangle inset by 2.5 keeps the whole stroke inside the frame: for a
        // width of 100 it covers 0 to 100.
        painter.drawRect(QRectF(frame).adjusted(2.5, 2.5, -2.5, -2.5));
    } else if (Area->Kind == akText && Area->Text.Lines.join(QString()).trimmed().isEmpty()) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TBereich::PaintHelpLabel(QPainter& painter, const QRect& frame)
{
    const QString label = HelpLabel(*Area);
    if (label.isEmpty())
        return;
    painter.save();
    painter.translate(QRectF(frame).center());
    painter.rotate(NormalizedAngle(Area->Angle));
    // After the translation, a rectangle of the frame's size centred on the origin.
    const QRectF local(-frame.width() / 2.0, -frame.height() / 2.0, frame.width(), frame.height());
    QFont font(QStringLiteral("Arial"));
    // Shrinks from 11 to 6 points until the label fits the frame less 4 pixels, the 2-pixel
    // margins of the text rectangle; 6 points are used even when the label still does not fit.
    for (int points = 11; points >= 6; --points) {
        font.setPointSize(points);
        if (QFontMetrics(font).horizontalAdvance(label) <= frame.width() - 4 || points == 6)
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::darkGray);
    painter.drawText(local.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop, label);
    painter.restore();
}

void TBereich::mousePressEvent(QMouseEvent* event)
{
    // The designer is the parent, so mapToParent gives its coordinates.
    Owner->PressAt(this, mapToParent(event->position().toPoint()), event->button(),
                   event->modifiers());
}

void TBereich::mouseMoveEvent(QMouseEvent* event)
{
    Owner->MoveAt(mapToParent(event->position().toPoint()), event->buttons());
}

void TBereich::mouseReleaseEvent(QMouseEvent* event)
{
    Owner->ReleaseAt(mapToParent(event->position().toPoint()), event->button());
}

void TBereich::mouseDoubleClickEvent(QMouseEvent* event)
{
    Owner->DoubleClickAt(mapToParent(event->position().toPoint()));
}

void TBereich::dragEnterEvent(QDragEnterEvent* event)
{
    // Whether this area takes the drag is the designer's decision.
    if (Owner->AreaDragOver(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TBereich::dragMoveEvent(QDragMoveEvent* event)
{
    if (Owner->AreaDragOver(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TBereich::dropEvent(QDropEvent* event)
{
    Owner->AreaDragDrop(this, event->mimeData(), event->position().toPoint());
    // The drop is accepted whatever the designer did with it.
    event->acceptProposedAction();
}

} // namespace ovo
