/*
 * Runs the order's transmission as the wizard's last page and serves as the transmission
 * controller's view. PreparePage attaches the page to the controller. ShowEntries clears the log
 * and schedules Transmit on a timer. Transmit sends until an attempt succeeds or no resume is
 * taken, then detaches the page and closes it with the next-page result. While Busy is set, next
 * and back do nothing and abort only raises the controller's abort flag. The view methods at the
 * end are what the controller calls during the send.
 */
#include "UDOWTransmission.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/UTransmissionController.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ovo {

namespace {

// Bars count in int; uploads count kilobytes, which stay far below that.
int Clamped(qint64 value)
{
    // Negative sizes become 0 and anything past int's range becomes its maximum, e.g. 3000000000
    // gives 2147483647.
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

TDOWTransmission::TDOWTransmission(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    setObjectName(QStringLiteral("DOWTransmission"));
    Headline->setText(QStringLiteral("Ihre Bestellung wird bearbeitet ..."));
    Headline->setProperty("Tag", 25293);
    InfoBox = Tagged(new QPlainTextEdit, "InfoBox");
    InfoBox->setReadOnly(true);
    InfoBox->setMaximumBlockCount(5000); // a long order's log stays small
    InfoBox->setMinimumHeight(220);
    ProgressBar1 = Tagged(new QProgressBar, "ProgressBar1");
    ProgressBar2 = Tagged(new QProgressBar, "ProgressBar2");
    lblEta = Tagged(new QLabel, "lblEta");
    cbShutdownOption = Tagged(new QCheckBox, "cbShutdownOption");
    cbHibernateOption = Tagged(new QCheckBox, "cbHibernateOption");
    cbShutdownOption->hide();
    cbHibernateOption->hide();

    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(InfoBox, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ProgressBar2);
    layout->addWidget(lblEta);
    layout->addWidget(cbShutdownOption);
    layout->addWidget(cbHibernateOption);
    TranslateForm(this);
}

void TDOWTransmission::PreparePage()
{
    // Attaching makes this page the view that receives Log, the bar updates and the estimate for
    // this order.
    TTransmissionController& controller = Transmission();
    controller.Attach(this);
    controller.SetCdMode(CdMode);
    // Cleared on each preparation so an abort from an earlier run does not cancel this one.
    controller.AbortFlag = false;
}

void TDOWTransmission::ShowEntries()
{
    LoadEntries();
    InfoBox->clear();
    // The page is painted before the work starts.
    QTimer::singleShot(1, this, [this] { Transmit(); });
}

void TDOWTransmission::Transmit()
{
    // Busy is set before the buttons are disabled, so a SetButtonsEnabled(true) from the
    // controller during the send still keeps them off.
    Busy = true;
    btnNext->setEnabled(false);
    btnBack->setEnabled(false);
    TTransmissionController& controller = Transmission();
    for (;;) {
        if (SendOnce()) {
            AfterSuccess();
            break;
        }
        // A resume is offered only for an order-service upload that stopped partway, from 1 to 99
        // percent, without the customer's abort; 0, 100 or an abort end the loop.
        const int percent = controller.UploadedPercent;
        const bool broken =
            UsesOrderService() && percent >= 1 && percent <= 99 && !controller.AbortFlag.load();
        if (!broken
            || ShowMessageDialog(TextWith(23406, {QString::number(percent)}), mkQuestion,
                                 mbYes | mbNo)
                   != mrYes)
            break;
        // The same order again: the lab keeps what arrived.
        controller.ResumeMode = true;
        controller.ResumeTan = controller.Tan;
        controller.ResumeOrderId = controller.OrderId;
    }
    // Runs after success and after failure alike.
    if (Individualization().Flag(QStringLiteral("CS_SHOWORDERMANAGERAFTERORDER"))
        && Host.ShowOrderStore)
        Host.ShowOrderStore();
    Busy = false;
    // Undoes the Attach of PreparePage before the page closes.
    controller.Attach(nullptr);
    btnNext->setEnabled(true);
    btnBack->setEnabled(true);
    // The page ends with the next-page result even when the transmission failed.
    Close(NextPageResult);
}

bool TDOWTransmission::SendOnce()
{
    TTransmissionOrder order;
    if (Host.FillOrder)
        Host.FillOrder(order);
    // The wizard's data is set after the host has filled the order, so it replaces any wizard data
    // the host put there.
    order.Wizard = Data;
    try {
        return Transmission().PrepareAndSend(order);
    } catch (const std::exception& error) {
        Log(QString::fromUtf8(error.what()));
        ShowMessageDialog(Text(21355), mkError, mbOK);
        return false;
    }
}

void TDOWTransmission::AfterSuccess()
{
    // Option 1 keeps the pictures, 2 removes them without asking, and any other value asks first.
    switch (Host.AfterOrderOption) {
    case 1:
        break;
    case 2:
        if (Host.RemovePictures)
            Host.RemovePictures();
        break;
    default:
        if (ShowMessageDialog(Text(24100), mkQuestion, mbYes | mbNo) == mrYes
            && Host.RemovePictures)
            Host.RemovePictures();
        break;
    }
}

void TDOWTransmission::Abort()
{
    TTransmissionController& controller = Transmission();
    // The flag is raised before the upload is stopped, and only an existing uploader is stopped.
    controller.AbortFlag = true;
    if (controller.Uploader)
        controller.Uploader->StopUpload();
}

void TDOWTransmission::NextClick()
{
    if (!Busy)
        Close(NextPageResult);
}

void TDOWTransmission::BackClick()
{
    if (!Busy)
        Close(PreviousPageResult);
}

void TDOWTransmission::AbortClick()
{
    // A running transmission is cancelled; it then ends the page itself.
    if (Busy)
        Abort();
    else
        Close(CloseWizardResult);
}

void TDOWTransmission::Log(const QString& line)
{
    InfoBox->appendPlainText(line);
}

void TDOWTransmission::SetOverall(int position, int maximum)
{
    // A negative maximum is treated as 0, and the position is held inside 0 to maximum, e.g. (7,
    // 5) shows 5 and (-1, 5) shows 0.
    ProgressBar1->setMaximum(std::max(maximum, 0));
    ProgressBar1->setValue(std::clamp(position, 0, std::max(maximum, 0)));
}

void TDOWTransmission::SetFile(qint64 position, qint64 maximum)
{
    ProgressBar2->setMaximum(Clamped(maximum));
    // After clamping, the value never exceeds the maximum.
    ProgressBar2->setValue(std::min(Clamped(position), Clamped(maximum)));
}

void TDOWTransmission::SetEta(const QString& text)
{
    lblEta->setText(text);
}

void TDOWTransmission::SetButtonsEnabled(bool enabled)
{
    // Busy wins: while Transmit runs, enabling leaves both buttons off.
    btnNext->setEnabled(enabled && !Busy);
    btnBack->setEnabled(enabled && !Busy);
}

void TDOWTransmission::ProcessEvents()
{
    // Lets queued events, repaints and clicks among them, run while the caller keeps the thread
    // busy.
    QApplication::processEvents();
}

} // namespace ovo
