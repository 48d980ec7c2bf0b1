#include "app/UCommandLog.h"
#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/UWaitWindow.h"
#include "environment/ui/UCustomMessageDlg.h"
#include "environment/ui/UDWaitWindow.h"
#include "platform/USingleInstance.h"
#include "shell/ui/UBasicMainWindow.h"
#include "templates/UPAImage.h"
#include "transmission/UQX4.h"

#include <QApplication>

#include <memory>

using namespace ovo;

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // One instance per user and program name (text 1).
    QString instanceName = Text(1);
    if (instanceName.isEmpty())
        instanceName = QStringLiteral("Ovo");
    TSingleInstance instance(instanceName);
    if (instance.AnotherInstanceRuns()) {
        // Handed over or not, a second start ends here without a window.
        instance.HandOver(arguments);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovo"));
    QApplication::setApplicationDisplayName(QString());
    instance.Listen();
    // A lab with a certificate of its own (the demo lab) names it here; peers stay checked.
    if (const QString trusted = qEnvironmentVariable("OVO_LAB_CA_FILE"); !trusted.isEmpty())
        QX4Transport().CaFile = trusted;

    // Every question and every long operation from here on goes through the program's own
    // dialogs.
    TMessageDialogService dialogs;
    SetMessageDialogs(&dialogs);
    TDWaitWindow waitWindow;
    SetWaitWindow(&waitWindow);
    Maintainer().PrepareFirstStart(nullptr);

    TDMainWindow window(arguments);
    std::unique_ptr<TCommandLog> log;
    if (const QString logFile = qEnvironmentVariable("OVO_COMMAND_LOG"); !logFile.isEmpty()) {
        log = std::make_unique<TCommandLog>(logFile);
        window.SetCommandObserver(log.get());
    }
    QObject::connect(&instance, &TSingleInstance::ArgumentReceived, &window,
                     &TDBasicMainWindow::ReceiveArgument);
    QObject::connect(&instance, &TSingleInstance::InitReceived, &window,
                     &TDBasicMainWindow::ReceiveInit);
    window.show();
    if (log)
        log->Write(QStringLiteral("ready"));
    const int result = application.exec();
    // Copies of edited layout pictures live only as long as the program.
    RemovePictureCopyFolder();
    SetWaitWindow(nullptr);
    SetMessageDialogs(nullptr);
    return result;
}
