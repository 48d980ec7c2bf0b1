/*
 * Implements the layout document's areas and page queries: conversion between QColor and the
 * files' colour integers, copying areas, finding backgrounds, page areas and page sizes, and
 * replacing a range of pages with copies from another template. Areas live in the template's Areas
 * vector as unique_ptrs, in stacking order, and each points back to its owner. A picture is shared
 * between areas only when OwnsPicture is false. Each area carries a display cache, which is
 * cleared when its picture changes or when the caller releases its page. ReleaseAll unloads only
 * pictures and masks the area itself owns.
 */
#include "UPATemplate.h"

#include <algorithm>
#include <optional>

namespace ovo {

namespace {

// Values above this have bits beyond blue and count as no colour.
constexpr int LargestColor = 0xFFFFFF;

// firstPage -1: every page; lastPage -1 (or below firstPage): up to the last one.
bool InRange(int page, int firstPage, int lastPage)
{
    if (firstPage == -1)
        return true;
    // Example: firstPage 2 and lastPage 4 take pages 2 to 4; firstPage 2 with lastPage 1 or -1
    // takes page 2 and every page after it.
    return page >= firstPage && (lastPage < firstPage || page <= lastPage);
}

} // namespace

QColor ColorFromValue(int value)
{
    if (value < 0 || value > LargestColor)
        return QColor();
    // Red sits in the lowest byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ColorValue(const QColor& color)
{
    if (!color.isValid())
        return -1;
    const QColor rgb = color.toRgb();
    // Alpha is not stored, so a semi-transparent colour comes back opaque through ColorFromValue.
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

TPATemplateArea::TPATemplateArea(TPATemplate* owner, int kind, int page)
    : Owner(owner)
    , Kind(kind)
    , Page(page)
{
}

TPATemplateArea::~TPATemplateArea() = default;

void TPATemplateArea::Assign(const TPATemplateArea& source)
{
    // Assigning to itself would drop the bitmaps of an owned picture and of the mask, since Clone
    // does not copy them.
    if (&source == this)
        return;
    Kind = source.Kind;
    ZIndex = source.ZIndex;
    Page = source.Page;
    Left = source.Left;
    Top = source.Top;
    Width = source.Width;
    Height = source.Height;
    Angle = source.Angle;
    AreaNr = source.AreaNr;
    Color = source.Color;
    CellWidth = source.CellWidth;
    CellHeight = source.CellHeight;
    FrameRows = source.FrameRows;
    FrameCols = source.FrameCols;
    OwnsPicture = source.OwnsPicture;
    // An owned picture becomes its own TPImage, so unloading or rotating it leaves the source's
    // alone; a shared one stays the same object for both areas.
    if (!source.Picture)
        Picture.reset();
    else if (source.OwnsPicture)
        Picture = source.Picture->Clone();
    else
        Picture = source.Picture;
    Mask = source.Mask ? source.Mask->Clone() : nullptr;
    Crop = source.Crop;
    TransparentColor = source.TransparentColor;
    Text = source.Text;
    LineColor = source.LineColor;
    BackgroundColor = source.BackgroundColor;
    LineArrow1 = source.LineArrow1;
    LineArrow2 = source.LineArrow2;
    LineDirection = source.LineDirection;
    LineWidth = source.LineWidth;
    Transparent = source.Transparent;
    Editable = source.Editable;
    Moveable = source.Moveable;
    FontEditable = source.FontEditable;
    Modified = source.Modified;
    DefaultName = source.DefaultName;
    LowestZOrder = source.LowestZOrder;
    PublishBack = source.PublishBack;
    MaskModified = source.MaskModified;
    MaskEditable = source.MaskEditable;
    PoolImage = source.PoolImage;
    ID = source.ID;
    Name = source.Name;
    Hint = source.Hint;
    MaskID = source.MaskID;
    Cache = source.Cache;
    Overflow = source.Overflow;
}

std::unique_ptr<TPATemplateArea> TPATemplateArea::Clone(TPATemplate* owner) const
{
    // Assign copies kind and page again; the owner passed here is the only field it does not set.
    auto copy = std::make_unique<TPATemplateArea>(owner, Kind, Page);
    copy->Assign(*this);
    return copy;
}

void TPATemplateArea::SetPicture(std::shared_ptr<TPImage> picture, bool owns)
{
    Picture = std::move(picture);
    OwnsPicture = owns;
    // The cache's key holds no picture, so the old cache would otherwise be painted for the new
    // picture.
    Cache.Clear();
}

TPATemplate::TPATemplate()
{
    // The member initialisers hold the same values except for the spine lists, which only
    // ResetSettings fills.
    ResetSettings();
}

TPATemplate::~TPATemplate() = default;

void TPATemplate::ResetSettings()
{
    FileName.clear();
    PageSettings = TPAPage();
    Changed = false;
    ID = QStringLiteral("0");
    Name.clear();
    Zoom = QStringLiteral("1");
    Type = 1;
    StyleSheet = QStringLiteral("edit.xsl");
    Version = 0;
    Wizard = 0;
    LayoutType = 0;
    RealPagesOnPage = 0;
    Categories.clear();
    SpineCounts.clear();
    SpineSizes.clear();
    // Eleven entries, page counts 16, 24, ... 96, each with size 0.
    for (int count = 16; count <= 96; count += 8) {
        SpineCounts << QString::number(count);
        SpineSizes << QStringLiteral("0");
    }
    CoverLeft = CoverTop = CoverRight = CoverBottom = 0;
    CoverEditable = false;
    FirstEditable = false;
    MaxImageAreas = 0;
    MaxTextAreas = 0;
    Status = StatusOk;
}

void TPATemplate::Clear()
{
    Areas.clear();
    ResetSettings();
}

TPATemplateArea* TPATemplate::AddArea(int kind, int page)
{
    // Appended last, so it lies above every other area; the pointer stays valid while the area is
    // in Areas, even when the vector grows.
    Areas.push_back(std::make_unique<TPATemplateArea>(this, kind, page));
    Changed = true;
    return Areas.back().get();
}

int TPATemplate::PageCount() const
{
    // Starting at 1 gives one page even to an empty template or one whose areas all have page 0 or
    // below.
    int count = 1;
    for (const auto& area : Areas)
        count = std::max(count, area->Page);
    return count;
}

int TPATemplate::ImageCount() const
{
    return int(std::count_if(Areas.begin(), Areas.end(),
                             [](const auto& area) { return area->HoldsPicture(); }));
}

TPATemplateArea* TPATemplate::BackgroundFor(int page) const
{
    TPATemplateArea* published = nullptr;
    for (const auto& area : Areas) {
        if (area->Kind != akBackground)
            continue;
        // An exact match wins even when a published background from an earlier page came first in
        // the list.
        if (area->Page == page)
            return area.get();
        // The first background of the nearest earlier page that publishes back.
        if (area->Page < page && area->PublishBack && (!published || area->Page > published->Page))
            published = area.get();
    }
    // Example: backgrounds on pages 1 and 3 both publish back; page 5 gets page 3's, page 2 gets
    // page 1's; null when none qualifies.
    return published;
}

TPATemplateArea* TPATemplate::PageArea(int page) const
{
    for (const auto& area : Areas)
        if (area->Kind == akPage && area->Page == page)
            return area.get();
    return nullptr;
}

QSizeF TPATemplate::PageSize(int page) const
{
    // Page 1 always uses the template's settings, and a page area with a zero or negative side is
    // passed over.
    if (page > 1) {
        const TPATemplateArea* area = PageArea(page);
        if (area && area->Width > 0 && area->Height > 0)
            return QSizeF(area->Width, area->Height);
    }
    return QSizeF(PageSettings.Width, PageSettings.Height);
}

void TPATemplate::Assign(const TPATemplate& source, int firstPage, int lastPage)
{
    if (&source == this)
        return;
    // Status and Progress are not taken; Changed is set at the end.
    FileName = source.FileName;
    PageSettings = source.PageSettings;
    ShowVariables = source.ShowVariables;
    ID = source.ID;
    Name = source.Name;
    Zoom = source.Zoom;
    Type = source.Type;
    StyleSheet = source.StyleSheet;
    Version = source.Version;
    Wizard = source.Wizard;
    LayoutType = source.LayoutType;
    RealPagesOnPage = source.RealPagesOnPage;
    Categories = source.Categories;
    SpineCounts = source.SpineCounts;
    SpineSizes = source.SpineSizes;
    CoverLeft = source.CoverLeft;
    CoverTop = source.CoverTop;
    CoverRight = source.CoverRight;
    CoverBottom = source.CoverBottom;
    CoverEditable = source.CoverEditable;
    FirstEditable = source.FirstEditable;
    MaxImageAreas = source.MaxImageAreas;
    MaxTextAreas = source.MaxTextAreas;
    PictureFolders = source.PictureFolders;

    // The copies take the place of the first area they replace, so pages keep their order.
    std::vector<std::unique_ptr<TPATemplateArea>> kept;
    // Where the copies go in kept: where the first replaced area stood; if none stood in the
    // range, before the first area on a later page; else at the end. Example: pages 1, 1, 3, 4
    // here and range 2 to 2: nothing is removed and the copies go in at index 2.
    std::optional<size_t> at;
    for (auto& area : Areas) {
        // Areas in range are not moved out, so they are destroyed when Areas is replaced below;
        // with firstPage -1 the copies make up the whole list.
        if (InRange(area->Page, firstPage, lastPage)) {
            if (!at)
                at = kept.size();
            continue;
        }
        if (!at && firstPage != -1 && area->Page > firstPage)
            at = kept.size();
        kept.push_back(std::move(area));
    }
    std::vector<std::unique_ptr<TPATemplateArea>> copies;
    for (const auto& area : source.Areas)
        if (InRange(area->Page, firstPage, lastPage))
            copies.push_back(area->Clone(this));
    const size_t position = at.value_or(kept.size());
    kept.insert(kept.begin() + std::ptrdiff_t(position), std::make_move_iterator(copies.begin()),
                std::make_move_iterator(copies.end()));
    Areas = std::move(kept);
    Changed = true;
}

void TPATemplate::ReleaseCaches(int firstPage, int lastPage)
{
    for (const auto& area : Areas)
        if (InRange(area->Page, firstPage, lastPage))
            area->Cache.Clear();
}

void TPATemplate::ReleaseAll()
{
    for (const auto& area : Areas) {
        area->Cache.Clear();
        // Shared pictures stay loaded, since another area owns them.
        if (area->Picture && area->OwnsPicture)
            area->Picture->Unload();
        if (area->Mask)
            area->Mask->Unload();
    }
}

} // namespace ovo
