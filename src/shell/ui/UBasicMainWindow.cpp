#include "UBasicMainWindow.h"

#include "platform/UFolders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>

namespace ovo {

TDBasicMainWindow::TDBasicMainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
    , OwnArguments(arguments)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Ovo"));
    resize(1024, 700);
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TDBasicMainWindow::WorkOffQueue);
    // The desktop session is ending: no more hand-overs, close now.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
        ClosingFlag = true;
        Timer1.stop();
        close();
    });
}

void TDBasicMainWindow::ReceiveArgument(const QString& argument)
{
    if (ClosingFlag)
        return;
    if (Commands.Enqueue(argument) == QLatin1String("loadorder"))
        PrepareOrderStore();
}

void TDBasicMainWindow::ReceiveInit()
{
    if (ClosingFlag)
        return;
    Commands.Init(*this);
}

void TDBasicMainWindow::AddPictures(const QStringList& files)
{
    if (Observer)
        Observer->AddPictures(files);
}

void TDBasicMainWindow::RemoveAllPictures(bool ask)
{
    if (Observer)
        Observer->RemoveAllPictures(ask);
}

void TDBasicMainWindow::PrepareOrderStore()
{
    if (Observer)
        Observer->PrepareOrderStore();
}

void TDBasicMainWindow::LoadStoredOrder(const QString& file)
{
    if (Observer)
        Observer->LoadStoredOrder(file);
}

void TDBasicMainWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (Observer)
        Observer->BringToFront();
}

void TDBasicMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    // The own command line goes the same way as a hand-over, once.
    for (const QString& argument : OwnArguments)
        ReceiveArgument(argument);
    Timer1.start();
}

void TDBasicMainWindow::closeEvent(QCloseEvent* event)
{
    ClosingFlag = true;
    Timer1.stop();
    CleanUp();
    event->accept();
}

void TDBasicMainWindow::WorkOffQueue()
{
    if (ClosingFlag)
        return;
    Timer1.stop();
    Commands.WorkOffOne(*this);
    if (!ClosingFlag)
        Timer1.start();
}

void TDBasicMainWindow::CleanUp()
{
    // "tmp" is the staging folder; on a case-insensitive file system it is "Tmp" itself.
    for (const char* folder : {"PCSFiles", "Temp", "Tmp", "tmp"})
        EmptyFolder(QLatin1String(folder), false);
    const QString net = UserDataFolder() + QStringLiteral("net/");
    for (const char* file : {"update.inf", "UpdateF.inf", "UpdateH.inf", "test.txt"})
        QFile::remove(net + QLatin1String(file));
}

} // namespace ovo
