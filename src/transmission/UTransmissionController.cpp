/*
 * Runs one order transmission, from the items to the lab's confirmation. PrepareAndSend binds
 * Order and a fresh Run, then checks pickup and confirmation. Prepare, with PrepareLayout for
 * template products, turns items into prepared files in Run->Files, which are then sent to CD or
 * online. A scope guard deletes the files and clears Run and Order on every exit, so the entries
 * and their item pointers live only for that call. SendOnline draws a TAN and order id, keeps a
 * resume record, registers voucher and order, uploads through TTarvexUploaderSV while OnWork
 * drives bar and ETA, sends payment, shipping, customer and option data, then cancels, marks
 * failed or confirms. Each lab call goes to the order service or to the older scripts, as
 * UsesOrderService decides.
 */
#include "UTransmissionController.h"

#include "UKeepAliveThread.h"
#include "ULisManager.h"
#include "UOrderScripts.h"
#include "UQX4.h"
#include "UQX4Exchange.h"
#include "UResumeRecord.h"
#include "UTransmissionView.h"
#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "ordering/UOrderInformations.h"
#include "platform/UFolders.h"
#include "templates/ULayoutInformation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace ovo {

namespace {

const QString ErrorMarker = QLatin1String(qx4::ErrorMarker);

bool ProMode()
{
    return Individualization().Flag(QStringLiteral("CS_USEPROMODE"));
}

bool IsValidItem(const TNodeStructure& item)
{
    return item.HasContent() && item.Format() != nullptr;
}

// Two decimals with a point: 3.5 gives 3.50.
QString Money(double value)
{
    return QString::number(value, 'f', 2);
}

// The older scripts answer "<Error>" where the order service raises.
const QString& Checked(const QString& answer)
{
    // Only an answer that is exactly the marker after trimming throws. Otherwise the answer is
    // returned, so calls can be wrapped in Checked.
    if (answer.trimmed() == ErrorMarker)
        throw EInternetTransmissionException(answer);
    return answer;
}

// No zero padding: month 3 gives "3/" followed by the year as given.
QString MonthYear(int month, int year)
{
    return QString::number(month) + QLatin1Char('/') + QString::number(year);
}

} // namespace

EInternetTransmissionException::EInternetTransmissionException(const QString& what)
    : std::runtime_error(what.toStdString())
{
}

// What one PrepareAndSend made and must clean up: the prepared files and the items made for
// the transmission alone (tier parts).
struct TTransmissionController::TRun {
    // Removed by PrepareAndSend's cleanup.
    std::vector<TPreparedPicture> Prepared;
    // The tier parts that Files' Item pointers refer to; they must live as long as Files.
    std::vector<std::unique_ptr<TNodeStructure>> Parts;
    // The pages of template products, each an item without format for the upload alone.
    std::vector<std::unique_ptr<TNodeStructure>> LayoutParts;
    // Every entry to send, in order. Its Item points into the lists above or into the order's
    // items.
    TUploadList Files;
};

TTransmissionController::TTransmissionController() = default;
TTransmissionController::~TTransmissionController() = default;

// Attaching resets the bars and clears the ETA; a null view only detaches.
void TTransmissionController::Attach(TTransmissionView* view)
{
    View = view;
    if (!View)
        return;
    ResetBars();
    View->SetEta(QString());
}

void TTransmissionController::Log(const QString& text)
{
    if (View && !text.isEmpty())
        View->Log(text);
}

void TTransmissionController::ResetBars()
{
    OverallMax = 0;
    FileMax = 0;
    FilePosition = 0;
    if (!View)
        return;
    View->SetOverall(0, 0);
    View->SetFile(0, 0);
}

// Linear extrapolation: with 20 s elapsed after 2 of 8 jobs, remaining is 20/2*8-20 = 60 s, shown
// as the clock time then. It needs at least one job done and a start time.
void TTransmissionController::ShowEta(int done, int total)
{
    if (!View || done <= 0 || !StartTime.isValid())
        return;
    const qint64 elapsed = StartTime.msecsTo(QDateTime::currentDateTime());
    const qint64 remaining = elapsed / done * total - elapsed;
    View->SetEta(QStringLiteral("Eta: ")
                 + QDateTime::currentDateTime()
                       .addMSecs(qMax<qint64>(remaining, 0))
                       .toString(QStringLiteral("HH:mm:ss")));
}

// Any exception from the permission checks counts as not allowed to order.
bool TTransmissionController::CanOrderNow(const TSettings& settings)
{
    if (!Permission)
        return true; // nothing installed that could hold the order back
    try {
        Permission->EnsureOnline();
        if (Permission->ThereAreNewInfFiles())
            return false;
        if (!Permission->MayThisVersionOrder())
            return false;
        // No dial-up connection exists here that DisConOpt would end.
        Q_UNUSED(settings.Start.DisConOpt);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The settings name the rescue entry only after the record was written.
bool TTransmissionController::RememberResume(const QString& tan, const QString& orderId)
{
    if (!Order || !WriteResumeRecord(Order->Items, tan, orderId))
        return false;
    if (Order->Settings)
        Order->Settings->RememberRescue(ResumeOrderName);
    return true;
}

void TTransmissionController::ForgetResume()
{
    RemoveResumeRecord();
    // Cleared, not left naming the removed entry: the next start would look for it in vain.
    if (Order && Order->Settings)
        Order->Settings->RememberRescue(QString());
}

bool TTransmissionController::AllocateContingents(const QString& tan, const QString& orderId,
                                                  bool dryRun, const TOrderInformations& info)
{
    Q_UNUSED(info);
    // Nothing to do, and success, when there is no order or no contingent.
    if (!Order || Order->Contingents.isEmpty())
        return true;
    const bool service = UsesOrderService();
    bool granted = true;
    bool asked = false;
    // Formats with no ordered count are not asked. Each answer overwrites granted, so the last
    // contingent asked decides the result.
    for (const TContingentFormat& contingent : Order->Contingents) {
        if (!contingent.Format || contingent.Format->OrderedCount <= 0)
            continue;
        asked = true;
        const int amount = contingent.Format->OrderedCount;
        // The order service answers with its status; "status=1" is the older scripts' word.
        try {
            // The order service grants when its status is 0. The scripts must answer status=1,
            // trimmed and lowercased.
            if (service)
                granted =
                    TQX4Manager::StatusOf(
                        QX4Manager()
                            .CallContingent(orderId, tan, qx4::CurrentVendor(), Order->ProductLine,
                                            contingent.ContingentId, amount, dryRun, CustomerId)
                            .toUtf8())
                    == 0;
            else
                granted = TOrderScripts()
                              .Contingent(Order->ProductLine, CustomerId, QString::number(amount),
                                          contingent.ContingentId, tan, orderId, dryRun)
                              .trimmed()
                              .toLower()
                          == QStringLiteral("status=1");
        } catch (const std::exception&) {
            granted = false; // the service told the customer already
        }
    }
    // Also true when no contingent was asked.
    return !asked || granted;
}

bool TTransmissionController::Prepare(const TTransmissionOrder& order, TOrderInformations& info)
{
    // Counts all items, skipped ones included, so the overall bar's maximum is the list length.
    const QList<TNodeStructure*>& items = order.Items;
    OverallMax = int(items.size());
    if (View)
        View->SetOverall(0, OverallMax);

    // Missing pictures are asked about in list order before the work starts.
    std::vector<TPreparationJob> jobs;
    std::vector<TNodeStructure*> jobItems;
    for (int i = 0; i < items.size(); ++i) {
        TNodeStructure& item = *items.at(i);
        // Items without copies, content or format get no prepared file and no upload entry.
        if (item.Copies <= 0 || !IsValidItem(item))
            continue;
        // Template products are rendered at once, in list order. A failure or abort there ends
        // Prepare before any picture is prepared.
        if (item.Format()->LayoutKind > 0) {
            if (!PrepareLayout(item, i + 1))
                return false;
            continue;
        }
        // Retry checks again, Ignore leaves the item out, and any other answer, Abort included,
        // ends the preparation.
        while (!QFileInfo::exists(item.PicturePath)) {
            const int answer = ShowMessageDialog(TextWith(330, {item.PicturePath}), mkWarning,
                                                 mbAbort | mbRetry | mbIgnore);
            if (answer == mrRetry)
                continue;
            if (answer == mrIgnore)
                break;
            return false;
        }
        if (!QFileInfo::exists(item.PicturePath))
            continue;
        // Jobs are numbered by their 1-based list position, so the numbers in the log can skip
        // over items left out.
        jobs.push_back(JobOf(item, i + 1));
        jobItems.push_back(&item);
    }

    const TPreparationOptions options = PreparationOptions(CdMode, order.Optimizer);
    StartTime = QDateTime::currentDateTime();
    int done = 0;
    // Set by either callback on a user abort; PrepareOrder watches it through its address.
    std::atomic<bool> cancel{false};
    // Runs per finished picture: logs it, moves the overall bar to the item number, refreshes the
    // ETA against the job count and lets the view handle events, so an abort click is seen.
    const auto progress = [&](int number, const QString& fileName) {
        Log(TextWith(329, {QString::number(number), QString::number(items.size())})
            + QStringLiteral(" - (") + fileName + QLatin1Char(')'));
        ++done;
        if (View)
            View->SetOverall(number, OverallMax);
        ShowEta(done, int(jobs.size()));
        if (View)
            View->ProcessEvents();
        if (Aborted()) {
            Log(QStringLiteral("user requested abort"));
            cancel = true;
        }
    };
    // Runs while preparation waits, keeping the window responsive and picking up aborts between
    // pictures.
    const auto idle = [&] {
        if (View)
            View->ProcessEvents();
        if (Aborted())
            cancel = true;
    };
    TPreparationOutcome outcome =
        PrepareOrder(jobs, options, PreparedFilesFolder(), progress, &cancel, 2, idle);
    if (View) {
        View->SetOverall(OverallMax, OverallMax);
        View->SetOverall(0, OverallMax);
        View->SetEta(QString());
    }
    if (outcome.Cancelled || Aborted())
        return false;
    // Only the first failure is reported, and one failure stops the whole order.
    if (!outcome.Failures.empty()) {
        const TPreparationFailure& failure = outcome.Failures.front();
        Log(Text(331) + QLatin1Char(' ') + failure.Error);
        ShowMessageDialog(Text(331) + QStringLiteral("\n\n") + failure.Error, mkError, mbOK);
        return false;
    }

    // The prepared files in list order, each item split over the tiers of its format: a part
    // shares its item's file and goes to the lab as a clone.
    Run->Prepared = std::move(outcome.Prepared);
    QList<const TNodeStructure*> prepared;
    for (TNodeStructure* item : jobItems)
        prepared.append(item);
    // The parts come back in item order. The loop below relies on that, and on Prepared lining up
    // index by index with jobItems.
    Run->Parts = SplitAtTiers(prepared);
    size_t part = 0;
    for (size_t k = 0; k < jobItems.size(); ++k) {
        const TPreparedPicture& picture = Run->Prepared.at(k);
        jobItems[k]->TransmissionText = picture.FileName;
        int copies = 0;
        // Each item takes parts until their copies reach its own: 10 copies split into parts of 6
        // and 4 take both (6, then 10) and stop. At least one part is taken while any remain.
        // Every part gets an entry with the same file, so the uploader posts it once and clones
        // the rest.
        while (part < Run->Parts.size() && (copies < jobItems[k]->Copies || copies == 0)) {
            TNodeStructure& piece = *Run->Parts[part++];
            piece.PicturePath = picture.Path;
            piece.TransmissionText = picture.FileName;
            // In the prepared file's pixels; none once the picture was cut to it.
            piece.SavedCropRect = picture.CropRect;
            copies += piece.Copies;
            // CustomerImages is 0 for plain pictures.
            Run->Files.push_back({picture.Path, &piece, picture.State, 0});
        }
    }
    Q_UNUSED(info);
    return true;
}

bool TTransmissionController::PrepareLayout(TNodeStructure& item, int number)
{
    Log(TextWith(329, {QString::number(number), QString::number(OverallMax)})
        + QStringLiteral(" - (") + item.DisplayName + QLatin1Char(')'));
    if (View) {
        View->SetOverall(number, OverallMax);
        View->ProcessEvents();
    }
    // Logs and shows the generic preparation error with the item name, and returns false so
    // callers can write return fail().
    const auto fail = [&] {
        const QString text = Text(331) + QStringLiteral("\n") + item.DisplayName;
        Log(text);
        ShowMessageDialog(text, mkError, mbOK);
        return false;
    };
    TLayoutInformation* layout = item.Layout.get();
    // A missing or unread layout cannot be exported.
    if (!layout || !layout->IsRead())
        return fail();
    // One group per layout: the lab puts its files together by it.
    const QString group =
        QStringLiteral("LAYOUT")
        + QString::number(QDateTime::currentMSecsSinceEpoch()).right(6).rightJustified(6, '0');
    // The group above is LAYOUT plus the last six digits of the current milliseconds, zero-padded:
    // a clock ending in 042917 gives LAYOUT042917. The prefix keeps this item's files apart in the
    // shared folder by its list number.
    const QString prefix = QStringLiteral("LAYOUT_PART_") + QString::number(number);
    const QString folder = PreparedFilesFolder();
    // The exported document, which is sent first for this item.
    const QString document = folder + QLatin1Char('/') + prefix + QStringLiteral("-Layout.xml");
    if (!layout->SaveLayout() || !layout->ExportLayout(folder, prefix))
        return fail();
    bool stopped = false;
    // The page callback returns false to stop rendering; stopped records that the stop came from
    // an abort.
    const QStringList pages = layout->RenderPages(folder, prefix, [&](int page, int count) {
        Log(QStringLiteral("%1 %2/%3").arg(prefix).arg(page).arg(count));
        if (View)
            View->ProcessEvents();
        stopped = Aborted();
        return !stopped;
    });
    if (stopped) {
        Log(QStringLiteral("user requested abort"));
        return false;
    }
    // No rendered pages counts as a failure.
    if (pages.isEmpty())
        return fail();

    // The item and all its parts carry the group as their transmission text.
    item.TransmissionText = group;
    // The document's entry is the item itself, with the count of filled picture areas.
    Run->Files.push_back({document, &item, TPreparedState::Original, layout->FilledAreaCount()});
    // Retouched pictures the document names, then the pages.
    QStringList others;
    // Files named prefix-Layout*, sorted by name, except the document itself.
    const QStringList exported =
        QDir(folder).entryList({prefix + QStringLiteral("-Layout*")}, QDir::Files, QDir::Name);
    for (const QString& name : exported)
        if (folder + QLatin1Char('/') + name != document)
            others.append(folder + QLatin1Char('/') + name);
    others += pages;
    for (const QString& file : others) {
        // Each further file gets a transient item with format "0" and one copy, so its manifest
        // carries no product. LayoutParts owns it, which keeps the pointer in Files valid until
        // Run is reset.
        auto part = std::make_unique<TNodeStructure>();
        part->IsTransientCopy = true;
        part->FormatKey = QStringLiteral("0");
        part->Copies = 1;
        part->PicturePath = file;
        part->DisplayName = QFileInfo(file).fileName();
        part->TransmissionText = group;
        Run->Files.push_back({file, part.get(), TPreparedState::Original, 0});
        Run->LayoutParts.push_back(std::move(part));
    }
    return true;
}

bool TTransmissionController::PrepareAndSend(const TTransmissionOrder& order)
{
    // Order and Run are valid only until this call returns; the guard below clears both.
    Order = &order;
    Run = std::make_unique<TRun>();
    Success = false;
    AbortFlag = false;
    // Runs on every return and on exceptions, deleting the prepared files and the folder's
    // contents.
    const auto cleanup = qScopeGuard([this] {
        for (const TPreparedPicture& picture : Run->Prepared)
            QFile::remove(picture.Path);
        EmptyFolder(PreparedFilesFolder(), true);
        Run.reset();
        Order = nullptr;
    });

    Log(Text(328));
    const TOrderWizardData& wizard = order.Wizard;
    // Pickup needs a shop number of at least 1, except when writing to CD.
    if (!CdMode && wizard.DeliveryMethod.Kind == TWizardMethod::PickupKind
        && wizard.Shop.Number < 1) {
        ShowMessageDialog(Text(327), mkWarning, mbOK);
        return false;
    }
    // Emptied before preparing, so files left over with a matching prefix cannot be collected as
    // layout parts.
    EmptyFolder(PreparedFilesFolder(), true);
    QDir().mkpath(PreparedFilesFolder());

    TOrderInformations info;
    FillOrderInformations(info, order);
    CustomerId = CustomerIdOf(info);

    const TIndividualization& dealer = Individualization();
    // Asked only in pro mode or with the dealer flag, never when resuming, and only when the
    // callback is set. A refusal ends without sending.
    if ((ProMode() || dealer.Flag(QStringLiteral("CS_ORDERCONFIRMATIONBEFOREORDERING")))
        && !ResumeMode && order.ConfirmOrder && !order.ConfirmOrder())
        return false;

    if (!Prepare(order, info))
        return false;

    // Completed runs only after success. A thrown transmission error skips both ForgetResume and
    // Completed.
    Success = CdMode ? SendToCd(Run->Files, info) : SendOnline(Run->Files, info);
    if (Success) {
        ForgetResume();
        if (order.Completed)
            order.Completed();
    }
    return Success;
}

bool TTransmissionController::SendToCd(const TUploadList& files, TOrderInformations& info)
{
    // Without a CD writer, CD mode always fails.
    if (!CdWriter)
        return false;
    const bool erase = Order && Order->Wizard.EraseCd;
    return CdWriter->Write(files, info, View, erase);
}

// Called by the uploader after each block, with all bytes of the call so far.
void TTransmissionController::OnWork(qint64 bytesSent)
{
    if (View)
        View->ProcessEvents();
    // The bar and ETA move only when a new kilobyte is reached, clamped to FileMax.
    const qint64 blocks = bytesSent / 1024;
    if (blocks != FilePosition) {
        FilePosition = qMin(blocks, FileMax);
        if (View) {
            View->SetFile(FilePosition, FileMax);
            if (FilePosition > 0 && StartTime.isValid()) {
                const QDateTime now = QDateTime::currentDateTime();
                const qint64 elapsed = StartTime.msecsTo(now);
                // The finish time scales elapsed time by the share done: 30 s for 250 of 1000 KB
                // gives StartTime plus 120 s.
                View->SetEta(QStringLiteral("Eta: ")
                             + StartTime.addMSecs(elapsed * FileMax / FilePosition)
                                   .toString(QStringLiteral("HH:mm:ss")));
            }
        }
    }
    // Forwards a user abort to the running uploader, which ends at its next block.
    if (Aborted() && Uploader)
        Uploader->StopUpload();
}

void TTransmissionController::SendShipping(const TWizardMethod& method, const QString& tan,
                                           const QString& orderId)
{
    Log(Text(24084));
    // A fee is sent only for a charge above 0.
    const bool fee = method.Charge.Amount > 0;
    if (!UsesOrderService()) {
        TOrderScripts scripts;
        // On the scripts path the shipping and fee answers go through Checked, so an error marker
        // throws into SendOnline's catch.
        Checked(scripts.AddShippingInfo(tan, orderId, method.Id, method.Name));
        if (fee) {
            Log(Text(24085));
            Checked(scripts.AddFeeInfo(tan, orderId,
                                       {QStringLiteral("11"), method.Name, QStringLiteral("0"),
                                        Money(method.Charge.Amount)}));
        }
        return;
    }
    if (fee)
        Log(Text(24085));
    // The service path makes one call; without a charge, the amount is 0 and the fee fields are
    // empty.
    QX4Manager().AddShippingInfos(tan, orderId, fee ? method.Charge.Amount : 0.0,
                                  fee ? method.Name : QString(),
                                  fee ? method.Charge.ProductId : QString(),
                                  fee ? QStringLiteral("11") : QString(), method.Name, method.Id);
    // Pickup adds the shop's address data.
    if (method.Kind == TWizardMethod::PickupKind && Order) {
        const TWizardShop& shop = Order->Wizard.Shop;
        TPickupData pickup;
        pickup.Title = shop.Title;
        pickup.Id = shop.Id;
        pickup.Name = shop.Name;
        pickup.AddressLine1 = shop.AddressLine1;
        pickup.AddressLine2 = shop.AddressLine2;
        pickup.AddressLine3 = shop.AddressLine3;
        pickup.City = shop.City;
        pickup.Land = shop.Land;
        pickup.LandId = shop.LandId;
        pickup.Zip = shop.Zip;
        pickup.State = shop.State;
        pickup.StateId = shop.StateId;
        pickup.Phone = shop.Phone;
        pickup.Fax = shop.Fax;
        pickup.Email = shop.Email;
        try {
            QX4Manager().AddPickupInfos(tan, orderId, pickup);
        } catch (const std::exception&) {
            // The pickup data is optional for the lab: the order names the shop already.
        }
    }
}

void TTransmissionController::SendPayment(const TWizardMethod& method, const QString& tan,
                                          const QString& orderId, TOrderInformations& info)
{
    if (!UsesOrderService()) {
        SendPaymentScripts(method, tan, orderId, info);
        return;
    }
    TPaymentData payment;
    payment.Id = method.Id;
    payment.Name = method.Name;
    // Fee id 10 marks the payment fee; it stays unset without a charge.
    if (method.Charge.Amount > 0) {
        payment.FeeId = QStringLiteral("10");
        payment.FeeName = method.Name;
        payment.FeeProdId = method.Charge.ProductId;
        payment.FeeValue = method.Charge.Amount;
    }
    // Card data only when the method takes it; CardType carries the method kind as a number.
    if (method.TakesCardData && Order) {
        Log(Text(24086));
        const TWizardCard& card = Order->Wizard.Card;
        payment.CardHolder = card.Holder;
        payment.CardNumber = card.Number;
        payment.CardCsc = card.Csc;
        payment.CardInstitute = card.Institute;
        payment.CardType = QString::number(method.Kind);
        payment.CardValidFrom = MonthYear(card.IssueMonth, card.IssueYear);
        payment.CardValidTill = MonthYear(card.ExpiryMonth, card.ExpiryYear);
        if (method.Charge.Amount > 0)
            Log(Text(24087));
    } else {
        Log(Text(24088));
        // Bank account only for direct debit.
        if (method.Kind == TWizardMethod::DirectDebitKind && Order) {
            const TWizardAccount& account = Order->Wizard.Account;
            payment.AccountHolder = account.Holder;
            payment.AccountNumber = account.Number;
            payment.BankInstitute = account.Bank;
            payment.BankCode = account.BankCode;
        }
    }
    QX4Manager().AddPaymentInfos(tan, orderId, payment);
}

void TTransmissionController::SendPaymentScripts(const TWizardMethod& method, const QString& tan,
                                                 const QString& orderId, TOrderInformations& info)
{
    TOrderScripts scripts;
    const bool fee = method.Charge.Amount > 0;
    // Built even without a fee, but passed only when the charge is above 0.
    const TScriptFee charge{QStringLiteral("10"), method.Name, QStringLiteral("0"),
                            Money(method.Charge.Amount)};
    if (method.TakesCardData && Order) {
        Log(Text(24086));
        const TWizardCard& card = Order->Wizard.Card;
        // In memory only: the order information overwrites them when it goes.
        info.Set(QStringLiteral("ccName"), card.Holder);
        info.Set(QStringLiteral("ccNumber"), card.Number);
        info.Set(QStringLiteral("ccValid"), MonthYear(card.ExpiryMonth, card.ExpiryYear));
        info.SetInteger(QStringLiteral("ccType"), method.Kind);
        info.Set(QStringLiteral("ccInstitute"), card.Institute);
        info.Set(QStringLiteral("ccCSC"), card.Csc);
        // The card call itself is not Checked; only its fee answer is.
        scripts.AddCCInfos(tan, orderId, info.Get(QStringLiteral("CustEmail")),
                           [&info](const QString& key) { return info.Get(key); });
        if (fee) {
            Log(Text(24087));
            Checked(scripts.AddFeeInfo(tan, orderId, charge));
        }
        return;
    }
    Log(Text(24088));
    TScriptAccount account;
    const bool debit = method.Kind == TWizardMethod::DirectDebitKind && Order;
    if (debit) {
        const TWizardAccount& a = Order->Wizard.Account;
        account = {a.Holder, a.Bank, a.Number, a.BankCode};
    }
    // Null fee and account pointers tell the script there is none.
    Checked(scripts.AddPaymentInfo(tan, orderId, method.Id, fee ? &charge : nullptr,
                                   debit ? &account : nullptr));
}

void TTransmissionController::SendCustomer(const QString& tan, const QString& orderId,
                                           const TOrderInformations& info)
{
    Log(Text(24092));
    // Values are read from info by key when asked for.
    const TOrderValues values = [&info](const QString& key) { return info.Get(key); };
    if (UsesOrderService())
        QX4Manager().AddCustomerInfos(tan, orderId, values);
    else
        Checked(TOrderScripts().AddCustomerInfos(tan, orderId, values));
}

void TTransmissionController::SendTransferFee(const QString& tan, const QString& orderId,
                                              const TOrderInformations& info)
{
    // A missing or unparsable Transfer counts as 0, which sends nothing; the scripts path never
    // sends it.
    const double transfer = ParsePointDecimal(info.Get(QStringLiteral("Transfer")), 0);
    if (!UsesOrderService() || transfer <= 0)
        return;
    // Fee 12 supplies the product id, or "0" when there is no such fee.
    const TFee* fee = Order && Order->Fees ? Order->Fees->FindFee(12) : nullptr;
    QX4Manager().AddFeeInfos(tan, orderId, transfer, 1, fee ? fee->ProductId : QStringLiteral("0"),
                             Text(343), QStringLiteral("12"));
}

void TTransmissionController::SendHiddenOptions(const QString& tan, const QString& orderId,
                                                const TOrderInformations& info)
{
    if (!Order || !Order->Options)
        return;
    const bool service = UsesOrderService();
    TOrderScripts scripts;
    // Only options that are switched on are sent, each with its option number as id.
    for (const auto& [number, option] : Order->Options->Options()) {
        if (!option->Value())
            continue;
        const TFee* fee = Order->Fees ? Order->Fees->FindFee(number) : nullptr;
        const QString id = QString::number(number);
        const bool charged = fee && fee->Price > 0;
        // The service gets the option with value 1, then a fee line when the fee's price is above
        // 0.
        if (service) {
            QX4Manager().AddOptionInfos(tan, orderId, -1, QStringLiteral("1"),
                                        fee ? fee->Name : QString(), id);
            if (charged)
                QX4Manager().AddFeeInfos(tan, orderId, fee->Price, 1, fee->ProductId, fee->Name,
                                         id);
            continue;
        }
        // On the scripts path these answers are not checked.
        scripts.AddOrderOption(tan, orderId, info.Get(QStringLiteral("CustEmail")), id,
                               QStringLiteral("1"), QStringLiteral("-1"));
        if (charged)
            scripts.AddFeeInfo(tan, orderId, {id, fee->Name, fee->ProductId, Money(fee->Price)});
    }
}

bool TTransmissionController::SendOnline(const TUploadList& files, TOrderInformations& info)
{
    const bool service = UsesOrderService();
    // Resuming needs the order service; the scripts path always starts a new order.
    if (!service)
        ResumeMode = false;
    AbortFlag = false;
    Success = true;
    Log(Text(400));
    // Runs on every exit, throws included. It records the file bar's reached percent (250 of 1000
    // KB gives 25; no bytes planned gives 100), resets the bars and enables the buttons again.
    const auto restore = qScopeGuard([this] {
        UploadedPercent = FileMax > 0 ? int(FilePosition * 100 / FileMax) : 100;
        ResetBars();
        if (View)
            View->SetButtonsEnabled(true);
    });
    if (View)
        View->SetButtonsEnabled(false);

    // A dry run with empty TAN and order id, before any number is drawn. A refusal resets the
    // product line and ends without sending.
    if (!AllocateContingents(QString(), QString(), true, info)) {
        ShowMessageDialog(Text(26154), mkWarning, mbOK);
        if (Order && Order->ResetProductLine)
            Order->ResetProductLine();
        Success = false;
        return false;
    }

    if (ResumeMode) {
        Log(Text(23401));
        bool resumable = false;
        try {
            // A failing check counts as not resumable.
            resumable = QX4Manager().CanResume(ResumeTan);
        } catch (const std::exception&) {
        }
        if (!resumable) {
            // The user may start the order afresh; otherwise nothing is sent.
            if (ShowMessageDialog(Text(23402), mkQuestion, mbYes | mbNo) != mrYes) {
                Success = false;
                return false;
            }
            Log(Text(23403));
            ResumeMode = false;
        }
    }

    Log(Text(423));
    ResetBars();

    const TOrderWizardData* wizard = Order ? &Order->Wizard : nullptr;
    const bool pickup = wizard && wizard->DeliveryMethod.Kind == TWizardMethod::PickupKind;
    // Resume reuses the stored numbers. Otherwise pickup orders ask for "shop" numbers and all
    // others for "home".
    if (ResumeMode) {
        Tan = ResumeTan;
        OrderId = ResumeOrderId;
    } else if (service) {
        try {
            QX4Manager().GetTan(pickup ? QStringLiteral("shop") : QStringLiteral("home"), Tan,
                                OrderId);
        } catch (const std::exception&) {
            // A failed request becomes the marker, so numbered below is false.
            Tan = ErrorMarker;
            OrderId = ErrorMarker;
        }
    } else {
        TOrderScripts scripts;
        Tan = scripts.GetTan().trimmed();
        // The order id is asked for only when a TAN came back.
        OrderId = Tan == ErrorMarker ? ErrorMarker : scripts.GetOrderId(Tan, pickup);
    }
    const bool numbered =
        !Tan.isEmpty() && !OrderId.isEmpty() && Tan != ErrorMarker && OrderId != ErrorMarker;
    // Written as soon as numbers exist, so an interrupted upload can continue under them.
    if (numbered) {
        RememberResume(Tan, OrderId);
        info.Set(QStringLiteral("TAN"), Tan);
        info.Set(QStringLiteral("ORDERID"), OrderId);
    }

    // Always registered with the order service; with scripts only when the voucher must be
    // registered.
    if (numbered && Order && Order->Voucher && (service || Order->Voucher->MustRegister)) {
        const TTransmissionVoucher& voucher = *Order->Voucher;
        Log(Text(24089));
        bool registered = true;
        try {
            QX4Manager().AddVoucherInfos(Tan, OrderId, voucher.CustomerId, voucher.Pin,
                                         &voucher.Report, voucher.Description, voucher.UsePrints,
                                         qx4::CurrentVendor(), voucher.VoucherId);
        } catch (const std::exception&) {
            registered = false;
        }
        // On a first send, a failed voucher is dropped and the user decides whether to go on; No
        // aborts the order through AbortFlag. When resuming, the failure is ignored.
        if (!registered && !ResumeMode) {
            if (Order->DropVoucher)
                Order->DropVoucher();
            if (ShowMessageDialog(Text(21015), mkQuestion, mbYes | mbNo) != mrYes) {
                Log(Text(21025));
                AbortFlag = true;
            }
        }
    }

    if (!numbered) {
        Log(Text(439));
        Success = false;
        return false;
    }

    // A resumed order is already open, so it is not opened again. A failure here leaves Success
    // false, which skips the upload and leads to FailureOrder.
    if (!Aborted() && !ResumeMode) {
        try {
            if (service)
                QX4Manager().OpenOrder(Tan, OrderId, int(files.size()), qx4::CurrentVendor(),
                                       qx4::ClientTypeText(), info.Get(QStringLiteral("Currency")),
                                       info.Get(QStringLiteral("Lang")), VersionText(),
                                       info.Get(QStringLiteral("CustEmail")));
            else
                Checked(
                    TOrderScripts().OpenOrder(Tan, OrderId, info.Get(QStringLiteral("CustEmail"))));
        } catch (const std::exception&) {
            Success = false;
        }
    }

    // Started with the upload, ended with the transmission.
    std::unique_ptr<TKeepAliveThread> heartbeat;
    // Only when AppBaseURL is configured. The heartbeat is created here but resumed only when the
    // upload begins.
    if (!Individualization().Value(QStringLiteral("AppBaseURL")).isEmpty())
        heartbeat = std::make_unique<TKeepAliveThread>(
            TOrderScripts::HeartbeatUrl(Tan, OrderId, info.Get(QStringLiteral("CustEmail"))));
    // The order service names the image servers; without one the pictures have nowhere to go.
    if (Success && !Aborted() && service && !TLisManager::Instance().IsActive())
        AbortFlag = true;
    if (Success && !Aborted()) {
        // The uploader's host is the dealer's AppServer, on the default port.
        TTarvexUploaderSV uploader(Individualization().Value(QStringLiteral("AppServer")));
        uploader.Tan = Tan;
        // The older protocol names no image server: the upload server takes the pictures.
        if (!service)
            uploader.UploadUrl = QStringLiteral("?tan=") + Tan;
        uploader.View = View;
        uploader.OnWork = [this](qint64 sent) { OnWork(sent); };
        qint64 total = 0;
        for (const TUploadEntry& entry : files)
            total += FileSizeOf(entry.Path);
        // Kilobytes rounded to nearest: 1536 bytes give 2, 1535 give 1.
        FileMax = (total + 512) / 1024;
        StartTime = QDateTime::currentDateTime();
        // Published so OnWork can stop it; the guard clears it before the uploader goes out of
        // scope.
        Uploader = &uploader;
        const auto detach = qScopeGuard([this] { Uploader = nullptr; });
        if (heartbeat)
            heartbeat->Resume();
        try {
            // ResumeMode makes the uploader skip files the server already holds.
            uploader.SendFiles(files, ResumeMode);
        } catch (const std::exception& error) {
            Log(QString::fromUtf8(error.what()));
            Success = false;
        }
        // A stop during the upload counts as an abort even when no exception came.
        if (uploader.Stopped())
            AbortFlag = true;
    }

    if (Success && !Aborted()) {
        try {
            // Payment and shipping are not sent in pro mode.
            if (!ProMode() && wizard) {
                SendPayment(wizard->PaymentMethod, Tan, OrderId, info);
                SendShipping(wizard->DeliveryMethod, Tan, OrderId);
            }
            TOrderScripts scripts;
            const QString extra = info.Get(QStringLiteral("extrainfo"));
            if (!extra.isEmpty() && service)
                QX4Manager().AddExtraInfos(Tan, OrderId, extra);
            else if (!extra.isEmpty())
                scripts.AddExtraInfos(Tan, OrderId, extra);
            SendCustomer(Tan, OrderId, info);
            // Failures of transfer fee, alternate delivery and hidden options are swallowed.
            // Failures of payment, shipping, extra info and customer data end in FailureOrder.
            try {
                SendTransferFee(Tan, OrderId, info);
            } catch (const std::exception&) {
            }
            if (info.Get(QStringLiteral("alternateDelivery")) == QStringLiteral("1")) {
                const TOrderValues values = [&info](const QString& key) { return info.Get(key); };
                try {
                    if (service)
                        QX4Manager().AddDeliveryInfos(Tan, OrderId, values);
                    else
                        scripts.AddDeliveryInfos(Tan, OrderId, values);
                } catch (const std::exception&) {
                }
            }
            try {
                SendHiddenOptions(Tan, OrderId, info);
            } catch (const std::exception&) {
            }
            // Scripts only: with IMGOPT set and optimage 0, option 7 is sent, and an error marker
            // answer fails the order.
            if (!service && Individualization().Flag(QStringLiteral("IMGOPT"))
                && info.Get(QStringLiteral("optimage")) == QStringLiteral("0")
                && scripts.AddOrderOption(Tan, OrderId, info.Get(QStringLiteral("CustEmail")),
                                          QStringLiteral("7"), QStringLiteral("0"),
                                          QStringLiteral("-1"))
                           .trimmed()
                       == ErrorMarker) {
                Log(QStringLiteral("Fehler beim Übertragen der Archiv-CD Informationen"));
                Success = false;
            }
        } catch (const std::exception& error) {
            Log(QString::fromUtf8(error.what()));
            Success = false;
        }
    }

    // Abort takes precedence over failure. The order is cancelled, errors from the cancel are
    // ignored, and false is returned without throwing.
    if (Aborted()) {
        Log(Text(428));
        try {
            if (service)
                QX4Manager().CancelOrder(Tan, OrderId, 0, QString());
            else
                TOrderScripts().CancelOrder(Tan, OrderId);
        } catch (const std::exception&) {
        }
        Success = false;
        return false;
    }
    // Failure reports the order as failed to the lab and throws; the restore guard still runs.
    if (!Success) {
        Log(Text(435));
        try {
            if (service)
                QX4Manager().FailureOrder(Tan, OrderId, 0, QString());
            else
                TOrderScripts().FailureOrder(Tan, OrderId);
        } catch (const std::exception&) {
        }
        throw EInternetTransmissionException(Text(435));
    }
    Log(Text(24090));
    // The record goes before the close: a program ended between the lab's close and its
    // answer must not offer to send a confirmed order again. It comes back when the close
    // fails.
    ForgetResume();
    // A close the lab did not take is no success: the order is not complete there.
    if (service) {
        try {
            QX4Manager().ConfirmOrder(Tan, OrderId);
        } catch (const std::exception&) {
            RememberResume(Tan, OrderId);
            Log(Text(435));
            throw EInternetTransmissionException(Text(435));
        }
    } else if (TOrderScripts().CloseOrder(Tan, OrderId).trimmed() == ErrorMarker) {
        RememberResume(Tan, OrderId);
        const QString text = QStringLiteral("Auftrag konnte nicht korrekt abgeschlossen werden!");
        Log(text);
        throw EInternetTransmissionException(text);
    }
    // Contingents are booked for real only after the close, and the answer no longer changes the
    // result.
    AllocateContingents(Tan, OrderId, false, info);
    Log(Text(427));
    return true;
}

namespace {
std::unique_ptr<TTransmissionController> Instance;
}

// Created on first use. After ResetTransmission, the next call makes a fresh one.
TTransmissionController& Transmission()
{
    if (!Instance)
        Instance = std::make_unique<TTransmissionController>();
    return *Instance;
}

void ResetTransmission()
{
    Instance.reset();
}

} // namespace ovo
