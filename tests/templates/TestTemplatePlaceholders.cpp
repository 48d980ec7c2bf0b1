#include "templates/UPATemplate.h"
#include "templates/UTemplatePlaceholders.h"

#include "LayoutFixture.h"

#include <QDate>
#include <QLocale>

using namespace ovo;
using namespace ovo::test;

namespace {

// A camera picture stored 1181 x 591 and turned by its orientation (6: a quarter turn
// clockwise), so upright 591 x 1181 pixels; its camera data names no resolution, which means
// 72 dpi: 20.8 x 41.7 cm. The file is padded to 1.5 MiB.
QByteArray CameraPicture()
{
    QByteArray bytes = WithStamp(FlatJpeg(1181, 591, {90, 120, 200}), FlatJpeg(16, 8), 6);
    bytes.append(QByteArray(1572864 - bytes.size(), '\0')); // after the end of the picture
    return bytes;
}

QString Spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

QString Days(int last)
{
    QString out;
    for (int day = 1; day <= last; ++day)
        out += QString::number(day) + QLatin1Char(' ');
    return out;
}

class TemplatePlaceholdersTest : public OvoTest {
protected:
    void SetUp() override
    {
        Saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString camera =
            Env.WriteFile(QStringLiteral("pictures/camera.jpg"), CameraPicture());
        const QString other = Env.WriteFile(QStringLiteral("pictures/other.jpg"), FlatJpeg(20, 20));

        // Page 1: an area of the same number that owns its picture, as read from a file.
        TPATemplateArea* owned = Layout.AddArea(akImage, 1);
        owned->AreaNr = 4;
        owned->SetPicture(std::make_shared<TPImage>(other), true);
        Text = Layout.AddArea(akText, 2);
        Text->AreaNr = 4;
        // Page 3: the customer's picture, shown by the area but not its own.
        auto shared = std::make_shared<TPImage>(camera);
        shared->Remark = QStringLiteral("Urlaub");
        shared->Category = QStringLiteral("Sommer");
        Shared = shared;
        TPATemplateArea* feeding = Layout.AddArea(akImage, 3);
        feeding->AreaNr = 4;
        feeding->SetPicture(shared, false);
        Unfed = Layout.AddArea(akText, 3);
        Unfed->AreaNr = 5;
    }

    void TearDown() override { QLocale::setDefault(Saved); }

    QString Shown(const QString& text, TPATemplateArea* area = nullptr)
    {
        TPATemplateArea* target = area ? area : Text;
        target->Text.Lines = text.split(QLatin1Char('\n'));
        return ShownText(Layout, *target).join(QLatin1Char('\n'));
    }

    QLocale Saved;
    TPATemplate Layout;
    TPATemplateArea* Text = nullptr;
    TPATemplateArea* Unfed = nullptr;
    std::shared_ptr<TPImage> Shared;
};

struct TCase {
    QString Text;
    QString Shown;
};

TEST_F(TemplatePlaceholdersTest, EachPlaceholderShowsItsValue)
{
    const QString may2024 = Spaces(9) + Days(31);       // the 1st is a Wednesday
    const QString september2024 = Days(30);             // the 1st is a Sunday
    const QString february2024 = Spaces(12) + Days(29); // a Thursday; a leap year
    const TCase cases[] = {
        {"no placeholder < here >", "no placeholder < here >"},
        {"<Number>", "4"},
        {"<Number>/<Number>", "4/<Number>"}, // the first occurrence only
        {"<Page> of <Pages>", "2 of 3"},
        {"<Images>", "2"},
        {"<Year>", QString::number(QDate::currentDate().year())},
        {"<number>", "<number>"}, // case matters
        // Calendar cells, weeks from Monday.
        {"<Day.01.05.2024>", " "},
        {"<Day.03.05.2024>", "1"},
        {"<Day.33.05.2024>", "31"},
        {"<Day.34.05.2024>", " "},
        {"<Day-07-09-2024>", "1"},
        {"<Day 04 02 2024>", "1"},
        {"<Day.32.02.2024>", "29"},
        {"<Day.33.02.2024>", " "},
        {"<Day.03.05.2024>|<Day.04.05.2024>|<Day.05.05.2024>", "1|2|3"},
        {"<Day.03.05.2024> <Day.xx.05.2024> <Day.04.05.2024>",
         "1 <Day.xx.05.2024> <Day.04.05.2024>"},
        {"<Day.03.05.20", "<Day.03.05.20"},
        // Month lines, weeks from Sunday; the closing ">" is optional.
        {"<Month:05.2024>", may2024},
        {"<Month:05.2024", may2024},
        {"<Month/09/2024>x", september2024 + "x"},
        {"<Month.02.2024>\n<Month.09.2024>", february2024 + "\n" + september2024},
        {"<Month:13.2024>", " "},
        {"<Month:ab.2024> <Month:05.2024>", "<Month:ab.2024> <Month:05.2024>"},
        // Remarks vanish; their ">" must come within 255 characters.
        {"a<Rem:note>b", "a b"},
        {"<Rem:x><Rem:y>", " <Rem:y>"},
        {"<Rem:" + QString(260, 'z') + ">", "<Rem:" + QString(260, 'z') + ">"},
        {"<Rem:" + QString(249, 'z') + ">", " "},
        {"<Web name>|<Web info>|<Web firm name>|<Web firm info>|<Web date>|<Web images>|"
         "<VC name>|<VC street>|<VC city>",
         " | | | | | | | | "},
        // The picture of the area of the same number that does not own it.
        {"<Img name>", "camera.jpg"},
        {"<Img width> x <Img height>", "591 x 1181"},
        {"<Img widthCM> x <Img heightCM>", "21 x 42"},
        {"<Img colors>", "16777216"},
        {"<Img size>", "1.50 MB"},
        {"<Img remark>|<Img remark2>|<Img category>", "Urlaub| |Sommer"},
        {"<Img exif:Orientation>", "6"},
        {"<Img exif 274>/<Img exif.orientation>/<Img exif:Orientation>", "6/6/6"},
        {"<Img exif:Make>|<Img exif:NoSuchTag>", " | "},
        {"<Img exif:" + QString(45, 'N') + ">", "<Img exif:" + QString(45, 'N') + ">"},
        {"first <Page>\nsecond <Number>", "first 2\nsecond 4"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Shown(c.Text), c.Shown) << c.Text.toStdString();
}

TEST_F(TemplatePlaceholdersTest, PicturePlaceholdersWithoutAFeedingAreaAreBlanks)
{
    const QString text =
        QStringLiteral("<Img name>|<Img width>|<Img remark>|<Img exif:Orientation>|"
                       "<Img exif:Make>|<Number>");
    EXPECT_EQ(Shown(text, Unfed), QStringLiteral(" | | | | |5"));
    Unfed->AreaNr = 0; // no number: nothing feeds it, not even an area without a number
    Layout.AddArea(akImage, 3)->SetPicture(Shared, false);
    EXPECT_EQ(Shown(text, Unfed), QStringLiteral(" | | | | |0"));

    // An area owning its picture feeds nothing: only the shared one of page 3 does.
    EXPECT_EQ(FeedingArea(Layout, 4), Layout.Areas[2].get());
    Layout.Areas[2]->OwnsPicture = true;
    EXPECT_EQ(FeedingArea(Layout, 4), nullptr);
    EXPECT_EQ(Shown(QStringLiteral("<Img name>")), QStringLiteral(" "));
}

TEST_F(TemplatePlaceholdersTest, ShowingVariablesKeepsThePlaceholders)
{
    Layout.ShowVariables = true;
    const QString text = QStringLiteral("<Page>\n<Img name> <Day.03.05.2024> <Month:05.2024>");
    EXPECT_EQ(Shown(text), text);
    Layout.ShowVariables = false;
    EXPECT_NE(Shown(text), text);
    // The text itself is never changed, only what is shown.
    EXPECT_EQ(Text->Text.Lines.join('\n'), text);
}

TEST_F(TemplatePlaceholdersTest, CameraTagsAreNamedInEnglishOrByNumber)
{
    const std::pair<const char*, int> cases[] = {
        {"Make", 271},
        {"model", 272},
        {" DateTimeOriginal ", 36867},
        {"ExposureTime", 33434},
        {"FNumber", 33437},
        {"ISO", 34855},
        {"ISOSpeedRatings", 34855},
        {"FocalLength", 37386},
        {"Orientation", 274},
        {"33432", 33432},
        {"0", 0},
        {"-5", 0},
        {"Unknown", 0},
        {"", 0},
    };
    for (const auto& [name, tag] : cases)
        EXPECT_EQ(ExifTagOfName(QString::fromLatin1(name)), tag) << name;
}

} // namespace
