/*
 * Checks the free helpers of the foundation tools: XML and URL escaping, decimal parsing and
 * rounding, money and length text, version text, checksums, rectangle fitting, byte scrambling,
 * file operations, exact-case lookups and text decoding. Two pieces of state are process-wide: the
 * default QLocale, swapped by TLocaleGuard and put back on scope exit, and the dealer lookup
 * installed with SetDealerLookup. Tests that install a lookup through UseDealerValues reset it
 * with an empty function at their end, so later tests see the defaults. File tests work inside the
 * fixture's Env folder.
 */
#include "foundation/UTools.h"

#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <map>

using namespace ovo;

namespace {

// Derives from OvoTest so every test here gets the Env temporary folder.
class ToolsTest : public ovo::test::OvoTest {};

// QLocale::setDefault is process-wide; every test that changes it puts it back.
class TLocaleGuard {
public:
    // Saved is default-constructed, which takes the current default locale, before this body runs,
    // so the destructor restores what was in force before the guard.
    explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleGuard() { QLocale::setDefault(Saved); }
    // Copying is deleted so the saved locale is restored once, by one guard.
    TLocaleGuard(const TLocaleGuard&) = delete;
    TLocaleGuard& operator=(const TLocaleGuard&) = delete;

private:
    QLocale Saved;
};

const QLocale German(QLocale::German, QLocale::Germany);

// The lookup returns the mapped value for a known key and the caller's fallback otherwise; the map
// is moved into the lambda, so it lives as long as the installed lookup.
void UseDealerValues(std::map<QString, QString> values)
{
    SetDealerLookup([values = std::move(values)](const QString& key, const QString& fallback) {
        const auto found = values.find(key);
        return found == values.end() ? fallback : found->second;
    });
}

// An unreadable or missing file gives empty bytes, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes of every value, in an order a shifted or truncated copy does not reproduce.
QByteArray PatternBytes(int size)
{
    // For example i = 1 gives 7, and i = 256 gives (1792 + 1) & 0xFF = 1, so each 256-byte block
    // is offset from the one before.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Written apart from the program's own, so that a shared mistake cannot hide.
QByteArray ReferenceUnscramble(const QByteArray& base64, quint16 key, quint16 multiplier,
                               quint16 addend)
{
    const QByteArray scrambled = QByteArray::fromBase64(base64);
    QByteArray plain;
    quint32 running = key;
    for (const char c : scrambled) {
        const quint32 s = uchar(c);
        plain += char(s ^ (running >> 8));
        running = (addend + multiplier * ((running + s) & 0xFFFF)) & 0xFFFF;
    }
    return plain;
}

} // namespace

TEST_F(ToolsTest, XmlEscapeCoversTheFiveEntitiesAndUnescapesInAFixedOrder)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("a&<b>")), QStringLiteral("a&amp;&lt;b&gt;"));
    // The ampersands escaped by the first pass are escaped again, so the result is never left
    // unchanged.
    EXPECT_EQ(XmlEscape(XmlEscape(QStringLiteral("a&<b>"))),
              QStringLiteral("a&amp;amp;&amp;lt;b&amp;gt;"))
        << "an ampersand from a first pass is escaped again";
    EXPECT_EQ(XmlEscape(QStringLiteral("\"it's\"")), QStringLiteral("&quot;it&apos;s&quot;"));
    EXPECT_EQ(XmlEscape(QStringLiteral("plain")), QStringLiteral("plain"));

    EXPECT_EQ(XmlUnescape(QStringLiteral("&quot;&apos;&lt;&gt;&amp;")), QStringLiteral("\"'<>&"));
    // Peers rely on this: "&amp;" is resolved before "&lt;", so a doubly escaped "<" comes out.
    EXPECT_EQ(XmlUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("<"));
    // "&amp;quot;" becomes "&amp;" plus "quot;" only if quotes are resolved first; the ampersand
    // step then yields "&quot;".
    EXPECT_EQ(XmlUnescape(QStringLiteral("&amp;quot;")), QStringLiteral("&quot;"))
        << "quotes are resolved before the ampersand";

    const QString text = QStringLiteral("Tom & \"Jerry\" <it's> 5 > 3");
    // This text contains no entity-like sequence, so escaping then unescaping returns it
    // unchanged.
    EXPECT_EQ(XmlUnescape(XmlEscape(text)), text);
}

TEST_F(ToolsTest, UrlEncodeTouchesOnlyItsFixedSetAndHighBytes)
{
    // é is byte 0xE9 in Latin-1 and is written as %E9 in uppercase hex; "/", "?" and "=" pass
    // through.
    EXPECT_EQ(UrlEncode(QStringLiteral("a b/c?d=\u00e9").toLatin1()), QByteArray("a%20b/c?d=%E9"));
    EXPECT_EQ(UrlEncode(QByteArray()), QByteArray());

    const QByteArray special(" #%&*+<>");
    // All 256 single bytes are checked: only the eight characters in special and bytes from 128 up
    // are escaped.
    for (int b = 0; b < 256; ++b) {
        const QByteArray in(1, char(b));
        const bool encoded = b >= 128 || special.contains(char(b));
        const QByteArray expected =
            encoded ? "%" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0') : in;
        EXPECT_EQ(UrlEncode(in), expected) << "byte " << b;
    }
}

TEST_F(ToolsTest, ParseDecimalTakesPointOrCommaWhateverTheLocale)
{
    const struct {
        const char* Text;
        double Value;
    } numbers[] = {
        {"1.5", 1.5}, {"1,5", 1.5},     {" 2.25 ", 2.25}, {"\t-3,75\n", -3.75},
        {"7", 7.0},   {"0,125", 0.125}, {".5", 0.5},      {"-0.0", 0.0},
    };
    // Mixing separators ("1.000,5"), repeating one, empty or blank text and trailing letters all
    // throw EConvertError.
    const char* const bad[] = {"abc", "1.2.3", "1,2,3", "1.000,5", "", "  ", "1.5x"};

    // Each check runs under the C and German locales, whose decimal separators differ, to show the
    // result does not depend on the default locale.
    for (const QLocale& locale : {QLocale::c(), German}) {
        const TLocaleGuard guard(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const auto& number : numbers)
            EXPECT_DOUBLE_EQ(ParseDecimal(QString::fromLatin1(number.Text)), number.Value)
                << number.Text;
        for (const char* text : bad)
            EXPECT_THROW(ParseDecimal(QString::fromLatin1(text)), EConvertError) << text;

        // ParsePointDecimal returns the given default instead of throwing, and accepts only a
        // point.
        EXPECT_DOUBLE_EQ(ParsePointDecimal(QStringLiteral("1,5"), 7.0), 7.0)
            << "only a point separates decimals here";
        EXPECT_DOUBLE_EQ(ParsePointDecimal(QStringLiteral("1,500"), 7.0), 7.0)
            << "a comma is no group separator either";
        EXPECT_DOUBLE_EQ(ParsePointDecimal(QStringLiteral(" 2.25 "), 0.0), 2.25);
        EXPECT_DOUBLE_EQ(ParsePointDecimal(QStringLiteral("x"), -1.0), -1.0);

        // ParseAnyDecimal accepts either separator and gives 0 for text it cannot read, including
        // an empty string.
        EXPECT_DOUBLE_EQ(ParseAnyDecimal(QStringLiteral("1,5")), 1.5);
        EXPECT_DOUBLE_EQ(ParseAnyDecimal(QStringLiteral("1.5")), 1.5);
        EXPECT_DOUBLE_EQ(ParseAnyDecimal(QStringLiteral("x")), 0.0);
        EXPECT_DOUBLE_EQ(ParseAnyDecimal(QString()), 0.0);
    }
}

TEST_F(ToolsTest, RoundingAndMoneyTextDoNotDependOnTheLocale)
{
    const struct {
        double Value;
        int Decimals;
        double Rounded;
    } cases[] = {
        {2.5, 0, 2.0},    {3.5, 0, 4.0},  {-2.5, 0, -2.0}, {0.125, 2, 0.12},
        {0.375, 2, 0.38}, {1.25, 1, 1.2}, {2.51, 0, 3.0},  {1234.0, 0, 1234.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundDecimals(c.Value, c.Decimals), c.Rounded)
            << c.Value << " at " << c.Decimals;

    for (const QLocale& locale : {QLocale::c(), German}) {
        const TLocaleGuard guard(locale);
        SCOPED_TRACE(locale.name().toStdString());
        // FixedDecimals rounds rather than cuts: 2/3 at three places gives 0.667.
        EXPECT_DOUBLE_EQ(FixedDecimals(1.23456, 2), 1.23);
        EXPECT_DOUBLE_EQ(FixedDecimals(2.0 / 3.0, 3), 0.667);
        // With true, money text always uses a point and three decimals; with false, the default
        // locale's separator, a comma under German.
        EXPECT_EQ(FormatMoney3(1.5, true), QStringLiteral("1.500"));
        EXPECT_EQ(FormatMoney3(-0.25, true), QStringLiteral("-0.250"));
    }
    const TLocaleGuard guard(German);
    EXPECT_EQ(FormatMoney3(1.5, false), QStringLiteral("1,500")) << "the user's separator";
}

TEST_F(ToolsTest, FormatLengthUsesTheDealerUnit)
{
    const TLocaleGuard guard(QLocale::c());
    // Without dealer values the factor is 1 and the unit "cm", shown with one decimal.
    EXPECT_EQ(FormatLength(12.34), QStringLiteral("12.3 cm"));
    EXPECT_EQ(FormatLength(0.25), QStringLiteral("0.2 cm")) << "a half rounds to even";

    UseDealerValues({{QStringLiteral("CS_UNITSOFMESSUREMENTFACTOR"), QStringLiteral("0.3937")},
                     {QStringLiteral("CS_UNITSOFMESSUREMENT"), QStringLiteral("in")}});
    // 10 × 0.3937 = 3.937, shown as 3.9 with the dealer's unit.
    EXPECT_EQ(FormatLength(10.0), QStringLiteral("3.9 in"));

    UseDealerValues({{QStringLiteral("CS_UNITSOFMESSUREMENTFACTOR"), QStringLiteral("0,3937")},
                     {QStringLiteral("CS_UNITSOFMESSUREMENT"), QStringLiteral("in")}});
    EXPECT_EQ(FormatLength(10.0), QStringLiteral("3.9 in")) << "a comma factor is read too";

    UseDealerValues({{QStringLiteral("CS_UNITSOFMESSUREMENTFACTOR"), QStringLiteral("0")},
                     {QStringLiteral("CS_UNITSOFMESSUREMENT"), QStringLiteral("mm")}});
    // The factor "0" is treated as 1, so 10 stays 10.0.
    EXPECT_EQ(FormatLength(10.0), QStringLiteral("10.0 mm")) << "a zero factor counts as 1";
    SetDealerLookup({});
}

TEST_F(ToolsTest, VersionPartsComeFromTheDealerSidUnlessTheFileIsAsked)
{
    // VersionText(true) reads the program's own version, which must be four dot-separated numbers.
    const QString build = VersionText(true);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(build).hasMatch())
        << build.toStdString();
    EXPECT_EQ(VersionText(), build) << "without a SID the build's version";
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(QString::number(VersionPart(n, true)),
                  build.section(QLatin1Char('.'), n - 1, n - 1));

    // The version parts are taken from the dealer SID text; VersionPart accepts 1 to 4 and answers
    // 255 outside that range.
    UseDealerValues({{QStringLiteral("SID"), QStringLiteral("Version: 2.3.4.5")}});
    EXPECT_EQ(VersionPart(1), 2);
    EXPECT_EQ(VersionPart(2), 3);
    EXPECT_EQ(VersionPart(3), 4);
    EXPECT_EQ(VersionPart(4), 5);
    EXPECT_EQ(VersionPart(0), 255);
    EXPECT_EQ(VersionPart(5), 255);
    EXPECT_EQ(VersionText(), QStringLiteral("2.3.4.5"));
    EXPECT_EQ(VersionText(true), build) << "the file's version ignores the SID";

    UseDealerValues({{QStringLiteral("SID"), QStringLiteral("7.8")}});
    // "7.8" has only two parts; the missing third and fourth read as 255.
    EXPECT_EQ(VersionText(), QStringLiteral("7.8.255.255")) << "missing parts are unknown";

    // An empty SID falls back to the program's own version.
    UseDealerValues({{QStringLiteral("SID"), QString()}});
    EXPECT_EQ(VersionText(), build);
    SetDealerLookup({});
}

TEST_F(ToolsTest, CompareVersionsComparesNumbersAfterTheFirstBlank)
{
    const struct {
        const char* A;
        const char* B;
        int Result;
    } cases[] = {
        {"x 2.10.0.0", "x 2.9.0.0", 1},    {"x 2.9.0.0", "x 2.9.0.0", 0},
        {"x 1.2.3.4", "x 1.2.3.5", -1},    {"x 3.0.0.0", "x 2.99.99.99", 1},
        {"old 1.2.3.4", "new 1.2.3.4", 0}, {"x 1.2", "x 1.2.0.0", 0},
        {"1.10.0.0", "1.9.0.0", 1},        {"x 0.0.0.10", "x 0.0.0.9", 1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromLatin1(c.A);
        const QString b = QString::fromLatin1(c.B);
        EXPECT_EQ(CompareVersions(a, b), c.Result) << c.A << " vs " << c.B;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(CompareVersions(b, a), -c.Result) << c.B << " vs " << c.A;
    }
}

TEST_F(ToolsTest, ChecksumsOfTextAndFiles)
{
    // Standard MD5 values for "abc" and for empty input.
    EXPECT_EQ(Md5OfText("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(Md5OfText(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Md5OfFile(Env.WriteFile(QStringLiteral("abc.txt"), "abc")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    const QByteArray big = PatternBytes(200000);
    EXPECT_EQ(Md5OfFile(Env.WriteFile(QStringLiteral("big.bin"), big)), Md5OfText(big));
    // A missing file gives an empty string, not the checksum of empty input.
    EXPECT_EQ(Md5OfFile(Env.Root() + QStringLiteral("/missing.bin")), QString());

    QByteArray head(4096, '\0');
    head[4095] = 1;
    const struct {
        QByteArray Bytes;
        int Value;
    } cases[] = {
        {QByteArray("\x01\x02\x03", 3), 0 ^ 2 ^ 6},
        {QByteArray("\x07\x00\xff", 3), 2 * 255}, // bytes are unsigned
        {QByteArray(), 0},
        {head, 4095},
        {head + QByteArray(100, '\x55'), 4095}, // only the first 4096 bytes count
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = Env.WriteFile(QStringLiteral("cat%1.bin").arg(n++), c.Bytes);
        // n has already been incremented, so the case number printed is one-based.
        EXPECT_EQ(CatalogueCheckValue(path), c.Value) << "case " << n;
    }
    // A missing file gives 0.
    EXPECT_EQ(CatalogueCheckValue(Env.Root() + QStringLiteral("/missing.bin")), 0);
}

TEST_F(ToolsTest, GeometryKeepsTheAspectCentred)
{
    const struct {
        QRect Box;
        int W;
        int H;
        QRect Result;
    } cases[] = {
        {QRect(0, 0, 200, 100), 1, 1, QRect(50, 0, 100, 100)},
        {QRect(10, 20, 100, 300), 1, 1, QRect(10, 120, 100, 100)},
        {QRect(0, 0, 100, 100), 4, 3, QRect(0, 12, 100, 75)},
        {QRect(5, 5, 300, 100), 3, 2, QRect(80, 5, 150, 100)},
        {QRect(10, 10, 200, 100), 2, 1, QRect(10, 10, 200, 100)},
        {QRect(0, 0, 200, 100), 0, 1, QRect(0, 0, 200, 100)},
        {QRect(0, 0, 200, 100), 1, 0, QRect(0, 0, 200, 100)},
        {QRect(3, 4, 0, 100), 1, 1, QRect(3, 4, 0, 100)},
        {QRect(3, 4, 100, 0), 1, 1, QRect(3, 4, 100, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitToAspect(c.Box, c.W, c.H), c.Result) << c.W << ":" << c.H;
        EXPECT_EQ(CropToAspect(c.Box, c.W, c.H), c.Result) << c.W << ":" << c.H;
    }

    EXPECT_EQ(DeflateRect(QRect(10, 10, 100, 50), 5), QRect(15, 15, 90, 40));
    // Each side moves in by the amount; a negative amount grows the rectangle.
    EXPECT_EQ(DeflateRect(QRect(10, 10, 100, 50), -2), QRect(8, 8, 104, 54));

    // Left and right keep a 5-pixel margin: 10 + 5 = 15, 10 + 100 − 30 − 5 = 75. Centre is 10 +
    // (100 − 30) / 2 = 45, and (101 − 30) / 2 = 35.5 truncates to 35.
    EXPECT_EQ(AlignedTextX(TTextAlignment::Left, 10, 100, 30), 15);
    EXPECT_EQ(AlignedTextX(TTextAlignment::Right, 10, 100, 30), 75);
    EXPECT_EQ(AlignedTextX(TTextAlignment::Centre, 10, 100, 30), 45);
    EXPECT_EQ(AlignedTextX(TTextAlignment::Centre, 0, 101, 30), 35);
}

TEST_F(ToolsTest, ScrambleTextFeedsTheOutputBackIntoTheKey)
{
    // Traced in ReferenceUnscramble: the base64 text decodes to 0x53 0x75, which unscrambles to
    // "AB" with this key.
    const QByteArray scrambled = ScrambleText("AB", 0x1234, 3, 7);
    EXPECT_EQ(scrambled, QByteArray("U3U="));
    EXPECT_EQ(QByteArray::fromBase64(scrambled), QByteArray("\x53\x75"));
    EXPECT_EQ(ScrambleText(QByteArray(), 0x1234, 3, 7), QByteArray());

    const QByteArray text = "Bestellung f\xfcr M\xfcller \x80 100 \xff" + PatternBytes(300);
    const struct {
        quint16 Key;
        quint16 Multiplier;
        quint16 Addend;
    } keys[] = {{0x1234, 3, 7}, {0, 1, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0xBEEF, 52845, 22719}};
    for (const auto& k : keys) {
        const QByteArray out = ScrambleText(text, k.Key, k.Multiplier, k.Addend);
        EXPECT_EQ(ReferenceUnscramble(out, k.Key, k.Multiplier, k.Addend), text) << k.Key;
        // Unscramble takes the raw bytes, so the base64 is decoded first.
        EXPECT_EQ(Unscramble(QByteArray::fromBase64(out), k.Key, k.Multiplier, k.Addend), text)
            << k.Key;
    }
}

TEST_F(ToolsTest, DeleteInfFilesRemovesOnlyInfAndPcsFiles)
{
    const QString folder = Env.Root() + QStringLiteral("/order");
    // Suffixes match without case; d.info, f.pc and the suffixless "inf" must survive.
    for (const char* name : {"a.inf", "B.PCS", "c.INF", "d.info", "e.txt", "f.pc", "inf"})
        Env.WriteFile(QStringLiteral("order/") + QString::fromLatin1(name), "x");
    // c.INF is made read-only for its owner and must still be deleted.
    QFile::setPermissions(folder + QStringLiteral("/c.INF"), QFileDevice::ReadOwner);
    // A folder named g.inf must be left alone.
    QDir().mkpath(folder + QStringLiteral("/g.inf"));

    DeleteInfFiles(folder);

    const QStringList kept = {QStringLiteral("d.info"), QStringLiteral("e.txt"),
                              QStringLiteral("f.pc"), QStringLiteral("g.inf"),
                              QStringLiteral("inf")};
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), kept)
        << "neither a folder named like one nor a file without suffix goes";
    // A folder that does not exist must not fail the call.
    DeleteInfFiles(Env.Root() + QStringLiteral("/missing"));
}

TEST_F(ToolsTest, CopyFileStreamCreatesTheFolderAndReplacesTheTarget)
{
    const QByteArray content = PatternBytes(150000);
    const QString source = Env.WriteFile(QStringLiteral("src/photo.jpg"), content);
    const QString target = Env.Root() + QStringLiteral("/out/deep/er/photo.jpg");

    ASSERT_TRUE(CopyFileStream(source, target));
    EXPECT_EQ(ReadAll(target), content);

    const QString longer = Env.WriteFile(QStringLiteral("out/long.bin"), PatternBytes(200000));
    // The target is 200000 bytes long and must end up holding only the five new bytes.
    ASSERT_TRUE(CopyFileStream(Env.WriteFile(QStringLiteral("src/short"), "short"), longer));
    EXPECT_EQ(ReadAll(longer), QByteArray("short")) << "an old, longer target is truncated";

    // The target path reaches the source through "..", so the copy must detect the same file
    // rather than truncate it first.
    ASSERT_TRUE(CopyFileStream(source, Env.Root() + QStringLiteral("/src/../src/photo.jpg")));
    EXPECT_EQ(ReadAll(source), content) << "copying a file onto itself must not empty it";

    const QString missing = Env.Root() + QStringLiteral("/src/missing.jpg");
    const QString unused = Env.Root() + QStringLiteral("/unused/copy.jpg");
    // An empty path on either side, or a missing source, fails, and the target's folder is not
    // created.
    EXPECT_FALSE(CopyFileStream(QString(), target));
    EXPECT_FALSE(CopyFileStream(source, QString()));
    EXPECT_FALSE(CopyFileStream(missing, unused));
    EXPECT_FALSE(QFileInfo::exists(unused));

    EXPECT_EQ(FileSizeOf(target), content.size());
    EXPECT_EQ(FileSizeOf(Env.WriteFile(QStringLiteral("empty"), QByteArray())), 0);
    // A missing file reports size 0, like an empty one.
    EXPECT_EQ(FileSizeOf(missing), 0);

    EXPECT_TRUE(PathExists(source));
    // PathExists is true for a folder as well as a file, false for an empty path.
    EXPECT_TRUE(PathExists(Env.Root() + QStringLiteral("/out/deep")));
    EXPECT_FALSE(PathExists(missing));
    EXPECT_FALSE(PathExists(QString()));
}

TEST_F(ToolsTest, ExactNameAndPathFindTheCaseOnDisk)
{
    const QString photo = Env.WriteFile(QStringLiteral("Orders/Job1/Photo.JPG"), "x");
    const QString root = Env.Root();

    // ExactName gives the case found on disk for the last component; with no match it returns the
    // text as given.
    EXPECT_EQ(ExactName(root + QStringLiteral("/Orders/Job1/photo.jpg")), photo);
    EXPECT_EQ(ExactName(photo), photo);
    EXPECT_EQ(ExactName(root + QStringLiteral("/Orders/Job1/other.jpg")),
              root + QStringLiteral("/Orders/Job1/other.jpg"))
        << "nothing matches: the text as given";
    EXPECT_EQ(ExactName(QString()), QString());

    // ExactPath fixes the case of each component that exists and keeps the rest as written.
    EXPECT_EQ(ExactPath(root + QStringLiteral("/orders/JOB1/photo.jpg")), photo);
    EXPECT_EQ(ExactPath(root + QStringLiteral("/ORDERS/missing/photo.jpg")),
              root + QStringLiteral("/Orders/missing/photo.jpg"))
        << "the part that exists is fixed, the rest kept";
    EXPECT_EQ(ExactPath(photo), photo);
}

TEST_F(ToolsTest, TextHelpers)
{
    // Every comma is replaced, not only the first.
    EXPECT_EQ(CommaToPoint(QStringLiteral("1,5,6")), QStringLiteral("1.5.6"));
    EXPECT_EQ(BoolText(true), QStringLiteral("1"));
    EXPECT_EQ(BoolText(false), QStringLiteral("0"));

    // The text up to and including the first colon; empty when there is none.
    EXPECT_EQ(TextUpToColon(QStringLiteral("a:b:c")), QStringLiteral("a:"));
    EXPECT_EQ(TextUpToColon(QStringLiteral(":x")), QStringLiteral(":"));
    EXPECT_EQ(TextUpToColon(QStringLiteral("abc")), QString());

    // Windows-1252, not Latin-1: the euro sign lives at 0x80.
    EXPECT_EQ(ToAnsi(QStringLiteral("\u20ac\u0142")), QByteArray("\x80?"));
    // Characters that exist in Windows-1252 map to their byte; ł has none and becomes "?".
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u00e4\u00ff")), QByteArray("a\xe4\xff"));
    EXPECT_EQ(FromAnsi(QByteArray("\x80\xe4")), QStringLiteral("\u20ac\u00e4"));
    // 0x93 and 0x94 are curly quotes in Windows-1252.
    EXPECT_EQ(FromAnsi(QByteArray("\x93Hi\x94")), QStringLiteral("\u201cHi\u201d"));
    EXPECT_EQ(FromAnsi(ToAnsi(QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac 5"))),
              QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac 5"));
}

// Why names the row in failure output.
struct TDecodeCase {
    const char* Why;
    QByteArray Bytes;
};

// One decoder for files, the lab's answers and the lab server's requests: the mark decides,
// then valid UTF-8, then the ANSI code page (never Latin-1, which has no euro sign).
TEST_F(ToolsTest, DecodeTextByMarkThenUtf8ThenWindows1252)
{
    const QString koeln = QStringLiteral("K\u00f6ln \u20ac");
    const TDecodeCase cases[] = {
        {"UTF-16 LE mark", QByteArrayLiteral("\xFF\xFE"
                                             "K\0\xF6\0l\0n\0 \0\xAC\x20")},
        {"UTF-16 BE mark", QByteArrayLiteral("\xFE\xFF"
                                             "\0K\0\xF6\0l\0n\0 \x20\xAC")},
        {"UTF-8 mark", QByteArrayLiteral("\xEF\xBB\xBF"
                                         "K\xC3\xB6ln \xE2\x82\xAC")},
        {"UTF-8 saved twice with a mark", QByteArrayLiteral("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                            "K\xC3\xB6ln \xE2\x82\xAC")},
        {"valid UTF-8", QByteArrayLiteral("K\xC3\xB6ln \xE2\x82\xAC")},
        {"Windows-1252", QByteArrayLiteral("K\xF6ln \x80")},
    };
    for (const TDecodeCase& c : cases)
        EXPECT_EQ(DecodeText(c.Bytes), koeln) << c.Why;
    // A single 0x80 is not valid UTF-8, so it falls back to the code page and becomes the euro
    // sign.
    EXPECT_EQ(DecodeText(QByteArrayLiteral("\x80")), QStringLiteral("\u20ac"));
    EXPECT_EQ(DecodeText(QByteArray()), QString());

    const QString file = Env.WriteFile(QStringLiteral("ansi.txt"), "K\xF6ln \x80");
    // ReadTextFile decodes a file the same way, so ANSI bytes on disk come back as the same text.
    EXPECT_EQ(ReadTextFile(file), koeln);
}
