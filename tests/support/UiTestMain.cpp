#include "TempEnvironment.h"
#include "catalogue/ui/USurfaceSelector.h"
#include "environment/ui/UModal.h"
#include "ordering/ui/UOWController.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Widgets run without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // No test waits for a person: a dialog nobody answers for is cancelled.
    ovo::SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    ovo::test::TTempEnvironment::AddReset(&ovo::ResetSurfaceSelector);
    ovo::test::TTempEnvironment::AddReset(&ovo::ResetOrderWizard);
    return RUN_ALL_TESTS();
}
