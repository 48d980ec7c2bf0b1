// Every control of the main window must be reachable on small laptop screens, where a panel
// and the title bar take their share of 768 or 720 lines.
#include "shell/ui/UBasicMainWindow.h"
#include "shell/ui/UOrderControls.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QPushButton>

using namespace ovo;
using ovo::test::OvoTest;

TEST(MainWindowLayout, MinimumLeavesRoomForTheFrame)
{
    const struct {
        QSize Available, Frame, Minimum;
    } cases[] = {
        {{1366, 728}, {0, 30}, {1024, 698}}, // 768 lines with a 40-line panel
        {{1280, 690}, {0, 30}, {1024, 660}}, // 720 lines with a 30-line panel
        {{1920, 1040}, {0, 30}, {1024, 768}},
        {{1024, 768}, {8, 38}, {1016, 730}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDMainWindow::MinimumSizeFor(c.Available, c.Frame), c.Minimum)
            << c.Available.width() << "x" << c.Available.height();
}

TEST_F(OvoTest, EveryCommandIsInsideTheWindowOnSmallScreens)
{
    ovo::test::InstallQuietDemo(Env);
    TDMainWindow window(QStringList{});
    window.show();
    window.showNormal(); // the offscreen screen is small enough to maximise on
    for (const QSize client : {QSize(1366, 698), QSize(1280, 660)}) {
        // The window's own minimum is the table's business; here the layout must fit.
        window.setMinimumSize(QSize());
        window.resize(client);
        QCoreApplication::processEvents();
        ASSERT_EQ(window.size(), client);
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&window))
                continue;
            const QRect where(button->mapTo(&window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(where))
                << button->objectName().toStdString() << " at " << where.bottom() << " in "
                << client.height();
            EXPECT_GE(button->height(), button->minimumSizeHint().height())
                << button->objectName().toStdString();
        }
    }
}
