/*
 * Holds a layout picture (TPImage) and the vips-based helpers it relies on. These load a file or a
 * cvp frame as 8-bit sRGB, read pixel and print size, build a small screen preview, keep edited
 * pixels in a PNG copy under PictureCopyFolder, and rotate or crop. A TPImage reads from its
 * TmpValue copy when that file exists, else from FileName. ImageAngle is applied only to FileName,
 * because a copy holds pixels already turned. Modified and CopyCurrent record whether the loaded
 * Bitmap is saved in a copy, and Unload writes one before dropping changed pixels.
 */
#include "UPAImage.h"

#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTransform>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ovo {

using vips::VImage;

namespace {

constexpr int CvpSide = 512;
const QRect CvpPart(32, 16, 448, 480);
constexpr int CvpWidth = 484;
constexpr int CvpHeight = 661;

// vips reports 1 pixel per millimetre for a file that states no resolution.
constexpr double UnknownPixelsPerMm = 1.0;
constexpr double AssumedDpi = 300.0;

constexpr int CopyCompression = 1; // PNG: the copy is read back soon, size matters less

int NormalAngle(int degrees)
{
    // Brings any angle into 0..359, so -90 becomes 270 and 450 becomes 90.
    return (degrees % 360 + 360) % 360;
}

bool IsRightAngle(int degrees)
{
    // Negative multiples count too: -90 is a right angle.
    return degrees % 90 == 0;
}

[[noreturn]] void Fail(const QString& path, const QString& operation, const QString& reason)
{
    throw TImagingException(path, operation, reason);
}

// InitImaging runs before every guarded call. A vips error becomes a TImagingException carrying
// the vips message, and the vips error buffer is cleared so a later error does not repeat that
// text.
template <typename F> auto Guarded(const QString& path, const char* operation, F&& function)
{
    InitImaging();
    try {
        return function();
    } catch (const vips::VError& error) {
        const QString reason = QString::fromUtf8(error.what()).trimmed();
        vips_error_clear();
        Fail(path, QLatin1String(operation), reason);
    } catch (const std::bad_alloc&) {
        Fail(path, QLatin1String(operation), QStringLiteral("out of memory"));
    }
}

// 8-bit sRGB in three bands: what every bitmap of a layout is.
TImage Rgb24(const TImage& image)
{
    const VImage& in = image.Native();
    if (in.bands() == 3 && in.format() == VIPS_FORMAT_UCHAR
        && in.interpretation() == VIPS_INTERPRETATION_sRGB)
        return image;
    // The toolkit's neutral adjustment brings any colour space and depth to 8-bit sRGB or grey.
    VImage out = Adjust(image, 0, 0, 1.0, 0).Native();
    // Alpha is flattened against white, and two-band grey with alpha ends as one band of grey.
    if (out.bands() == 2 || out.bands() == 4)
        out = out.flatten(VImage::option()->set("background", std::vector<double>{255.0}))
                  .cast(VIPS_FORMAT_UCHAR);
    // Grey is expanded to three sRGB bands.
    if (out.bands() == 1)
        out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    // copy_memory evaluates the pipeline now, so the result no longer depends on the source.
    return TImage(out.copy_memory());
}

double DpiOf(const VImage& header)
{
    const double perMm = header.xres();
    // xres is in pixels per millimetre, so 11.811 gives 300 dpi. Zero, negative, NaN, infinite or
    // exactly 1 falls back to AssumedDpi.
    if (!(perMm > 0.0) || perMm == UnknownPixelsPerMm || !std::isfinite(perMm))
        return AssumedDpi;
    return perMm * 25.4;
}

QImage Turned(const QImage& image, int degrees)
{
    if (NormalAngle(degrees) == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(NormalAngle(degrees)));
}

QImage FitPreview(const QImage& image)
{
    // Only shrinks, keeping the aspect ratio within a PreviewSide square, and always converts to
    // RGB16.
    const int side = PreviewSide();
    QImage out = image;
    if (out.width() > side || out.height() > side)
        out = out.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out.convertToFormat(QImage::Format_RGB16);
}

} // namespace

int PreviewSide()
{
    static int side = 0;
    if (side > 0)
        return side;
    // A 1920-pixel-wide screen gives (1920 - 200) / 5 = 344. Without a GUI application or a
    // screen, 160 is returned and not cached, so a later call can still measure the screen.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return 160;
    side = std::max(1, (screen->geometry().width() - 200) / 5);
    return side;
}

QString PictureCopyFolder()
{
    return DataFolder(QStringLiteral("Temp2"));
}

void RemovePictureCopyFolder()
{
    RemoveDataFolder(QStringLiteral("Temp2"));
}

bool IsCvpFile(const QString& path)
{
    // Decided by the suffix alone, without regard to case.
    return QFileInfo(path).suffix().compare(QLatin1String("cvp"), Qt::CaseInsensitive) == 0;
}

TImage LoadCvp(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        Fail(path, QStringLiteral("Load"), QStringLiteral("cannot be opened"));
    // Only the first CvpFrameSize bytes are read. A shorter file fails.
    const QByteArray frame = file.read(CvpFrameSize);
    if (frame.size() < CvpFrameSize)
        Fail(path, QStringLiteral("Load"), QStringLiteral("shorter than a frame"));
    constexpr int Plane = CvpSide * CvpSide;
    std::vector<uchar> pixels(size_t(Plane) * 3);
    const auto* planes = reinterpret_cast<const uchar*>(frame.constData());
    for (int y = 0; y < CvpSide; ++y) {
        for (int x = 0; x < CvpSide; ++x) {
            // Each row is stored from its right end.
            const int from = y * CvpSide + (CvpSide - 1 - x);
            uchar* to = pixels.data() + (size_t(y) * CvpSide + x) * 3;
            to[0] = planes[from];
            to[1] = planes[Plane + from];
            to[2] = planes[2 * Plane + from];
        }
    }
    // The 512-square frame is wrapped as sRGB, then CvpPart is cut out and resampled to CvpWidth
    // by CvpHeight below.
    const TImage whole = Guarded(path, "Load", [&] {
        // Copied at once: the pixels vector does not outlive this function.
        const VImage image = VImage::new_from_memory(pixels.data(), pixels.size(), CvpSide, CvpSide,
                                                     3, VIPS_FORMAT_UCHAR);
        return TImage(image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                          .copy_memory());
    });
    // The frame's gamma correction of 1.00 leaves the pixels as they are.
    return TImage(Resample(Crop(whole, CvpPart), CvpWidth, CvpHeight).Native().copy_memory());
}

namespace {

QByteArray EncodeBitmap(const TImage& bitmap, const QString& path, int pngCompression)
{
    // "jpg" and "jpeg" go to EncodeJpeg. Any other suffix is handed to vips as ".suffix", after
    // conversion to Rgb24, and the compression option is set only for PNG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return EncodeJpeg(bitmap, 95);
    return Guarded(path, "Save", [&] {
        void* buffer = nullptr;
        size_t size = 0;
        const QByteArray format = "." + suffix.toLatin1();
        const VImage image = Rgb24(bitmap).Native();
        vips::VOption* options = VImage::option();
        if (suffix == QLatin1String("png"))
            options->set("compression", pngCompression);
        image.write_to_buffer(format.constData(), &buffer, &size, options);
        // The vips buffer is released with g_free once the QByteArray has copied it.
        const std::unique_ptr<void, decltype(&g_free)> owned(buffer, &g_free);
        return QByteArray(static_cast<const char*>(buffer), qsizetype(size));
    });
}

void WriteBitmap(const TImage& bitmap, const QString& path, int pngCompression)
{
    if (!WriteWholeFile(path, EncodeBitmap(bitmap, path, pngCompression)))
        Fail(path, QStringLiteral("Save"), QStringLiteral("cannot be written"));
}

} // namespace

void SaveBitmap(const TImage& bitmap, const QString& path)
{
    // Exports use compression 6, while picture copies use CopyCompression.
    WriteBitmap(bitmap, path, 6);
}

TPImage::TPImage()
    : FileDate(QDateTime::currentDateTime())
{
}

TPImage::TPImage(const QString& fileName)
    : TPImage()
{
    FileName = fileName;
}

std::unique_ptr<TPImage> TPImage::Clone() const
{
    // Copies names and file information but not Bitmap, Preview, Modified or CopyCurrent. A clone
    // with a TmpValue therefore names the same copy file.
    auto copy = std::make_unique<TPImage>(FileName);
    copy->TmpValue = TmpValue;
    copy->ImageAngle = ImageAngle;
    copy->Remark = Remark;
    copy->Remark2 = Remark2;
    copy->Category = Category;
    copy->Extras = Extras;
    copy->BitsPerPixel = BitsPerPixel;
    copy->PixelWidth = PixelWidth;
    copy->PixelHeight = PixelHeight;
    copy->PrintWidth = PrintWidth;
    copy->PrintHeight = PrintHeight;
    copy->FileDate = FileDate;
    copy->FileSize = FileSize;
    copy->HasInfo = HasInfo;
    return copy;
}

bool TPImage::UsesCopy() const
{
    // A TmpValue whose file is gone falls back to FileName.
    return !TmpValue.isEmpty() && QFileInfo(TmpValue).isFile();
}

QString TPImage::SourceFile() const
{
    return UsesCopy() ? TmpValue : FileName;
}

void TPImage::Load()
{
    const bool fromCopy = UsesCopy();
    const QString source = fromCopy ? TmpValue : FileName;
    TImage image = IsCvpFile(source) ? LoadCvp(source) : Rgb24(ovo::Load(source, true));
    // ImageAngle is applied only to the original file.
    if (!fromCopy && NormalAngle(ImageAngle) != 0)
        image = TImage(ovo::Rotate(image, NormalAngle(ImageAngle)).Native().copy_memory());
    Bitmap = image;
    // Pixels loaded from the copy are already saved, so Unload need not write them again.
    CopyCurrent = fromCopy;
}

void TPImage::ReadInfo()
{
    const QString source = SourceFile();
    const QFileInfo file(source);
    double dpi = AssumedDpi;
    // Loaded pixels are measured directly, since they are already turned.
    if (IsLoaded()) {
        PixelWidth = Bitmap.Width();
        PixelHeight = Bitmap.Height();
        BitsPerPixel = Bitmap.Bands() * 8;
        dpi = DpiOf(Bitmap.Native());
    } else if (IsCvpFile(source)) {
        if (file.size() < CvpFrameSize)
            Fail(source, QStringLiteral("Info"), QStringLiteral("shorter than a frame"));
        PixelWidth = CvpWidth;
        PixelHeight = CvpHeight;
        BitsPerPixel = 24;
    } else {
        const TFileInfo info = GetFileInfo(source);
        // An EXIF orientation of 90 or 270 degrees swaps the header's width and height.
        const bool sideways = RotationOfOrientation(info.Orientation) % 180 != 0;
        PixelWidth = sideways ? info.Height : info.Width;
        PixelHeight = sideways ? info.Width : info.Height;
        Guarded(source, "Info", [&] {
            const VImage header =
                VImage::new_from_file(QFile::encodeName(source).constData(),
                                      VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            BitsPerPixel = header.bands() * int(vips_format_sizeof(header.format())) * 8;
            dpi = DpiOf(header);
        });
        // ImageAngle turns the original, but never a copy.
        if (!UsesCopy() && NormalAngle(ImageAngle) % 180 != 0)
            std::swap(PixelWidth, PixelHeight);
    }
    // 3000 pixels at 300 dpi give 3000 / 300 * 2.54 = 25.4 cm.
    PrintWidth = float(PixelWidth / dpi * 2.54);
    PrintHeight = float(PixelHeight / dpi * 2.54);
    if (file.exists()) {
        FileDate = file.lastModified();
        FileSize = file.size();
    }
    HasInfo = true;
}

void TPImage::BuildPreview()
{
    if (IsLoaded()) {
        Preview = FitPreview(ToQImage(Bitmap));
        return;
    }
    const QString source = SourceFile();
    // A cvp file has no separate preview, so it is loaded fully and its bitmap dropped again.
    if (IsCvpFile(source)) {
        Load();
        Preview = FitPreview(ToQImage(Bitmap));
        Bitmap = TImage();
        return;
    }
    const TPreview preview = LoadPreview(source, PreviewSide());
    // The file's orientation is applied first, then ImageAngle, which a copy already includes.
    QImage image = Turned(preview.Image, RotationOfOrientation(preview.Orientation));
    if (!UsesCopy())
        image = Turned(image, ImageAngle);
    Preview = FitPreview(image);
}

void TPImage::SaveCopy()
{
    // A PNG, not a PCX: lossless, and read by every toolkit we have.
    QTemporaryFile name(PictureCopyFolder() + QStringLiteral("ImgXXXXXX.png"));
    // The file must outlive this object, so automatic removal is turned off.
    name.setAutoRemove(false);
    if (!name.open())
        Fail(name.fileTemplate(), QStringLiteral("Save"), QStringLiteral("cannot be created"));
    const QString path = name.fileName();
    name.close();
    try {
        // On failure the new file is removed and TmpValue keeps its old value.
        WriteBitmap(Bitmap, path, CopyCompression);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    // A new file each time: a copied picture may still name the old one.
    TmpValue = path;
    CopyCurrent = true;
}

bool TPImage::Unload()
{
    if (!IsLoaded())
        return true;
    // Unsaved changes go to a copy first. If the copy cannot be written, false is returned and the
    // bitmap is kept.
    if (Modified && !CopyCurrent) {
        try {
            SaveCopy();
        } catch (const std::exception&) {
            return false;
        }
    }
    Bitmap = TImage();
    return true;
}

TImage TPImage::CroppedBitmap(const QRect& crop)
{
    const bool wasLoaded = IsLoaded();
    if (!wasLoaded)
        Load();
    TImage out = Bitmap;
    const QRect whole(0, 0, Bitmap.Width(), Bitmap.Height());
    // The crop is normalised and clipped to the bitmap. On a 100 by 100 bitmap, QRect(-10, 0, 50,
    // 50) becomes (0, 0, 40, 50). An empty crop, or one covering everything, returns the whole
    // bitmap.
    const QRect part = crop.normalized().intersected(whole);
    if (!crop.isEmpty() && !part.isEmpty() && part != whole)
        out = Crop(Bitmap, part);
    // A bitmap loaded only for this call is released again.
    if (!wasLoaded)
        Bitmap = TImage();
    return out;
}

bool TPImage::Rotate(int degrees)
{
    // Angles that are not multiples of 90 are refused without any change.
    if (!IsRightAngle(degrees))
        return false;
    const int turn = NormalAngle(degrees);
    if (turn == 0)
        return true;
    // Pixels that exist only in memory or in the copy must be turned themselves.
    if (!IsLoaded() && DiffersFromFile())
        Load();
    if (IsLoaded()) {
        Bitmap = TImage(ovo::Rotate(Bitmap, turn).Native().copy_memory());
        CopyCurrent = false;
        // Pixels that still match their file stay unmodified, because ImageAngle alone records the
        // turn.
        if (DiffersFromFile())
            Modified = true;
    }
    // Turns add up: 270 plus 180 gives 90.
    ImageAngle = NormalAngle(ImageAngle + turn);
    if (turn % 180 != 0) {
        std::swap(PixelWidth, PixelHeight);
        std::swap(PrintWidth, PrintHeight);
    }
    // The preview is turned along with the pixels, so it need not be rebuilt.
    Preview = Turned(Preview, turn);
    return true;
}

void TPImage::SetBitmap(const TImage& bitmap)
{
    // A null bitmap is stored as it is, and anything else is converted to 8-bit sRGB.
    Bitmap = bitmap.IsNull() ? bitmap : Rgb24(bitmap);
    Modified = true;
    CopyCurrent = false;
    if (IsLoaded()) {
        PixelWidth = Bitmap.Width();
        PixelHeight = Bitmap.Height();
        BitsPerPixel = 24;
    }
}

} // namespace ovo
