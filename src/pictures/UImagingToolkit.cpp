#include "UImagingToolkit.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <vips/vips8>

// Needs the declarations above.
#include <vips/vector.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>

namespace ovo {

using vips::VImage;

namespace {

std::atomic<int> Decodes{0};

// The preview may be used when its width/height ratio is this close to the picture's.
constexpr double StampRatioTolerance = 0.0001;
constexpr const char* StampField = "jpeg-thumbnail-data";

QByteArray NativeName(const QString& path)
{
    return QFile::encodeName(path);
}

vips::VOption* Options()
{
    return VImage::option();
}

[[noreturn]] void Fail(const QString& path, const QString& operation, const QString& reason)
{
    throw TImagingException(path, operation, reason);
}

// The library keeps one error buffer for the process; it is taken and emptied here so that the
// next failure does not repeat this one.
[[noreturn]] void FailFromLibrary(const QString& path, const QString& operation,
                                  const vips::VError& error)
{
    const QString reason = QString::fromUtf8(error.what()).trimmed();
    vips_error_clear();
    Fail(path, operation, reason.isEmpty() ? QStringLiteral("unknown error") : reason);
}

template <typename F>
auto Guarded(const QString& path, const char* operation, F&& function) -> decltype(function())
{
    InitImaging();
    const QString name = QLatin1String(operation);
    try {
        return function();
    } catch (const vips::VError& error) {
        FailFromLibrary(path, name, error);
    } catch (const std::bad_alloc&) {
        Fail(path, name, QStringLiteral("out of memory"));
    }
}

const VImage& NativeOf(const TImage& image, const QString& path, const char* operation)
{
    if (image.IsNull())
        Fail(path, QLatin1String(operation), QStringLiteral("Image not allocated."));
    return image.Native();
}

// Header only: with sequential access the loader reads pixels first when they are asked for.
VImage OpenHeader(const QString& path)
{
    return VImage::new_from_file(NativeName(path).constData(),
                                 Options()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

// Rounds and clips a float picture to 8 bits (a cast alone truncates).
VImage ToByte(const VImage& image)
{
    return image.linear(1.0, 0.5).cast(VIPS_FORMAT_UCHAR);
}

bool HasAlpha(const VImage& image)
{
    return image.bands() == 2 || image.bands() == 4;
}

VImage WithInterpretation(const VImage& image)
{
    const VipsInterpretation space =
        image.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return image.copy(Options()->set("interpretation", space));
}

bool IsColourSpace(VipsInterpretation space)
{
    switch (space) {
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_scRGB:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    case VIPS_INTERPRETATION_YXY:
    case VIPS_INTERPRETATION_HSV:
        return true;
    default:
        return false;
    }
}

// 8-bit sRGB or grey, alpha kept: what painting, editing and JPEG writing work on.
VImage ToSrgb8(VImage image)
{
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK && image.bands() >= 4) {
        // The embedded profile when there is one, else the library's own CMYK profile.
        image = image.icc_transform(
            "srgb",
            Options()->set("input_profile", "cmyk")->set("embedded", true)->set("depth", 8));
    }
    const VipsInterpretation target =
        image.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    if (IsColourSpace(image.interpretation())
        && (image.interpretation() != target || image.format() != VIPS_FORMAT_UCHAR)) {
        try {
            image = image.colourspace(target);
        } catch (const vips::VError&) {
            vips_error_clear(); // no route between these spaces: scaled below like raw data
        }
    }
    if (image.format() == VIPS_FORMAT_USHORT)
        image = ToByte(image.linear(1.0 / 257.0, 0.0));
    else if (image.format() != VIPS_FORMAT_UCHAR)
        image = ToByte(image);
    if (image.bands() > 4)
        image = image.extract_band(0, Options()->set("n", 4));
    return WithInterpretation(image);
}

// Runs fn on the colour bands only; an alpha band is joined back unchanged.
template <typename F> VImage OnColourBands(const VImage& image, F&& fn)
{
    if (!HasAlpha(image))
        return WithInterpretation(fn(image));
    const int colours = image.bands() - 1;
    const VImage colour = image.extract_band(0, Options()->set("n", colours));
    return WithInterpretation(fn(colour).bandjoin(image.extract_band(colours)));
}

// Pixels into memory, then into a QImage of the same layout.
QImage CopyToQImage(const VImage& srgb)
{
    VImage image = srgb;
    if (image.bands() == 2) {
        const VImage grey = image.extract_band(0);
        image = VImage::bandjoin({grey, grey, grey, image.extract_band(1)});
    }
    QImage::Format format = QImage::Format_RGB888;
    if (image.bands() == 1)
        format = QImage::Format_Grayscale8;
    else if (image.bands() == 4)
        format = QImage::Format_RGBA8888;
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = qsizetype(width) * image.bands();
    size_t size = 0;
    std::unique_ptr<void, decltype(&g_free)> pixels(image.write_to_memory(&size), &g_free);
    if (!pixels || size < size_t(rowBytes) * size_t(height))
        throw std::bad_alloc();
    QImage out(width, height, format);
    if (out.isNull())
        throw std::bad_alloc();
    const auto* source = static_cast<const uchar*>(pixels.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), source + rowBytes * y, size_t(rowBytes));
    return out.convertToFormat(image.bands() == 4 ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
}

VImage FitDown(const VImage& image, int maxSide)
{
    if (image.width() <= maxSide && image.height() <= maxSide)
        return image;
    return image.thumbnail_image(
        maxSide,
        Options()->set("height", maxSide)->set("size", VIPS_SIZE_DOWN)->set("no_rotate", true));
}

// The EXIF thumbnail, decoded; none when missing or broken (a broken one is no reason to
// refuse the picture).
std::optional<VImage> StampOf(const VImage& header)
{
    if (!header.get_typeof(StampField))
        return std::nullopt;
    size_t size = 0;
    const void* data = header.get_blob(StampField, &size);
    if (!data || size == 0)
        return std::nullopt;
    try {
        // The blob belongs to the header; copy_memory decodes before it can go.
        VImage stamp =
            VImage::new_from_buffer(data, size, "", Options()->set("fail_on", VIPS_FAIL_ON_ERROR))
                .copy_memory();
        if (stamp.width() < 1 || stamp.height() < 1)
            return std::nullopt;
        return stamp;
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

bool IsLandscape(double width, double height)
{
    return width > height;
}

bool StampFits(int stampWidth, int stampHeight, int width, int height)
{
    if (IsLandscape(stampWidth, stampHeight) != IsLandscape(width, height))
        return false;
    const double stampRatio = double(stampWidth) / stampHeight;
    const double ratio = double(width) / height;
    return std::abs(stampRatio - ratio) <= StampRatioTolerance;
}

TFileInfo InfoOf(const VImage& header, const QString& path)
{
    TFileInfo info;
    info.Width = header.width();
    info.Height = header.height();
    if (info.Width < 1 || info.Height < 1)
        Fail(path, QStringLiteral("Info"), QStringLiteral("no pixels"));
    if (header.get_typeof(VIPS_META_ORIENTATION))
        info.Orientation = std::clamp(header.get_int(VIPS_META_ORIENTATION), 1, 8);
    if (header.get_typeof(VIPS_META_LOADER))
        info.Loader = QString::fromUtf8(header.get_string(VIPS_META_LOADER));
    return info;
}

bool IsMetadataField(const char* name)
{
    for (const char* prefix : {"exif-", "xmp-data", "iptc-data", VIPS_META_ICC_NAME, StampField}) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

template <typename F> void ForEachField(const VImage& image, F&& fn)
{
    char** fields = vips_image_get_fields(image.get_image());
    for (char** field = fields; field && *field; ++field)
        fn(*field);
    g_strfreev(fields);
}

// An ICC profile names its colour space at byte 16; only an RGB one fits the written pixels.
bool IsRgbProfile(const VImage& image)
{
    size_t size = 0;
    const auto* profile = static_cast<const char*>(image.get_blob(VIPS_META_ICC_NAME, &size));
    return profile && size >= 20 && std::memcmp(profile + 16, "RGB ", 4) == 0;
}

// Replaces the picture's metadata by the source's; resolution comes along.
VImage WithMetadataOf(VImage image, const VImage& source)
{
    image = image.copy(Options()->set("xres", source.xres())->set("yres", source.yres()));
    ForEachField(image, [&](const char* field) {
        if (IsMetadataField(field) || std::strcmp(field, VIPS_META_RESOLUTION_UNIT) == 0)
            image.remove(field);
    });
    ForEachField(source, [&](const char* field) {
        if (std::strcmp(field, StampField) == 0
            || (!IsMetadataField(field) && std::strcmp(field, VIPS_META_RESOLUTION_UNIT) != 0))
            return;
        GValue value = G_VALUE_INIT;
        if (vips_image_get(source.get_image(), field, &value) == 0) {
            vips_image_set(image.get_image(), field, &value);
            g_value_unset(&value);
        }
    });
    return image;
}

vips::VOption* JpegOptions(int quality)
{
    return Options()
        ->set("Q", quality)
        ->set("optimize_coding", true)
#if VIPS_MAJOR_VERSION > 8 || (VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION >= 15)
        ->set("keep", VIPS_FOREIGN_KEEP_ALL);
#else
        ->set("strip", false);
#endif
}

// Writes beside the target, then renames: a failed save never destroys the picture it replaces.
void WriteJpeg(const VImage& image, const QString& path, int quality)
{
    const QString partial = path + QStringLiteral(".part");
    vips::VOption* options = JpegOptions(quality);
    try {
        image.jpegsave(NativeName(partial).constData(), options);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(NativeName(partial).toStdString()),
                            std::filesystem::path(NativeName(path).toStdString()), error);
    if (error) {
        QFile::remove(partial);
        Fail(path, QStringLiteral("Save"), QString::fromStdString(error.message()));
    }
}

// Exactly width x height: the scale alone rounds.
VImage ResizeTo(const VImage& in, int width, int height)
{
    if (in.width() == width && in.height() == height)
        return in;
    VImage out = in.resize(double(width) / in.width(),
                           Options()->set("vscale", double(height) / in.height()));
    if (out.width() != width || out.height() != height)
        out = out.embed(0, 0, width, height, Options()->set("extend", VIPS_EXTEND_COPY));
    return out;
}

// The largest JPEG decoding scale (1, 2, 4 or 8) that leaves at least width x height of the
// part. The library's thumbnail leaves a further factor of two to its resampling, and so decodes
// a camera picture made two to four times smaller at full size; the decoder's scaling differs
// from that by about 1.5 levels rms (over 40 dB), nothing a print shows.
int JpegShrink(const QRect& part, int width, int height)
{
    int shrink = 1;
    while (shrink < 8 && part.width() / (shrink * 2) >= width
           && part.height() / (shrink * 2) >= height)
        shrink *= 2;
    return shrink;
}

// What SaveJpeg and EncodeJpeg write: 8-bit sRGB without alpha, the metadata of the source
// when one is given, upright unless the picture's own orientation says otherwise.
VImage ForJpeg(const TImage& image, const QString& path, int quality, const QString& metadata)
{
    VImage out = ToSrgb8(NativeOf(image, path, "Save"));
    if (quality < 1 || quality > 100)
        Fail(path, QStringLiteral("Save"), QStringLiteral("quality must lie in 1 .. 100"));
    if (HasAlpha(out))
        out = ToByte(out.flatten(Options()->set("background", std::vector<double>{255.0})));
    if (out.bands() == 1)
        out = out.colourspace(VIPS_INTERPRETATION_sRGB); // prints are written in colour
    out = out.copy();
    // Taken first: setting the source's EXIF block sets the source's orientation too. A
    // picture without one (turned, or made here) is upright.
    const int orientation =
        out.get_typeof(VIPS_META_ORIENTATION) ? out.get_int(VIPS_META_ORIENTATION) : 1;
    if (!metadata.isEmpty()) {
        VImage source;
        try {
            source = OpenHeader(metadata);
        } catch (const vips::VError& error) {
            FailFromLibrary(metadata, QStringLiteral("Comment"), error);
        }
        out = WithMetadataOf(out, source);
    }
    if (out.get_typeof(VIPS_META_ICC_NAME) && !IsRgbProfile(out))
        out.remove(VIPS_META_ICC_NAME);
    out.remove(StampField);
    // The tag's EXIF text would win over the orientation.
    out.remove("exif-ifd0-Orientation");
    out.set(VIPS_META_ORIENTATION, std::clamp(orientation, 1, 8));
    return out;
}

TPreview PreviewOf(const QString& path, int maxSide)
{
    if (maxSide < 1)
        Fail(path, QStringLiteral("Preview"), QStringLiteral("size below 1"));
    const VImage header = OpenHeader(path);
    const TFileInfo info = InfoOf(header, path);
    TPreview preview;
    preview.Width = info.Width;
    preview.Height = info.Height;
    preview.Orientation = info.Orientation;
    if (const std::optional<VImage> stamp = StampOf(header);
        stamp && StampFits(stamp->width(), stamp->height(), info.Width, info.Height)) {
        preview.Image = CopyToQImage(ToSrgb8(FitDown(*stamp, maxSide)));
        preview.FromStamp = true;
    } else {
        ++Decodes;
        // JPEG decodes at 1/2, 1/4 or 1/8 scale here; no turning, as with the stamp.
        const VImage thumbnail = VImage::thumbnail(NativeName(path).constData(), maxSide,
                                                   Options()
                                                       ->set("height", maxSide)
                                                       ->set("size", VIPS_SIZE_DOWN)
                                                       ->set("no_rotate", true)
                                                       ->set("fail_on", VIPS_FAIL_ON_ERROR));
        preview.Image = CopyToQImage(ToSrgb8(thumbnail));
    }
    if (preview.Image.width() < 1 || preview.Image.height() < 1)
        Fail(path, QStringLiteral("Preview"), QStringLiteral("no pixels"));
    return preview;
}

std::mutex BatchMutex;
int Batches = 0;      // TOneThreadPerPicture objects alive
int SavedThreads = 0; // the library's concurrency before the first of them

struct TFormatEntry {
    const char* Name;
    const char* Loader;
    const char* Patterns; // for loaders that do not list suffixes themselves
};

// The dialog's order; the ImageMagick module reads what the library has no loader of its own
// for.
constexpr TFormatEntry FormatTable[] = {
    {"JPEG", "jpegload", nullptr},
    {"PNG", "pngload", nullptr},
    {"BMP", "magickload", "*.bmp"},
    {"GIF", "gifload", nullptr},
    {"TIFF", "tiffload", nullptr},
    {"WebP", "webpload", nullptr},
    {"HEIF", "heifload", nullptr},
    {"JPEG 2000", "jp2kload", nullptr},
    {"JPEG XL", "jxlload", nullptr},
    {"Kodak Photo-CD", "magickload", "*.pcd"},
    {"PCX", "magickload", "*.pcx"},
    {"Photoshop-Datei", "magickload", "*.psd"},
    {"Pict-Datei", "magickload", "*.pct *.pic"},
    {"TGA", "magickload", "*.tga"},
};

QStringList PatternsOf(const TFormatEntry& entry)
{
    if (entry.Patterns)
        return QString::fromLatin1(entry.Patterns).split(QLatin1Char(' '));
    QStringList patterns;
    const VipsObjectClass* loader = vips_class_find("VipsForeignLoad", entry.Loader);
    if (!loader)
        return patterns;
    const auto* foreign = reinterpret_cast<const VipsForeignClass*>(loader);
    for (const char* const* suffix = foreign->suffs; suffix && *suffix; ++suffix)
        patterns << QLatin1Char('*') + QString::fromLatin1(*suffix);
    return patterns;
}

} // namespace

TImagingException::TImagingException(const QString& fileName, const QString& operation,
                                     const QString& reason)
    : std::runtime_error(((fileName.isEmpty() ? QString() : fileName + QLatin1Char('\n'))
                          + operation + QStringLiteral(": ") + reason)
                             .toStdString())
    , File(fileName)
{
}

void InitImaging()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = VIPS_INIT("ovo") == 0;
        // The operation cache keys loads by file name: a picture rewritten under the same name
        // (a scan, the edit form's save) would come back as it was, and cached pixels would
        // pile up over thousands of pictures.
        if (started)
            vips_cache_set_max(0);
        // The run-time code generator behind the library's vector paths is not safe when
        // several threads build shrink steps at once (pictures of a batch decode in parallel):
        // it corrupted the heap now and then. The plain paths cost no measurable time here.
        if (started)
            vips_vector_set_enabled(FALSE);
    });
    if (!started)
        Fail(QString(), QStringLiteral("Start"), QString::fromUtf8(vips_error_buffer()));
}

TImage::TImage(const vips::VImage& image)
    : Image(std::make_shared<const vips::VImage>(image))
{
}

int TImage::Width() const
{
    return Image ? Image->width() : 0;
}

int TImage::Height() const
{
    return Image ? Image->height() : 0;
}

int TImage::Bands() const
{
    return Image ? Image->bands() : 0;
}

const vips::VImage& TImage::Native() const
{
    if (!Image)
        Fail(QString(), QStringLiteral("Image"), QStringLiteral("Image not allocated."));
    return *Image;
}

TFileInfo GetFileInfo(const QString& path)
{
    return Guarded(path, "Info", [&] { return InfoOf(OpenHeader(path), path); });
}

bool IsLoadable(const QString& path) noexcept
{
    try {
        GetFileInfo(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QImage LoadStamp(const QString& path)
{
    return Guarded(path, "Stamp", [&] {
        const std::optional<VImage> stamp = StampOf(OpenHeader(path));
        return stamp ? CopyToQImage(ToSrgb8(*stamp)) : QImage();
    });
}

int RotationOfOrientation(int orientation)
{
    switch (orientation) {
    case 3:
    case 4:
        return 180;
    case 6:
    case 7:
        return 90;
    case 5:
    case 8:
        return 270;
    default:
        return 0;
    }
}

TPreview LoadPreview(const QString& path, int maxSide)
{
    return Guarded(path, "Preview", [&] { return PreviewOf(path, maxSide); });
}

std::vector<TPreviewResult> LoadPreviews(const QStringList& paths, int maxSide, int threads)
{
    InitImaging();
    std::vector<TPreviewResult> results(size_t(paths.size()));
    QThreadPool pool;
    pool.setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
    std::optional<TOneThreadPerPicture> oneThread;
    if (pool.maxThreadCount() > 1 && paths.size() > 1)
        oneThread.emplace();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        pool.start([&, i] {
            TPreviewResult& result = results[size_t(i)];
            try {
                result.Preview = LoadPreview(paths[i], maxSide);
            } catch (const std::exception& error) {
                result.Error = QString::fromUtf8(error.what());
            } catch (...) {
                result.Error = paths[i] + QStringLiteral("\nPreview: unknown error");
            }
        });
    }
    pool.waitForDone();
    return results;
}

TOneThreadPerPicture::TOneThreadPerPicture()
{
    InitImaging();
    const std::lock_guard lock(BatchMutex);
    if (Batches++ == 0) {
        SavedThreads = vips_concurrency_get();
        vips_concurrency_set(1);
    }
}

TOneThreadPerPicture::~TOneThreadPerPicture()
{
    const std::lock_guard lock(BatchMutex);
    if (--Batches == 0)
        vips_concurrency_set(SavedThreads);
}

int DecodeCount()
{
    return Decodes.load();
}

TImage Load(const QString& path, bool autoRotate)
{
    return Guarded(path, "Load", [&] {
        ++Decodes;
        VImage image = VImage::new_from_file(
            NativeName(path).constData(),
            Options()->set("access", VIPS_ACCESS_RANDOM)->set("fail_on", VIPS_FAIL_ON_ERROR));
        if (autoRotate)
            image = image.autorot();
        // Decoded now, so that a broken file fails here and not in some later paint.
        return TImage(image.copy_memory());
    });
}

TImage LoadScaled(const QString& path, const QRect& part, int width, int height)
{
    return Guarded(path, "Load", [&] {
        const VImage header = OpenHeader(path);
        const QRect whole(0, 0, header.width(), header.height());
        const QRect area = part.isNull() ? whole : part.intersected(whole);
        if (area.isEmpty())
            Fail(path, QStringLiteral("Load"), QStringLiteral("rectangle outside the picture"));
        if (width < 1 || height < 1)
            Fail(path, QStringLiteral("Load"), QStringLiteral("size below 1"));
        ++Decodes;
        vips::VOption* options =
            Options()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
        const bool jpeg = InfoOf(header, path).Loader.startsWith(QLatin1String("jpegload"));
        const int shrink = jpeg ? JpegShrink(area, width, height) : 1;
        VImage image =
            jpeg ? VImage::jpegload(NativeName(path).constData(), options->set("shrink", shrink))
                 : VImage::new_from_file(NativeName(path).constData(), options);
        // The decoder rounds the scaled size up; the part is cut on whole scaled pixels.
        const int left = area.left() / shrink;
        const int top = area.top() / shrink;
        const int right = std::min(image.width(), (area.right() + shrink) / shrink);
        const int bottom = std::min(image.height(), (area.bottom() + shrink) / shrink);
        if (left > 0 || top > 0 || right < image.width() || bottom < image.height())
            image = image.extract_area(left, top, right - left, bottom - top);
        // Decoded now, so that a broken file fails here, and held, so that it can be turned.
        return TImage(ResizeTo(image, width, height).copy_memory());
    });
}

TImage Resample(const TImage& image, int width, int height)
{
    return Guarded(QString(), "Size", [&] {
        const VImage& in = NativeOf(image, QString(), "Size");
        if (width < 1 || height < 1)
            Fail(QString(), QStringLiteral("Size"), QStringLiteral("size below 1"));
        return TImage(ResizeTo(in, width, height));
    });
}

TImage Crop(const TImage& image, const QRect& rect)
{
    return Guarded(QString(), "Trim", [&] {
        const VImage& in = NativeOf(image, QString(), "Trim");
        const QRect part = rect.intersected(QRect(0, 0, in.width(), in.height()));
        if (part.isEmpty())
            Fail(QString(), QStringLiteral("Trim"),
                 QStringLiteral("rectangle outside the picture"));
        return TImage(in.extract_area(part.left(), part.top(), part.width(), part.height()));
    });
}

TImage Rotate(const TImage& image, int degrees)
{
    return Guarded(QString(), "Rotate", [&] {
        const VImage& in = NativeOf(image, QString(), "Rotate");
        VipsAngle angle = VIPS_ANGLE_D0;
        switch ((degrees % 360 + 360) % 360) {
        case 0:
            break;
        case 90:
            angle = VIPS_ANGLE_D90;
            break;
        case 180:
            angle = VIPS_ANGLE_D180;
            break;
        case 270:
            angle = VIPS_ANGLE_D270;
            break;
        default:
            Fail(QString(), QStringLiteral("Rotate"), QStringLiteral("not a right angle"));
        }
        VImage out = angle == VIPS_ANGLE_D0 ? in.copy() : in.rot(angle);
        // Whoever turns the pixels decides which way is up: the tag no longer applies.
        out.remove(VIPS_META_ORIENTATION);
        return TImage(out);
    });
}

TImage Adjust(const TImage& image, int brightness, int contrast, double gamma, int saturation)
{
    return Guarded(QString(), "Adjust", [&] {
        const VImage in = ToSrgb8(NativeOf(image, QString(), "Adjust"));
        if (!(gamma > 0.0))
            Fail(QString(), QStringLiteral("Adjust"), QStringLiteral("gamma must be positive"));
        const double b = std::clamp(brightness, -1000, 1000) / 1000.0;
        const double c = std::clamp(contrast, -1000, 1000) / 1000.0;
        const double s = std::clamp(saturation, -1000, 1000) / 1000.0;
        return TImage(OnColourBands(in, [&](VImage v) {
            if (b < 0)
                v = ToByte(v.linear(1.0 + b, 0.0));
            else if (b > 0)
                v = ToByte(v.linear(1.0 - b, 255.0 * b)); // towards white
            if (c != 0) {
                const double k = c < 0 ? 1.0 + c : 1.0 / std::max(1.0 - c, 0.001);
                v = ToByte(v.linear(k, 128.0 * (1.0 - k)));
            }
            if (gamma != 1.0)
                v = ToByte(v.linear(1.0 / 255.0, 0.0).pow(1.0 / gamma).linear(255.0, 0.0));
            if (s != 0 && v.bands() == 3) {
                const VImage luma = v.recomb(VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114));
                v = ToByte(v.linear(1.0 + s, 0.0) + luma.linear(-s, 0.0));
            }
            return v;
        }));
    });
}

TImage Sharpen(const TImage& image, int amount)
{
    return Guarded(QString(), "Sharpen", [&] {
        const VImage in = ToSrgb8(NativeOf(image, QString(), "Sharpen"));
        const int a = std::clamp(amount, -1000, 1000);
        if (a == 0)
            return TImage(in);
        // Unsharp mask: the detail (picture minus its blur) added, or taken away to soften.
        const double weight = a > 0 ? a / 500.0 : a / 1000.0;
        return TImage(OnColourBands(in, [&](const VImage& v) {
            const VImage blurred =
                v.gaussblur(1.0, Options()->set("precision", VIPS_PRECISION_FLOAT));
            return ToByte(v.cast(VIPS_FORMAT_FLOAT).linear(1.0 + weight, 0.0)
                          + blurred.linear(-weight, 0.0));
        }));
    });
}

void SaveJpeg(const TImage& image, const QString& path, int quality, const QString& metadataSource)
{
    Guarded(path, "Save",
            [&] { WriteJpeg(ForJpeg(image, path, quality, metadataSource), path, quality); });
}

QByteArray EncodeJpeg(const TImage& image, int quality, const QString& metadataSource)
{
    return Guarded(QString(), "Save", [&] {
        VImage out = ForJpeg(image, QString(), quality, metadataSource);
        out.remove(VIPS_META_ICC_NAME);
        void* buffer = nullptr;
        size_t size = 0;
        out.write_to_buffer(".jpg", &buffer, &size, JpegOptions(quality));
        const std::unique_ptr<void, decltype(&g_free)> owned(buffer, &g_free);
        return QByteArray(static_cast<const char*>(buffer), qsizetype(size));
    });
}

QImage ToQImage(const TImage& image)
{
    return Guarded(QString(), "Render",
                   [&] { return CopyToQImage(ToSrgb8(NativeOf(image, QString(), "Render"))); });
}

std::vector<TPictureFormat> LoadableFormats()
{
    InitImaging();
    static const std::vector<TPictureFormat> formats = [] {
        std::vector<TPictureFormat> found;
        for (const TFormatEntry& entry : FormatTable) {
            if (!vips_type_find("VipsOperation", entry.Loader))
                continue;
            QStringList patterns = PatternsOf(entry);
            if (!patterns.isEmpty())
                found.push_back({QString::fromLatin1(entry.Name), patterns});
        }
        return found;
    }();
    return formats;
}

QString LoadableFilter(const QString& allPictures, const QString& allFiles)
{
    QStringList all;
    QStringList entries;
    for (const TPictureFormat& format : LoadableFormats()) {
        for (const QString& pattern : format.Patterns) {
            if (!all.contains(pattern))
                all << pattern;
        }
        entries << format.Name + QStringLiteral(" (") + format.Patterns.join(QLatin1Char(' '))
                       + QLatin1Char(')');
    }
    entries.prepend(allFiles + QStringLiteral(" (*)"));
    entries.prepend(allPictures + QStringLiteral(" (") + all.join(QLatin1Char(' '))
                    + QLatin1Char(')'));
    return entries.join(QStringLiteral(";;"));
}

} // namespace ovo
