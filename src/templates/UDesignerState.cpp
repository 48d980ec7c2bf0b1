/*
 * Keeps the designer's template, page, zoom, edit mode and undo history, and reports each change
 * through Report, whose OnChange handler may veto what follows. Edits first call SaveUndo, which
 * stores a partial copy of the pages they touch; Undo and Redo move such snapshots between two
 * stacks and write them back. Page inserts build the copied areas first and then renumber the
 * pages behind them. Background edits record each later page's background area before the change,
 * so that only the pages whose background changed lose their caches.
 */
#include "UDesignerState.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovo {

namespace {

// Shared by every TDesignerState in the process; the pre-increment in GeneratedName makes the
// first name number 1.
std::atomic<int> s_nameCounter{0};

// A page area of that size on that page.
std::unique_ptr<TPATemplateArea> NewPageArea(TPATemplate* owner, int page, QSizeF size)
{
    auto area = std::make_unique<TPATemplateArea>(owner, akPage, page);
    area->Width = float(size.width());
    area->Height = float(size.height());
    return area;
}

// With OwnsPicture back to true, a later ikLayout copy of this area no longer counts it as an
// image pool picture.
void EmptyPicture(TPATemplateArea& area)
{
    area.Picture.reset();
    area.OwnsPicture = true;
    area.Crop = QRect();
    area.Cache.Clear();
}

// Copies of the areas of one page of source, moved to page target, with a page area among them.
std::vector<std::unique_ptr<TPATemplateArea>>
CopyPage(const TPATemplate& source, int page, TPATemplate* owner, int target, TPAInsertKind kind)
{
    // Copies keep the source order, and each copy's cache is cleared because it held the source
    // page's rendering. For example, ikLayout empties an image area with OwnsPicture false, while
    // ikWithPictures keeps every picture.
    std::vector<std::unique_ptr<TPATemplateArea>> copies;
    bool hasPageArea = false;
    for (const auto& area : source.Areas) {
        if (area->Page != page)
            continue;
        auto copy = area->Clone(owner);
        copy->Page = target;
        copy->Cache.Clear();
        if (copy->Kind == akImage) {
            // A picture from the image pool is the customer's choice for that page only.
            if (kind == ikBlank || (kind == ikLayout && !copy->OwnsPicture))
                EmptyPicture(*copy);
        }
        hasPageArea = hasPageArea || copy->Kind == akPage;
        copies.push_back(std::move(copy));
    }
    // Put first so that it lies lowest among the copies; it is sized to the source's page.
    if (!hasPageArea)
        copies.insert(copies.begin(), NewPageArea(owner, target, source.PageSize(page)));
    return copies;
}

} // namespace

TDesignerState::TDesignerState() = default;
TDesignerState::~TDesignerState() = default;

// With no handler set, every change is allowed.
bool TDesignerState::Report(int code)
{
    bool allow = true;
    if (OnChange)
        OnChange(code, allow);
    return allow;
}

QString TDesignerState::GeneratedName()
{
    // Without a name word the first names read "(1)", "(2)".
    return QStringLiteral("(") + NameWord() + QString::number(++s_nameCounter)
           + QStringLiteral(")");
}

void TDesignerState::ResetNameCounter()
{
    s_nameCounter = 0;
}

// The old history belongs to the old template, so it is dropped with it.
void TDesignerState::AttachTemplate(std::unique_ptr<TPATemplate> layout)
{
    m_template = std::move(layout);
    ClearUndo();
    m_pageIndex = 1;
}

void TDesignerState::NewTemplate()
{
    auto layout = std::make_unique<TPATemplate>();
    layout->Name = GeneratedName();
    AttachTemplate(std::move(layout));
    m_zoom = 1.0;
    Report(chTemplate);
}

void TDesignerState::LoadTemplate(const TPATemplate& source, bool markAsNew, int page)
{
    auto layout = std::make_unique<TPATemplate>();
    layout->Assign(source);
    // Copying is no edit: the copy is as changed as its source.
    layout->Changed = source.Changed;
    AttachTemplate(std::move(layout));
    // chTemplateCopied is reported before the name is replaced and the page is set, and chTemplate
    // after; both return values are ignored.
    Report(chTemplateCopied);
    if (markAsNew) {
        m_template->Name = GeneratedName();
        m_template->Changed = true;
    }
    // Stored as given; PageIndex falls back to 1 when it lies outside the new template.
    m_pageIndex = page;
    Report(chTemplate);
}

void TDesignerState::ClearTemplate()
{
    m_template.reset();
    ClearUndo();
    m_pageIndex = 1;
}

bool TDesignerState::IsLandscape() const
{
    if (!m_template)
        return false;
    // Only page 1 decides the orientation.
    const QSizeF size = m_template->PageSize(1);
    return size.width() > size.height();
}

int TDesignerState::PageIndex() const
{
    // For example, a stored page 5 in a 3-page template reads as 1.
    if (!m_template || m_pageIndex < 1 || m_pageIndex > m_template->PageCount())
        return 1;
    return m_pageIndex;
}

void TDesignerState::SetPageIndex(int page)
{
    if (!m_template)
        return;
    const int count = m_template->PageCount();
    // Any page past the end, 4 or 9 in a 3-page template, appends just one page and shows page 4.
    // InsertPages reports chPage itself. A page below 1 is stored but read back as 1.
    if (page > count) {
        InsertPages(count, 1, ikEmpty, nullptr, true);
        return;
    }
    if (page == m_pageIndex)
        return;
    m_pageIndex = page;
    Report(chPage);
}

void TDesignerState::SetZoom(double zoom)
{
    // NaN and anything below 1 become 1, and 12 becomes 10; an unchanged value reports nothing.
    if (std::isnan(zoom) || zoom < MinZoom)
        zoom = MinZoom;
    else if (zoom > MaxZoom)
        zoom = MaxZoom;
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    Report(chZoom);
}

void TDesignerState::SetEditMode(TPAEditMode mode)
{
    if (mode == m_editMode)
        return;
    m_editMode = mode;
    Report(chEditMode);
}

bool TDesignerState::ClearsSelection(TPAEditMode mode)
{
    // Depends on the enum order: true for emZoomIn through emText and from emOrder on, so only
    // emSelect, emRotate, emEdit and emMark keep the selection.
    return (mode >= emZoomIn && mode <= emText) || mode >= emOrder;
}

bool TDesignerState::StartsBand(TPAEditMode mode)
{
    // False for emRotate, emOrder and from emMask on.
    return mode != emRotate && mode != emOrder && mode < emMask;
}

bool TDesignerState::SelectsOnRelease(TPAEditMode mode)
{
    return mode == emSelect || mode == emEdit || mode == emMark;
}

std::vector<QPointF> TDesignerState::GridDots(int page, QSizeF clientSize) const
{
    if (!m_template || !ShowGrid || ReadOnly)
        return {};
    return GridDots(m_template->PageSize(page), clientSize, GridWidth, GridHeight);
}

std::vector<QPointF> TDesignerState::GridDots(QSizeF pageCm, QSizeF clientSize, float gridWidth,
                                              float gridHeight)
{
    // Written as !(x > 0) so that NaN sizes are refused too.
    if (!(gridWidth > 0) || !(gridHeight > 0) || !(pageCm.width() > 0) || !(pageCm.height() > 0))
        return {};
    // Pixels per cm on each axis. For example, a 21 cm page in 210 pixels gives 10, so a 0.05 cm
    // grid is 0.5 pixels apart and returns no dots.
    const double scaleX = clientSize.width() / pageCm.width();
    const double scaleY = clientSize.height() / pageCm.height();
    // Dots closer than a pixel would fill the page, and their number has no bound.
    if (!(gridWidth * scaleX >= 1.0) || !(gridHeight * scaleY >= 1.0))
        return {};
    // Multiples, not sums, so that rounding does not add or lose a column at the edge.
    constexpr double slack = 1e-6;
    // For example, 21 / 0.7 computes to just above 30, and ceil alone would give 31 columns; with
    // the slack it gives 30, at 0 to 20.3 cm. A 2 cm grid gives 11 columns from 0 to 20 cm.
    const int columns = int(std::ceil(pageCm.width() / gridWidth - slack));
    const int rows = int(std::ceil(pageCm.height() / gridHeight - slack));
    std::vector<QPointF> dots;
    // Each spacing is at least one pixel, so the count stays near the client size in pixels.
    dots.reserve(size_t(columns) * size_t(rows));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            dots.emplace_back(column * double(gridWidth) * scaleX,
                              row * double(gridHeight) * scaleY);
    return dots;
}

std::vector<int> TDesignerState::AreasInBand(const std::vector<QRect>& areas, const QRect& band)
{
    // Edges as coordinates, so that a band dragged up or to the left is the same band.
    const int left = std::min(band.x(), band.x() + band.width());
    // For example, a band at (100,100) sized (-50,-30) gives left 50, right 100, top 70, bottom
    // 100.
    const int right = std::max(band.x(), band.x() + band.width());
    const int top = std::min(band.y(), band.y() + band.height());
    const int bottom = std::max(band.y(), band.y() + band.height());
    std::vector<int> inside;
    for (int i = 0; i < int(areas.size()); ++i) {
        // Edges are x + width rather than QRect::right(), which is one less, so an area that
        // exactly fills the band is inside.
        const QRect& area = areas[size_t(i)];
        if (area.x() >= left && area.y() >= top && area.x() + area.width() <= right
            && area.y() + area.height() <= bottom)
            inside.push_back(i);
    }
    return inside;
}

TDesignerState::Snapshot TDesignerState::TakeSnapshot(int firstPage, int lastPage) const
{
    Snapshot snapshot;
    snapshot.Pages = std::make_unique<TPATemplate>();
    snapshot.Pages->Assign(*m_template, firstPage, lastPage);
    // The snapshot keeps no display caches, only the area data.
    snapshot.Pages->ReleaseCaches();
    snapshot.First = firstPage;
    snapshot.Last = lastPage;
    return snapshot;
}

void TDesignerState::SaveUndo(int firstPage, int lastPage)
{
    if (!EnableUndo || !m_template)
        return;
    // Past MaxUndo (30) the oldest snapshot is dropped, and a new edit empties the redo stack
    // because those snapshots no longer follow from the current pages.
    m_undo.push_back(TakeSnapshot(firstPage, lastPage));
    while (m_undo.size() > size_t(MaxUndo))
        m_undo.pop_front();
    m_redo.clear();
    m_template->Changed = true;
}

void TDesignerState::Restore(std::deque<Snapshot>& from, std::deque<Snapshot>& to)
{
    // Callers have checked that the stack is not empty and that a template exists.
    Snapshot snapshot = std::move(from.back());
    from.pop_back();
    // The current state of the same page range is saved first, so the opposite stack can take this
    // step back.
    to.push_back(TakeSnapshot(snapshot.First, snapshot.Last));
    while (to.size() > size_t(MaxUndo))
        to.pop_front();
    m_template->Assign(*snapshot.Pages, snapshot.First, snapshot.Last);
    m_template->ReleaseCaches(snapshot.First, snapshot.Last);
    // An undone template still counts as changed.
    m_template->Changed = true;
}

bool TDesignerState::Undo()
{
    if (!m_template || m_undo.empty())
        return false;
    Restore(m_undo, m_redo);
    return true;
}

bool TDesignerState::Redo()
{
    if (!m_template || m_redo.empty())
        return false;
    Restore(m_redo, m_undo);
    return true;
}

void TDesignerState::ClearUndo()
{
    m_undo.clear();
    m_redo.clear();
}

void TDesignerState::InsertPages(int afterPage, int count, TPAInsertKind kind,
                                 const TPATemplate* source, bool show)
{
    if (!m_template)
        return;
    if (kind == ikTemplate) {
        if (!source)
            return;
        count = source->PageCount();
    }
    if (count <= 0)
        return;
    // All later pages are renumbered, so the snapshot runs from the first new page to the end.
    afterPage = std::clamp(afterPage, 0, m_template->PageCount());
    SaveUndo(afterPage + 1, -1);

    // Built before renumbering: page 1 is the model when inserting before it.
    const int model = std::max(afterPage, 1);
    std::vector<std::unique_ptr<TPATemplateArea>> added;
    // New page i becomes afterPage + i. ikTemplate copies the source's page i, and the other kinds
    // copy the model page. For example, inserting 2 pages after page 3 makes pages 4 and 5, both
    // copied from page 3.
    for (int i = 1; i <= count; ++i) {
        const int page = afterPage + i;
        std::vector<std::unique_ptr<TPATemplateArea>> copies;
        if (kind == ikEmpty)
            copies.push_back(NewPageArea(m_template.get(), page, m_template->PageSize(model)));
        else if (kind == ikTemplate)
            copies = CopyPage(*source, i, m_template.get(), page, kind);
        else
            copies = CopyPage(*m_template, model, m_template.get(), page, kind);
        std::move(copies.begin(), copies.end(), std::back_inserter(added));
    }

    auto& areas = m_template->Areas;
    size_t at = 0;
    // For example, areas on pages [1,1,2,3] with afterPage 2 and count 2 become [1,1,2,5] with at
    // 3. When the areas are ordered by page, the new ones land between the old pages.
    for (size_t i = 0; i < areas.size(); ++i) {
        if (areas[i]->Page > afterPage)
            areas[i]->Page += count;
        else
            at = i + 1;
    }
    areas.insert(areas.begin() + std::ptrdiff_t(at), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    m_template->Changed = true;

    // chPage is reported even without show.
    if (kind == ikTemplate)
        Report(chPagesCopied);
    if (show)
        m_pageIndex = afterPage + 1;
    Report(chPage);
}

std::vector<TPATemplateArea*> TDesignerState::BackgroundsFrom(int page) const
{
    // Indexed by page number; index 0 and the pages before page stay null. Needs a template.
    const int count = m_template->PageCount();
    std::vector<TPATemplateArea*> before(size_t(count) + 1, nullptr);
    for (int p = page; p <= count; ++p)
        before[size_t(p)] = m_template->BackgroundFor(p);
    return before;
}

TPATemplateArea& TDesignerState::BackgroundArea(int page)
{
    auto& areas = m_template->Areas;
    auto found = std::find_if(areas.begin(), areas.end(), [page](const auto& area) {
        return area->Kind == akBackground && area->Page == page;
    });
    if (found != areas.end())
        return **found;
    // Lowest on its page: every other area lies above the background.
    auto at = std::find_if(areas.begin(), areas.end(),
                           [page](const auto& area) { return area->Page >= page; });
    auto area = std::make_unique<TPATemplateArea>(m_template.get(), akBackground, page);
    TPATemplateArea& made = *area;
    areas.insert(at, std::move(area));
    const QSizeF size = m_template->PageSize(page);
    made.Width = float(size.width());
    made.Height = float(size.height());
    return made;
}

void TDesignerState::BackgroundChanged(int page, const std::vector<TPATemplateArea*>& before,
                                       const TPATemplateArea* target)
{
    m_template->Changed = true;
    // Releases the page itself and each later page whose resolved background area differs from
    // before, or was or is the target whose content changed. For example, a published background
    // set on page 2 of 4 releases pages 3 and 4 when they now resolve to it.
    for (int p = page; p < int(before.size()); ++p) {
        TPATemplateArea* now = m_template->BackgroundFor(p);
        const TPATemplateArea* was = before[size_t(p)];
        if (p == page || now != was || was == target || now == target)
            m_template->ReleaseCaches(p, p);
    }
    Report(chBackground);
}

void TDesignerState::SetBackground(int page, std::shared_ptr<TPImage> picture, bool onlyThisPage,
                                   bool tile, const QColor& color)
{
    if (!m_template || page < 1 || page > m_template->PageCount())
        return;
    SaveUndo(page, page);
    // Must be taken before the change, so it is recorded after SaveUndo and before any area is
    // altered.
    const std::vector<TPATemplateArea*> before = BackgroundsFrom(page);
    TPATemplateArea* target = nullptr;
    if (!picture) {
        auto& areas = m_template->Areas;
        auto found = std::find_if(areas.begin(), areas.end(), [page](const auto& area) {
            return area->Kind == akBackground && area->Page == page;
        });
        if (found != areas.end()) {
            target = found->get();
            areas.erase(found);
        }
    } else {
        target = &BackgroundArea(page);
        const QSizeF size = m_template->PageSize(page);
        target->Left = 0;
        target->Top = 0;
        target->Width = float(size.width());
        target->Height = float(size.height());
        target->SetPicture(std::move(picture), true);
        target->Crop = QRect();
        target->Color = color;
        // A tiled background is marked by -1 in both frame counts, otherwise 0.
        target->FrameRows = tile ? -1 : 0;
        target->FrameCols = tile ? -1 : 0;
        target->PublishBack = !onlyThisPage;
    }
    BackgroundChanged(page, before, target);
}

void TDesignerState::SetBackgroundColor(int page, const QColor& color)
{
    if (!m_template || page < 1 || page > m_template->PageCount())
        return;
    SaveUndo(page, page);
    const std::vector<TPATemplateArea*> before = BackgroundsFrom(page);
    TPATemplateArea& target = BackgroundArea(page);
    target.Picture.reset();
    target.OwnsPicture = true;
    target.Crop = QRect();
    target.Color = color;
    // A colour background holds for this page alone, and any picture is dropped.
    target.PublishBack = false;
    BackgroundChanged(page, before, &target);
}

} // namespace ovo
