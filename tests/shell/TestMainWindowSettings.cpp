/*
 * Checks that the main window stores its settings when it closes, and that setting hidden option
 * 12 brings the program to the front through the command observer. The observer counts
 * BringToFront calls, and the call arrives only once events are processed. After the window's
 * block ends, a fresh settings tree reads back the city, the option and a program version.
 */
#include "environment/USettings.h"
#include "shell/ui/UBasicMainWindow.h"

#include "SettingsFixture.h"

#include <QCoreApplication>

using namespace ovo;
using ovo::test::SettingsTest;

TEST_F(SettingsTest, MainWindowKeepsItsSettingsAndHearsOptionTwelve)
{
    class TObserver : public TCommandTarget {
    public:
        void AddPictures(const QStringList&) override {}
        void RemoveAllPictures(bool) override {}
        void PrepareOrderStore() override {}
        void LoadStoredOrder(const QString&) override {}
        void BringToFront() override { ++Fronts; }
        int Fronts = 0;
    } observer;
    {
        TDMainWindow window(QStringList{});
        window.SetCommandObserver(&observer);
        EXPECT_EQ(window.windowTitle(), "Ovo Test");
        ASSERT_EQ(window.HiddenOptions.Options().size(), 20u);
        window.HiddenOptions.GetOption(12)->SetValue(true);
        EXPECT_EQ(observer.Fronts, 0) << "posted, not called";
        QCoreApplication::processEvents();
        EXPECT_EQ(observer.Fronts, 1);
        window.Settings.Adress.City = QStringLiteral("Beispielstadt");
        window.show();
        window.close();
    }
    TSettingsTree tree;
    EXPECT_EQ(tree.ReadString("Adress", "City", ""), "Beispielstadt");
    EXPECT_TRUE(tree.ReadBool("HiddenOptions", "12", false));
    EXPECT_TRUE(tree.ValueExists("Program", "Version"));
}
