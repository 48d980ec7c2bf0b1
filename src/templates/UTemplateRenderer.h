#pragma once

#include "templates/UAreaBitmap.h"
#include "templates/UPATemplate.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace ovo {

// Paints one page of the layout into target; the scale is the target's size over the page's
// size in cm. The image areas' display caches are kept and rebuilt as they need.
void DrawPage(const TPATemplate& layout, int page, QPainter& painter, const QRect& target,
              TPADrawMode mode, bool quality = false);
// What lies under the areas of a page: its colour, or its background picture on its colour.
// False for an empty target or a page without a size (only its colour is painted then).
bool DrawPageBackground(const TPATemplate& layout, int page, QPainter& painter, const QRect& target,
                        TPADrawMode mode);

// Paints one area into rect, its left, top, width and height at that scale (pixels per cm).
// An unrotated area is clipped to rect made 2 pixels wider and higher. markEmpty marks an
// image area without picture in dmNormal too (the thumbnail modes always mark). A text area's
// Overflow is set anew whenever its text is drawn (not when its font is below 2 pixels).
void DrawArea(TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale,
              TPADrawMode mode, bool quality = false, bool markEmpty = false,
              const TPAAdjustments* adjustments = nullptr);

// The area's rectangle on a page painted at these scales from origin, before the 2-pixel
// widening of its clip: each of left, top, width and height rounded on its own.
QRect AreaRect(const TPATemplateArea& area, const QPointF& origin, double scaleX, double scaleY);

// Writes the page at dpi as a 24-bit JPEG, or a BMP when path ends in ".bmp", through the same
// painting as the screen's. Shows "Not enough memory !" and returns false when the page's
// bitmap cannot be had; false too when the page has no size or the file cannot be written.
bool RenderPageToFile(const TPATemplate& layout, int page, const QString& path, int dpi = 300,
                      int jpegQuality = 95);

// The largest page bitmap RenderPageToFile makes (pixels): a 1 m square poster at 300 dpi fits.
constexpr qint64 MaxPageBitmapPixels = 200'000'000;

// The arrow head at tip of a line coming from from: round(width cm x 150) pixels long and
// round(width cm x 40) pixels to each side, whatever the scale.
struct TPAArrowHead {
    QPointF Tip;
    QPointF Left; // the corners of the base
    QPointF Right;
};
TPAArrowHead ArrowHead(const QPointF& from, const QPointF& tip, float lineWidth);

// Columns and rows of a tiled picture: round(area / tile) + 1 each way.
QSize TileCount(const QSizeF& area, const QSizeF& tile);
// The size in pixels one picture pixel covers at that scale: 1/300 inch for frame rows -1,
// 1/96 inch for -2; 0 for anything else (the picture is stretched).
double TilePixel(int frameRows, double scale);

// Print quality of a picture source width pixels wide in an area areaWidth cm wide, at
// 300 dpi, in rounded per cent; 0 when there is nothing to judge.
int QualityPercent(float areaWidth, int sourceWidth);
// The source width the quality overlay judges: the crop's width + 1 when the area has a crop
// at least 1 pixel wide, else the picture's width.
int QualitySourceWidth(const TPATemplateArea& area);
// Good from 62 per cent, fair from 44, poor below.
enum class TPAQualityLevel { Poor, Fair, Good };
TPAQualityLevel QualityLevel(int percent);
// Green, yellow or red by the level.
QColor QualityColor(int percent);
// Megapixels as shown: count / 1048576 x 10 + 0.5, rounded (ties to even), over 10.
double Megapixels(double pixelCount);
// " 1.6 MPixel", " 1.6 MP", "1.6 MPixel", "1.6 MP", "1.6", the first whose width (by
// textWidth) fits available; empty when none does.
QString MegapixelLabel(double pixelCount, int available,
                       const std::function<int(const QString&)>& textWidth);

} // namespace ovo
