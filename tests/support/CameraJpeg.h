#pragma once

#include <QByteArray>

namespace vips {
class VImage;
}

namespace ovo::test {

// Smooth colour with sensor-like noise: compresses like a photograph, not like a flat colour.
// Variants tilt the colours, so that pictures of one set differ.
vips::VImage CameraPicture(int width, int height, int variant = 0);

// JPEG bytes of a picture, without metadata.
QByteArray JpegBytes(const vips::VImage& image, int quality = 90);

// An EXIF APP1 segment as cameras write it: little-endian TIFF header, IFD0 with the
// orientation, IFD1 pointing at the JPEG thumbnail that follows it.
QByteArray ExifSegment(const QByteArray& thumbnail, int orientation = 1);

// The JPEG with that thumbnail stored in it, right after the start-of-image marker.
QByteArray WithStamp(const QByteArray& jpeg, const QByteArray& thumbnail, int orientation = 1);

// The process's peak resident memory so far.
long PeakMegabytes();

} // namespace ovo::test
