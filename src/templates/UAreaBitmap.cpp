#include "UAreaBitmap.h"

#include "pictures/UImagingToolkit.h"

#include <QPainter>

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace ovo {

namespace {

constexpr int RebuildWidening = 50; // pixels the target may outgrow a kept bitmap
const QColor DefaultTransparent(0, 254, 0);

std::atomic<int> Builds{0};

int Round(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::nearbyint(std::clamp(value, -1.0e9, 1.0e9)));
}

double Hundredths(float cm)
{
    return std::nearbyint(double(cm) * 100.0) / 100.0;
}

int NormalAngle(int degrees)
{
    return (degrees % 360 + 360) % 360;
}

QRgb Opaque(const QColor& colour)
{
    return colour.rgb() | 0xFF000000u;
}

// A picture with the whole of its pixels painted on white: what a loaded layout picture is.
QImage OnWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        throw std::bad_alloc();
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

// The imaging library's failures as the toolkit reports them.
template <typename F> TImage Guarded(F&& function)
{
    InitImaging();
    try {
        return function();
    } catch (const vips::VError& error) {
        vips_error_clear();
        throw TImagingException(QString(), QStringLiteral("Adjust"),
                                QString::fromUtf8(error.what()).trimmed());
    }
}

vips::VImage Srgb(const vips::VImage& image)
{
    return image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

TImage ToToolkit(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const size_t row = size_t(rgb.width()) * 3;
    std::vector<uchar> pixels(row * size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), row, pixels.data() + size_t(y) * row);
    // Copied at once: the vector does not outlive this function.
    return Guarded([&] {
        return TImage(Srgb(vips::VImage::new_from_memory(pixels.data(), pixels.size(), rgb.width(),
                                                         rgb.height(), 3, VIPS_FORMAT_UCHAR))
                          .copy_memory());
    });
}

QImage Adjusted(const QImage& picture, const TPAAdjustments& adjustments)
{
    TImage image = ToToolkit(picture);
    if (adjustments.Brightness != 0 || adjustments.Contrast != 0)
        image = Adjust(image, adjustments.Brightness, adjustments.Contrast, 1.0, 0);
    if (adjustments.Red != 0 || adjustments.Green != 0 || adjustments.Blue != 0) {
        const std::vector<double> offsets{double(adjustments.Red), double(adjustments.Green),
                                          double(adjustments.Blue)};
        // The cast to bytes keeps every channel within 0 .. 255.
        image = Guarded([&] {
            return TImage(Srgb(image.Native()
                                   .linear(std::vector<double>{1.0, 1.0, 1.0}, offsets)
                                   .cast(VIPS_FORMAT_UCHAR)));
        });
    }
    if (adjustments.Gamma > 0 && adjustments.Gamma != 100)
        image = Adjust(image, 0, 0, adjustments.Gamma / 100.0, 0);
    if (adjustments.Sharpen != 0)
        image = Sharpen(image, adjustments.Sharpen);
    return OnWhite(ToQImage(image));
}

// A part of the shown picture in the pixels of a file stored width x height, which is shown
// turned clockwise by turn degrees.
QRect StoredPart(const QRect& part, int turn, int width, int height)
{
    const int u0 = part.left();
    const int v0 = part.top();
    const int u1 = part.left() + part.width();
    const int v1 = part.top() + part.height();
    switch (turn) {
    case 90:
        return QRect(v0, height - u1, v1 - v0, u1 - u0);
    case 180:
        return QRect(width - u1, height - v1, u1 - u0, v1 - v0);
    case 270:
        return QRect(width - v1, u0, v1 - v0, u1 - u0);
    default:
        return part;
    }
}

// The shown part of a picture that is not loaded, decoded no larger than needed: the file's
// part is read at about the size asked for and turned as the picture is shown. Nothing when
// the file is not one this can read so (a raw frame, a mirrored camera orientation).
std::optional<TImage> LoadPartScaled(const TPImage& picture, const QRect& crop, const QSize& size)
{
    const QString source = picture.SourceFile();
    if (IsCvpFile(source))
        return std::nullopt;
    const TFileInfo info = GetFileInfo(source);
    const int orientation = info.Orientation;
    if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7)
        return std::nullopt;
    const int turn = NormalAngle(RotationOfOrientation(orientation)
                                 + (picture.UsesCopy() ? 0 : picture.ImageAngle));
    if (turn % 90 != 0)
        return std::nullopt;
    const bool sideways = turn % 180 != 0;
    const QSize shown = sideways ? QSize(info.Height, info.Width) : QSize(info.Width, info.Height);
    const QRect part = StoredPart(SourcePart(crop, shown), turn, info.Width, info.Height);
    const QSize stored = sideways ? size.transposed() : size;
    TImage image = LoadScaled(source, part, stored.width(), stored.height());
    if (turn != 0)
        image = Rotate(image, turn);
    return image;
}

// The shown part at exactly size, opaque.
QImage PictureAt(TPImage& picture, const QRect& crop, const QSize& size)
{
    if (!picture.IsLoaded()) {
        if (const std::optional<TImage> part = LoadPartScaled(picture, crop, size))
            return OnWhite(ToQImage(*part));
    }
    return OnWhite(ToQImage(Resample(picture.CroppedBitmap(crop), size.width(), size.height())));
}

// The part from the small preview bitmap, its crop scaled to the preview's size.
QImage PreviewAt(TPImage& picture, const QRect& crop, const QSize& size)
{
    if (picture.Preview.isNull())
        picture.BuildPreview();
    const QImage& preview = picture.Preview;
    if (preview.isNull())
        throw TImagingException(picture.FileName, QStringLiteral("Preview"),
                                QStringLiteral("no preview"));
    QRect part = preview.rect();
    if (!crop.isEmpty()) {
        const QSize shown = ShownSize(picture);
        if (shown.width() > 0 && shown.height() > 0) {
            const QRect whole = SourcePart(crop, shown);
            const double fx = double(preview.width()) / shown.width();
            const double fy = double(preview.height()) / shown.height();
            const QRect scaled(QPoint(Round(whole.left() * fx), Round(whole.top() * fy)),
                               QPoint(Round((whole.left() + whole.width()) * fx) - 1,
                                      Round((whole.top() + whole.height()) * fy) - 1));
            const QRect cut = scaled.intersected(preview.rect());
            if (!cut.isEmpty())
                part = cut;
        }
    }
    return OnWhite(
        preview.copy(part).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Pixels of the key colour become transparent; the mask's grey is the picture's opacity
// (black hides).
QImage Keyed(const QImage& picture, QRgb key, const QImage& mask)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull())
        throw std::bad_alloc();
    const QRgb bare = key & 0xFFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* opacity = mask.isNull() ? nullptr : mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            if ((row[x] & 0xFFFFFFu) == bare)
                row[x] = 0;
            else if (opacity)
                row[x] = (row[x] & 0xFFFFFFu) | (QRgb(opacity[x]) << 24);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRectF CacheRect(const TPATemplateArea& area)
{
    return QRectF(Hundredths(area.Left), Hundredths(area.Top), Hundredths(area.Width),
                  Hundredths(area.Height));
}

bool KeyChanged(const TPATemplateArea& area)
{
    const TPADisplayCache& cache = area.Cache;
    const QRectF now = CacheRect(area);
    if (now.width() != cache.Rect.width() || now.height() != cache.Rect.height())
        return true;
    // Only a mask is tied to where the area lies.
    if (area.Mask && (now.left() != cache.Rect.left() || now.top() != cache.Rect.top()))
        return true;
    return cache.Crop != area.Crop || cache.Angle != area.Angle;
}

bool NeedsBuild(const TPATemplateArea& area, const QSize& wanted, TPADrawMode mode)
{
    const TPADisplayCache& cache = area.Cache;
    if (cache.Picture.isNull() || mode == dmQuality || KeyChanged(area))
        return true;
    if (wanted.width() > cache.Picture.width() + RebuildWidening)
        return true;
    return mode == dmNormal && cache.FromPreview;
}

// The display bitmap (and mask) of an image area at size: picture or preview, adjusted, keyed.
TPADisplayCache BuildBitmap(TPATemplateArea& area, const QSize& size, bool fromPreview,
                            const TPAAdjustments* adjustments)
{
    TPImage& picture = *area.Picture;
    TPADisplayCache built;
    QImage image;
    if (fromPreview) {
        try {
            image = PreviewAt(picture, area.Crop, size);
            built.FromPreview = true;
        } catch (const TImagingException&) {
            // The picture itself may still be read.
        }
    }
    if (image.isNull())
        image = PictureAt(picture, area.Crop, size);
    if (adjustments && !adjustments->IsNeutral())
        image = Adjusted(image, *adjustments);
    if (area.Mask) {
        const QImage mask = PictureAt(*area.Mask, QRect(), size);
        built.Mask = mask.convertToFormat(QImage::Format_Grayscale8);
    }
    const int transparent = ColorValue(area.TransparentColor);
    if (transparent >= 0 || NormalAngle(area.Angle) != 0 || area.Mask) {
        const QColor key = transparent > 0 ? area.TransparentColor : DefaultTransparent;
        image = Keyed(image, Opaque(key), built.Mask);
    }
    built.Picture = image;
    built.Rect = CacheRect(area);
    built.Crop = area.Crop;
    built.Angle = area.Angle;
    ++Builds;
    return built;
}

} // namespace

bool TPAAdjustments::IsNeutral() const
{
    return Brightness == 0 && Contrast == 0 && Red == 0 && Green == 0 && Blue == 0
           && (Gamma <= 0 || Gamma == 100) && Sharpen == 0;
}

QImage AreaBitmap(TPATemplateArea& area, const QSize& wanted, TPADrawMode mode,
                  const TPAAdjustments* adjustments)
{
    if (!NeedsBuild(area, wanted, mode))
        return area.Cache.Picture;
    const bool thumbnail = mode == dmThumbnail || mode == dmThumbImage || mode == dmThumbImageEx;
    TPADisplayCache built = BuildBitmap(area, wanted, thumbnail, adjustments);
    // A page file's rendering is not kept: what a print needs would stay in memory for every
    // page written.
    if (mode == dmQuality)
        return built.Picture;
    area.Cache = std::move(built);
    return area.Cache.Picture;
}

int DisplayBitmapBuilds()
{
    return Builds.load();
}

QSize ShownSize(TPImage& picture)
{
    if (picture.IsLoaded())
        return QSize(picture.Bitmap.Width(), picture.Bitmap.Height());
    if (!picture.InfoRead())
        picture.ReadInfo();
    return QSize(picture.PixelWidth, picture.PixelHeight);
}

QRect SourcePart(const QRect& crop, const QSize& shown)
{
    const QRect whole(QPoint(0, 0), shown);
    const QRect part = crop.normalized().intersected(whole);
    if (crop.isEmpty() || part.isEmpty())
        return whole;
    return part;
}

} // namespace ovo
