// The editing dialog of a template item: its pages one at a time, and OK or Cancel deciding
// what the item's layout keeps.
#include "shell/ui/ULayoutEditDlg.h"

#include "environment/LanguageManager.h"
#include "foundation/UZipArchive.h"
#include "templates/ULayoutInformation.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/ULayoutPreviewer.h"

#include "TempEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace ovo {
namespace {

class LayoutEditDlgTest : public test::OvoTest {
protected:
    // The demo photo book, its customer's areas filled with made pictures.
    LayoutEditDlgTest()
    {
        // The layout comes from the demo photo book's archive. If the entry is missing, value_or
        // gives empty bytes, and the IsRead check fails.
        const QByteArray xml =
            TZipArchive(QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts/fotobuecher/1.zip"))
                .Read(QStringLiteral("layout.xml"))
                .value_or(QByteArray());
        Layout = std::make_unique<TLayoutInformation>(
            Env.WriteFile(QStringLiteral("tmp/1/layout.xml"), xml));
        TImagePoolEntries entries;
        // There are 30 pictures, from 1200 to 2360 pixels wide and each 900 high. Colours depend
        // on position and index, so no two are alike.
        for (int i = 0; i < 30; ++i) {
            QImage image(1200 + 40 * i, 900, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb((x + 9 * i) % 256, y * 255 / 900, 120 + 4 * i));
            const QString path = Env.Root() + QStringLiteral("/p%1.jpg").arg(i);
            image.save(path, "JPEG");
            entries.append(std::make_shared<TImagePoolEntry>(path));
        }
        // The customer areas are filled with these pictures.
        Layout->FillAreas(entries, false);
    }

    std::unique_ptr<TLayoutInformation> Layout;
};

TEST_F(LayoutEditDlgTest, PagesOneAtATimeAndOkKeepsWhatCancelDrops)
{
    ASSERT_TRUE(Layout->IsRead());
    // Cancel runs first on the same layout. The OK run then starts from an unchanged layout, and
    // its result can be told apart.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TLayoutEditDlg dialog(*Layout);
        dialog.show();
        EXPECT_FALSE(dialog.PriorBtn->isEnabled());
        EXPECT_TRUE(dialog.PageLabel->text().contains(QStringLiteral("24")));
        // Page indices start at 1, so Next from the first page shows page 2.
        dialog.NextBtn->click();
        EXPECT_EQ(dialog.Previewer->PageIndex(), 2);
        EXPECT_TRUE(dialog.PriorBtn->isEnabled());
        // A page past the end is clamped to the last of the 24 pages. The count stays 24.
        dialog.ShowPage(99);
        EXPECT_EQ(dialog.Previewer->PageIndex(), 24) << "no pages are added here";
        EXPECT_EQ(dialog.Previewer->PageCount(), 24);
        EXPECT_FALSE(dialog.NextBtn->isEnabled());

        // A picture of page 2 turned.
        dialog.PriorBtn->click();
        dialog.ShowPage(2);
        TBereich* area = nullptr;
        // The last customer area on page 2 that holds a picture is the one turned.
        for (TBereich* control : dialog.Previewer->Areas())
            if (TLayoutInformation::IsCustomerArea(*control->TmplArea()) && control->HasPicture())
                area = control;
        ASSERT_NE(area, nullptr);
        const QString file = area->TmplArea()->Picture->FileName;
        dialog.Previewer->rotateImageArea(area, 90);
        (ok ? dialog.OKBtn : dialog.CancelBtn)->click();

        EXPECT_EQ(Layout->Layout().Shown, nullptr) << "the previewer let go";
        // -1 stays if no area on page 2 holds that picture file.
        int angle = -1;
        for (const auto& a : Layout->Template().Areas)
            if (a->Page == 2 && a->Picture && a->Picture->FileName == file)
                angle = a->Picture->ImageAngle;
        // The picture object is shared with the dialog's copy: Cancel turns it back.
        EXPECT_EQ(angle, ok ? 90 : 0);
        if (ok)
            break;
    }
}

TEST_F(LayoutEditDlgTest, SpeaksEnglishWithTheEnglishTexts)
{
    QFile english(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.EN"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/lang.def"), english.readAll());
    Manager("DEF", true);
    TLayoutEditDlg dialog(*Layout);
    dialog.show();
    // The English texts fill in the page numbers: 1 of 24.
    EXPECT_EQ(dialog.PageLabel->text(), QStringLiteral("Page 1 of 24"));
    EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.TurnBtn->toolTip(), QStringLiteral("Turn picture"));
    const QString folder = qEnvironmentVariable("OVO_LAYOUT_SHOTS");
    if (!folder.isEmpty()) {
        dialog.resize(1366, 740);
        dialog.ShowPage(2);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/layout-edit-english.png")));
    }
    // The language manager is reset, so later tests don't keep the English file loaded here.
    ResetLanguageManager();
}

// Pictures for a person to look at: OVO_LAYOUT_SHOTS=folder.
TEST_F(LayoutEditDlgTest, Shots)
{
    const QString folder = qEnvironmentVariable("OVO_LAYOUT_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set OVO_LAYOUT_SHOTS to a folder to take the screenshots";
    // One wide and one tall window, each showing page 5.
    for (const QSize size : {QSize(1366, 740), QSize(900, 1000)}) {
        TLayoutEditDlg dialog(*Layout);
        dialog.resize(size);
        dialog.show();
        dialog.ShowPage(5);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(
            folder
            + QStringLiteral("/layout-edit-%1x%2.png").arg(size.width()).arg(size.height())));
    }
}

} // namespace
} // namespace ovo
