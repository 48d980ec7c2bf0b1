// The dealer lets the customer choose a store before the first catalogue is loaded.
#include "QX4Fixture.h"

#include "environment/ui/UModal.h"
#include "shell/ui/UBasicMainWindow.h"
#include "transmission/USFLManager.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>

#include <memory>

using namespace ovo;
using namespace ovo::test;

namespace {

// Opens the main window against the lab with CS_SFL=1 in the configuration and answers its dialogs
// through a modal runner.
class StoreFrontChoice : public QX4Test {
protected:
    void TearDown() override
    {
        // Runner and store manager are reset before the base TearDown, so no later test sees this
        // test's dialog handling or store choice.
        SetModalRunner(nullptr);
        ResetSFLManager();
        QX4Test::TearDown();
    }

    // Opens the window with the customer going on in each locator dialog, or aborting the first.
    QStringList OpenWindow(bool abort)
    {
        QStringList shown;
        SetModalRunner([&shown, abort](QDialog& dialog) {
            shown.append(dialog.objectName());
            dialog.show();
            // A dialog without that button is only shown and hidden, and its result is returned as
            // it stands.
            const char* button = abort ? "btnAbort" : "btnNext";
            if (auto* press = dialog.findChild<QAbstractButton*>(QLatin1String(button)))
                press->click();
            dialog.hide();
            return dialog.result();
        });
        Window = std::make_unique<TDMainWindow>(QStringList{});
        Window->show();
        // Lets the window's startup work, including the dialogs the runner records, run before the
        // names are returned.
        QCoreApplication::processEvents();
        return shown;
    }

    std::unique_ptr<TDMainWindow> Window;
};

} // namespace

TEST_F(StoreFrontChoice, TheChosenStoreBecomesTheVendorOfTheCatalogueAndTheOrders)
{
    StartLab();
    Configure(Lab->Url(), QStringLiteral("CS_SFL=1\r\n"));
    const QStringList shown = OpenWindow(false);
    EXPECT_EQ(shown.join(' ').toStdString(), "DSFLSimpleStart DSFLSelection");
    ASSERT_TRUE(SFLManager().Chosen);
    EXPECT_FALSE(SFLManager().VendorId.isEmpty());
    // The chosen store's vendor replaces the dealer's 4711, and the window's settings carry the
    // same id.
    EXPECT_NE(SFLManager().VendorId, QStringLiteral("4711"));
    EXPECT_EQ(Window->Settings.Options.VENDORID, SFLManager().VendorId);
    // The window is closed and destroyed inside the test, before TearDown resets the runner and
    // the manager.
    Window->close();
    Window.reset();
}

TEST_F(StoreFrontChoice, WithoutAChoiceTheDealersVendorStays)
{
    StartLab();
    Configure(Lab->Url(), QStringLiteral("CS_SFL=1\r\n"));
    const QStringList shown = OpenWindow(true);
    EXPECT_EQ(shown.join(' ').toStdString(), "DSFLSimpleStart");
    // Aborting the first dialog ends the choice: the selection dialog never opens, and the vendor
    // stays 4711.
    EXPECT_TRUE(SFLManager().Cancelled);
    EXPECT_EQ(Window->Settings.Options.VENDORID, QStringLiteral("4711"));
    Window->close();
    Window.reset();
}
