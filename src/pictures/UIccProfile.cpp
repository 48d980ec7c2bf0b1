#include "UIccProfile.h"

#include <QFile>

#include <algorithm>
#include <string_view>
#include <vector>

namespace ovo {

namespace {

constexpr uchar App2 = 0xe2;
constexpr uchar QuantisationTable = 0xdb;
constexpr uchar StartOfScan = 0xda;
constexpr uchar EndOfImage = 0xd9;
constexpr std::string_view Identifier("ICC_PROFILE\0", 12);
constexpr qsizetype HeaderBytes = 14; // identifier, segment number, segment count
constexpr qsizetype SegmentData = 32000;
constexpr qsizetype SegmentLimit = SegmentData + 16; // what the last segment may carry
constexpr qsizetype ProfileHeader = 128;
constexpr qsizetype SignatureOffset = 36;
constexpr std::string_view Signature("acsp");

int Byte(std::string_view data, qsizetype at)
{
    return uchar(data[size_t(at)]);
}

qsizetype BigEndian16(std::string_view data, qsizetype at)
{
    return (Byte(data, at) << 8) | Byte(data, at + 1);
}

qsizetype BigEndian32(std::string_view data, qsizetype at)
{
    return (qsizetype(Byte(data, at)) << 24) | (Byte(data, at + 1) << 16)
           | (Byte(data, at + 2) << 8) | Byte(data, at + 3);
}

bool IsJpeg(std::string_view data)
{
    return data.size() >= 2 && Byte(data, 0) == 0xff && Byte(data, 1) == 0xd8;
}

struct TSegment {
    qsizetype Start;  // of the marker
    int Marker;       // the byte after FF
    qsizetype Length; // the length field, which counts itself
};

// Calls visit for every marker segment after the start of image up to the scan (or the end of
// the image, or a length that runs past the data); visit returns false to stop. The scan's own
// marker is visited last, so that a caller can tell where the header ends.
template <typename F> void WalkSegments(std::string_view data, F&& visit)
{
    const qsizetype size = qsizetype(data.size());
    qsizetype at = 2;
    while (at + 1 < size && Byte(data, at) == 0xff) {
        int marker = Byte(data, at + 1);
        if (marker == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        if (marker == EndOfImage || at + 3 >= size)
            return;
        const qsizetype length = BigEndian16(data, at + 2);
        if (length < 2 || at + 2 + length > size)
            return;
        if (!visit(TSegment{at, marker, length}) || marker == StartOfScan)
            return;
        at += 2 + length;
    }
}

bool IsWholeProfile(std::string_view profile)
{
    return qsizetype(profile.size()) >= ProfileHeader
           && profile.substr(size_t(SignatureOffset), Signature.size()) == Signature;
}

QByteArray ProfileOfJpeg(std::string_view data)
{
    struct TPiece {
        int Number;
        std::string_view Bytes;
    };
    std::vector<TPiece> pieces;
    WalkSegments(data, [&](const TSegment& segment) {
        const qsizetype body = segment.Start + 4;
        const qsizetype bodySize = segment.Length - 2;
        // Other APP2 segments (FlashPix data of some cameras) carry no profile.
        if (segment.Marker == App2 && bodySize > HeaderBytes
            && data.substr(size_t(body), Identifier.size()) == Identifier) {
            pieces.push_back({Byte(data, body + 12), data.substr(size_t(body + HeaderBytes),
                                                                 size_t(bodySize - HeaderBytes))});
        }
        return true;
    });
    // A profile over several segments is whole only when they are joined in their order.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TPiece& a, const TPiece& b) { return a.Number < b.Number; });
    QByteArray profile;
    for (const TPiece& piece : pieces)
        profile.append(piece.Bytes.data(), qsizetype(piece.Bytes.size()));
    return IsWholeProfile(std::string_view(profile.constData(), size_t(profile.size())))
               ? profile
               : QByteArray();
}

QByteArray ProfileBySignature(std::string_view data)
{
    for (size_t found = data.find(Signature, size_t(SignatureOffset));
         found != std::string_view::npos; found = data.find(Signature, found + 1)) {
        const qsizetype start = qsizetype(found) - SignatureOffset;
        const qsizetype size = BigEndian32(data, start);
        if (size >= ProfileHeader && size <= qsizetype(data.size()) - start)
            return QByteArray(data.data() + start, size);
    }
    return QByteArray();
}

void Put16(QByteArray& out, qsizetype value)
{
    out += char((value >> 8) & 0xff);
    out += char(value & 0xff);
}

} // namespace

QByteArray IccProfileOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 2)
        return QByteArray();
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return QByteArray();
    const std::string_view data(reinterpret_cast<const char*>(mapped), size_t(file.size()));
    return IsJpeg(data) ? ProfileOfJpeg(data) : ProfileBySignature(data);
}

QByteArray WithIccProfile(const QByteArray& jpeg, const QByteArray& profile)
{
    const std::string_view data(jpeg.constData(), size_t(jpeg.size()));
    if (profile.isEmpty() || !IsJpeg(data))
        return jpeg;
    qsizetype table = -1;
    WalkSegments(data, [&](const TSegment& segment) {
        if (segment.Marker == QuantisationTable)
            table = segment.Start;
        return table < 0;
    });
    if (table < 0)
        return jpeg;

    std::vector<qsizetype> sizes;
    qsizetype rest = profile.size();
    for (; rest > SegmentLimit; rest -= SegmentData)
        sizes.push_back(SegmentData);
    sizes.push_back(rest);
    // The count is the number of segments made. The lab's client computes it as size / 32016
    // + 1, which is one short for sizes just above 2 x 32000 + 16 (and the like), and a count
    // below a segment's number makes readers drop the whole profile.
    const qsizetype count = qsizetype(sizes.size());
    if (count > 255)
        return jpeg; // the count is one byte

    QByteArray out;
    out.reserve(jpeg.size() + profile.size() + count * (HeaderBytes + 4));
    out.append(jpeg.constData(), table);
    qsizetype taken = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype size = sizes[size_t(i)];
        out += char(0xff);
        out += char(App2);
        Put16(out, size + 2 + HeaderBytes);
        out.append(Identifier.data(), qsizetype(Identifier.size()));
        out += char(i + 1);
        out += char(count);
        out.append(profile.constData() + taken, size);
        taken += size;
    }
    out.append(jpeg.constData() + table, jpeg.size() - table);
    return out;
}

} // namespace ovo
