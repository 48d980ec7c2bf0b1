/*
 * Tests the EXIF manager on JPEGs built in memory. TTiffWriter lays out the directories, App1Exif
 * and WithSegments wrap them into a small plain JPEG, and each test writes that file under the
 * temporary environment before asking the manager for its tag list, menu entries or text. The
 * fixture writes a language file in which every name number from 2530 to 2635 reads "Name N", so a
 * wrong name number shows in the text. Hostile files must end without a message on stderr, and an
 * optional run of exiftool's verbose listing checks the parsing and which directory's value wins.
 */
#include "pictures/UExifManager.h"
#include "pictures/UImagingToolkit.h"

#include "CameraJpeg.h"
#include "ExifFixture.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <vips/vips8>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>

// Readable failures: texts as text, tag lists with their keys.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ovo {

// These overloads sit in namespace ovo so gtest finds them through argument-dependent lookup when
// it prints the operands of a failed EXPECT_EQ.
static void PrintTo(const TExifInfo& info, std::ostream* os)
{
    *os << info.NameNumber << " \"" << info.Value.toStdString() << '"';
}

static void PrintTo(const TExifTagList& tags, std::ostream* os)
{
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
        *os << "\n  " << tag.key().toStdString() << ": ";
        // Each tag prints as its key, then its name number and its value.
        PrintTo(*tag, os);
    }
}

static void PrintTo(const TExifMenuEntry& entry, std::ostream* os)
{
    // A separator has no tag or caption, so only a dash is printed.
    if (entry.Separator)
        *os << "-";
    else
        *os << entry.Tag << " \"" << entry.Caption.toStdString() << '"';
}

} // namespace ovo

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

QByteArray PlainJpeg()
{
    // Called on every use so that vips is set up before the first JPEG is encoded. The encoded
    // bytes are kept in a function-local static and built only once.
    InitImaging();
    static const QByteArray jpeg =
        JpegBytes(VImage::black(16, 16, VImage::option()->set("bands", 3)));
    return jpeg;
}

// Every name text tells its number, so that a tag under the wrong number shows.
QString NameOf(int number)
{
    return QStringLiteral("Name %1").arg(number);
}

TExifInfo Info(int number, const QString& value)
{
    return TExifInfo{number, value};
}

// IFD0 with the camera (Exif) directory 1, which holds the interoperability directory 2, the
// GPS directory 3 and the thumbnail's directory 4 after it, as a camera writes them.
QList<TExifDirectory> CameraDirectories()
{
    // Each directory lists its fields, then the index of the next directory in the chain, with -1
    // ending it. Pointer fields name a directory by its index in the returned list.
    TExifDirectory ifd0{
        {Ascii(270, "Harbour at dawn"), Ascii(271, "Canon"), Ascii(272, "Canon EOS 5D"),
         Shorts(274, {1}), Rationals(282, {72, 1}), Rationals(283, {72, 1}), Shorts(296, {2}),
         Ascii(305, "Firmware 1.1.1"), Ascii(306, "2024:05:01 06:12:33"), Ascii(315, "Jane Doe"),
         Shorts(531, {2}), Ascii(33432, "(c) Jane Doe"), Pointer(34665, 1), Pointer(34853, 3)},
        4,
        {}};
    // Field takes the tag, the TIFF type number and the numbers to store. Here type 10 is a signed
    // rational (rational64s in the table below), so {-1, 3} reads back as "-1/3".
    TExifDirectory camera{{Rationals(33434, {1, 250}),
                           Rationals(33437, {28, 10}),
                           Shorts(34850, {2}),
                           Shorts(34855, {400}),
                           Undefined(36864, "0230"),
                           Ascii(36867, "2024:05:01 06:12:33"),
                           Undefined(37121, QByteArray("\1\2\3\0", 4)),
                           Field(37377, 10, {8, 1}),
                           Field(37380, 10, {-1, 3}),
                           Shorts(37383, {5}),
                           Shorts(37385, {16}),
                           Rationals(37386, {50, 1}),
                           Undefined(37510, QByteArray("ASCII\0\0\0Hello", 13)),
                           Undefined(40960, "0100"),
                           Shorts(40961, {1}),
                           Longs(40962, {4368}),
                           Longs(40963, {2912}),
                           Pointer(40965, 2),
                           Shorts(41495, {2}),
                           Undefined(41729, "\1"),
                           Ascii(42016, "0123456789abcdef")},
                          -1,
                          {}};
    TExifDirectory interoperability{{Ascii(1, "R98"), Undefined(2, "0100")}, -1, {}};
    // Type 1 fields are stored as raw bytes and read back as comma-separated decimals: "2,2,0,0"
    // for the first field and "0" for the sixth.
    TExifDirectory gps{{Field(0, 1, {}, QByteArray("\2\2\0\0", 4)), Ascii(1, "N"),
                        Rationals(2, {52, 1, 31, 1, 1234, 100}), Ascii(3, "E"),
                        Rationals(4, {13, 1, 24, 1, 0, 1}), Field(5, 1, {}, QByteArray("\0", 1)),
                        Rationals(6, {34, 1}), Ascii(29, "2024:05:01")},
                       -1,
                       {}};
    TExifDirectory thumbnail{
        {Shorts(259, {6}), Rationals(282, {180, 1}), Rationals(283, {180, 1}), Shorts(296, {2})},
        -1,
        {}};
    return {ifd0, camera, interoperability, gps, thumbnail};
}

QByteArray CameraJpeg(bool bigEndian)
{
    // The same directories in either byte order must give identical tags, which
    // BothByteOrdersGiveTheSameCameraTags checks.
    return WithSegments(PlainJpeg(), App1Exif(TTiffWriter(bigEndian).Bytes(CameraDirectories())));
}

// A maker note that is a directory of its own, as this maker writes it, with tags the camera's
// directories do not hold. exiv2 reads them, but they are the maker's, under the maker's
// numbers.
QByteArray MakerNote()
{
    // mid(8) drops the 8-byte TIFF header, so the note starts at its directory.
    return TTiffWriter(false)
        .Bytes({{{Ascii(305, "Mkr"), Ascii(33432, "Cp"), Shorts(0x10, {5})}, -1, {}}})
        .mid(8);
}

QList<TExifDirectory> MakerNoteDirectories()
{
    // IFD0 points to directory 1, which holds the note as an undefined tag 37500. The note's own
    // tags must not leak into the camera data.
    return {{{Ascii(271, "Canon"), Pointer(34665, 1)}, -1, {}},
            {{Undefined(37500, MakerNote()), Shorts(40961, {1})}, -1, {}}};
}

// What exiftool reads from a file's camera data, as the tag list: every entry of its
// verbose listing with the directory, the tag, the stored type and the bytes as stored. The
// values are written as text by the manager's own rule (ValuesAreWrittenByTheirType tests it
// on its own): the peer stands for the parsing, the directories and which value of a tag comes
// first. No value when exiftool could not be run.
std::optional<TExifTagList> PeerTags(const QString& exiftool, const QString& file)
{
    QProcess peer;
    // -v5 produces the verbose listing with hex dumps that the parser below reads, and -a keeps
    // duplicate tags, so the first-value rule can be applied here as the manager applies it.
    peer.start(exiftool, {QStringLiteral("-v5"), QStringLiteral("-a"), file});
    // A run that crashes, or does not finish within 60 seconds, gives no value, and the caller
    // treats that as a failure.
    if (!peer.waitForFinished(60000) || peer.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split('\n');

    // Maps exiftool's format names to TIFF type numbers, the numbers that UnitSize and ValueText
    // take. An unknown name gives 0.
    static const QHash<QString, int> types{
        {"int8u", 1},       {"string", 2},       {"int16u", 3}, {"int32u", 4},
        {"rational64u", 5}, {"int8s", 6},        {"undef", 7},  {"int16s", 8},
        {"int32s", 9},      {"rational64s", 10}, {"float", 11}, {"double", 12},
    };
    static const QRegularExpression order(QStringLiteral("^\\s*ExifByteOrder = (II|MM)"));
    // The depth of a directory header is the number of "| " marks in front of its "+".
    static const QRegularExpression directory(
        QStringLiteral("^\\s*((?:\\| )*)\\+ \\[(\\w+) directory with \\d+ entries"));
    // An entry line carries the tag in four hex digits and the stored format name before its "["
    // count.
    static const QRegularExpression entry(
        QStringLiteral("^\\s*([| ]*)- Tag 0x([0-9a-f]{4}) \\(\\d+ bytes, (\\w+)\\["));
    static const QRegularExpression hex(
        QStringLiteral("^[| ]*[0-9a-f]{4,8}: ((?:[0-9a-f]{2} )*[0-9a-f]{2})"));

    bool bigEndian = false;
    // Indexed by nesting depth. Resizing to depth + 1 drops the names of deeper directories once a
    // shallower one starts.
    QStringList directories; // by depth
    struct TEntry {
        QString Directory;
        int Tag;
        int Type;
        QByteArray Bytes;
    };
    QList<TEntry> entries;
    bool inDump = false;
    for (const QString& line : lines) {
        // Hex lines that follow an entry belong to it and are appended in order. The first other
        // line ends the dump and then falls through to be parsed as usual, so a directory header
        // right after a dump is not lost.
        if (inDump) {
            if (const auto match = hex.match(line); match.hasMatch()) {
                entries.last().Bytes += QByteArray::fromHex(match.captured(1).toLatin1());
                continue;
            }
            inDump = false;
        }
        if (const auto match = order.match(line); match.hasMatch()) {
            bigEndian = match.captured(1) == QLatin1String("MM");
        } else if (const auto match = directory.match(line); match.hasMatch()) {
            const qsizetype depth = match.captured(1).count(QLatin1Char('|'));
            directories.resize(depth + 1);
            directories[depth] = match.captured(2);
        } else if (const auto match = entry.match(line); match.hasMatch()) {
            // An entry sits one "|" deeper than the header of its directory, hence the -1. A depth
            // outside the known directories leaves the name empty, and the entry is dropped below.
            const qsizetype depth = match.captured(1).count(QLatin1Char('|')) - 1;
            entries.append(
                {depth >= 0 && depth < directories.size() ? directories[depth] : QString(),
                 match.captured(2).toInt(nullptr, 16), types.value(match.captured(3)),
                 QByteArray()});
            inDump = true;
        }
    }

    TExifTagList tags;
    for (TEntry& e : entries) {
        using TDirectory = TExifManager::TDirectory;
        // Only the main, Exif, SubIFD, GPS and interoperability directories map to a kind. Entries
        // of maker-note directories get no kind, so their number is 0 and they are skipped, as the
        // manager skips them.
        std::optional<TDirectory> kind;
        if (e.Directory == QLatin1String("GPS"))
            kind = TDirectory::Gps;
        else if (e.Directory == QLatin1String("InteropIFD"))
            kind = TDirectory::Interoperability;
        else if (e.Directory.startsWith(QLatin1String("IFD"))
                 || e.Directory.startsWith(QLatin1String("SubIFD"))
                 || e.Directory == QLatin1String("ExifIFD"))
            kind = TDirectory::Main;
        const int number = kind ? TExifManager::NameNumber(*kind, e.Tag) : 0;
        // Skips the three pointer tags that the directories above write with Pointer, tags stored
        // without bytes, and repeats of a key, so that the first value read stands.
        if (number == 0 || e.Tag == 34665 || e.Tag == 34853 || e.Tag == 40965 || e.Bytes.isEmpty()
            || tags.contains(QString::number(e.Tag)))
            continue;
        // The dump shows bytes as stored in the file, so each unit of a big-endian value is
        // reversed before ValueText reads it. A rational is two 4-byte numbers, so each half is
        // swapped on its own. Text and undefined bytes have unit 1 and stay as they are.
        if (bigEndian) {
            const int unit = e.Type == 5 || e.Type == 10 ? 4 : UnitSize(e.Type);
            for (qsizetype at = 0; at + unit <= e.Bytes.size(); at += unit)
                std::reverse(e.Bytes.begin() + at, e.Bytes.begin() + at + unit);
        }
        tags.insert(QString::number(e.Tag),
                    TExifInfo{number, TExifManager::ValueText(e.Type, e.Bytes)});
    }
    return tags;
}

// Writes stderr into a file while it lives.
class TCapturedErrors {
public:
    explicit TCapturedErrors(const QString& path)
        : Path(path)
    {
        // Flushes first, so text already buffered goes to the old stderr and not into the file.
        fflush(stderr);
        // Keeps a duplicate of the original descriptor so that Restore can put it back.
        Saved = dup(STDERR_FILENO);
        const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Descriptor 2 now refers to the file. The file's own descriptor is closed because
        // descriptor 2 keeps it open.
        dup2(file, STDERR_FILENO);
        close(file);
    }
    // Restores stderr even when a test ends early through a failed assertion.
    ~TCapturedErrors() { Restore(); }

    QByteArray Text()
    {
        // Restores stderr before reading, so everything written is flushed into the file and the
        // test's own report then goes to the console.
        Restore();
        QFile file(Path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    void Restore()
    {
        // Saved is -1 once restored, so calls from both Text and the destructor are harmless.
        if (Saved < 0)
            return;
        fflush(stderr);
        dup2(Saved, STDERR_FILENO);
        close(Saved);
        Saved = -1;
    }

    QString Path;
    int Saved = -1;
};

class ExifManagerTest : public OvoTest {
protected:
    void SetUp() override
    {
        QString texts;
        // Writes one "N=Name N" line with CRLF for each name number from 2530 to 2635, so every
        // name the manager looks up renders as "Name N".
        for (int number = 2530; number <= 2635; ++number)
            texts += QStringLiteral("%1=%2\r\n").arg(number).arg(NameOf(number));
        Env.WriteFile(QStringLiteral("program/lang.def"), UnicodeFile(texts));
    }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, bytes);
    }

    QString WriteExif(const QString& name, const QList<TExifDirectory>& directories,
                      bool bigEndian = false) const
    {
        return Write(
            name, WithSegments(PlainJpeg(), App1Exif(TTiffWriter(bigEndian).Bytes(directories))));
    }

    TExifManager& Manager() { return ExifManager(); }
};

TEST_F(ExifManagerTest, BothByteOrdersGiveTheSameCameraTags)
{
    // Tag numbers are keys as text: "0".."6" before "259" and "41729" before "531". The GPS and
    // the interoperability directory share the numbers 1 and 2; the interoperability directory
    // is read first (it sits in the camera directory, which comes before the GPS pointer), so
    // its values stand. Pointers, a GPS tag and a camera tag without name number are left out,
    // and IFD0's resolution wins over the thumbnail's.
    const TExifTagList expected{
        {"0", Info(2609, "2,2,0,0")},
        {"1", Info(2604, "R98")},
        {"2", Info(2605, "30 31 30 30")},
        {"259", Info(2533, "6")},
        {"270", Info(2554, "Harbour at dawn")},
        {"271", Info(2555, "Canon")},
        {"272", Info(2556, "Canon EOS 5D")},
        {"274", Info(2535, "1")},
        {"282", Info(2540, "72/1")},
        {"283", Info(2541, "72/1")},
        {"296", Info(2542, "2")},
        {"3", Info(2612, "E")},
        {"305", Info(2557, "Firmware 1.1.1")},
        {"306", Info(2553, "2024:05:01 06:12:33")},
        {"315", Info(2558, "Jane Doe")},
        {"33432", Info(2559, "(c) Jane Doe")},
        {"33434", Info(2575, "1/250")},
        {"33437", Info(2576, "28/10")},
        {"34850", Info(2577, "2")},
        {"34855", Info(2579, "400")},
        {"36864", Info(2561, "30 32 33 30")},
        {"36867", Info(2570, "2024:05:01 06:12:33")},
        {"37121", Info(2564, "01 02 03 00")},
        {"37377", Info(2581, "8/1")},
        {"37380", Info(2584, "-1/3")},
        {"37383", Info(2587, "5")},
        {"37385", Info(2589, "16")},
        {"37386", Info(2590, "50/1")},
        {"37510", Info(2569, "41 53 43 49 49 00 00 00 48 65 6C 6C 6F")},
        {"4", Info(2613, "13/1,24/1,0/1")},
        {"40960", Info(2562, "30 31 30 30")},
        {"40961", Info(2563, "1")},
        {"40962", Info(2566, "4368")},
        {"40963", Info(2567, "2912")},
        {"41495", Info(2598, "2")},
        {"41729", Info(2600, "01")},
        {"5", Info(2614, "0")},
        {"531", Info(2539, "2")},
        {"6", Info(2615, "34/1")},
    };
    // The little-endian result is checked against the expected list, and the big-endian result
    // against it, so a failure limited to one byte order is reported once and plainly.
    const QString little = Write(QStringLiteral("little.jpg"), CameraJpeg(false));
    const QString big = Write(QStringLiteral("big.jpg"), CameraJpeg(true));
    const TExifTagList fromLittle = Manager().ReadTags(little);
    EXPECT_EQ(fromLittle, expected);
    EXPECT_EQ(Manager().ReadTags(big), fromLittle);
    EXPECT_TRUE(Manager().HasExif(little));
    EXPECT_TRUE(Manager().HasExif(big));
}

TEST_F(ExifManagerTest, AFileWithoutCameraDataGivesNothing)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter(&png, "png").write(QImage(8, 8, QImage::Format_RGB32));
    const QByteArray exif = App1Exif(TTiffWriter(false).Bytes({{{Ascii(271, "Canon")}, -1, {}}}));
    const QByteArray jpeg = PlainJpeg();
    // A directory named like a JPEG covers a path that exists but cannot be read as a file.
    QDir().mkpath(Env.Root() + QStringLiteral("/pictures/folder.jpg"));

    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty.jpg", QByteArray()},
        {"picture.png", png.data()},
        {"plain.jpg", jpeg},
        // Bytes that are no marker end the header.
        {"late.jpg", jpeg.left(2) + QByteArray("\0\0", 2) + exif + jpeg.mid(2)},
        {"xmp-only.jpg",
         WithSegments(jpeg, Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33)))},
        // After the scan comes picture data, not segments.
        {"after-scan.jpg", jpeg.chopped(2) + exif + jpeg.right(2)},
        {"no-jpeg-but-exif.tif", exif.mid(10)},
    };
    // An empty path and a missing file join the written cases.
    QStringList files{QString(), Env.Root() + QStringLiteral("/pictures/missing.jpg"),
                      Env.Root() + QStringLiteral("/pictures/folder.jpg")};
    for (const auto& c : cases)
        files << Write(QLatin1String(c.Name), c.Bytes);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(Manager().ReadTags(file).isEmpty());
        EXPECT_FALSE(Manager().HasExif(file));
        EXPECT_TRUE(Manager().MenuEntries(file).isEmpty());
        QString text = QStringLiteral("kept\r");
        // When nothing is read, TagsAsText must leave the existing text, including its trailing
        // \r, untouched.
        Manager().TagsAsText(file, text);
        EXPECT_EQ(text, QStringLiteral("kept\r"));
    }
}

TEST_F(ExifManagerTest, SegmentsBeforeTheCameraDataArePassedOver)
{
    const QByteArray exif = App1Exif(TTiffWriter(true).Bytes({{{Ascii(271, "Canon")}, -1, {}}}));
    const QByteArray jfif = Segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    const QByteArray xmp =
        Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    const QByteArray icc =
        Segment(0xE2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(900, 'p'));
    const QByteArray comment = Segment(0xFE, "made by hand");
    // The first case puts the segment first. The next puts it behind segments of other kinds,
    // including a second APP1 that carries XMP and not Exif.
    const QByteArray fill("\xFF\xFF\xFF", 3); // fill bytes may stand before any marker

    const struct {
        const char* Name;
        QByteArray Segments;
        bool Found;
    } cases[] = {
        {"first", exif, true},
        {"after JFIF, XMP, ICC and a comment", jfif + xmp + icc + comment + exif, true},
        {"after fill bytes", fill + exif.mid(1), true},
        // The header is searched only so far: a file of tiny segments would otherwise take
        // as long as it is large.
        {"as the last segment searched", comment.repeated(TExifManager::MaxSegments - 1) + exif,
         true},
        {"past the segments searched", comment.repeated(TExifManager::MaxSegments) + exif, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file =
            Write(QStringLiteral("segments.jpg"), WithSegments(PlainJpeg(), c.Segments));
        const TExifTagList tags = Manager().ReadTags(file);
        // An absent key yields a default TExifInfo, whose empty Value is the expected result when
        // nothing was found.
        EXPECT_EQ(tags.value(QStringLiteral("271")).Value,
                  c.Found ? QStringLiteral("Canon") : QString());
    }
}

TEST_F(ExifManagerTest, ATagInTwoDirectoriesKeepsItsFirstValue)
{
    // The thumbnail's directory repeats the resolution with its own values; a second entry of
    // the same tag in one directory changes nothing either.
    const QList<TExifDirectory> directories{
        {{Ascii(271, "First"), Ascii(271, "Second"), Rationals(282, {72, 1}), Shorts(296, {2})},
         1,
         {}},
        {{Rationals(282, {180, 1}), Shorts(296, {3}), Rationals(283, {180, 1})}, -1, {}},
    };
    for (const bool bigEndian : {false, true}) {
        const TExifTagList tags =
            Manager().ReadTags(WriteExif(QStringLiteral("twice.jpg"), directories, bigEndian));
        EXPECT_EQ(tags, (TExifTagList{{"271", Info(2555, "First")},
                                      {"282", Info(2540, "72/1")},
                                      {"283", Info(2541, "180/1")},
                                      {"296", Info(2542, "2")}}));
    }
}

TEST_F(ExifManagerTest, AsciiValuesKeepOnlyPrintableCharacters)
{
    const struct {
        const char* Name;
        QByteArray Stored;
        QString Shown;
    } cases[] = {
        {"control characters", QByteArray("Can\x01on\x1f EOS\t5D\r\n\0", 18), "Canon EOS5D"},
        {"text behind a zero", QByteArray("AB\0CD\0", 6), "ABCD"},
        {"only control characters", QByteArray("\x01\x02\x03\0", 4), ""},
        {"UTF-8", QByteArray("J\xC3\xBCrgen\0", 8), QStringLiteral("J\u00FCrgen")},
        {"code page", QByteArray("J\xFCrgen \x80\0", 9), QStringLiteral("J\u00FCrgen \u20AC")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file =
            WriteExif(QStringLiteral("ascii.jpg"), {{{Field(315, 2, {}, c.Stored)}, -1, {}}});
        EXPECT_EQ(Manager().ReadTags(file).value(QStringLiteral("315")), Info(2558, c.Shown));
    }
}

TEST_F(ExifManagerTest, ValuesAreWrittenByTheirType)
{
    // Every case is stored under tag 270, so the expected list always holds that single key.
    const auto field = [](int type, QList<qint64> numbers, QByteArray bytes = {}) {
        return Field(270, type, std::move(numbers), std::move(bytes));
    };
    const struct {
        const char* Name;
        TExifField Field;
        QString Shown;
    } cases[] = {
        {"bytes in the entry", field(1, {}, "\x01\x02\xFF"), "1,2,255"},
        {"bytes behind it", field(1, {}, QByteArray("\0\1\2\3\4\5", 6)), "0,1,2,3,4,5"},
        {"text in the entry", Ascii(270, "abc"), "abc"},
        {"text behind it", Ascii(270, "Camera text"), "Camera text"},
        {"text without its zero", field(2, {}, "abcde"), "abcde"},
        {"short", field(3, {7}), "7"},
        {"two shorts in the entry", field(3, {1, 65535}), "1,65535"},
        {"shorts behind it", field(3, {1, 2, 3}), "1,2,3"},
        {"long", field(4, {4294967295}), "4294967295"},
        {"longs", field(4, {1, 2, 3}), "1,2,3"},
        {"rational", field(5, {1, 250}), "1/250"},
        {"rationals", field(5, {52, 1, 31, 1, 1234, 100}), "52/1,31/1,1234/100"},
        {"large rational", field(5, {4294967295, 1}), "4294967295/1"},
        {"rational over zero", field(5, {5, 0}), "5/0"},
        {"undefined in the entry", field(7, {}, "0230"), "30 32 33 30"},
        {"undefined behind it", field(7, {}, QByteArray("\0\1\xFE\xFF\x10", 5)), "00 01 FE FF 10"},
        {"signed long", field(9, {-1}), "-1"},
        {"signed longs", field(9, {-5, 7}), "-5,7"},
        {"signed rational", field(10, {-1, 3}), "-1/3"},
        {"signed rationals", field(10, {1, -3, -2, 5}), "1/-3,-2/5"},
        {"signed byte", field(6, {}, "\xFF"), ""},
        {"signed short", field(8, {-2}), ""},
        {"float", field(11, {0x3F800000}), ""},
        {"double", field(12, {0x3FF0000000000000}), ""},
        {"unknown type", field(99, {}, "abcd"), ""},
    };
    // Nothing to show: a tag stored with no value at all is left out.
    const QString none =
        WriteExif(QStringLiteral("none.jpg"), {{{Ascii(271, "Canon"), field(3, {})}, -1, {}}});
    // The Shorts field with no numbers is absent, so only 271 remains.
    EXPECT_EQ(Manager().ReadTags(none).keys(), QStringList{QStringLiteral("271")});
    for (const auto& c : cases) {
        // Each case is written in both byte orders, so multi-byte values are read back in both.
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (bigEndian ? ", big-endian" : ", little-endian"));
            const QString file =
                WriteExif(QStringLiteral("value.jpg"), {{{c.Field}, -1, {}}}, bigEndian);
            EXPECT_EQ(Manager().ReadTags(file), (TExifTagList{{"270", Info(2554, c.Shown)}}));
        }
    }
}

TEST_F(ExifManagerTest, MakerNoteDirectoriesAreNotTheCameraData)
{
    const QList<TExifDirectory> directories = MakerNoteDirectories();
    const QByteArray tiff = TTiffWriter(false).Bytes(directories);
    Exiv2::ExifData data;
    // Decodes the same bytes with exiv2 directly. The ASSERT makes sure exiv2 still turns the note
    // into a maker group of its own, otherwise the expectation below would prove nothing.
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                              uint32_t(tiff.size()));
    std::set<std::string> groups;
    for (const Exiv2::Exifdatum& datum : data)
        groups.insert(datum.groupName());
    ASSERT_TRUE(groups.count("Canon")) << "exiv2 no longer reads this maker note";

    const TExifTagList tags =
        Manager().ReadTags(WriteExif(QStringLiteral("note.jpg"), directories));
    // The whole note is shown as one undefined value of uppercase, space-separated hex bytes. The
    // note's own tags, which share numbers with IFD0 tags, do not appear.
    const QString note = QString::fromLatin1(MakerNote().toHex(' ').toUpper());
    EXPECT_EQ(tags, (TExifTagList{{"271", Info(2555, "Canon")},
                                  {"37500", Info(2568, note)},
                                  {"40961", Info(2563, "1")}}));
}

TEST_F(ExifManagerTest, MenuShowsTheChosenTagsInOrderWithEverySeparator)
{
    const auto entry = [](int tag, int number, const QString& value) {
        // A caption is the name text, ": " and the value, and each entry carries its tag number.
        return TExifMenuEntry{false, tag, NameOf(number) + QStringLiteral(": ") + value};
    };
    const TExifMenuEntry separator{true, 0, QString()};
    // The menu lists a fixed choice of tags in a fixed order, with a separator between groups.
    // Tags outside the choice, such as 305 and 33432's neighbours in the list, are not shown.
    EXPECT_EQ(Manager().MenuEntries(Write(QStringLiteral("camera.jpg"), CameraJpeg(true))),
              (QList<TExifMenuEntry>{entry(271, 2555, "Canon"),
                                     entry(272, 2556, "Canon EOS 5D"),
                                     separator,
                                     entry(315, 2558, "Jane Doe"),
                                     entry(33432, 2559, "(c) Jane Doe"),
                                     entry(270, 2554, "Harbour at dawn"),
                                     entry(36867, 2570, "2024:05:01 06:12:33"),
                                     entry(40962, 2566, "4368"),
                                     entry(40963, 2567, "2912"),
                                     entry(40961, 2563, "1"),
                                     separator,
                                     entry(33434, 2575, "1/250"),
                                     entry(33437, 2576, "28/10"),
                                     entry(37385, 2589, "16"),
                                     entry(37386, 2590, "50/1"),
                                     entry(274, 2535, "1"),
                                     separator,
                                     entry(282, 2540, "72/1"),
                                     entry(283, 2541, "72/1"),
                                     entry(296, 2542, "2"),
                                     entry(531, 2539, "2")}));

    // Absent tags are passed over, the separators stay; a value is not a format string.
    const QString sparse = WriteExif(QStringLiteral("sparse.jpg"),
                                     {{{Ascii(272, "%1 %2 50%"), Shorts(274, {6})}, -1, {}}});
    // Both tags sit in groups of their own, so the separators of the empty groups stand next to
    // each other. The "%1 %2 50%" value must come through unchanged, which it would not if it were
    // used as a QString::arg pattern.
    EXPECT_EQ(Manager().MenuEntries(sparse),
              (QList<TExifMenuEntry>{entry(272, 2556, "%1 %2 50%"), separator, separator,
                                     entry(274, 2535, "6"), separator}));

    // Tags, but none the menu shows: only separators.
    const QString other =
        WriteExif(QStringLiteral("other.jpg"), {{{Ascii(305, "Software")}, -1, {}}});
    // Three separators only: tag 305 is not among the menu's tags.
    EXPECT_EQ(Manager().MenuEntries(other),
              (QList<TExifMenuEntry>{separator, separator, separator}));
}

TEST_F(ExifManagerTest, TagsAsTextAppendsEveryTagInKeyOrder)
{
    const QString file = WriteExif(
        QStringLiteral("text.jpg"),
        {{{Shorts(274, {1}), Rationals(282, {72, 1}), Shorts(531, {2}), Ascii(33432, "(c) Me")},
          -1,
          {}}});
    QString text = QStringLiteral("before\r");
    Manager().TagsAsText(file, text);
    // Keys compare as text, so "33432" comes before "531". Each tag becomes "name -> value"
    // followed by \r, appended after the text already there.
    EXPECT_EQ(text, QStringLiteral("before\r"
                                   "Name 2535 -> 1\r"
                                   "Name 2540 -> 72/1\r"
                                   "Name 2559 -> (c) Me\r"
                                   "Name 2539 -> 2\r"));
}

TEST_F(ExifManagerTest, HostileCameraDataEndsCleanlyAndSilently)
{
    const QByteArray jpeg = PlainJpeg();
    const auto exif = [&jpeg](const QByteArray& tiff) {
        return WithSegments(jpeg, App1Exif(tiff));
    };
    const auto tiff = [](const QList<TExifDirectory>& directories) {
        return TTiffWriter(false).Bytes(directories);
    };
    const TExifField make = Ascii(271, "Canon");
    const TExifField model = Ascii(272, "Model");
    // Overwrites TIFF bytes at a fixed offset: 0 is the byte order, 4 the first directory's offset
    // and 8 the entry count of the first directory, which is written right after the header.
    const auto patched = [&tiff](const QList<TExifDirectory>& directories, int at,
                                 const QByteArray& bytes) {
        QByteArray data = tiff(directories);
        data.replace(at, bytes.size(), bytes);
        return data;
    };
    const QByteArray camera = CameraJpeg(false);

    const struct {
        const char* Name;
        QByteArray Bytes;
        QStringList Kept; // tags that must be read all the same
    } cases[] = {
        {"directory chain ending in itself", exif(tiff({{{make}, -1, 8}})), {"271"}},
        {"camera directory pointing back at the first",
         exif(tiff({{{make, Pointer(34665, 0)}, -1, {}}})),
         {"271"}},
        {"two directories chained to each other",
         exif(tiff({{{make}, 1, {}}, {{model}, 0, {}}})),
         {"271", "272"}},
        {"camera directory naming itself as GPS and the first as interoperability directory",
         exif(tiff({{{make, Pointer(34665, 1)}, -1, {}},
                    {{Pointer(34853, 1), Pointer(40965, 0)}, -1, {}}})),
         {"271"}},
        {"count past the end",
         exif(tiff({{{make, WithCount(Rationals(282, {72, 1}), 0x1FFFFFFF)}, -1, {}}})),
         {}},
        {"huge count of a short value",
         exif(tiff({{{make, WithCount(Shorts(274, {1}), 0xFFFFFFFF)}, -1, {}}})),
         {}},
        {"value offset past the end",
         exif(tiff({{{make, WithOffset(Ascii(315, "Jane Doe"), 0xFFFFFFF0)}, -1, {}}})),
         {}},
        {"first directory past the end",
         exif(patched({{{make}, -1, {}}}, 4, "\xF0\xFF\xFF\xFF")),
         {}},
        {"entry count past the end", exif(patched({{{make}, -1, {}}}, 8, "\xFF\xFF")), {}},
        {"unknown byte order", exif(patched({{{make}, -1, {}}}, 0, "XX")), {}},
        {"TIFF header cut short", exif("II*\0"), {}},
        {"no TIFF header", exif(QByteArray()), {}},
        {"APP1 cut short", camera.left(camera.indexOf("Canon EOS") + 4), {}},
        {"APP1 shorter than its header", WithSegments(jpeg, Segment(0xE1, "Exi")), {}},
        {"segment length zero", QByteArray("\xFF\xD8\xFF\xE0\0\0", 6), {}},
        {"segment length past the end", QByteArray("\xFF\xD8\xFF\xE0\xFF\xFF", 6), {}},
        {"zero-length file", QByteArray(), {}},
        {"start of image only", QByteArray("\xFF\xD8", 2), {}},
        {"fill bytes to the end", QByteArray("\xFF\xD8", 2) + QByteArray(100000, '\xFF'), {}},
        {"no marker after the start", QByteArray("\xFF\xD8\0\0\0\0", 6), {}},
    };

    // exiv2 is asked to speak about what it finds: the manager must silence it.
    ResetExifManager();
    // Raises exiv2's log level so that its warnings about these files would print, and the manager
    // is reset so it starts afresh under that level.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    // Redirects the process's stderr descriptor, so a message from any library during the reads is
    // caught.
    TCapturedErrors errors(Env.Root() + QStringLiteral("/stderr.txt"));
    for (const auto& c : cases) {
        const QString file = Write(QStringLiteral("hostile.jpg"), c.Bytes);
        const TExifTagList tags = Manager().ReadTags(file);
        // Only the tags listed for a case are required. Other tags may or may not survive damage.
        for (const QString& key : c.Kept)
            EXPECT_TRUE(tags.contains(key)) << c.Name << ": " << key.toStdString();
        // A value beyond the block is not read: its tag is left out, not shown empty.
        EXPECT_FALSE(tags.contains(QStringLiteral("315"))) << c.Name;
    }
    const QByteArray printed = errors.Text();
    // Any output at all fails the test, and the captured text is shown in the report.
    EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
}

// Real pictures are not part of the tests; OVO_EXIF_SAMPLES may name some (files or folders of
// JPEGs, separated by ":") to be compared as well.
TEST_F(ExifManagerTest, ReadsWhatExiftoolReads)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // Skips rather than fails, so machines without exiftool still run the other tests.
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed (Debian: libimage-exiftool-perl)";

    InitImaging();
    const QByteArray thumbnail = JpegBytes(VImage::black(8, 6, VImage::option()->set("bands", 3)));
    // A value longer than the peer's listing shows by default.
    QList<TExifDirectory> longValue = CameraDirectories();
    // Directory 1 is the camera directory. Its 37510 value becomes 3000 bytes, so the hex dump
    // runs over many lines.
    for (TExifField& field : longValue[1].Fields)
        if (field.Tag == 37510)
            field = Undefined(37510, QByteArray(3000, 'x'));
    const QStringList made{
        Write(QStringLiteral("little.jpg"), CameraJpeg(false)),
        Write(QStringLiteral("big.jpg"), CameraJpeg(true)),
        WriteExif(QStringLiteral("note.jpg"), MakerNoteDirectories(), true),
        WriteExif(QStringLiteral("long.jpg"), longValue),
        Write(QStringLiteral("stamp.jpg"), WithStamp(PlainJpeg(), thumbnail, 6)),
    };
    QStringList samples;
    // A folder adds the JPEGs directly inside it, matched by four name patterns. Any other path is
    // taken as a file.
    for (const QString& path :
         qEnvironmentVariable("OVO_EXIF_SAMPLES").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            samples << path;
            continue;
        }
        for (const QFileInfo& file :
             QDir(path).entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                       QStringLiteral("*.JPG"), QStringLiteral("*.JPEG")},
                                      QDir::Files))
            samples << file.absoluteFilePath();
    }

    for (const QString& file : made + samples) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<TExifTagList> peer = PeerTags(exiftool, file);
        ASSERT_TRUE(peer.has_value()) << "exiftool did not run";
        // Made files must yield more than one tag, so a listing the parser failed to read cannot
        // pass by matching an empty list.
        if (made.contains(file)) {
            EXPECT_GT(peer->size(), 1) << "the peer's listing was not understood";
        }
        // The whole list is compared, so name numbers, value texts and which value wins must all
        // agree with the peer.
        EXPECT_EQ(Manager().ReadTags(file), *peer);
    }
}

} // namespace
