#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <stdexcept>

namespace ovo {

// Raised by ParseDecimal for a text that is no number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The foundation asks the dealer configuration for a few keys (AppCaption, SID, ICONPATH, the
// length unit). The shell installs the lookup; without one every key takes its fallback.
using TDealerLookup = std::function<QString(const QString& key, const QString& fallback)>;
void SetDealerLookup(TDealerLookup lookup);
QString DealerValue(const QString& key, const QString& fallback);

// Windows-1252, the single-byte code page this program's data files and peers speak.
QString FromAnsi(const QByteArray& text);
// Characters outside the code page become "?".
QByteArray ToAnsi(const QString& text);

// Text by its byte order mark (UTF-8, UTF-16 or UTF-32, either order), else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252.
QString DecodeText(const QByteArray& bytes);

// Files
// A text file decoded by DecodeText; empty when it cannot be read.
QString ReadTextFile(const QString& path);
void DeleteInfFiles(const QString& folder);
bool CopyFileStream(const QString& source, const QString& target);
qint64 FileSizeOf(const QString& path);
bool PathExists(const QString& path);
// The name as stored on disk; a case-insensitive match stands in where the file system is not.
QString ExactName(const QString& path);
QString ExactPath(const QString& path);

// Text
QString XmlEscape(const QString& text);
QString XmlUnescape(const QString& text);
QByteArray UrlEncode(const QByteArray& text);
QString CommaToPoint(const QString& text);
QString BoolText(bool value);
QString TextUpToColon(const QString& text);

// Numbers, independent of the user's locale
double ParseDecimal(const QString& text);
double ParsePointDecimal(const QString& text, double fallback);
double ParseAnyDecimal(const QString& text);
QString FormatMoney3(double value, bool point);
double RoundDecimals(double value, int decimals); // halves to even
double FixedDecimals(double value, int decimals);
QString FormatLength(double cm);

// Versions
int VersionPart(int n, bool fromFile = false);
QString VersionText(bool fromFile = false);
int CompareVersions(const QString& a, const QString& b);

// Checksums
QString Md5OfFile(const QString& path);
QString Md5OfText(const QByteArray& text);
int CatalogueCheckValue(const QString& path);

// Geometry
QRect DeflateRect(const QRect& rect, int d);
QRect CropToAspect(const QRect& rect, int w, int h);
QRect FitToAspect(const QRect& rect, int w, int h);
enum class TTextAlignment { Left = 0, Right = 1, Centre = 2 };
int AlignedTextX(TTextAlignment kind, int boxLeft, int boxWidth, int textWidth);

QByteArray ScrambleText(const QByteArray& text, quint16 key, quint16 multiplier, quint16 addend);
// The reverse on the raw scrambled bytes (ScrambleText gives them Base64-encoded).
QByteArray Unscramble(const QByteArray& scrambled, quint16 key, quint16 multiplier, quint16 addend);

} // namespace ovo
