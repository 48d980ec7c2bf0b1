#pragma once

#include "pictures/UImagingToolkit.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace ovo {

// The longer side of a picture's preview: (screen width - 200) / 5, taken once from the first
// screen there is; 160 while there is none.
int PreviewSide();

// Where modified pictures of layouts are kept while their bitmaps are unloaded: "Temp2" in the
// user data folder, made on first use. The shell removes it at exit.
QString PictureCopyFolder();
void RemovePictureCopyFolder();

// The raw frame of a ".CVP" file: three planes of 512 x 512 bytes, red, green, blue.
constexpr qint64 CvpFrameSize = 3 * 512 * 512;
bool IsCvpFile(const QString& path);
// The frame as a 24-bit picture of 484 x 661 pixels; throws TImagingException when the file is
// shorter than a frame or cannot be read.
TImage LoadCvp(const QString& path);

// Writes the bitmap whole in the format its extension names (".jpg", ".png", ".tif", ...);
// throws TImagingException when it cannot.
void SaveBitmap(const TImage& bitmap, const QString& path);

// The picture of an image area, or its mask. Copies share nothing but the bitmap's pixels,
// which are never changed in place.
class TPImage {
public:
    TPImage();
    explicit TPImage(const QString& fileName);

    // The copy an area's Assign makes: path, temporary copy, rotation, remarks, category, what
    // ReadInfo found and the carried strings; not the bitmap, the preview or the modified flag.
    std::unique_ptr<TPImage> Clone() const;

    bool IsLoaded() const { return !Bitmap.IsNull(); }
    // The temporary copy when that file exists, else the file.
    QString SourceFile() const;
    bool UsesCopy() const;
    // The pixels differ from the file: modified, or kept in a temporary copy.
    bool DiffersFromFile() const { return Modified || UsesCopy(); }

    // 24 bits per pixel, upright, turned by ImageAngle; a temporary copy is taken as it stands
    // (it was saved turned). Throws TImagingException; the bitmap stays as it was then.
    void Load();
    // Pixel size, bits, print size, date and byte size, from the bitmap when it is loaded, else
    // from the file's header. Throws TImagingException.
    void ReadInfo();
    bool InfoRead() const { return HasInfo; }
    // Fits PreviewSide() x PreviewSide(), never enlarged, 16 bits per pixel, turned as the
    // bitmap is. Throws TImagingException.
    void BuildPreview();
    // Frees the bitmap; a modified one is first saved as a new temporary copy. False, with the
    // bitmap kept, when that copy cannot be written.
    bool Unload();
    // The bitmap of that part (the whole picture for an empty one, cut to the picture), loading
    // it for the moment when needed. Throws TImagingException.
    TImage CroppedBitmap(const QRect& crop);
    // Turns by a multiple of 90 degrees clockwise and adds to ImageAngle; a picture that differs
    // from its file is loaded and turned in its pixels. Other angles are refused (false).
    bool Rotate(int degrees);
    // An edit of the pixels (retouching): the new bitmap, marked modified.
    void SetBitmap(const TImage& bitmap);

    TImage Bitmap;  // empty until loaded
    QImage Preview; // empty until built
    int BitsPerPixel = 0;
    int PixelWidth = 0; // as shown: upright and turned
    int PixelHeight = 0;
    float PrintWidth = 0; // cm, from the pixels and the picture's resolution (300 dpi unknown)
    float PrintHeight = 0;
    QDateTime FileDate;  // creation of this object until ReadInfo
    qint64 FileSize = 0; // bytes
    QString FileName;
    QString TmpValue; // the temporary copy; used instead of FileName while that file exists
    QString Remark;
    QString Remark2;
    QString Category;
    int ImageAngle = 0; // degrees clockwise, 0, 90, 180 or 270
    bool Modified = false;
    QStringList Extras{QStringLiteral("Yes"), QString(), QString(), QString()}; // carried along

private:
    void SaveCopy();

    bool HasInfo = false;
    // The temporary copy holds the bitmap as it is now: unloading need not write it again.
    bool CopyCurrent = false;
};

} // namespace ovo
