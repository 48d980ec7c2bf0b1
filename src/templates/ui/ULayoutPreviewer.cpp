/*
 * Lets one order item's layout be edited in a designer with undo turned off. Until Attach it is
 * read-only; Attach loads the layout's template, sets the layout's Shown to the designer's
 * template and allows editing; Detach ends open edits and hands the result back through TakeBack,
 * kept or not. Each picture turned by rotateImageArea is remembered with its first angle in
 * Backups, which undoImageRotations restores and clears.
 */
#include "templates/ui/ULayoutPreviewer.h"

#include "pictures/UCropGeometry.h"
#include "templates/ULayoutInformation.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/UPASelector.h"

#include <algorithm>
#include <cmath>

namespace ovo {

TLayoutPreviewer::TLayoutPreviewer(QWidget* parent)
    : TVorlage(parent)
{
    State.EnableUndo = false;
    DrawMode = dmNormal;
    SetReadOnly(true);
    SetPreviewMode(false);
    Color = QColor(192, 192, 192);
    HelpLines = false;
    Selector()->Focused = false;
    Selector()->HideRotationHandles = true;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TLayoutPreviewer::~TLayoutPreviewer()
{
    if (Layout)
        Detach(false);
}

void TLayoutPreviewer::Attach(TLayoutInformation& layout)
{
    // A layout still attached is let go without keeping its edits.
    if (Layout)
        Detach(false);
    Layout = &layout;
    LoadTemplate(layout.Template());
    layout.Layout().Shown = Template();
    SetPreviewMode(false);
    SetReadOnly(false);
    HelpLines = false;
    // Rotation backups refer to the previous layout's pictures.
    Backups.clear();
    // The item's own picture is shown selected, without the mark of the keyboard focus.
    for (TBereich* control : Areas())
        if (control->TmplArea()->Kind == akImage && !control->TmplArea()->Editable
            && control->TmplArea()->PoolImage == 1) {
            Selector()->Select(control, true);
            break;
        }
    RefreshPage();
}

void TLayoutPreviewer::Detach(bool keep)
{
    if (!Layout)
        return;
    // Open text edits and picture moves are ended before the layout takes its template back.
    EndTextEdit();
    EndPictureMove();
    Layout->Layout().TakeBack(keep);
    Layout = nullptr;
    Backups.clear();
    ClearTemplate();
}

void TLayoutPreviewer::undoImageRotations()
{
    for (const TImageBackup& backup : Backups) {
        const std::shared_ptr<TPImage> picture = backup.Picture.lock();
        // Pictures no longer alive are skipped; all backups are cleared anyway.
        if (!picture || !Template())
            continue;
        // Turn needed back to the stored angle, brought into 0 to 359: stored 0, now 90 gives
        // ((-90 % 360) + 360) % 360 = 270.
        picture->Rotate(((backup.Angle - picture->ImageAngle) % 360 + 360) % 360);
        for (const auto& area : Template()->Areas)
            if (area->Picture == picture)
                ResetCrop(*area);
    }
    Backups.clear();
    // Caches are released, since the turned pictures' bitmaps are stale.
    completeRefresh();
}

void TLayoutPreviewer::completeRefresh()
{
    if (Template())
        Template()->ReleaseCaches();
    RefreshPage();
}

int TLayoutPreviewer::getPagesPerPage() const
{
    return Template() ? std::max(1, Template()->RealPagesOnPage) : 1;
}

int TLayoutPreviewer::getLayoutType() const
{
    return Template() ? Template()->LayoutType : 1;
}

void TLayoutPreviewer::setBackgroundColor(int page, const QColor& color)
{
    State.SetBackgroundColor(page, color);
    update();
}

void TLayoutPreviewer::ResetCrop(TPATemplateArea& area)
{
    if (!area.Picture)
        return;
    try {
        // The pixel size comes from the picture's info; when that read fails, the crop stays as it
        // was.
        area.Picture->ReadInfo();
    } catch (const TImagingException&) {
        return;
    }
    // Proportions in tenths of a cm: 10.24 x 7.5 cm gives 102 x 75.
    const QSize aspect(int(std::lround(area.Width * 10)), int(std::lround(area.Height * 10)));
    area.Crop = DefaultCrop(QSize(area.Picture->PixelWidth, area.Picture->PixelHeight), aspect);
    area.Cache.Clear();
}

void TLayoutPreviewer::rotateImageArea(TBereich* area, int degrees)
{
    if (!area || !area->HasPicture() || !Template())
        return;
    TPATemplateArea& tmpl = *area->TmplArea();
    const std::shared_ptr<TPImage> picture = tmpl.Picture;
    // A picture is recorded only once, so undo returns to its angle before the first turn here.
    const bool known = std::any_of(Backups.begin(), Backups.end(), [&](const TImageBackup& b) {
        return b.Picture.lock() == picture;
    });
    if (!known)
        Backups.push_back({picture, picture->ImageAngle});
    // -90 becomes 270; when Rotate fails, the crop and the changed flags are left alone.
    if (!picture->Rotate(((degrees % 360) + 360) % 360))
        return;
    ResetCrop(tmpl);
    tmpl.Modified = true;
    Template()->Changed = true;
    area->update();
}

bool TLayoutPreviewer::AreaDragOver(TBereich* area, const QMimeData* data)
{
    return area && TLayoutInformation::IsCustomerArea(*area->TmplArea())
           && TVorlage::AreaDragOver(area, data);
}

} // namespace ovo
