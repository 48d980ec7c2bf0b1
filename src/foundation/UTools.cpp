/*
 * Locale-independent helpers the rest of the program shares: Windows-1252 and byte-order-mark
 * aware text conversion, file copying and case-correcting path lookup, XML and URL escaping,
 * decimal parsing and formatting, version numbers, checksums, rectangle geometry and a reversible
 * byte scrambler. The shared state is the dealer lookup, stored by SetDealerLookup and read
 * through DealerValue by VersionSource and FormatLength. The rest is built lazily once: the
 * code-page table behind FromAnsi and ToAnsi, its reverse map, and a C locale. DecodeText falls
 * back to that table when the bytes carry no mark and are not valid UTF-8.
 */
#include "UTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <optional>

namespace ovo {

namespace {

// A function-local static, so the lookup exists on first use whatever the order of static
// initialisation.
TDealerLookup& Lookup()
{
    static TDealerLookup lookup;
    return lookup;
}

// Adds owner write to the existing permissions so that a read-only file can still be removed; the
// result is not checked.
void MakeWritable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
}

// The C locale fixes the meaning whatever the user's settings: the point is the only decimal mark,
// and with group separators rejected "1,000" fails instead of reading as 1000.
std::optional<double> CLocaleNumber(const QString& text)
{
    static const QLocale c = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        return locale;
    }();
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString VersionSource(bool fromFile)
{
    QString text = fromFile ? QString() : DealerValue(QStringLiteral("SID"), QString());
    if (text.isEmpty())
        text = QStringLiteral(OVO_FILE_VERSION);
    if (text.isEmpty())
        text = QStringLiteral("1.0.0.0");
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const qsizetype after = text.indexOf(QLatin1String(": "));
        text = after >= 0 ? text.mid(after + 2) : QString();
    }
    return text.trimmed();
}

// Always at least four numbers, with a piece that is not a number counting as 0: "2.x" gives
// 2,0,0,0.
QList<int> VersionNumbers(const QString& text)
{
    QList<int> parts;
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok);
        parts.append(ok ? value : 0);
    }
    while (parts.size() < 4)
        parts.append(0);
    return parts;
}

// Decodes every byte once through the Windows-1252 codec. Latin-1 stands in when the codec is
// missing or gives other than 256 characters, so index 0 to 255 always exists.
const QString& AnsiTable()
{
    static const QString table = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1252");
        const QString text = decoder.isValid() ? QString(decoder(all)) : QString();
        return text.size() == 256 ? text : QString::fromLatin1(all);
    }();
    return table;
}

} // namespace

void SetDealerLookup(TDealerLookup lookup)
{
    Lookup() = std::move(lookup);
}

QString DealerValue(const QString& key, const QString& fallback)
{
    const TDealerLookup& lookup = Lookup();
    return lookup ? lookup(key, fallback) : fallback;
}

// One character per byte by table lookup, so no input fails and the length is kept.
QString FromAnsi(const QByteArray& text)
{
    const QString& table = AnsiTable();
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = table.at(uchar(text.at(i)));
    return out;
}

QByteArray ToAnsi(const QString& text)
{
    // Holds only bytes 128 to 255, because below 128 a UTF-16 unit is its own byte.
    static const QHash<char16_t, char> reverse = [] {
        QHash<char16_t, char> map;
        const QString& table = AnsiTable();
        for (int i = 128; i < 256; ++i)
            map.insert(table.at(i).unicode(), char(i));
        return map;
    }();
    // One byte per UTF-16 unit: each half of a surrogate pair, like any character outside the code
    // page, becomes '?'.
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        out[i] = c < 128 ? char(c) : reverse.value(c, '?');
    }
    return out;
}

QString DecodeText(const QByteArray& bytes)
{
    QString text;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder(bytes);
    } else {
        // Any invalid UTF-8 sequence sends the whole input to Windows-1252, which accepts every
        // byte.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError())
            text = FromAnsi(bytes);
    }
    // The decoder drops the mark; a second one (a file saved twice with one) is no text either.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return DecodeText(file.readAll());
}

// Removes only files in the folder itself whose extension is INF or PCS in any case, hidden and
// system files included. A failed removal is passed over.
void DeleteInfFiles(const QString& folder)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        const QString suffix = QFileInfo(name).suffix().toUpper();
        if (suffix != QLatin1String("INF") && suffix != QLatin1String("PCS"))
            continue;
        const QString path = dir.filePath(name);
        MakeWritable(path);
        QFile::remove(path);
    }
}

// The result is true only when the copied count matches the source's size and the flush succeeds.
bool CopyFileStream(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // Opening the target would truncate the source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 copied = 0;
    QByteArray buffer;
    // Reads 64 KiB blocks until an empty read; a short write stops the copy at once.
    while (!(buffer = in.read(1 << 16)).isEmpty()) {
        if (out.write(buffer) != buffer.size())
            return false;
        copied += buffer.size();
    }
    return copied == in.size() && out.flush();
}

// Gives 0 for an empty file and also for one that cannot be opened.
qint64 FileSizeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

bool PathExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// Corrects only the last segment, to the first entry in its folder equal without regard to case. A
// path that exists, or one with no such entry, comes back unchanged.
QString ExactName(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return path.left(path.size() - info.fileName().size()) + entry;
    return path;
}

// Corrects each segment from the left with ExactName, so "/Data/orders/X.txt" on a disk holding
// "/data/Orders/x.txt" gives the latter. At the first unmatched segment the rest is appended as
// written, joined with '/'.
QString ExactPath(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::fromNativeSeparators(path);
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString built;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            built += QLatin1Char('/');
        const QString next = built + parts.at(i);
        // Empty segments (a leading '/'), "." and ".." are carried over as they are.
        if (parts.at(i).isEmpty() || parts.at(i) == QLatin1String(".")
            || parts.at(i) == QLatin1String("..")) {
            built = next;
            continue;
        }
        const QString exact = ExactName(next);
        if (!QFileInfo::exists(exact))
            return built + parts.mid(i).join(QLatin1Char('/'));
        built = exact;
    }
    return built;
}

// The ampersand goes first; otherwise the entities just inserted would be escaped again.
QString XmlEscape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("&"), QLatin1String("&amp;"));
    out.replace(QLatin1String("\""), QLatin1String("&quot;"));
    out.replace(QLatin1String("'"), QLatin1String("&apos;"));
    out.replace(QLatin1String("<"), QLatin1String("&lt;"));
    out.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return out;
}

QString XmlUnescape(const QString& text)
{
    // The order is part of the contract: "&amp;lt;" becomes "<".
    QString out = text;
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return out;
}

// Escapes only bytes from 128 up and the eight listed characters, in upper-case hex: "a b" gives
// "a%20b" and byte 0xE9 gives "%E9". '/', '?' and '=' pass unchanged.
QByteArray UrlEncode(const QByteArray& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3 / 2);
    for (const char c : text) {
        const uchar b = uchar(c);
        if (b >= 128 || QByteArrayView(" #%&*+<>").contains(c)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

QString CommaToPoint(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Includes the colon, so "Key: v" gives "Key:"; empty without one.
QString TextUpToColon(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon + 1);
}

double ParseDecimal(const QString& text)
{
    // Either separator is accepted, one of them once; group separators are not.
    QString comma = text.trimmed();
    // Turning the first point into a comma lets "1.5" and "1,5" both parse as 1.5. "1.2.3" keeps a
    // point and "1,000.5" gets two commas, so both go to the second try, fail there and throw.
    const qsizetype point = comma.indexOf(QLatin1Char('.'));
    if (point >= 0)
        comma[point] = QLatin1Char(',');
    if (comma.count(QLatin1Char(',')) <= 1 && !comma.contains(QLatin1Char('.'))) {
        if (auto value = CLocaleNumber(CommaToPoint(comma)))
            return *value;
    }
    if (auto value = CLocaleNumber(CommaToPoint(text)))
        return *value;
    throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
}

double ParsePointDecimal(const QString& text, double fallback)
{
    return CLocaleNumber(text).value_or(fallback);
}

// Accepts comma or point; any failure gives 0.
double ParseAnyDecimal(const QString& text)
{
    return CLocaleNumber(CommaToPoint(text)).value_or(0.0);
}

QString FormatMoney3(double value, bool point)
{
    if (point)
        return QString::asprintf("%2.3f", value);
    return QLocale().toString(value, 'f', 3).rightJustified(2);
}

// nearbyint uses the current rounding mode, nearest-even by default: RoundDecimals(0.25, 1) scales
// to 2.5, rounds to 2 and gives 0.2.
double RoundDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

// Rounds by formatting and reading back: 1.23456 with 2 gives 1.23.
double FixedDecimals(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toDouble();
}

// A missing, unparsable or zero factor counts as 1. With factor 0.3937 and unit "in", 12.34 cm
// gives 4.858, shown as "4.9 in" with the user's decimal mark.
QString FormatLength(double cm)
{
    double factor =
        ParseAnyDecimal(DealerValue(QStringLiteral("CS_UNITSOFMESSUREMENTFACTOR"), QString()));
    if (factor == 0.0)
        factor = 1.0;
    const QString unit = DealerValue(QStringLiteral("CS_UNITSOFMESSUREMENT"), QStringLiteral("cm"));
    const QString number = QLocale().toString(RoundDecimals(cm * factor, 1), 'f', 1);
    return number.rightJustified(2) + QLatin1Char(' ') + unit;
}

int VersionPart(int n, bool fromFile)
{
    if (n < 1 || n > 4)
        return 255;
    const QStringList parts = VersionSource(fromFile).split(QLatin1Char('.'));
    if (parts.size() < n)
        return 255;
    bool ok = false;
    const int value = parts.at(n - 1).trimmed().toInt(&ok);
    return ok ? value : 255;
}

QString VersionText(bool fromFile)
{
    QStringList parts;
    for (int n = 1; n <= 4; ++n)
        parts.append(QString::number(VersionPart(n, fromFile)));
    return parts.join(QLatin1Char('.'));
}

// Drops each side's text up to its first space, so "Version 2.10" against "2.9" compares 2,10 with
// 2,9 numerically and gives 1.
int CompareVersions(const QString& a, const QString& b)
{
    const auto afterSpace = [](const QString& text) {
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        return space < 0 ? text : text.mid(space + 1);
    };
    const QString left = afterSpace(a);
    const QString right = afterSpace(b);
    if (left == right)
        return 0;
    const QList<int> l = VersionNumbers(left);
    const QList<int> r = VersionNumbers(right);
    for (int i = 0; i < 4; ++i) {
        if (l.at(i) != r.at(i))
            return l.at(i) > r.at(i) ? 1 : -1;
    }
    return 0;
}

QString Md5OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString Md5OfText(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// XOR of each byte times its position over the first 4096 bytes, so the first byte never counts.
// Bytes 7, 3, 5 give (1*3) ^ (2*5) = 9.
int CatalogueCheckValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(4096);
    int value = 0;
    for (int i = 0; i < head.size(); ++i)
        value ^= i * int(uchar(head.at(i)));
    return value;
}

QRect DeflateRect(const QRect& rect, int d)
{
    return rect.adjusted(d, d, -d, -d);
}

QRect CropToAspect(const QRect& rect, int w, int h)
{
    // The largest centred part of the aspect is the same box the fit rule gives.
    return FitToAspect(rect, w, h);
}

// Returns the largest centred w:h box. A 200 by 100 rect at 1:1 gives 100 by 100, 50 in from the
// left. A zero aspect or empty rect comes back unchanged.
QRect FitToAspect(const QRect& rect, int w, int h)
{
    const qint64 width = rect.width();
    const qint64 height = rect.height();
    if (w == 0 || h == 0 || width == 0 || height == 0)
        return rect;
    if (width * h >= qint64(w) * height) {
        const int fitted = int(std::lround(double(w) * double(height) / double(h)));
        return QRect(rect.left() + int(width - fitted) / 2, rect.top(), fitted, int(height));
    }
    const int fitted = int(std::lround(double(h) * double(width) / double(w)));
    return QRect(rect.left(), rect.top() + int(height - fitted) / 2, int(width), fitted);
}

// Left and right keep a 5-pixel margin; any other value aligns left.
int AlignedTextX(TTextAlignment kind, int boxLeft, int boxWidth, int textWidth)
{
    switch (kind) {
    case TTextAlignment::Right:
        return boxLeft + boxWidth - 5 - textWidth;
    case TTextAlignment::Centre:
        return boxLeft + (boxWidth - textWidth) / 2;
    case TTextAlignment::Left:
        break;
    }
    return boxLeft + 5;
}

// XORs each byte with the state's high byte, then sets the state to addend + multiplier * (state +
// output byte), modulo 65536. Feeding the output byte lets Unscramble follow the same states. With
// key 0x0100, multiplier 1 and addend 0, 'A' (0x41) becomes 0x40 and the state 0x0140.
QByteArray ScrambleText(const QByteArray& text, quint16 key, quint16 multiplier, quint16 addend)
{
    QByteArray out;
    out.reserve(text.size());
    quint16 running = key;
    for (const char c : text) {
        const uchar scrambled = uchar(c) ^ uchar(running >> 8);
        out += char(scrambled);
        running = quint16(addend + quint32(multiplier) * quint16(running + scrambled));
    }
    return out.toBase64();
}

// Takes raw bytes, not Base64.
QByteArray Unscramble(const QByteArray& scrambled, quint16 key, quint16 multiplier, quint16 addend)
{
    QByteArray out;
    out.reserve(scrambled.size());
    quint16 running = key;
    for (const char c : scrambled) {
        const uchar stored = uchar(c);
        out += char(stored ^ uchar(running >> 8));
        running = quint16(addend + quint32(multiplier) * quint16(running + stored));
    }
    return out;
}

} // namespace ovo
