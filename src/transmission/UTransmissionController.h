#pragma once

#include "UTarvexUploaderSV.h"
#include "UTransmissionOrder.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace ovo {

class TOrderInformations;
class TTransmissionView;

// An upload error or a failure while sending the order data; the order was failed on the
// server. The transmission page reports it.
class EInternetTransmissionException : public std::runtime_error {
public:
    explicit EInternetTransmissionException(const QString& what);
};

// Writes a prepared order to a disc; the CD issue installs it.
class TCdWriter {
public:
    virtual ~TCdWriter() = default;
    virtual bool Write(const TUploadList& files, TOrderInformations& info, TTransmissionView* view,
                       bool eraseFirst) = 0;
};

// What the update knows before an order may go; the update installs it.
class TOrderPermission {
public:
    virtual ~TOrderPermission() = default;
    virtual void EnsureOnline() = 0;
    virtual bool ThereAreNewInfFiles() = 0;
    virtual bool MayThisVersionOrder() = 0;
};

// Turns the finished wizard and the order list into a transmitted order: prepares every picture
// into "PCSFiles", then writes them to a disc or sends them with the order data to the lab.
class TTransmissionController {
public:
    TTransmissionController();
    ~TTransmissionController();
    TTransmissionController(const TTransmissionController&) = delete;
    TTransmissionController& operator=(const TTransmissionController&) = delete;

    // Clears the log, the bars and the estimate of the view; null detaches.
    void Attach(TTransmissionView* view);
    void SetCdMode(bool on) { CdMode = on; }
    void SetCdWriter(TCdWriter* writer) { CdWriter = writer; }
    void SetOrderPermission(TOrderPermission* permission) { Permission = permission; }

    // False when new data files are waiting or this version may not order.
    bool CanOrderNow(const TSettings& settings);
    // The whole order; the result is also in Success. Throws EInternetTransmissionException.
    bool PrepareAndSend(const TTransmissionOrder& order);
    bool SendOnline(const TUploadList& files, TOrderInformations& info);
    bool SendToCd(const TUploadList& files, TOrderInformations& info);
    void Log(const QString& text);
    // After every block of an upload.
    void OnWork(qint64 bytesSent);
    bool RememberResume(const QString& tan, const QString& orderId);
    void ForgetResume();
    bool AllocateContingents(const QString& tan, const QString& orderId, bool dryRun,
                             const TOrderInformations& info);

    void SendShipping(const TWizardMethod& method, const QString& tan, const QString& orderId);
    void SendPayment(const TWizardMethod& method, const QString& tan, const QString& orderId,
                     TOrderInformations& info);
    void SendCustomer(const QString& tan, const QString& orderId, const TOrderInformations& info);
    void SendTransferFee(const QString& tan, const QString& orderId,
                         const TOrderInformations& info);
    void SendHiddenOptions(const QString& tan, const QString& orderId,
                           const TOrderInformations& info);

    // Set by the page's cancel button, from the events processed while the transmission runs,
    // or from another thread (a command line's interrupt).
    std::atomic<bool> AbortFlag{false};
    bool CdMode = false;
    QString Tan, OrderId;
    QString CustomerId;
    // Set by the order store when a broken transmission is taken up again.
    bool ResumeMode = false;
    QString ResumeTan, ResumeOrderId;
    bool Success = false;
    int UploadedPercent = 0;
    QDateTime StartTime;
    TTarvexUploaderSV* Uploader = nullptr; // during an upload

private:
    void SendPaymentScripts(const TWizardMethod& method, const QString& tan, const QString& orderId,
                            TOrderInformations& info);
    bool Prepare(const TTransmissionOrder& order, TOrderInformations& info);
    // The layout document and pages of a template product into "PCSFiles", recorded for the
    // upload; number is the item's place in the list, from 1.
    bool PrepareLayout(TNodeStructure& item, int number);
    void ShowEta(int done, int total);
    void ResetBars();
    bool Aborted() const { return AbortFlag.load(); }

    TTransmissionView* View = nullptr;
    TCdWriter* CdWriter = nullptr;
    TOrderPermission* Permission = nullptr;
    const TTransmissionOrder* Order = nullptr; // during PrepareAndSend
    struct TRun;
    std::unique_ptr<TRun> Run; // what one PrepareAndSend prepared
    int OverallMax = 0;
    qint64 FileMax = 0, FilePosition = 0;
};

// The process-wide instance, created on first use.
TTransmissionController& Transmission();
void ResetTransmission();

} // namespace ovo
