#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vips {
class VImage;
}

namespace ovo {

// Every failure of the toolkit; the message names the file and what was being done.
class TImagingException : public std::runtime_error {
public:
    TImagingException(const QString& fileName, const QString& operation, const QString& reason);
    const QString& FileName() const { return File; }

private:
    QString File;
};

// Starts the imaging library once per process. Every function below calls it; calling it
// early only moves the start-up cost.
void InitImaging();

// A decoded picture. Copies share the pixels; every operation returns a new picture.
class TImage {
public:
    TImage() = default;
    explicit TImage(const vips::VImage& image);

    bool IsNull() const { return !Image; }
    int Width() const;
    int Height() const;
    int Bands() const;
    // For callers that use the library directly; null pictures throw.
    const vips::VImage& Native() const;

private:
    std::shared_ptr<const vips::VImage> Image;
};

struct TFileInfo {
    int Width = 0; // pixels, as stored: not turned by Orientation
    int Height = 0;
    int Orientation = 1; // EXIF orientation 1..8
    QString Loader;      // the library's loader, e.g. "jpegload"
};

// Reads the header only, never the pixels.
TFileInfo GetFileInfo(const QString& path);
bool IsLoadable(const QString& path) noexcept;

// The preview stored in the file (the EXIF thumbnail of a JPEG) at its own size; a null image
// when the file has none or it cannot be decoded.
QImage LoadStamp(const QString& path);

struct TPreview {
    QImage Image;  // fits maxSide x maxSide, never enlarged, as stored (not turned)
    int Width = 0; // the file's pixel size
    int Height = 0;
    int Orientation = 1; // EXIF orientation 1..8
    bool FromStamp = false;
};

// The clockwise turn (0, 90, 180, 270) that shows a picture of that EXIF orientation upright.
// A mirrored orientation takes the turn of its mirror image: cameras do not mirror.
int RotationOfOrientation(int orientation);

// The stored preview when it has the file's proportions (ratios within 0.0001, both landscape
// or both not), else a shrink-on-load thumbnail of the whole picture.
TPreview LoadPreview(const QString& path, int maxSide);

struct TPreviewResult {
    TPreview Preview;
    QString Error; // empty on success
};
// The preview rule for many files at once on a small thread pool; results in input order.
// threads < 1: one per core.
std::vector<TPreviewResult> LoadPreviews(const QStringList& paths, int maxSide, int threads = 0);

// While one lives, each picture of a batch decodes on a pool thread of its own: the library's
// worker threads would only compete with them. Overlapping batches restore the setting once.
class TOneThreadPerPicture {
public:
    TOneThreadPerPicture();
    ~TOneThreadPerPicture();
    TOneThreadPerPicture(const TOneThreadPerPicture&) = delete;
    TOneThreadPerPicture& operator=(const TOneThreadPerPicture&) = delete;
};

// Whole-picture decodes so far in this process: Load, LoadScaled and the preview rule's fallback.
int DecodeCount();

TImage Load(const QString& path, bool autoRotate = false);
// The part of the picture (in stored pixels; a null rectangle for all of it) at width x height,
// not turned. A JPEG decodes at 1/2, 1/4 or 1/8 scale where that still leaves the pixels asked
// for; the file is streamed where its format allows, so memory holds the result and a few rows.
TImage LoadScaled(const QString& path, const QRect& part, int width, int height);
TImage Resample(const TImage& image, int width, int height);
// The part of the rectangle that lies inside the picture; an empty part throws.
TImage Crop(const TImage& image, const QRect& rect);
// Clockwise by 0, 90, 180 or 270 degrees.
TImage Rotate(const TImage& image, int degrees);
// Brightness, contrast and saturation from -1000 to 1000, 0 keeping the picture: -1000 makes
// black, a flat grey, a grey picture. Gamma 1 keeps it, above 1 lightens. Works on 8-bit sRGB:
// other pictures are converted first.
TImage Adjust(const TImage& image, int brightness, int contrast, double gamma, int saturation);
// amount 1 .. 1000 sharpens, -1 .. -1000 softens (-1000: a Gaussian blur of radius 1).
TImage Sharpen(const TImage& image, int amount);
// A baseline sRGB JPEG, quality 1 .. 100. With a metadata source, that file's EXIF, XMP, IPTC and
// ICC profile go into the file instead of the picture's own; its EXIF thumbnail does not, since
// it would no longer show this picture.
void SaveJpeg(const TImage& image, const QString& path, int quality,
              const QString& metadataSource = QString());
// SaveJpeg into memory, without an ICC profile: the caller embeds the profile in the layout its
// reader expects.
QByteArray EncodeJpeg(const TImage& image, int quality, const QString& metadataSource = QString());
// 8-bit sRGB for painting: RGB32, or ARGB32_Premultiplied when the picture has alpha.
QImage ToQImage(const TImage& image);

struct TPictureFormat {
    QString Name;
    QStringList Patterns; // "*.jpg", ...
};
// The picture formats this machine's library can load, in the order the file dialog shows them.
std::vector<TPictureFormat> LoadableFormats();
// A file dialog filter: all pictures, all files, then one entry per format.
QString LoadableFilter(const QString& allPictures, const QString& allFiles);

} // namespace ovo
