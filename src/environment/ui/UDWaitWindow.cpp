#include "UDWaitWindow.h"

#include "UTranslate.h"
#include "environment/LanguageManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ovo {

namespace {

const QString PleaseWait = QStringLiteral("Bitte warten ...");

} // namespace

TDWaitWindow::TDWaitWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DWaitWindow"));
    setProperty("Tag", 24083);
    setWindowTitle(PleaseWait);
    // The loop runs on the caller's side while events are processed: the rest of the program
    // must not take input meanwhile.
    setWindowModality(Qt::ApplicationModal);

    MsgLabel = Tagged(new QLabel(PleaseWait, this), "MsgLabel", 24082);
    MsgLabel->setAlignment(Qt::AlignCenter);
    MsgLabel->setWordWrap(true);

    ProgressBar = Tagged(new QProgressBar(this), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // Its room stays when hidden, so the window does not jump with the first position.
    QSizePolicy policy = ProgressBar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(policy);
    ProgressBar->hide();

    btnAbort = Tagged(new QPushButton(QStringLiteral("Abbrechen"), this), "btnAbort", 25003);
    connect(btnAbort, &QPushButton::clicked, this, [this] { AbortFlag = true; });

    Timer1 = Tagged(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TDWaitWindow::Show);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(MsgLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnAbort, 0, Qt::AlignHCenter);
    setFixedWidth(380);
}

void TDWaitWindow::Show()
{
    Timer1->stop();
    AbortFlag = false;
    TranslateForm(this);
    // text numbers: 24082, 24301, 24302
    const int number = Mode == ProgressMode ? 24301 : Mode == AlternativeMode ? 24302 : 24082;
    const QString text = Text(number);
    MsgLabel->setText(text.isEmpty() ? PleaseWait : DisplayText(text));
    // In progress mode the bar comes with the first position.
    if (Mode != ProgressMode)
        ProgressBar->hide();
    if (!isVisible()) {
        adjustSize();
        const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        move(desk.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
    QCoreApplication::processEvents();
}

void TDWaitWindow::Hide()
{
    Timer1->stop();
    if (isVisible())
        hide();
    Mode = PlainMode;
    // The next caller starts with an empty, hidden bar of the designed range.
    ProgressBar->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    QCoreApplication::processEvents();
}

void TDWaitWindow::SetRange(int maximum)
{
    ProgressBar->setRange(0, std::max(maximum, 0));
}

void TDWaitWindow::SetProgress(int position)
{
    ProgressBar->setValue(std::clamp(position, 0, ProgressBar->maximum()));
    ProgressBar->show();
    QCoreApplication::processEvents();
}

void TDWaitWindow::Step()
{
    SetProgress(ProgressBar->value() + 1);
}

void TDWaitWindow::closeEvent(QCloseEvent* event)
{
    // Closing by the frame means the same as the abort button; the caller hides the window.
    event->ignore();
    AbortFlag = true;
}

} // namespace ovo
