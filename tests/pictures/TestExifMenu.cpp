#include "pictures/ui/UExifMenu.h"

#include "ExifFixture.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QAction>
#include <QMenu>

// Readable failures: captions as text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace ovo;
using namespace ovo::test;

namespace {

class ExifMenuTest : public OvoTest {
protected:
    void SetUp() override
    {
        Env.WriteFile(QStringLiteral("program/lang.def"),
                      UnicodeFile(QStringLiteral("2535=Orientation\r\n2555=Make\r\n"
                                                 "2556=Model\r\n2557=Software\r\n")));
    }

    // Start of image, camera data, end of image: all of a JPEG the reader looks at.
    QString Picture(const QList<TExifField>& fields) const
    {
        return Env.WriteFile(QStringLiteral("pictures/picture.jpg"),
                             QByteArray("\xFF\xD8", 2)
                                 + App1Exif(TTiffWriter(false).Bytes({{fields, -1, {}}}))
                                 + QByteArray("\xFF\xD9", 2));
    }

    // The menu as text: captions as the menu holds them, "-" for a separator.
    static QStringList Lines(const QMenu& menu)
    {
        QStringList lines;
        for (const QAction* action : menu.actions())
            lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return lines;
    }
};

TEST_F(ExifMenuTest, FillsTheMenuInPlaceOfWhatItHeld)
{
    QMenu menu;
    menu.addAction(QStringLiteral("held before"));
    const QString file =
        Picture({Ascii(271, "Smith & Sons"), Ascii(272, "Model 1"), Shorts(274, {6})});

    ASSERT_TRUE(FillMenu(file, &menu));
    // "&" in a value is shown, not taken as the entry's shortcut key.
    EXPECT_EQ(Lines(menu), (QStringList{"Make: Smith && Sons", "Model: Model 1", "-", "-",
                                        "Orientation: 6", "-"}));
    QList<int> tags;
    for (const QAction* action : menu.actions())
        tags << action->data().toInt();
    EXPECT_EQ(tags, (QList<int>{271, 272, 0, 0, 274, 0}));
}

TEST_F(ExifMenuTest, APictureWithoutCameraDataLeavesTheMenuAlone)
{
    QMenu menu;
    menu.addAction(QStringLiteral("held before"));
    const QString plain =
        Env.WriteFile(QStringLiteral("pictures/plain.jpg"), QByteArray("\xFF\xD8\xFF\xD9", 4));
    EXPECT_FALSE(FillMenu(plain, &menu));
    EXPECT_FALSE(FillMenu(Env.Root() + QStringLiteral("/missing.jpg"), &menu));
    EXPECT_EQ(Lines(menu), QStringList{QStringLiteral("held before")});
    EXPECT_FALSE(FillMenu(Picture({Ascii(271, "Canon")}), nullptr));
}

} // namespace
