#include "UExifManager.h"

#include "environment/LanguageManager.h"
#include "foundation/UTools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/tags.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace ovo {

namespace {

// Pointers to the camera, GPS and interoperability directories: read as directories, not
// listed as tags.
constexpr int ExifPointer = 34665;
constexpr int GpsPointer = 34853;
constexpr int InteroperabilityPointer = 40965;

// Marker bytes of the JPEG header.
constexpr uchar MarkerStart = 0xFF;
constexpr uchar StartOfImage = 0xD8;
constexpr uchar EndOfImage = 0xD9;
constexpr uchar StartOfScan = 0xDA;
constexpr uchar App1 = 0xE1;

const QByteArray ExifHeader("Exif\0\0", 6);

const QHash<int, int>& MainNumbers()
{
    static const QHash<int, int> numbers{
        {256, 2530},   {257, 2531},   {258, 2532},   {259, 2533},   {262, 2534},   {274, 2535},
        {277, 2536},   {284, 2537},   {530, 2538},   {531, 2539},   {282, 2540},   {283, 2541},
        {296, 2542},   {273, 2543},   {278, 2544},   {279, 2545},   {513, 2546},   {514, 2547},
        {301, 2548},   {318, 2549},   {319, 2550},   {529, 2551},   {532, 2552},   {306, 2553},
        {270, 2554},   {271, 2555},   {272, 2556},   {305, 2557},   {315, 2558},   {33432, 2559},
        {34665, 2560}, {36864, 2561}, {40960, 2562}, {40961, 2563}, {37121, 2564}, {37122, 2565},
        {40962, 2566}, {40963, 2567}, {37500, 2568}, {37510, 2569}, {36867, 2570}, {36868, 2571},
        {37520, 2572}, {37521, 2573}, {37522, 2574}, {33434, 2575}, {33437, 2576}, {34850, 2577},
        {34852, 2578}, {34855, 2579}, {34856, 2580}, {37377, 2581}, {37378, 2582}, {37379, 2583},
        {37380, 2584}, {37381, 2585}, {37382, 2586}, {37383, 2587}, {37384, 2588}, {37385, 2589},
        {37386, 2590}, {41483, 2591}, {41484, 2592}, {41486, 2593}, {41487, 2594}, {41488, 2595},
        {41492, 2596}, {41493, 2597}, {41495, 2598}, {41728, 2599}, {41729, 2600}, {41730, 2601},
        {40965, 2602}, {34853, 2603},
    };
    return numbers;
}

// Camera text is meant to be ASCII; what is not is taken as UTF-8 when it is valid UTF-8, as
// phones write it, else in the program's code page.
QString CameraText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromAnsi(bytes) : text;
}

template <typename T> QString Numbers(const QByteArray& bytes, qsizetype size)
{
    QStringList items;
    for (qsizetype at = 0; at + size <= bytes.size(); at += size)
        items << QString::number(qFromLittleEndian<T>(bytes.constData() + at));
    return items.join(QLatin1Char(','));
}

template <typename T> QString Fractions(const QByteArray& bytes)
{
    QStringList items;
    for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8)
        items << QString::number(qFromLittleEndian<T>(bytes.constData() + at)) + QLatin1Char('/')
                     + QString::number(qFromLittleEndian<T>(bytes.constData() + at + 4));
    return items.join(QLatin1Char(','));
}

// The Exif block of the file: the TIFF header and what follows it in the first APP1 segment
// that starts with "Exif\0\0", as far as the file holds it. Empty when the file is no JPEG or
// has no such segment before its picture data.
//
// exiv2's own JPEG reader does not read a file whole either, but it goes through every segment
// before the picture data, decodes the XMP packet and joins all ICC and Photoshop segments in
// memory: a made-up header costs as much as the file is large. This walk hands exiv2 one
// segment of at most 64 KiB, never the file, and gives up after MaxSegments segments; so no
// file is refused for its size.
QByteArray ExifBlock(const QString& path)
{
    // A pipe or device under that name could block or never end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.read(2);
    if (start.size() < 2 || uchar(start[0]) != MarkerStart || uchar(start[1]) != StartOfImage)
        return {};
    for (int segment = 0; segment < TExifManager::MaxSegments; ++segment) {
        char byte = 0;
        if (!file.getChar(&byte) || uchar(byte) != MarkerStart)
            return {};
        // Any number of fill bytes may stand before the marker itself.
        uchar marker = MarkerStart;
        for (int fill = 0; marker == MarkerStart && fill < 64; ++fill) {
            if (!file.getChar(&byte))
                return {};
            marker = uchar(byte);
        }
        if (marker == EndOfImage || marker == StartOfScan || marker == MarkerStart)
            return {};
        const QByteArray size = file.read(2);
        if (size.size() < 2)
            return {};
        const int length = qFromBigEndian<quint16>(size.constData()); // counts itself
        if (length < 2)
            return {};
        if (marker == App1) {
            const QByteArray body = file.read(length - 2);
            // Other APP1 blocks (an XMP packet, say) may come first.
            if (body.startsWith(ExifHeader))
                return body.mid(ExifHeader.size());
        } else if (!file.seek(file.pos() + length - 2)) {
            return {};
        }
    }
    return {};
}

} // namespace

const QList<int> TExifManager::MenuTags{271,   272,   0,     315, 33432, 270,   36867,
                                        40962, 40963, 40961, 0,   33434, 33437, 37385,
                                        37386, 274,   0,     282, 283,   296,   531};

TExifManager::TExifManager()
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

bool TExifManager::HasExif(const QString& file) const
{
    return !ReadTags(file).isEmpty();
}

TExifTagList TExifManager::ReadTags(const QString& file) const
{
    TExifTagList tags;
    try {
        const QByteArray block = ExifBlock(file);
        if (block.isEmpty())
            return tags;
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                  uint32_t(block.size()));
        std::vector<Exiv2::byte> bytes;
        for (const Exiv2::Exifdatum& datum : data) {
            const std::string group = datum.groupName();
            // Maker notes are each maker's own directories, not the camera data's.
            if (!Exiv2::ExifTags::isExifGroup(group))
                continue;
            const int tag = datum.tag();
            if (tag == ExifPointer || tag == GpsPointer || tag == InteroperabilityPointer)
                continue;
            const TDirectory directory = group == "GPSInfo" ? TDirectory::Gps
                                         : group == "Iop"   ? TDirectory::Interoperability
                                                            : TDirectory::Main;
            // The list holds a name number for every tag: one the table does not name has no
            // place in it.
            const int number = NameNumber(directory, tag);
            const QString key = QString::number(tag);
            if (number == 0 || tags.contains(key))
                continue;
            // exiv2 keeps an entry whose value lies outside the block, without its bytes: it
            // was not read, and is left out as a count of 0 is, which has nothing to show.
            if (datum.size() <= 0)
                continue;
            bytes.assign(size_t(datum.size()), 0);
            const long size = datum.copy(bytes.data(), Exiv2::littleEndian);
            const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                                 qsizetype(std::clamp(size, 0L, long(bytes.size()))));
            tags.insert(key, TExifInfo{number, ValueText(int(datum.typeId()), raw)});
        }
    } catch (...) {
        // A broken block: exiv2 gave up on it as a whole, or a value could not be copied.
    }
    return tags;
}

void TExifManager::TagsAsText(const QString& file, QString& text) const
{
    const TExifTagList tags = ReadTags(file);
    for (const TExifInfo& info : tags)
        text += Text(info.NameNumber) + QStringLiteral(" -> ") + info.Value + QLatin1Char('\r');
}

QList<TExifMenuEntry> TExifManager::MenuEntries(const QString& file) const
{
    return MenuEntries(ReadTags(file));
}

QList<TExifMenuEntry> TExifManager::MenuEntries(const TExifTagList& tags)
{
    QList<TExifMenuEntry> entries;
    if (tags.isEmpty())
        return entries;
    for (const int tag : MenuTags) {
        if (tag == 0) {
            entries.append(TExifMenuEntry{true, 0, QString()});
            continue;
        }
        const auto found = tags.constFind(QString::number(tag));
        if (found == tags.constEnd())
            continue;
        const QString name = Text(found->NameNumber) + QLatin1Char(':');
        const QString caption = QStringLiteral("%1 %2").arg(name, found->Value);
        entries.append(TExifMenuEntry{false, tag, caption});
    }
    return entries;
}

int TExifManager::NameNumber(TDirectory directory, int tag)
{
    switch (directory) {
    case TDirectory::Gps:
        return tag >= 0 && tag <= 26 ? 2609 + tag : 0;
    case TDirectory::Interoperability:
        switch (tag) {
        case 1:
            return 2604;
        case 2:
            return 2605;
        case 4096:
            return 2606;
        case 4097:
            return 2607;
        case 4098:
            return 2608;
        default:
            return 0;
        }
    case TDirectory::Main:
        return MainNumbers().value(tag, 0);
    }
    return 0;
}

QString TExifManager::ValueText(int type, const QByteArray& littleEndian)
{
    switch (type) {
    case 1: // byte
        return Numbers<quint8>(littleEndian, 1);
    case 2: { // ASCII
        QByteArray kept;
        for (const char c : littleEndian)
            if (uchar(c) > 31)
                kept += c;
        return CameraText(kept);
    }
    case 3: // short
        return Numbers<quint16>(littleEndian, 2);
    case 4: // long
        return Numbers<quint32>(littleEndian, 4);
    case 9: // signed long
        return Numbers<qint32>(littleEndian, 4);
    case 5: // rational
        return Fractions<quint32>(littleEndian);
    case 10: // signed rational
        return Fractions<qint32>(littleEndian);
    case 7: // undefined
        return QString::fromLatin1(littleEndian.toHex(' ').toUpper());
    default:
        return QString();
    }
}

namespace {

std::unique_ptr<TExifManager>& Instance()
{
    static std::unique_ptr<TExifManager> instance;
    return instance;
}

} // namespace

TExifManager& ExifManager()
{
    std::unique_ptr<TExifManager>& instance = Instance();
    if (!instance)
        instance = std::make_unique<TExifManager>();
    return *instance;
}

void ResetExifManager()
{
    Instance().reset();
}

} // namespace ovo
