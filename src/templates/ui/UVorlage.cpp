/*
 * Edits one page of a template. It keeps a TBereich child widget for each area of the current
 * page, a TPASelector for the selection, an overlay for the rubber band, drag outlines and spine
 * lines, a TPAGrabWin for sliding a picture inside its crop, and a plain text editor for typing
 * into text areas. Template data lives in State, whose OnChange callback runs StateChanged. That
 * handler ends a picture move, rebuilds the controls through SyncAreas where the change needs it,
 * and re-emits Change. Presses, moves and releases from the designer and from the selector go
 * through PressAt, MoveAt and ReleaseAt, which switch on Mouse between band selection and selector
 * drags. Edits take an undo snapshot through SaveUndo before they write to an area.
 */
#include "templates/ui/UVorlage.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "pictures/UCropGeometry.h"
#include "pictures/ui/UImagePool.h"
#include "templates/UAreaBitmap.h"
#include "templates/UAreaGeometry.h"
#include "templates/UTemplateRenderer.h"
#include "templates/ui/UAreaFocusHandler.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/UPAGrabWin.h"
#include "templates/ui/UPASelector.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ovo {

// Lies over the whole control, above the areas, without taking the mouse: the rubber band,
// the outlines a drag is tracking and the fold lines of spreads.
class TDesignerOverlay : public QWidget {
public:
    explicit TDesignerOverlay(TVorlage* designer)
        : QWidget(designer)
        , Designer(designer)
    {
        // Presses pass through to the areas and the selector below, and the page shows through
        // where nothing is drawn.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Set by the designer while a band is being pulled; Refresh and paintEvent read it.
    bool ShowBand = false;

    // Repaints only where the band or the outlines were and are: the page below need not be
    // painted anew on every move of a drag.
    void Refresh()
    {
        // Dirty holds what was drawn last time, so updating the union of old and new erases the
        // previous band or outline. The 2-pixel margin covers the pen: a band of (10,10,50,30)
        // repaints (8,8,54,34).
        QRect now;
        if (ShowBand)
            now |= Designer->BandRect();
        for (const QPolygonF& outline : Designer->Selector()->TrackedOutlines())
            now |= outline.boundingRect().toAlignedRect();
        if (!now.isNull())
            now.adjust(-2, -2, 2, 2);
        update(Dirty | now);
        Dirty = now;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Spine lines are shown only on the page view, never in preview.
        if (Designer->HelpLines && !Designer->PreviewMode()) {
            painter.setPen(QPen(QColor(128, 128, 128), 1));
            for (int x : Designer->SpineLines())
                painter.drawLine(x, 0, x, height());
        }
        if (ShowBand) {
            // Inverted, so the band shows on dark and light pictures alike.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(Designer->BandRect());
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const auto outlines = Designer->Selector()->TrackedOutlines();
        if (!outlines.isEmpty()) {
            painter.setBrush(Qt::NoBrush);
            for (const QPolygonF& outline : outlines) {
                // Each outline is drawn white under a black dash, so it stays visible on any
                // background.
                painter.setPen(QPen(Qt::white, 1));
                painter.drawPolyline(outline);
                painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
                painter.drawPolyline(outline);
            }
        }
    }

private:
    TVorlage* Designer;
    QRect Dirty;
};

namespace {

bool IsFillMode(TPAEditMode mode)
{
    return mode == emFillImage || mode == emFillText;
}

// Local files a drag carries: the tray's pictures, or files from the desktop.
QStringList DraggedFiles(const QMimeData* data, bool desktopFiles)
{
    // Pictures dragged from the pool win. Desktop URLs are read only when desktopFiles is set and
    // the pool gave none, and only local files are kept.
    if (!data)
        return {};
    QStringList files = PoolDragFiles(data);
    if (!files.isEmpty() || !desktopFiles)
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

TVorlage::TVorlage(QWidget* parent)
    : QWidget(parent)
    , SelectorControl(new TPASelector(this))
    , Overlay(new TDesignerOverlay(this))
    , Grab(new TPAGrabWin(this))
    , TextMemo(new QPlainTextEdit(this))
    , Focus(new TAreaFocusHandler(this))
    , ScrollBar(new QScrollBar(Qt::Horizontal, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // Every change State reports goes through StateChanged, which can also pass a veto on through
    // allow.
    State.OnChange = [this](int code, bool& allow) { StateChanged(code, allow); };

    SelectorControl->FocusHandler = Focus;
    Grab->hide();
    // Only the release ends the move, so the crop is written once, when the user lets go.
    connect(Grab, &TPAGrabWin::Changed, this, [this](int code) {
        if (code == TPAGrabWin::gcRelease)
            EndPictureMove();
    });
    TextMemo->hide();
    TextMemo->setFrameStyle(QFrame::NoFrame);
    TextMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextMemo->document()->setDocumentMargin(0);
    // The filter checks each keystroke before the editor takes it; see eventFilter.
    TextMemo->installEventFilter(this);
    connect(Focus, &TAreaFocusHandler::KeyPressed, this, &TVorlage::HandleKey);
    ScrollBar->hide();
    // Scroll bar values are page numbers starting at 1. A value equal to the current page is not
    // set again.
    ScrollBar->setMinimum(1);
    ScrollBar->resize(80, 15);
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int page) {
        if (page != PageIndex())
            SetPageIndex(page);
    });
    // The overlay covers the whole control; PlaceAll refits it after a resize.
    Overlay->setGeometry(rect());
    hide();
}

TVorlage::~TVorlage()
{
    // The controls point into the template; they go first.
    State.OnChange = nullptr;
    // The selection is cleared before the controls are deleted, so the selector holds no pointers
    // to them.
    SelectorControl->Clear();
    for (TBereich* control : AreaControls)
        delete control;
    AreaControls.clear();
}

bool TVorlage::Report(int code)
{
    // While Quiet is set, selection reports are dropped and counted as allowed; other codes still
    // go through.
    if (Quiet && code == chSelection)
        return true;
    return State.Report(code);
}

void TVorlage::StateChanged(int code, bool& allow)
{
    // A picture being slid is put in place before anything else changes.
    if (GrabbedArea && code != chEditFinished)
        EndPictureMove();
    switch (code) {
    case chTemplate:
    case chTemplateCopied:
    case chPagesCopied:
    case chPage:
        // The selection goes first because SyncAreas may delete controls it points to.
        SelectorControl->Clear();
        SyncAreas();
        UpdateScrollBar();
        Overlay->update();
        update();
        break;
    case chEditMode:
        if (TDesignerState::ClearsSelection(EditMode()))
            SelectorControl->Clear();
        if (EditMode() == emZoomIn || EditMode() == emZoomOut)
            setCursor(Qt::CrossCursor);
        else
            unsetCursor();
        SyncAreas();
        break;
    case chZoom:
        // A zoom ends a band in progress, since its start point belongs to the old scale.
        if (Mouse == TMouse::Band || Mouse == TMouse::RightBand) {
            Mouse = TMouse::None;
            Overlay->ShowBand = false;
            Overlay->update();
        }
        break;
    case chBackground:
        update();
        break;
    default:
        break;
    }
    Q_EMIT Change(code, allow);
}

void TVorlage::NewTemplate()
{
    ClearAreas();
    State.NewTemplate();
    show();
}

void TVorlage::LoadTemplate(const TPATemplate& source, bool markAsNew, int page)
{
    // The old controls point into the template being replaced, so they go before State loads the
    // new one.
    ClearAreas();
    State.LoadTemplate(source, markAsNew, page);
    show();
}

void TVorlage::ClearTemplate()
{
    // The text edit is ended first, so typed text is written back before the areas are removed.
    hide();
    EndTextEdit();
    SelectorControl->Clear();
    ClearAreas();
    State.ClearTemplate();
}

void TVorlage::SetPreviewMode(bool on)
{
    if (on == Preview)
        return;
    Preview = on;
    SelectorControl->Clear();
    // In preview SyncAreas wants no areas, so every control is dropped and the pages are painted
    // whole instead.
    SyncAreas();
    UpdateScrollBar();
    Overlay->update();
    update();
}

void TVorlage::SetPreviewGrid(int columns, int rows)
{
    // Both values are at least 1; PaintPreview divides the width and height by them.
    PreviewColumns = std::max(1, columns);
    PreviewRows = std::max(1, rows);
    UpdateScrollBar();
    update();
}

void TVorlage::SetShowGrid(bool on, float width, float height)
{
    State.ShowGrid = on;
    State.GridWidth = width;
    State.GridHeight = height;
    update();
}

void TVorlage::SetReadOnly(bool on)
{
    State.ReadOnly = on;
    if (on) {
        EndTextEdit();
        SelectorControl->Clear();
    }
    update();
}

void TVorlage::SetShowVariables(bool on)
{
    Variables = on;
    if (Template()) {
        Template()->ShowVariables = on;
        // The caches are released so the areas render again with or without their variables.
        Template()->ReleaseCaches();
    }
    RefreshPage();
}

void TVorlage::SetIgnoreMovingFlags(bool on)
{
    SelectorControl->IgnoreMovingFlags = on;
    SelectorControl->update();
}

void TVorlage::ClearAreas()
{
    SelectorControl->Clear();
    for (TBereich* control : AreaControls) {
        control->hide();
        // Controls are hidden at once but deleted only once control returns to the event loop.
        control->deleteLater();
    }
    AreaControls.clear();
}

void TVorlage::SyncAreas()
{
    std::vector<TPATemplateArea*> wanted;
    // Only areas of the current page are wanted, without background and page areas, and none at
    // all in preview.
    if (Template() && !Preview)
        for (const auto& area : Template()->Areas)
            if (area->Page == PageIndex() && area->Kind != akBackground && area->Kind != akPage)
                wanted.push_back(area.get());

    std::vector<TBereich*> kept;
    bool dropped = false;
    for (TBereich* control : AreaControls) {
        // Compared by address only: the area may be gone.
        if (std::find(wanted.begin(), wanted.end(), control->TmplArea()) != wanted.end()) {
            kept.push_back(control);
        } else {
            dropped = true;
            SelectorControl->Deselect(control);
            control->hide();
            control->deleteLater();
        }
    }
    // When any selected control went away, the rest of the selection is dropped as well.
    if (dropped && SelectorControl->Attached())
        SelectorControl->Clear();

    AreaControls.clear();
    // The list is rebuilt in template order, reusing existing controls. Each control is raised in
    // turn, so the stacking follows the template.
    for (TPATemplateArea* area : wanted) {
        auto it = std::find_if(kept.begin(), kept.end(),
                               [area](TBereich* c) { return c->TmplArea() == area; });
        TBereich* control = it != kept.end() ? *it : new TBereich(this, area);
        control->UpdateBounds();
        control->show();
        // Later areas lie above earlier ones.
        control->raise();
        AreaControls.push_back(control);
    }
    // Fill modes visit areas by AreaNr. The sort is stable, so equal numbers keep the template
    // order, and the stacking set above is not changed.
    if (IsFillMode(EditMode()))
        std::stable_sort(AreaControls.begin(), AreaControls.end(),
                         [](const TBereich* a, const TBereich* b) {
                             return a->TmplArea()->AreaNr < b->TmplArea()->AreaNr;
                         });
    // These are raised in order, leaving the text editor on top, then the grab window, the overlay
    // and the selector.
    SelectorControl->Reframe();
    SelectorControl->raise();
    Overlay->raise();
    Grab->raise();
    TextMemo->raise();
}

void TVorlage::PlaceAll()
{
    for (TBereich* control : AreaControls)
        control->UpdateBounds();
    SelectorControl->Reframe();
    Overlay->setGeometry(rect());
    UpdateScrollBar();
}

TBereich* TVorlage::ControlOf(const TPATemplateArea* area) const
{
    for (TBereich* control : AreaControls)
        if (control->TmplArea() == area)
            return control;
    return nullptr;
}

TBereich* TVorlage::SelectedArea() const
{
    // Returns nothing when read-only or unless exactly one area is selected.
    if (!Template() || ReadOnly() || SelectorControl->Items().size() != 1)
        return nullptr;
    return SelectorControl->Items().front();
}

TBereich* TVorlage::AreaAt(const QPoint& point) const
{
    if (!Template())
        return nullptr;
    // Topmost first: the stacking order is the template's.
    const auto& areas = Template()->Areas;
    // Walking the template from the back finds the area that lies on top, matching the raise order
    // in SyncAreas. Hidden controls are skipped, such as an area under the text editor or the grab
    // window.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        if (TBereich* control = ControlOf(it->get()))
            if (control->isVisibleTo(this) && control->Contains(point))
                return control;
    return nullptr;
}

QRect TVorlage::BandRect() const
{
    // Band may have a negative width or height; (50,40,-30,-20) becomes (20,20,30,20).
    const int left = std::min(Band.x(), Band.x() + Band.width());
    const int top = std::min(Band.y(), Band.y() + Band.height());
    return QRect(left, top, std::abs(Band.width()), std::abs(Band.height()));
}

QRect TVorlage::PageRect() const
{
    return rect();
}

TPageScale TVorlage::Scale() const
{
    const QSizeF size = Template() ? Template()->PageSize(PageIndex()) : QSizeF();
    return PageScale(size, PageRect());
}

std::vector<int> TVorlage::SpineLines() const
{
    const TPATemplate* layout = Template();
    // Spine lines exist only when a page holds more than one real page and has a width.
    if (!layout || layout->RealPagesOnPage <= 1)
        return {};
    const QSizeF size = layout->PageSize(PageIndex());
    if (!(size.width() > 0))
        return {};
    const int centre = width() / 2;
    // Pages after the first show one line at the centre. Page 1 gets a pair, one on each side, as
    // wide as the spine.
    if (PageIndex() > 1)
        return {centre};
    // The spine of the last size listed for at least this many pages.
    const int needed = layout->PageCount() * 2 - 4;
    double spine = 0;
    // Only as far as both lists reach, so entries are always read in pairs.
    for (qsizetype i = 0; i < std::min(layout->SpineCounts.size(), layout->SpineSizes.size()); ++i)
        if (layout->SpineCounts[i].toInt() >= needed)
            spine = QString(layout->SpineSizes[i])
                        .replace(QLatin1Char(','), QLatin1Char('.'))
                        .remove(QStringLiteral("cm"))
                        .toDouble();
    // The spine is scaled from page units to pixels and halved. A width of 800, a page width of 30
    // and a spine of 1.5 give 20, so lines at 380 and 420.
    const int half = int(std::lround(spine * width() / size.width() / 2));
    return {centre - half, centre + half};
}

std::vector<QPointF> TVorlage::GridDots() const
{
    return State.GridDots(PageIndex(), QSizeF(PageRect().size()));
}

void TVorlage::InsertPages(int afterPage, int count, TPAInsertKind kind, const TPATemplate* source,
                           bool show)
{
    State.InsertPages(afterPage, count, kind, source, show);
    SyncAreas();
    update();
}

void TVorlage::SetBackground(int page, std::shared_ptr<TPImage> picture, bool onlyThisPage,
                             bool tile, const QColor& color)
{
    State.SetBackground(page, std::move(picture), onlyThisPage, tile, color);
    update();
}

void TVorlage::SaveUndo()
{
    // The snapshot covers only the current page.
    State.SaveUndo(PageIndex(), PageIndex());
}

bool TVorlage::Undo()
{
    if (!State.CanUndo())
        return false;
    // A running text edit or picture move is finished first, so its change is written before the
    // undo.
    EndTextEdit();
    EndPictureMove();
    // The page is read before Undo changes what State holds.
    const int page = State.UndoFirstPage();
    SelectorControl->Clear();
    State.Undo();
    // The restored pages are new areas: the old controls must go before anything looks at them.
    SyncAreas();
    // Jumps to the page that was undone when it is valid and not already shown.
    if (page >= 1 && page <= PageCount() && page != PageIndex())
        SetPageIndex(page);
    RefreshPage();
    return true;
}

bool TVorlage::Redo()
{
    if (!State.CanRedo())
        return false;
    EndTextEdit();
    EndPictureMove();
    SelectorControl->Clear();
    State.Redo();
    SyncAreas();
    RefreshPage();
    return true;
}

void TVorlage::RefreshPage(int page)
{
    // A page other than the current one needs no repaint here; 0 or less refreshes the current
    // page.
    if (page > 0 && page != PageIndex())
        return;
    SyncAreas();
    for (TBereich* control : AreaControls)
        control->update();
    update();
}

void TVorlage::RefreshMaskedOver(const TBereich* area)
{
    // Areas with a mask that overlap the changed area depend on what lies below them, so they are
    // repainted.
    for (TBereich* other : AreaControls)
        if (other != area && other->TmplArea()->Mask
            && other->geometry().intersects(area->geometry()))
            other->update();
}

void TVorlage::UpdateScrollBar()
{
    // The page scroll bar is shown only in preview with a single cell and more than one page.
    const bool shown =
        Preview && Template() && PageCount() > 1 && PreviewColumns == 1 && PreviewRows == 1;
    ScrollBar->setVisible(shown);
    if (!shown)
        return;
    // Signals are blocked so setting the value does not come back through valueChanged into
    // SetPageIndex.
    const QSignalBlocker block(ScrollBar);
    ScrollBar->setMaximum(PageCount());
    ScrollBar->setValue(PageIndex());
    ScrollBar->move((width() - ScrollBar->width()) / 2, 0);
    ScrollBar->raise();
}

void TVorlage::UpdateOverlay()
{
    Overlay->Refresh();
}

// ---- painting

void TVorlage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the background, grid and margins are painted here; the areas are child widgets that
    // paint themselves.
    painter.fillRect(rect(), Color);
    if (!Template())
        return;
    if (Preview) {
        PaintPreview(painter);
        return;
    }
    DrawPageBackground(*Template(), PageIndex(), painter, PageRect(), DrawMode);
    PaintHelps(painter);
}

void TVorlage::PaintHelps(QPainter& painter)
{
    if (!ReadOnly() && State.ShowGrid) {
        painter.setPen(QColor(0, 0, 255));
        // Grid dots are relative to the page, so they are shifted by its origin.
        const QPoint origin = PageRect().topLeft();
        for (const QPointF& dot : GridDots())
            painter.drawPoint(origin + dot.toPoint());
    }
    if (ShowPrintable && !PrinterMargins.isNull()) {
        const QSizeF size = Template()->PageSize(PageIndex());
        if (size.width() > 0 && size.height() > 0) {
            const QRect page = PageRect();
            // Margins are in page units and are scaled to pixels per axis. A page 600 pixels wide
            // with a width of 21 gives sx of about 28.6, so a left margin of 0.5 becomes 14
            // pixels.
            const double sx = page.width() / size.width();
            const double sy = page.height() / size.height();
            const QRect printable = page.adjusted(int(std::lround(PrinterMargins.left() * sx)),
                                                  int(std::lround(PrinterMargins.top() * sy)),
                                                  -int(std::lround(PrinterMargins.right() * sx)),
                                                  -int(std::lround(PrinterMargins.bottom() * sy)));
            // Only the band between the page edge and the printable part is hatched.
            QRegion margins = QRegion(page).subtracted(QRegion(printable));
            painter.save();
            painter.setClipRegion(margins);
            painter.fillRect(page, QBrush(Qt::red, Qt::BDiagPattern));
            painter.restore();
        }
    }
}

void TVorlage::PaintPreview(QPainter& painter)
{
    const TPATemplate& layout = *Template();
    const int cellWidth = width() / PreviewColumns;
    const int cellHeight = height() / PreviewRows;
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    const int labelHeight = QFontMetrics(font).height();
    // Cells are filled row by row, starting at the current page, and painting stops after the last
    // page. A page without a size leaves its cell empty.
    for (int i = 0; i < PreviewColumns * PreviewRows; ++i) {
        const int page = PageIndex() + i;
        if (page > PageCount())
            break;
        const QRect cell((i % PreviewColumns) * cellWidth, (i / PreviewColumns) * cellHeight,
                         cellWidth, cellHeight);
        const QSizeF size = layout.PageSize(page);
        if (!(size.width() > 0) || !(size.height() > 0))
            continue;
        // The cell is shrunk by 1.2 before fitting, to leave room for the number above the page. A
        // 300x400 cell allows at most 250x333.
        const QSize fitted = size.scaled(QSizeF(cell.size()) / 1.2, Qt::KeepAspectRatio).toSize();
        const QRect target(cell.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        DrawPage(layout, page, painter, target, DrawMode, ShowQualityInfo);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(target.adjusted(-1, -1, 0, 0));
        painter.setPen(Qt::black);
        painter.drawText(
            QRect(target.left(), target.top() - labelHeight - 2, target.width(), labelHeight),
            Qt::AlignLeft | Qt::AlignBottom, QString::number(page));
    }
}

void TVorlage::resizeEvent(QResizeEvent*)
{
    PlaceAll();
}

// ---- mouse

void TVorlage::mousePressEvent(QMouseEvent* event)
{
    PressAt(this, event->position().toPoint(), event->button(), event->modifiers());
}

void TVorlage::mouseMoveEvent(QMouseEvent* event)
{
    MoveAt(event->position().toPoint(), event->buttons());
}

void TVorlage::mouseReleaseEvent(QMouseEvent* event)
{
    ReleaseAt(event->position().toPoint(), event->button());
}

void TVorlage::PressAt(QWidget*, const QPoint& point, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers)
{
    if (Preview || !Template())
        return;
    // A press ends any inline text edit or picture move before anything else.
    EndTextEdit();
    if (GrabbedArea)
        EndPictureMove();
    const TPAEditMode mode = EditMode();
    const bool dragModes = mode == emSelect || mode == emRotate || mode == emEdit || mode == emMask;

    // A handle or a selected area takes the press first, even where it overlaps other areas.
    if (button == Qt::LeftButton && dragModes && !ReadOnly() && SelectorControl->Attached()
        && !(modifiers & Qt::ControlModifier)) {
        const TDragStyle style = SelectorControl->HitZoneAt(point);
        if (style != dsNone) {
            SelectorControl->PressAt(style, point);
            Mouse = TMouse::Selector;
            Focus->setFocus();
            return;
        }
    }

    if (TBereich* area = AreaAt(point)) {
        // In fill modes a matching area becomes the only active one and is announced. A press on
        // any other area does nothing.
        if (IsFillMode(mode)) {
            if ((mode == emFillImage && area->IsImageArea())
                || (mode == emFillText && area->IsTextArea())) {
                for (TBereich* control : AreaControls)
                    control->SetActive(control == area);
                Report(chActivated);
                Q_EMIT AreaClicked(area);
            }
            return;
        }
        if (ReadOnly())
            return;
        if (dragModes && button == Qt::LeftButton) {
            SelectorControl->AddAndDrag(area, !(modifiers & Qt::ControlModifier), point);
            Report(chSelection);
            // The designer enters selector mode only if AddAndDrag armed a move, which needs
            // Moveable areas.
            Mouse = SelectorControl->Pressed() ? TMouse::Selector : TMouse::None;
            Focus->setFocus();
            return;
        }
        if (mode == emSelect && button == Qt::RightButton) {
            if (!SelectorControl->IsSelected(area)) {
                SelectorControl->Select(area, true);
                Report(chSelection);
            }
            return;
        }
        if (mode == emMark && button == Qt::LeftButton) {
            SelectorControl->Select(area, false);
            Report(chSelection);
            return;
        }
        if (mode == emOrder) {
            const int number = area->TmplArea()->AreaNr;
            // A left click raises the area number; a right click lowers it, never below 0.
            if (button == Qt::LeftButton)
                area->SetAreaNumber(number + 1);
            else if (button == Qt::RightButton && number > 0)
                area->SetAreaNumber(number - 1);
            return;
        }
    }

    // A press outside the areas, or one the branches above did not handle, clears the selection on
    // the left button and may start a band.
    if (ReadOnly())
        return;
    if (button == Qt::LeftButton) {
        if (SelectorControl->Attached()) {
            SelectorControl->Clear();
            Report(chSelection);
        }
        if (TDesignerState::StartsBand(mode)) {
            BandStart = point;
            Band = TDesignerState::BandFrom(point, point);
            Mouse = TMouse::Band;
            Overlay->ShowBand = true;
            Overlay->update();
        }
    } else if (button == Qt::RightButton && (mode == emZoomIn || mode == emZoomOut)) {
        BandStart = point;
        Band = TDesignerState::BandFrom(point, point);
        Mouse = TMouse::RightBand;
        Overlay->ShowBand = true;
        Overlay->update();
    }
}

void TVorlage::MoveAt(const QPoint& point, Qt::MouseButtons held)
{
    switch (Mouse) {
    case TMouse::Band:
    case TMouse::RightBand:
        // Band moves without a button are ignored, such as those after a release that happened
        // outside the control.
        if (held == Qt::NoButton)
            return;
        Band = TDesignerState::BandFrom(BandStart, point);
        Overlay->Refresh();
        break;
    case TMouse::Selector:
        if (held & Qt::LeftButton)
            SelectorControl->MoveTo(point);
        break;
    case TMouse::None:
        break;
    }
}

void TVorlage::ReleaseAt(const QPoint& point, Qt::MouseButton button)
{
    const TMouse was = Mouse;
    // Mouse is reset before dispatch, so every path leaves it None.
    Mouse = TMouse::None;
    switch (was) {
    case TMouse::Band:
    case TMouse::RightBand:
        Band = TDesignerState::BandFrom(BandStart, point);
        Overlay->ShowBand = false;
        Overlay->update();
        if (was == TMouse::Band && TDesignerState::SelectsOnRelease(EditMode()))
            SelectInBand();
        return;
    case TMouse::Selector:
        if (button == Qt::LeftButton)
            SelectorControl->ReleaseAt(point);
        return;
    case TMouse::None:
        break;
    }
    // A right click that started no band or drag opens the area menu over an area when one is set,
    // otherwise the general menu.
    if (button == Qt::RightButton && !ReadOnly() && !Preview) {
        QMenu* menu = AreaAt(point) && AreaPopupMenu ? AreaPopupMenu : PopupMenu;
        if (menu)
            menu->popup(mapToGlobal(point));
    }
}

void TVorlage::SelectInBand()
{
    std::vector<TBereich*> visible;
    std::vector<QRect> bounds;
    for (TBereich* control : AreaControls)
        if (control->isVisibleTo(this)) {
            visible.push_back(control);
            bounds.push_back(control->geometry());
        }
    // AreasInBand returns indices into the visible list, not into AreaControls.
    const auto inside = TDesignerState::AreasInBand(bounds, Band);
    SelectorControl->Clear();
    for (int index : inside)
        SelectorControl->Select(visible[size_t(index)], false);
    // Each area is selected separately, but the selection is reported once.
    Report(chSelection);
}

void TVorlage::DoubleClickAt(const QPoint& point)
{
    if (Preview || ReadOnly() || !Template())
        return;
    // The first click of a double click already armed a selector drag; it is dropped before
    // editing starts.
    SelectorControl->Cancel();
    Mouse = TMouse::None;
    TBereich* area = AreaAt(point);
    if (!area)
        return;
    if (area->IsTextArea())
        BeginTextEdit(area);
    else if (area->IsImageArea() && area->HasPicture())
        BeginPictureMove(area);
}

void TVorlage::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    Q_EMIT KeyPressed(key, modifiers);
    // Shift moves by 10 pixels instead of 1.
    const int step = (modifiers & Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        SelectorControl->Nudge(QPoint(-step, 0));
        break;
    case Qt::Key_Right:
        SelectorControl->Nudge(QPoint(step, 0));
        break;
    case Qt::Key_Up:
        SelectorControl->Nudge(QPoint(0, -step));
        break;
    case Qt::Key_Down:
        SelectorControl->Nudge(QPoint(0, step));
        break;
    case Qt::Key_Escape:
        if (SelectorControl->Attached()) {
            SelectorControl->Clear();
            Report(chSelection);
        }
        break;
    case Qt::Key_Z:
        // Ctrl+Z undoes and Ctrl+Shift+Z redoes, like Ctrl+Y.
        if (modifiers & Qt::ControlModifier) {
            if (modifiers & Qt::ShiftModifier)
                Redo();
            else
                Undo();
        }
        break;
    case Qt::Key_Y:
        if (modifiers & Qt::ControlModifier)
            Redo();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens the same editing as a double click, for a single selected area.
        if (TBereich* area = SelectedArea()) {
            if (area->IsTextArea())
                BeginTextEdit(area);
            else if (area->IsImageArea() && area->HasPicture())
                BeginPictureMove(area);
        }
        break;
    default:
        break;
    }
}

// ---- picture move

void TVorlage::BeginPictureMove(TBereich* area)
{
    if (!area || !area->IsImageArea() || !area->HasPicture() || !area->TmplArea()->HasCrop()
        || ReadOnly())
        return;
    EndPictureMove();
    TPATemplateArea* tmpl = area->TmplArea();
    TPImage& picture = *tmpl->Picture;
    try {
        // Reading errors end the attempt without a message.
        if (!picture.InfoRead())
            picture.ReadInfo();
        if (picture.Preview.isNull())
            picture.BuildPreview();
    } catch (const TImagingException&) {
        return;
    }
    const QRect crop = tmpl->Crop;
    const QRect frame = area->Frame();
    // The window takes the crop's shape at its largest fit in the frame. A crop of 1000x500 in a
    // 200x200 frame gives 200x100, so the scale is 0.2, and a 4000x3000 picture is shown at
    // 800x600.
    const QSize window = crop.size().scaled(frame.size(), Qt::KeepAspectRatio);
    if (window.isEmpty() || crop.isEmpty() || picture.Preview.isNull())
        return;
    // The window shows the picture at the scale the crop fills it with.
    const double scale = double(window.width()) / crop.width();
    const QSize shown(int(std::lround(picture.PixelWidth * scale)),
                      int(std::lround(picture.PixelHeight * scale)));
    constexpr qint64 MaxShownPixels = 40'000'000;
    // Pictures that would be larger than 40,000,000 pixels at this scale are not shown.
    if (shown.isEmpty() || qint64(shown.width()) * shown.height() > MaxShownPixels)
        return;
    // The window is centred in the frame; in the example above it sits 50 pixels below the frame's
    // top.
    Grab->setGeometry(QRect(frame.x() + (frame.width() - window.width()) / 2,
                            frame.y() + (frame.height() - window.height()) / 2, window.width(),
                            window.height()));
    // The whole picture at the scale it is shown, as sharp as the area paints it; the preview
    // stretched when the file cannot be read now.
    QImage image;
    try {
        // A temporary area the size of the picture in pixels renders the whole picture, not just
        // the crop.
        TPATemplateArea whole;
        whole.SetPicture(tmpl->Picture, false);
        whole.Width = float(picture.PixelWidth);
        whole.Height = float(picture.PixelHeight);
        image = AreaBitmap(whole, shown, dmNormal);
    } catch (const TImagingException&) {
        image = picture.Preview.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Grab->SetImage(image);
    Grab->SetScale(1);
    Grab->SetOffset(GrabOffsetFromCrop(crop, window));
    // The start offset is kept so that EndPictureMove can tell whether the picture was moved at
    // all.
    GrabStart = Grab->Offset();
    GrabbedArea = area;
    // The area is hidden while the grab window shows its picture in its place.
    area->hide();
    Grab->show();
    Grab->raise();
}

void TVorlage::EndPictureMove()
{
    if (!GrabbedArea) {
        Grab->hide();
        return;
    }
    TBereich* area = GrabbedArea;
    // GrabbedArea is cleared before the report, so StateChanged finds no move to end.
    GrabbedArea = nullptr;
    Grab->hide();
    TPATemplateArea* tmpl = area->TmplArea();
    // The crop is written only when the offset changed.
    if (Grab->Offset() != GrabStart && tmpl->Picture) {
        SaveUndo();
        QRect crop = CropFromGrabOffset(Grab->Offset(), Grab->size(), tmpl->Crop);
        // The crop is kept inside the picture: with a picture 4000 wide and a crop 1000 wide, a
        // left of -20 becomes 0 and 3100 becomes 3000.
        crop.moveLeft(
            std::clamp(crop.left(), 0, std::max(0, tmpl->Picture->PixelWidth - crop.width())));
        crop.moveTop(
            std::clamp(crop.top(), 0, std::max(0, tmpl->Picture->PixelHeight - crop.height())));
        tmpl->Crop = crop;
        // The cache is cleared so the area renders the new crop.
        tmpl->Cache.Clear();
        tmpl->Modified = true;
    }
    area->show();
    area->update();
    RefreshMaskedOver(area);
    Report(chEditFinished);
}

// ---- inline text

void TVorlage::BeginTextEdit(TBereich* area)
{
    if (!area || !area->IsTextArea() || ReadOnly())
        return;
    EndTextEdit();
    TPATemplateArea* tmpl = area->TmplArea();
    EditedText = area;
    // The lines before typing are kept for the undo snapshot and to tell whether anything changed.
    TextBefore = tmpl->Text.Lines;
    const QSizeF page = Template()->PageSize(PageIndex());
    QFont font = tmpl->Text.Font;
    if (page.height() > 0)
        font.setPixelSize(std::max(
            1, int(std::lround(font.pointSizeF() * (height() / page.height() * 2.54 / 72)))));
    TextMemo->setFont(font);
    QPalette palette = TextMemo->palette();
    // White text gets a transparent ground so it does not vanish on white; otherwise the area's
    // background colour is used, or white.
    const QColor ground = tmpl->Text.BackgroundColor.isValid()        ? tmpl->Text.BackgroundColor
                          : tmpl->Text.FontColor == QColor(Qt::white) ? QColor(Qt::transparent)
                                                                      : QColor(Qt::white);
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::Text, tmpl->Text.FontColor);
    TextMemo->setPalette(palette);
    QTextOption option = TextMemo->document()->defaultTextOption();
    option.setAlignment(tmpl->Text.Alignment == 1   ? Qt::AlignRight
                        : tmpl->Text.Alignment == 2 ? Qt::AlignHCenter
                                                    : Qt::AlignLeft);
    TextMemo->document()->setDefaultTextOption(option);
    {
        // Signals are blocked while the text is loaded.
        const QSignalBlocker block(TextMemo);
        TextMemo->setPlainText(tmpl->Text.Lines.join(QLatin1Char('\n')));
    }
    // The editor is 8 pixels taller than the area.
    TextMemo->setGeometry(area->Frame().adjusted(0, 0, 0, 8));
    TextMemo->moveCursor(QTextCursor::End);
    area->hide();
    TextMemo->show();
    TextMemo->raise();
    TextMemo->setFocus();
}

void TVorlage::EndTextEdit()
{
    if (!EditedText)
        return;
    TBereich* area = EditedText;
    // EditedText is cleared first, so a focus-out while the editor hides finds no edit to end.
    EditedText = nullptr;
    TPATemplateArea* tmpl = area->TmplArea();
    const QStringList now = TextMemo->toPlainText().split(QLatin1Char('\n'));
    // Key releases have already written the typed lines into the template, so the old ones are put
    // back for the snapshot and then replaced.
    if (now != TextBefore) {
        // The snapshot must hold the text as it was before typing began.
        tmpl->Text.Lines = TextBefore;
        SaveUndo();
        tmpl->Text.Lines = now;
        tmpl->Modified = true;
    }
    tmpl->Cache.Clear();
    TextMemo->hide();
    area->show();
    area->update();
    Report(chEditFinished);
}

bool TVorlage::TypedCharacterFits(const QString& text) const
{
    if (!EditedText)
        return true;
    TPATemplateArea* tmpl = EditedText->TmplArea();
    const QRect frame = EditedText->Frame();
    // A word wider than the area cannot be wrapped.
    QFont font = tmpl->Text.Font;
    // This size uses Scale().Sy, not the control height that BeginTextEdit uses.
    font.setPixelSize(
        std::max(1, int(std::lround(tmpl->Text.Font.pointSizeF() * Scale().Sy * 2.54 / 72))));
    const QFontMetricsF metrics(font);
    for (const QString& word : QString(text)
                                   .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > frame.width())
            return false;
    // The renderer wraps the lines and knows how many fit.
    const QStringList before = tmpl->Text.Lines;
    const bool overflowBefore = tmpl->Overflow;
    // The candidate text is rendered into a scratch image only to learn whether the renderer sets
    // Overflow. The lines, the flag and the cache are restored afterwards.
    tmpl->Text.Lines = text.split(QLatin1Char('\n'));
    QImage scratch(std::max(1, frame.width()), std::max(1, frame.height()),
                   QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        DrawArea(*tmpl, painter, QRect(QPoint(), frame.size()), Scale().Sx, dmNormal);
    }
    const bool fits = !tmpl->Overflow;
    tmpl->Text.Lines = before;
    tmpl->Overflow = overflowBefore;
    tmpl->Cache.Clear();
    return fits;
}

bool TVorlage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != TextMemo || !EditedText)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Return counts as typed text, since it adds a line; Ctrl shortcuts pass unchecked.
        const bool printable = !typed.isEmpty() && (typed.at(0).isPrint() || typed == "\r")
                               && !(key->modifiers() & Qt::ControlModifier);
        if (printable) {
            QTextCursor cursor = TextMemo->textCursor();
            QString text = TextMemo->toPlainText();
            const int from = cursor.selectionStart();
            const int to = cursor.selectionEnd();
            // The candidate is the text as it would be after the key replaced the selection.
            text.replace(from, to - from, typed == "\r" ? QStringLiteral("\n") : typed);
            if (!TypedCharacterFits(text)) {
                QApplication::beep();
                // Returning true swallows the key, so a rejected key never reaches the editor.
                return true;
            }
        }
        if (key->key() == Qt::Key_Escape) {
            EndTextEdit();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        TPATemplateArea* tmpl = EditedText->TmplArea();
        // Each key release copies the text into the area, so renders of it follow the typing.
        tmpl->Text.Lines = TextMemo->toPlainText().split(QLatin1Char('\n'));
        tmpl->Cache.Clear();
        break;
    }
    case QEvent::FocusOut:
        // A menu or another window taking the focus for a moment does not end the typing.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason
            && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            EndTextEdit();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- drops

bool TVorlage::AreaDragOver(TBereich* area, const QMimeData* data)
{
    if (ReadOnly() || Preview || !area || !area->IsImageArea())
        return false;
    // Only image areas in an editable page view accept files.
    return !DraggedFiles(data, DropFilesEnabled).isEmpty();
}

void TVorlage::AreaDragDrop(TBereich* area, const QMimeData* data, const QPoint& point)
{
    if (!AreaDragOver(area, data))
        return;
    // Quiet drops the selection report from inside Select, so only the report that follows is
    // made.
    Quiet = true;
    SelectorControl->Select(area, true);
    Quiet = false;
    Report(chSelection);
    Q_EMIT AreaDragDropped(area, point);
    const QStringList files = DraggedFiles(data, DropFilesEnabled);
    // Only the first of several dropped files fills the area.
    if (!files.isEmpty())
        FillArea(area, files.front());
}

bool TVorlage::FillArea(TBereich* area, const QString& fileName)
{
    if (!area || !area->IsImageArea())
        return false;
    auto picture = std::make_shared<TPImage>(fileName);
    try {
        picture->ReadInfo();
        picture->BuildPreview();
    } catch (const TImagingException&) {
        ShowMessageDialog(Text(10010) + QLatin1Char('\r') + fileName, mkError, mbOK);
        return false;
    }
    const QSize pixels(picture->PixelWidth, picture->PixelHeight);
    const TPATemplateArea* tmpl = area->TmplArea();
    // The area's size times 100, rounded, gives the aspect for the default crop: 4.5 by 3.2
    // becomes 450x320.
    const QSize aspect(int(std::lround(tmpl->Width * 100)), int(std::lround(tmpl->Height * 100)));
    // The snapshot is taken only after the picture was read, so a failed file leaves no undo step.
    SaveUndo();
    area->SetPicture(picture, DefaultCrop(pixels, aspect), true);
    Report(chEditFinished);
    return true;
}

void TVorlage::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TVorlage::dragMoveEvent(QDragMoveEvent* event)
{
    // Files from the desktop are always considered here. Whether a drop is possible depends on
    // DropFilesEnabled and read-only mode.
    if (DropFilesEnabled && !ReadOnly() && !DraggedFiles(event->mimeData(), true).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVorlage::dropEvent(QDropEvent* event)
{
    // A drop beside the areas: files from the desktop go to the owner one by one.
    for (const QString& file : DraggedFiles(event->mimeData(), true))
        if (file.size() <= 255)
            Q_EMIT DropFile(file);
    event->acceptProposedAction();
}

} // namespace ovo
