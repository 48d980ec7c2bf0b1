/*
 * Builds camera-like test images with libvips and assembles by hand the EXIF bytes a camera would
 * add. CameraPicture makes a noisy colour gradient and JpegBytes encodes it without metadata.
 * WithStamp splices the APP1 segment from ExifSegment in right after the JPEG's start marker.
 * PeakMegabytes reads the process's peak memory for size checks.
 */
#include "CameraJpeg.h"

#include <vips/vips8>

#include <sys/resource.h>

namespace ovo::test {

namespace {

// Low byte first: 42 becomes 0x2A 0x00, matching the "II" byte order of the TIFF header.
void Put16(QByteArray& out, int value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void Put32(QByteArray& out, quint32 value)
{
    Put16(out, int(value & 0xffff));
    Put16(out, int(value >> 16));
}

// One 12-byte IFD entry: tag, type, a count of 1, then the 4-byte value field.
void PutEntry(QByteArray& out, int tag, int type, quint32 value)
{
    Put16(out, tag);
    Put16(out, type);
    Put32(out, 1);
    if (type == 3) { // a SHORT sits in the first two bytes of the value field
        Put16(out, int(value));
        Put16(out, 0);
    } else {
        Put32(out, value);
    }
}

} // namespace

vips::VImage CameraPicture(int width, int height, int variant)
{
    using vips::VImage;
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy.extract_band(0);
    const VImage y = xy.extract_band(1);
    // x and y are pixel coordinates; at variant 0 red runs from 30 to nearly 230 across the width,
    // green from 40 to nearly 220 down the height, and blue from 90 to nearly 210 along the
    // diagonal.
    const VImage red = x.linear((200.0 + 20 * variant) / width, 30.0 + 10 * variant);
    const VImage green = y.linear(180.0 / height, 40.0);
    const VImage blue = (x + y).linear(120.0 / (width + height), 90.0 - 10 * variant);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 10.0));
    return (VImage::bandjoin({red, green, blue}) + noise)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray JpegBytes(const vips::VImage& image, int quality)
{
    void* buffer = nullptr;
    size_t size = 0;
    image.write_to_buffer(".jpg", &buffer, &size,
                          vips::VImage::option()->set("Q", quality)->set("strip", true));
    // The buffer comes from libvips, so its bytes are copied into the QByteArray and then released
    // with g_free.
    QByteArray bytes(static_cast<const char*>(buffer), qsizetype(size));
    g_free(buffer);
    return bytes;
}

QByteArray ExifSegment(const QByteArray& thumbnail, int orientation)
{
    constexpr int Short = 3;
    constexpr int Long = 4;
    QByteArray tiff("II");
    Put16(tiff, 42);
    Put32(tiff, 8);
    // Offsets count from the start of "II": 8 header bytes, IFD0's 2-byte entry count, one 12-byte
    // entry and a 4-byte next-IFD offset put IFD1 at 26.
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    Put16(tiff, 1);
    PutEntry(tiff, 0x0112, Short, quint32(orientation));
    Put32(tiff, ifd1);
    // IFD1 with three entries ends at 26 + 2 + 36 + 4 = 68, where the thumbnail bytes start.
    const quint32 thumbnailOffset = ifd1 + 2 + 3 * 12 + 4;
    Put16(tiff, 3);
    PutEntry(tiff, 0x0103, Short, 6); // JPEG compressed
    PutEntry(tiff, 0x0201, Long, thumbnailOffset);
    PutEntry(tiff, 0x0202, Long, quint32(thumbnail.size()));
    Put32(tiff, 0);
    tiff += thumbnail;

    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The big-endian length counts its own two bytes but not FF E1: a 1000-byte thumbnail gives a
    // 1068-byte TIFF block, a 1074-byte body and a length of 1076.
    segment += char(((body.size() + 2) >> 8) & 0xff);
    segment += char((body.size() + 2) & 0xff);
    return segment + body;
}

QByteArray WithStamp(const QByteArray& jpeg, const QByteArray& thumbnail, int orientation)
{
    return jpeg.left(2) + ExifSegment(thumbnail, orientation) + jpeg.mid(2);
}

long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes.
    return usage.ru_maxrss / 1024;
}

} // namespace ovo::test
