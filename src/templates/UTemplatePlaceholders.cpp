/*
 * Expands the placeholders in a text area's text into what they stand for. These include counts
 * from the layout, the current date and time, calendar cells and month lines, and details and
 * camera data of the picture shown by the area with the same number. ReplacePlaceholders works on
 * one copy of the text in a fixed order. Simple tags go through ReplaceFirst and change only their
 * first occurrence. Day, month and exif tags go through ReplaceAll, which rebuilds the text in one
 * pass. ShownText joins the lines, expands them and splits them again only when something changed.
 */
#include "UTemplatePlaceholders.h"

#include "UPATemplate.h"

#include "pictures/UExifManager.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <functional>
#include <optional>

namespace ovo {

namespace {

// "<Day" + separator + cc + separator + mm + separator + yyyy + ">"
constexpr qsizetype DayTagLength = 16;
// "<Month" + separator + mm + separator + yyyy, and a ">" right after it when there is one
constexpr qsizetype MonthTagLength = 14;
// A "<Rem" with no ">" within this reach is left in the text.
constexpr qsizetype RemarkReach = 255; // the ">" of a remark lies within this of its "<"
// Example: in "<Img exif Model>" the ">" lies 15 characters after the "<".
constexpr qsizetype ExifReach = 50;

const QString Blank = QStringLiteral(" ");

QString OrBlank(const QString& value)
{
    // A value that comes out empty is written as one blank, so a line that held only a tag keeps
    // one character.
    return value.isEmpty() ? Blank : value;
}

// The first occurrence only; the value is made only when the tag is there.
void ReplaceFirst(QString& text, const QString& tag, const std::function<QString()>& value)
{
    // Later occurrences of the same tag stay as typed.
    const qsizetype at = text.indexOf(tag);
    if (at >= 0)
        text.replace(at, tag.size(), OrBlank(value()));
}

std::optional<int> Number(const QString& text, qsizetype at, qsizetype length)
{
    // A number running past the end, or one that QString::toInt rejects, gives nullopt.
    if (at + length > text.size())
        return std::nullopt;
    bool ok = false;
    const int value = text.mid(at, length).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A tag found in a text: how many characters it takes and what stands for it.
struct TFound {
    qsizetype Length;
    QString Value;
};

// Every tag, in one pass, so that no value is taken for a tag and a long text costs no more
// than its length. take ends the search with nullopt: that tag and the ones after it stay.
void ReplaceAll(QString& text, const QString& tag,
                const std::function<std::optional<TFound>(qsizetype at)>& take)
{
    qsizetype at = text.indexOf(tag);
    if (at < 0)
        return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    // Each search runs in the original text from just past the last tag, so a value that holds the
    // tag is never expanded again.
    for (; at >= 0; at = text.indexOf(tag, from)) {
        const std::optional<TFound> found = take(at);
        // This tag and everything after it reach the output through the tail append below.
        if (!found)
            break;
        out += QStringView(text).mid(from, at - from);
        out += found->Value;
        from = at + found->Length;
    }
    out += QStringView(text).mid(from);
    text = out;
}

void ReplaceDays(QString& text)
{
    ReplaceAll(text, QStringLiteral("<Day"), [&text](qsizetype at) -> std::optional<TFound> {
        // Fixed offsets in "<Day cc mm yyyy>": cell at 5, month at 8, year at 11. Any character
        // serves as a separator or closer, as long as all 16 characters exist.
        const auto cell = Number(text, at + 5, 2);
        const auto month = Number(text, at + 8, 2);
        const auto year = Number(text, at + 11, 4);
        if (!cell || !month || !year || at + DayTagLength > text.size())
            return std::nullopt;
        return TFound{DayTagLength, DayCell(*cell, *month, *year)};
    });
}

void ReplaceMonths(QString& text)
{
    ReplaceAll(text, QStringLiteral("<Month"), [&text](qsizetype at) -> std::optional<TFound> {
        const auto month = Number(text, at + 7, 2);
        const auto year = Number(text, at + 10, 4);
        // A month tag whose numbers cannot be read stops the search; it and later month tags stay.
        if (!month || !year)
            return std::nullopt;
        qsizetype length = MonthTagLength;
        // With ">" right after the year the tag takes 15 characters, without it 14; any other
        // character there stays in the text.
        if (at + length < text.size() && text.at(at + length) == QLatin1Char('>'))
            ++length;
        return TFound{length, OrBlank(MonthLine(*month, *year))};
    });
}

void ReplaceRemark(QString& text)
{
    const qsizetype at = text.indexOf(QLatin1String("<Rem"));
    if (at < 0)
        return;
    // The search starts 5 past the "<", beyond "<Rem" and its separator. The whole remark,
    // brackets included, becomes one blank, and only the first remark in a text is removed.
    const qsizetype end = text.indexOf(QLatin1Char('>'), at + 5);
    if (end < 0 || end - at > RemarkReach)
        return;
    text.replace(at, end - at + 1, Blank);
}

QString SizeInMegabytes(qint64 bytes)
{
    // 1048576 bytes to a megabyte, two decimals in the user's locale: 3145728 bytes gives "3.00
    // MB", or "3,00 MB" where the comma is the decimal sign.
    return QLocale().toString(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// The "<Img" placeholders of one text, from one picture or none.
class TPictureValues {
public:
    explicit TPictureValues(TPImage* picture)
        : Picture(picture)
    {
        // Only a picture whose info has not been read is asked, and what it finds stays on the
        // picture for later texts.
        if (Picture && !Picture->InfoRead()) {
            try {
                Picture->ReadInfo();
            } catch (const std::exception&) {
                // What is known stays; the rest shows as 0.
            }
        }
    }

    void Replace(QString& text)
    {
        using Value = std::function<QString(const TPImage&)>;
        const std::pair<const char*, Value> simple[] = {
            {"<Img name>", [](const TPImage& p) { return QFileInfo(p.FileName).fileName(); }},
            {"<Img size>", [](const TPImage& p) { return SizeInMegabytes(p.FileSize); }},
            {"<Img colors>",
             [](const TPImage& p) {
                 // Example: 24 bits per pixel give "16777216"; an unread picture with 0 bits gives
                 // "1".
                 return QString::number(std::pow(2.0, p.BitsPerPixel), 'f', 0);
             }},
            {"<Img width>", [](const TPImage& p) { return QString::number(p.PixelWidth); }},
            {"<Img height>", [](const TPImage& p) { return QString::number(p.PixelHeight); }},
            {"<Img widthCM>",
             [](const TPImage& p) { return QString::number(std::lround(p.PrintWidth)); }},
            {"<Img heightCM>",
             [](const TPImage& p) { return QString::number(std::lround(p.PrintHeight)); }},
            {"<Img remark>", [](const TPImage& p) { return p.Remark; }},
            {"<Img remark2>", [](const TPImage& p) { return p.Remark2; }},
            {"<Img category>", [](const TPImage& p) { return p.Category; }},
        };
        for (const auto& [tag, value] : simple) {
            // Without a feeding picture the value is empty, so each of these tags becomes a blank.
            ReplaceFirst(text, QLatin1String(tag),
                         [&, value = value] { return Picture ? value(*Picture) : QString(); });
        }
        // None of the simple tags begin with "<Img exif", so they never consume each other's text.
        ReplaceExif(text);
    }

private:
    // "<Img exif" + separator + name + ">", the ">" within ExifReach of the "<".
    void ReplaceExif(QString& text)
    {
        const QString tag = QStringLiteral("<Img exif");
        ReplaceAll(text, tag, [&](qsizetype at) -> std::optional<TFound> {
            // The name begins one past the tag, after its separator: in "<Img exif Model>" it runs
            // from 10 up to the ">" at 15.
            const qsizetype nameAt = at + tag.size() + 1;
            const qsizetype end = text.indexOf(QLatin1Char('>'), nameAt);
            // An unclosed or over-long exif tag stops the search, so it and every exif tag after
            // it stay in the text.
            if (end < 0 || end - at > ExifReach)
                return std::nullopt;
            return TFound{end - at + 1, OrBlank(Exif(text.mid(nameAt, end - nameAt)))};
        });
    }

    QString Exif(const QString& name)
    {
        if (!Picture)
            return QString();
        // The file's own camera data: a temporary copy carries none.
        if (!Tags)
            Tags = ExifManager().ReadTags(Picture->FileName);
        const int tag = ExifTagOfName(name);
        // Tags are keyed by their decimal number; an unknown name (0), or a tag the file lacks,
        // gives an empty value, which is shown as a blank.
        return tag > 0 ? Tags->value(QString::number(tag)).Value : QString();
    }

    TPImage* Picture;
    std::optional<TExifTagList> Tags;
};

// The English names of the camera tags the EXIF reader lists, as the EXIF standard spells them.
const QHash<QString, int>& ExifNames()
{
    // Built once on first use. Keys are lower-cased and so is the name looked up, so "Model" and
    // "MODEL" match alike; "ISO" is a second name for the tag of ISOSpeedRatings.
    static const QHash<QString, int> names = [] {
        const std::pair<const char*, int> table[] = {
            {"ImageWidth", 256},
            {"ImageLength", 257},
            {"BitsPerSample", 258},
            {"Compression", 259},
            {"PhotometricInterpretation", 262},
            {"ImageDescription", 270},
            {"Make", 271},
            {"Model", 272},
            {"StripOffsets", 273},
            {"Orientation", 274},
            {"SamplesPerPixel", 277},
            {"RowsPerStrip", 278},
            {"StripByteCounts", 279},
            {"XResolution", 282},
            {"YResolution", 283},
            {"PlanarConfiguration", 284},
            {"ResolutionUnit", 296},
            {"TransferFunction", 301},
            {"Software", 305},
            {"DateTime", 306},
            {"Artist", 315},
            {"WhitePoint", 318},
            {"PrimaryChromaticities", 319},
            {"JPEGInterchangeFormat", 513},
            {"JPEGInterchangeFormatLength", 514},
            {"YCbCrCoefficients", 529},
            {"YCbCrSubSampling", 530},
            {"YCbCrPositioning", 531},
            {"ReferenceBlackWhite", 532},
            {"Copyright", 33432},
            {"ExposureTime", 33434},
            {"FNumber", 33437},
            {"ExposureProgram", 34850},
            {"SpectralSensitivity", 34852},
            {"ISOSpeedRatings", 34855},
            {"ISO", 34855},
            {"OECF", 34856},
            {"ExifVersion", 36864},
            {"DateTimeOriginal", 36867},
            {"DateTimeDigitized", 36868},
            {"ComponentsConfiguration", 37121},
            {"CompressedBitsPerPixel", 37122},
            {"ShutterSpeedValue", 37377},
            {"ApertureValue", 37378},
            {"BrightnessValue", 37379},
            {"ExposureBiasValue", 37380},
            {"MaxApertureValue", 37381},
            {"SubjectDistance", 37382},
            {"MeteringMode", 37383},
            {"LightSource", 37384},
            {"Flash", 37385},
            {"FocalLength", 37386},
            {"MakerNote", 37500},
            {"UserComment", 37510},
            {"SubSecTime", 37520},
            {"SubSecTimeOriginal", 37521},
            {"SubSecTimeDigitized", 37522},
            {"FlashpixVersion", 40960},
            {"ColorSpace", 40961},
            {"PixelXDimension", 40962},
            {"PixelYDimension", 40963},
            {"FlashEnergy", 41483},
            {"SpatialFrequencyResponse", 41484},
            {"FocalPlaneXResolution", 41486},
            {"FocalPlaneYResolution", 41487},
            {"FocalPlaneResolutionUnit", 41488},
            {"SubjectLocation", 41492},
            {"ExposureIndex", 41493},
            {"SensingMethod", 41495},
            {"FileSource", 41728},
            {"SceneType", 41729},
            {"CFAPattern", 41730},
        };
        QHash<QString, int> out;
        for (const auto& [name, tag] : table)
            out.insert(QString::fromLatin1(name).toLower(), tag);
        return out;
    }();
    return names;
}

} // namespace

const TPATemplateArea* FeedingArea(const TPATemplate& layout, int areaNr)
{
    // Area numbers start at 1. Otherwise the first area in stacking order with this number that
    // shows a picture owned elsewhere is returned; an area that owns its picture never feeds a
    // text.
    if (areaNr <= 0)
        return nullptr;
    for (const auto& area : layout.Areas)
        if (area->AreaNr == areaNr && area->Picture && !area->OwnsPicture)
            return area.get();
    return nullptr;
}

QString DayCell(int cell, int month, int year)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return Blank;
    const int weekday = first.dayOfWeek(); // Monday 1 .. Sunday 7
    // Cells count a month grid from 1 with Monday first. Example: if the month begins on a
    // Wednesday (3), cell 3 gives 1 and cell 2 a blank; in a 31-day month cell 33 gives 31 and
    // cell 34 a blank.
    const int day = cell - weekday + 1;
    if (cell < weekday || day > first.daysInMonth())
        return Blank;
    return QString::number(day);
}

QString MonthLine(int month, int year)
{
    const QDate first(year, month, 1);
    // An invalid month such as 13 gives an empty line, which ReplaceMonths turns into a blank.
    if (!first.isValid())
        return QString();
    // The % 7 turns Monday 1 to Sunday 7 into Sunday 0 and Saturday 6. The line is indented three
    // blanks per day before the first, and each day number is followed by one blank: a month
    // beginning on Wednesday starts with nine blanks, then "1 2 3 ".
    const int before = first.dayOfWeek() % 7; // Sunday begins the week
    QString line(3 * before, QLatin1Char(' '));
    for (int day = 1; day <= first.daysInMonth(); ++day)
        line += QString::number(day) + QLatin1Char(' ');
    return line;
}

int ExifTagOfName(const QString& name)
{
    const QString key = name.trimmed();
    bool number = false;
    const int tag = key.toInt(&number);
    // Surrounding spaces were dropped. A number is taken as the tag itself, so "271" and "Make"
    // ask for the same tag; zero or a negative number gives 0, meaning none.
    if (number)
        return tag > 0 ? tag : 0;
    return ExifNames().value(key.toLower(), 0);
}

QString ReplacePlaceholders(const QString& text, const TPATemplate& layout,
                            const TPATemplateArea& area)
{
    // With no "<" the text holds no tag and comes back unchanged.
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString out = text;
    // Each of these replaces only its first occurrence; date and time come from the system clock,
    // formatted in the user's locale.
    ReplaceFirst(out, QStringLiteral("<Number>"), [&] { return QString::number(area.AreaNr); });
    ReplaceFirst(out, QStringLiteral("<Date>"),
                 [] { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); });
    ReplaceFirst(out, QStringLiteral("<Time>"),
                 [] { return QLocale().toString(QTime::currentTime(), QLocale::LongFormat); });
    ReplaceFirst(out, QStringLiteral("<Year>"),
                 [] { return QDate::currentDate().toString(QStringLiteral("yyyy")); });
    ReplaceFirst(out, QStringLiteral("<Pages>"),
                 [&] { return QString::number(layout.PageCount()); });
    ReplaceFirst(out, QStringLiteral("<Page>"), [&] { return QString::number(area.Page); });
    ReplaceFirst(out, QStringLiteral("<Images>"),
                 [&] { return QString::number(layout.ImageCount()); });
    ReplaceDays(out);
    ReplaceMonths(out);
    // Calendar tags inside a remark are expanded first, so the remark's reach of 255 is measured
    // on the expanded text.
    ReplaceRemark(out);
    // Values this program does not have.
    for (const char* tag : {"<Web name>", "<Web info>", "<Web firm name>", "<Web firm info>",
                            "<Web date>", "<Web images>", "<VC name>", "<VC street>", "<VC city>"})
        ReplaceFirst(out, QLatin1String(tag), [] { return QString(); });
    // Looked up only when a picture tag is present, which avoids reading the picture's info; with
    // no feeding area every picture tag becomes a blank.
    if (out.contains(QLatin1String("<Img "))) {
        const TPATemplateArea* feeding = FeedingArea(layout, area.AreaNr);
        // These values last for this one text, so camera data is read again for the next.
        TPictureValues(feeding ? feeding->Picture.get() : nullptr).Replace(out);
    }
    return out;
}

QStringList ShownText(const TPATemplate& layout, const TPATemplateArea& area)
{
    const QStringList& lines = area.Text.Lines;
    if (layout.ShowVariables || lines.isEmpty())
        return lines;
    // Joined so the whole text is expanded at once; a remark spanning lines is removed with the
    // line breaks inside it, so the result may have fewer lines.
    const QString joined = lines.join(QLatin1Char('\n'));
    const QString shown = ReplacePlaceholders(joined, layout, area);
    // Unchanged text returns the stored list itself instead of splitting it again.
    return shown == joined ? lines : shown.split(QLatin1Char('\n'));
}

} // namespace ovo
