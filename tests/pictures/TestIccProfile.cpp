/*
 * Checks how ICC colour profiles are put into picture bytes and found again. WithIccProfile is
 * given a small libvips JPEG and synthetic profiles of several sizes. Its output is walked marker
 * by marker to see where the APP2 segments land and how the profile is cut into pieces, and
 * libvips must read the same profile back. IccProfileOfFile is run on files written to the
 * temporary environment: JPEGs with one or more profile segments, plain bytes holding a profile, a
 * TIFF saved by libvips, and inputs that hold no profile. Inputs that cannot take a profile must
 * come back unchanged.
 */
#include "pictures/UIccProfile.h"
#include "pictures/UImagingToolkit.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"

#include <vips/vips8>

#include <vector>

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

// Writes the value big-endian, most significant byte first: 40000 (0x00009C40) becomes 00 00 9C 40
// at at..at+3.
void Put32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

// Any bytes behind a sound 128-byte header: readers take a profile by its header and length.
// The filling repeats every 251 bytes, so that a segment cut in the wrong place shows.
QByteArray SyntheticProfile(int size, const char* space = "RGB ")
{
    // Bytes 128..131 stay zero. That is the ICC tag count, so the profile claims no tags and
    // nothing after the header is read as a tag table.
    QByteArray profile(size, '\0');
    for (int i = 132; i < size; ++i)
        profile[i] = char(i % 251);
    // ICC header fields: total size at 0, then preferred CMM, version 2.1, device class, colour
    // space, XYZ connection space and, at 36, the "acsp" signature that readers look for.
    Put32(profile, 0, quint32(size));
    profile.replace(4, 4, "none");
    profile[8] = 2;
    profile[9] = 0x10;
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, space);
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    return profile;
}

QByteArray SmallJpeg()
{
    InitImaging();
    const VImage picture = VImage::xyz(64, 48).extract_band(0).cast(VIPS_FORMAT_UCHAR);
    return JpegBytes(VImage::bandjoin({picture, picture, picture})
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

// Reads a big-endian 16-bit value, the way JPEG segment lengths are stored: bytes 0x7D 0x10 give
// 32016.
int At16(const QByteArray& bytes, qsizetype at)
{
    return (uchar(bytes[at]) << 8) | uchar(bytes[at + 1]);
}

struct TSegment {
    qsizetype Start;
    int Marker;
    int Length;
};

// The marker segments up to the scan.
std::vector<TSegment> Segments(const QByteArray& jpeg)
{
    std::vector<TSegment> segments;
    // Starts after the two start-of-image bytes and stops at the first byte that is not 0xff, so
    // broken data ends the walk. The stored length counts its own two bytes but not the marker, so
    // the step is 2 + length: a segment at 2 with length 16 puts the next one at 20.
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff;) {
        const int marker = uchar(jpeg[at + 1]);
        const int length = At16(jpeg, at + 2);
        segments.push_back({at, marker, length});
        if (marker == 0xda)
            break;
        at += 2 + length;
    }
    return segments;
}

QByteArray ProfileReadByTheLibrary(const QByteArray& jpeg)
{
    const VImage image = VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
    // When the metadata holds no profile, an empty array comes back, which is what the cases
    // without a profile compare against.
    if (!image.get_typeof(VIPS_META_ICC_NAME))
        return QByteArray();
    size_t size = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

// An APP2 segment of another kind, as some cameras write FlashPix data.
QByteArray FlashPixSegment()
{
    // The length field is the body plus its own two bytes: 5 + 40 + 2 = 47, written as 0x00 0x2F.
    const QByteArray body = QByteArray("FPXR\0", 5) + QByteArray(40, '\x07');
    QByteArray segment("\xff\xe2", 2);
    segment += char(((body.size() + 2) >> 8) & 0xff);
    segment += char((body.size() + 2) & 0xff);
    return segment + body;
}

class IccProfileTest : public OvoTest {};

} // namespace

TEST_F(IccProfileTest, ProfileGoesBeforeTheQuantisationTableInSegmentsOf32000Bytes)
{
    const QByteArray jpeg = SmallJpeg();
    // The expected pieces hold 32000 bytes each, but the last piece may take up to 32016. So 64016
    // becomes 32000 + 32016, and 64020 needs a third piece of 20.
    const struct {
        int Size;
        std::vector<int> Pieces;
    } cases[] = {
        {3000, {3000}},
        {32016, {32016}}, // what one segment may carry
        {32017, {32000, 17}},
        {40000, {32000, 8000}},
        {64016, {32000, 32016}},
        {64020, {32000, 32000, 20}}, // three segments, and the count says three
        {100000, {32000, 32000, 32000, 4000}},
    };
    // Position of the first quantisation table segment, where the profile segments are expected to
    // be inserted.
    qsizetype table = -1;
    for (const TSegment& segment : Segments(jpeg)) {
        if (segment.Marker == 0xdb && table < 0)
            table = segment.Start;
    }
    ASSERT_GT(table, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const QByteArray profile = SyntheticProfile(c.Size);
        const QByteArray out = WithIccProfile(jpeg, profile);

        EXPECT_EQ(out.left(table), jpeg.left(table)) << "everything before the table stays";
        qsizetype at = table;
        const int count = int(c.Pieces.size());
        for (int i = 0; i < count; ++i) {
            const int piece = c.Pieces[size_t(i)];
            ASSERT_EQ(out.mid(at, 2), QByteArray("\xff\xe2", 2)) << "segment " << i + 1;
            // Each segment carries 16 bytes besides its piece: two length bytes, the 12-byte
            // "ICC_PROFILE\0" name, the sequence number and the count. So the length field is
            // piece + 16 and the whole segment is 2 + piece + 16 bytes: for 40000, lengths 32016
            // and 8016.
            EXPECT_EQ(At16(out, at + 2), piece + 16);
            EXPECT_EQ(out.mid(at + 4, 12), QByteArray("ICC_PROFILE\0", 12));
            EXPECT_EQ(uchar(out[at + 16]), i + 1);
            EXPECT_EQ(uchar(out[at + 17]), count);
            at += 2 + piece + 16;
        }
        EXPECT_EQ(out.mid(at), jpeg.mid(table)) << "the table and all after it follow unchanged";
        // The pieces joined by libvips must equal the profile byte for byte. The 251-byte filling
        // makes a piece that is cut or ordered wrongly fail here.
        EXPECT_EQ(ProfileReadByTheLibrary(out), profile);
    }
}

TEST_F(IccProfileTest, ProfileIsFoundByTheLabsRule)
{
    const QByteArray jpeg = SmallJpeg();
    const QByteArray profile = SyntheticProfile(5000);
    const QByteArray large = SyntheticProfile(70000);
    // "acsp" that is no profile: too close to the end for the length in front of it.
    QByteArray decoy(400, 'x');
    // A header for this signature would begin 36 bytes earlier, at 264, and claim 100000 bytes,
    // far more than the 400 bytes (or 5400 with the profile behind them) that follow.
    decoy.replace(300, 4, "acsp");
    Put32(decoy, 264, 100000);

    // The FlashPix case splices that segment in right after the start-of-image bytes, so the
    // profile's segments are not the first APP2 the reader meets.
    const struct {
        const char* Name;
        QByteArray Bytes;
        QByteArray Expected;
    } cases[] = {
        {"one segment", WithIccProfile(jpeg, profile), profile},
        {"three segments, joined", WithIccProfile(jpeg, large), large},
        {"after another kind of APP2",
         jpeg.left(2) + FlashPixSegment() + WithIccProfile(jpeg, profile).mid(2), profile},
        {"JPEG without a profile", jpeg, QByteArray()},
        {"in other bytes by its signature", QByteArray(1000, 'y') + profile + QByteArray(500, 'z'),
         profile},
        {"after a signature without a whole profile", decoy + profile, profile},
        {"other bytes without one", decoy, QByteArray()},
        {"empty file", QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Env.WriteFile(QStringLiteral("in/picture"), c.Bytes);
        EXPECT_EQ(IccProfileOfFile(path), c.Expected);
    }
    // A missing file yields an empty profile.
    EXPECT_TRUE(IccProfileOfFile(Env.Root() + QStringLiteral("/missing.jpg")).isEmpty());
}

TEST_F(IccProfileTest, ProfileOfATiffIsFoundBySignature)
{
    InitImaging();
    const QByteArray profile = SyntheticProfile(3000);
    VImage picture = VImage::black(32, 32, VImage::option()->set("bands", 3))
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The blob is copied into the image metadata, so tiffsave stores it with the TIFF.
    // IccProfileOfFile then has no JPEG segments to follow and must find the bytes by their
    // signature.
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, profile.constData(),
                             size_t(profile.size()));
    const QString path = Env.Root() + QStringLiteral("/picture.tif");
    picture.tiffsave(path.toLocal8Bit().constData());
    EXPECT_EQ(IccProfileOfFile(path), profile);
}

TEST_F(IccProfileTest, JpegWithoutQuantisationTableOrEmptyProfileStaysAsItWas)
{
    const QByteArray jpeg = SmallJpeg();
    const QByteArray profile = SyntheticProfile(1000);
    qsizetype table = -1;
    for (const TSegment& segment : Segments(jpeg)) {
        if (segment.Marker == 0xdb && table < 0)
            table = segment.Start;
    }
    // The JPEG is cut just before its first quantisation table, so it has no table to insert the
    // profile in front of.
    const QByteArray headerOnly = jpeg.left(table);
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // A header cut before the table, a PNG signature and an empty array all come back unchanged,
    // as does a whole JPEG given an empty profile.
    for (const QByteArray& target : {headerOnly, png, QByteArray()})
        EXPECT_EQ(WithIccProfile(target, profile), target);
    EXPECT_EQ(WithIccProfile(jpeg, QByteArray()), jpeg);
}
