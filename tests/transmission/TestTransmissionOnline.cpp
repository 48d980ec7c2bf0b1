// Whole orders sent to a real strict ovo-labd: the order service's sequence, cancel, failure,
// resume, and the pictures as the lab receives them.
#include "TransmissionFixture.h"

#include "environment/USettings.h"
#include "platform/UFolders.h"
#include "transmission/ULisManager.h"
#include "transmission/UPicturePreparation.h"
#include "transmission/UResumeRecord.h"

#include <QDir>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ovo;
using namespace ovo::test;

namespace {

// Names of the files left in the prepared files folder; after each send the tests expect none.
QStringList PreparedFiles()
{
    return QDir(PreparedFilesFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// The scripts of an order's documents in the order they came ("003-openOrder.xml" → openOrder).
QStringList Scripts(const TLabServer::TOrderRecord& order)
{
    // The pattern takes the letters after the leading digits and dash, e.g.
    // "012-addPaymentInfos.xml" gives addPaymentInfos; documents that do not match are skipped.
    QStringList scripts;
    static const QRegularExpression name(QStringLiteral("^\\d+-([A-Za-z]+)"));
    for (const QString& document : order.Documents) {
        const QRegularExpressionMatch match = name.match(document);
        if (match.hasMatch())
            scripts.append(match.captured(1));
    }
    return scripts;
}

// Each of the wanted scripts once, in this order, among the order's documents.
::testing::AssertionResult InSequence(const QStringList& scripts, const QStringList& wanted)
{
    // Each wanted script is searched for only after the previous match, so three "upload" entries
    // need three separate documents, while other scripts may lie between matches. E.g. with getTAN
    // openOrder upload cancelOrder and wanted openOrder cancelOrder: openOrder is found at 1, the
    // search continues from 2, and cancelOrder is found at 3.
    qsizetype from = 0;
    for (const QString& script : wanted) {
        const qsizetype at = scripts.indexOf(script, from);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << script.toStdString() << " missing or out of order in "
                   << scripts.join(QLatin1Char(' ')).toStdString();
        from = at + 1;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

class OnlineTransmissionTest : public TransmissionTest {
protected:
    // Clears the shared LIS manager, so the next test does not reuse state from this one.
    void TearDown() override
    {
        ResetLisManager();
        TransmissionTest::TearDown();
    }
};

TEST_F(OnlineTransmissionTest, ThreePicturesForPickupPaidByCardArriveComplete)
{
    SetUpOrder();
    // Records every question put to the user; with no answers queued, any question shows up in
    // Asked.
    TQueuedAnswers answers;
    ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    EXPECT_TRUE(answers.Asked.isEmpty());

    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    ASSERT_FALSE(order.Folder.isEmpty());
    EXPECT_EQ(order.OrderId, Transmission().OrderId);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    // Each listed script must appear once in this order; documents of other scripts may come
    // between them.
    EXPECT_TRUE(InSequence(Scripts(order),
                           {QStringLiteral("getTAN"), QStringLiteral("openOrder"),
                            QStringLiteral("upload"), QStringLiteral("upload"),
                            QStringLiteral("upload"), QStringLiteral("addPaymentInfos"),
                            QStringLiteral("addShippingInfos"), QStringLiteral("addPickupInfos"),
                            QStringLiteral("addCustomerInfos"), QStringLiteral("confirmOrder")}));
    // The three pictures arrive numbered 0, 1 and 2 in the order they were sent.
    ASSERT_EQ(order.Files.size(), 3);
    QStringList numbers;
    for (const TLabServer::TStoredFile& file : order.Files)
        numbers.append(file.Lfdnr);
    EXPECT_EQ(numbers, (QStringList{"0", "1", "2"}));

    // The addPayment document is found by name; if there is none, value(0) gives an empty name and
    // the read covers the folder path only.
    const QString card =
        ReadTextFile(order.Folder + QLatin1Char('/')
                     + order.Documents.filter(QStringLiteral("addPayment")).value(0));
    // The full card number must not be in the document, while "1111" must be.
    EXPECT_FALSE(card.contains(QStringLiteral("4111111111111111")));
    EXPECT_TRUE(card.contains(QStringLiteral("1111")));

    EXPECT_TRUE(View.Logged(Text(427)));
    EXPECT_TRUE(PreparedFiles().isEmpty());
    // A completed order leaves no rescue entry either, and the view ends with this pair of button
    // states.
    EXPECT_FALSE(FindResumeRecord()) << "a completed order leaves no resume record";
    EXPECT_TRUE(Settings.Start.rescue.isEmpty());
    EXPECT_EQ(View.ButtonStates, (QList<bool>{false, true}));
}

TEST_F(OnlineTransmissionTest, CancelDuringTheUploadCancelsTheOrderAndKeepsTheResumeRecord)
{
    // The same cancel is run through the order service and through the older scripts.
    for (const bool scripts : {false, true}) {
        SCOPED_TRACE(scripts ? "scripts" : "order service");
        // Items and order are reset, so the second pass starts from a new order.
        Items.clear();
        Order = TTransmissionOrder();
        SetUpOrder();
        if (scripts)
            UseScripts();
        // Large enough that the upload takes several blocks.
        Items[0]->PicturePath = Picture(QStringLiteral("big.jpg"), 3000, 2000);
        // Without the optimizer the large picture is sent as it is, so its upload stays large.
        Order.Optimizer = false;
        // Sets the abort flag as soon as the view's File.first is above zero, that is while the
        // upload runs.
        View.OnEvents = [this] {
            if (View.File.first > 0)
                Transmission().AbortFlag = true;
        };
        TQueuedAnswers answers;
        // A cancel makes PrepareAndSend return false rather than throw.
        EXPECT_FALSE(Transmission().PrepareAndSend(Order));

        const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
        ASSERT_FALSE(order.Folder.isEmpty());
        EXPECT_EQ(order.State, QStringLiteral("cancelled"));
        EXPECT_TRUE(InSequence(Scripts(order),
                               {QStringLiteral("openOrder"), QStringLiteral("cancelOrder")}));
        EXPECT_TRUE(View.Logged(Text(428)));

        const auto record = FindResumeRecord();
        ASSERT_TRUE(record) << "the order can be taken up again";
        EXPECT_EQ(record->Tan, Transmission().Tan);
        EXPECT_EQ(record->OrderId, Transmission().OrderId);
        EXPECT_EQ(Settings.Start.rescue, ResumeOrderName);
        EXPECT_TRUE(PreparedFiles().isEmpty());
        // Removed, so the second pass starts without a resume record.
        RemoveResumeRecord();
    }
}

TEST_F(OnlineTransmissionTest, FailedUploadFailsTheOrderOnTheServerAndRaises)
{
    TLabServer::TOptions options = LabOptions();
    // 1000 upload failures are more than the transmission tries, so the upload never succeeds.
    options.FailUploads = 1000;
    SetUpOrder(options);
    TQueuedAnswers answers;
    EXPECT_THROW(Transmission().PrepareAndSend(Order), EInternetTransmissionException);
    EXPECT_FALSE(Transmission().Success);
    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    EXPECT_EQ(order.State, QStringLiteral("failed"));
    EXPECT_TRUE(View.Logged(Text(435)));
    // A failed order leaves a resume record, while its prepared files are still removed.
    EXPECT_TRUE(FindResumeRecord());
    EXPECT_TRUE(PreparedFiles().isEmpty());
}

TEST_F(OnlineTransmissionTest, MissingPictureIgnoredLeavesItOut)
{
    SetUpOrder();
    // The second picture is removed from disk, so the transmission must ask about it; the queued
    // ignore answer drops it from the order.
    QFile::remove(Items[1]->PicturePath);
    TQueuedAnswers answers;
    answers.Answers = {mrIgnore};
    ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    EXPECT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(Lab->Order(Transmission().Tan).Files.size(), 2);
}

TEST_F(OnlineTransmissionTest, WithoutTheOptimizerAJpegGoesByteForByteAndAPngAsJpg)
{
    SetUpOrder();
    // Writes an empty file only to get its path; vips then saves a 300 × 200 black picture with
    // three bands there as a PNG.
    const QString png = Env.WriteFile(QStringLiteral("pictures/d.png"), QByteArray());
    vips::VImage::black(300, 200, vips::VImage::option()->set("bands", 3))
        .pngsave(png.toUtf8().constData());
    AddItem(png, QStringLiteral("103"), 1);
    // The new item must also be added to the order itself, or it would not be sent.
    Order.Items.append(Items.back().get());
    Order.Optimizer = false;
    TQueuedAnswers answers;
    ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();

    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    ASSERT_EQ(order.Files.size(), 4);
    // With the optimizer off, the JPEG reaches the lab with the same checksum.
    EXPECT_EQ(order.Files.at(0).Md5, Md5OfFile(Items[0]->PicturePath)) << "sent unchanged";
    // The fourth file's document is the place where the PNG is expected under a name ending in
    // ".jpg".
    const QString& manifest = order.Files.at(3).Document;
    EXPECT_TRUE(manifest.contains(QStringLiteral("<NAME>3-4-d.png.jpg</NAME>")))
        << manifest.toStdString();
}

TEST_F(OnlineTransmissionTest, PartsOfATierSplitGoOnceAndAsClones)
{
    SetUpOrder();
    // 13 x 18 is billed progressively from 25 prints on: 30 copies are two parts.
    Items[1]->SetCopies(30);
    TQueuedAnswers answers;
    ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    // Three pictures, with the 30-copy item in two parts, make four files. The second part comes
    // as a clone with the same image id, so the picture is sent once.
    ASSERT_EQ(order.Files.size(), 4);
    EXPECT_NE(order.Files.at(1).Lis, QStringLiteral("clone"));
    EXPECT_EQ(order.Files.at(2).Lis, QStringLiteral("clone"));
    EXPECT_EQ(order.Files.at(2).ImageId, order.Files.at(1).ImageId);
}

TEST_F(OnlineTransmissionTest, ResumedOrderWhoseTanIsRefusedAsksAndStartsAgain)
{
    SetUpOrder();
    TTransmissionController& controller = Transmission();
    // Resumes with a TAN the lab does not know; the queued yes answers the question whether to
    // start again.
    controller.ResumeMode = true;
    controller.ResumeTan = QStringLiteral("UNKNOWN-TAN");
    controller.ResumeOrderId = QStringLiteral("1");
    TQueuedAnswers answers;
    answers.Answers = {mrYes};
    ASSERT_TRUE(controller.PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked.first(), Text(23402));
    EXPECT_TRUE(View.Logged(Text(23403)));
    // The order went through under a new TAN, not the refused one.
    EXPECT_NE(controller.Tan, QStringLiteral("UNKNOWN-TAN"));
    EXPECT_EQ(Lab->Order(controller.Tan).State, QStringLiteral("confirmed"));
}

TEST_F(OnlineTransmissionTest, OrderBrokenOffByALabCrashIsResumedWithoutSendingTwice)
{
    SetUpOrder();
    // The lab goes down once it holds the first picture; the order stays open there.
    View.OnEvents = [this] {
        if (Lab->Running() && !Transmission().Tan.isEmpty()
            && Lab->Order(Transmission().Tan).Files.size() == 1)
            Lab->Stop();
    };
    TQueuedAnswers answers;
    // The lost connection raises, and a resume record is left behind for the next run.
    EXPECT_THROW(Transmission().PrepareAndSend(Order), EInternetTransmissionException);
    const auto record = FindResumeRecord();
    ASSERT_TRUE(record);

    ASSERT_TRUE(Lab->Restart(LabOptions()));
    // The settings are pointed at the restarted lab, and the LIS manager is reset so that nothing
    // from the broken run is reused.
    Configure(Lab->Url());
    ResetLisManager();
    ASSERT_EQ(Lab->Order(record->Tan).State, QStringLiteral("open"));

    // The lab was down while the order was failed: the customer was told once.
    answers.Asked.clear();
    // A new recording view attached to the controller, so the log checks below see only the
    // resumed run.
    View = TRecordingView();
    TTransmissionController& controller = Transmission();
    controller.Attach(&View);
    controller.ResumeMode = true;
    controller.ResumeTan = record->Tan;
    controller.ResumeOrderId = record->OrderId;
    ASSERT_TRUE(controller.PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    EXPECT_TRUE(answers.Asked.isEmpty());
    EXPECT_TRUE(View.Logged(Text(23401)));
    // The picture already on the server is skipped, and the lab ends with three files, not four.
    EXPECT_TRUE(View.Logged(Text(23404))) << "the picture the lab holds is not sent again";
    const TLabServer::TOrderRecord order = Lab->Order(record->Tan);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_EQ(order.Files.size(), 3);
    // The resumed run keeps the order that is already open instead of opening a new one.
    EXPECT_EQ(Scripts(order).count(QStringLiteral("openOrder")), 1) << "not opened again";
    EXPECT_FALSE(FindResumeRecord());
}

TEST_F(OnlineTransmissionTest, ThroughTheOlderScriptsTheSameOrderArrivesComplete)
{
    SetUpOrder();
    UseScripts();
    TQueuedAnswers answers;
    // An exception is turned into a failure message with the view's log and every request target,
    // so a broken script run can be traced.
    try {
        ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    } catch (const std::exception&) {
        FAIL() << View.Lines.join('\n').toStdString() << "\n"
               << Lab->RequestTargets().join('\n').toStdString();
    }
    EXPECT_TRUE(answers.Asked.isEmpty());

    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    ASSERT_FALSE(order.Folder.isEmpty());
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_TRUE(
        InSequence(Scripts(order),
                   {QStringLiteral("openOrder"), QStringLiteral("upload"), QStringLiteral("upload"),
                    QStringLiteral("upload"), QStringLiteral("addCCInfos"),
                    QStringLiteral("addFeeInfo"), QStringLiteral("addShippingInfo"),
                    QStringLiteral("addCustomerInfos"), QStringLiteral("closeOrder")}));
    EXPECT_EQ(order.Files.size(), 3);
    // The full card number appears nowhere in what the lab received.
    EXPECT_FALSE(Lab->InboxContent().contains("4111111111111111"));
    EXPECT_TRUE(View.Logged(Text(427)));
    EXPECT_FALSE(FindResumeRecord());
    EXPECT_TRUE(PreparedFiles().isEmpty());
}

TEST_F(OnlineTransmissionTest, ContingentsAreAskedBeforeAndBookedAfterUnderBothProtocols)
{
    // Four passes: each protocol with a granted and with a refused contingent.
    for (const bool scripts : {false, true}) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE((scripts ? "scripts, " : "order service, ")
                         + std::string(refused ? "refused" : "granted"));
            Items.clear();
            Order = TTransmissionOrder();
            TLabServer::TOptions options = LabOptions();
            options.RefuseContingents = refused;
            SetUpOrder(options);
            if (scripts)
                UseScripts();
            // Counts calls to ResetProductLine, which is expected exactly once when the contingent
            // is refused.
            int resets = 0;
            Order.ProductLine = QStringLiteral("PL1");
            // One contingent, K1, for format 103 in the catalogue.
            Order.Contingents = {{Catalogue().FindFormat(QStringLiteral("103")),
                                  QStringLiteral("K1")}};
            Order.ResetProductLine = [&resets] { ++resets; };
            // The TAN is cleared, so an empty TAN after a refusal shows that no TAN was requested.
            Transmission().Tan.clear();
            TQueuedAnswers answers;
            const bool sent = Transmission().PrepareAndSend(Order);
            EXPECT_EQ(sent, !refused) << View.Lines.join('\n').toStdString();
            if (refused) {
                EXPECT_EQ(answers.Asked, QStringList{Text(26154)});
                EXPECT_EQ(resets, 1);
                EXPECT_TRUE(Transmission().Tan.isEmpty()) << "nothing was asked of the lab";
                continue;
            }
            const QStringList done = Scripts(Lab->Order(Transmission().Tan));
            const QString booking =
                scripts ? QStringLiteral("contingent") : QStringLiteral("callContingent");
            // The contingent is booked only after the order has been closed or confirmed.
            EXPECT_TRUE(InSequence(done, {scripts ? QStringLiteral("closeOrder")
                                                  : QStringLiteral("confirmOrder"),
                                          booking}));
            EXPECT_EQ(resets, 0);
        }
    }
}

TEST_F(OnlineTransmissionTest, RefusedVoucherAsksWhetherToOrderWithoutIt)
{
    // One pass sends the order without the voucher, the other does not send it at all.
    for (const int answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer == mrYes ? "without the voucher" : "not at all");
        Items.clear();
        Order = TTransmissionOrder();
        TLabServer::TOptions options = LabOptions();
        options.RefuseVouchers = true;
        SetUpOrder(options);
        int dropped = 0;
        TTransmissionVoucher voucher;
        voucher.VoucherId = QStringLiteral("GUT-2026");
        voucher.Description = QStringLiteral("5 Gratisbilder");
        voucher.Report.ProductId = 103;
        Order.Voucher = voucher;
        Order.DropVoucher = [&dropped] { ++dropped; };
        TQueuedAnswers answers;
        answers.Answers = {answer};
        const bool sent = Transmission().PrepareAndSend(Order);
        EXPECT_EQ(sent, answer == mrYes) << View.Lines.join('\n').toStdString();
        // The voucher is dropped in both passes, before the question is asked, whatever the
        // answer.
        EXPECT_EQ(dropped, 1) << "the order is priced without it before the question";
        ASSERT_FALSE(answers.Asked.isEmpty());
        EXPECT_EQ(answers.Asked.first(), Text(21015));
        const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
        EXPECT_EQ(order.State, answer == mrYes ? QStringLiteral("confirmed")
                                               : QStringLiteral("cancelled"));
        // Only the no answer writes this line to the log.
        EXPECT_EQ(View.Logged(Text(21025)), answer == mrNo);
    }
}

TEST_F(OnlineTransmissionTest, CloseTheLabDidNotTakeKeepsTheOrderResumable)
{
    for (const bool scripts : {false, true}) {
        SCOPED_TRACE(scripts ? "scripts" : "order service");
        Items.clear();
        Order = TTransmissionOrder();
        TLabServer::TOptions options = LabOptions();
        // The closing script fails ten times, so the order never gets closed under either
        // protocol.
        options.Arguments = {QStringLiteral("--fault"), QStringLiteral("500"),
                             QStringLiteral("--fault-path"),
                             scripts ? QStringLiteral("closeOrder") : QStringLiteral("confirmOrder"),
                             QStringLiteral("--fault-count"), QStringLiteral("10")};
        SetUpOrder(options);
        if (scripts)
            UseScripts();
        TQueuedAnswers answers;
        EXPECT_THROW(Transmission().PrepareAndSend(Order), EInternetTransmissionException);
        // The lab keeps the order open because it never took the close.
        EXPECT_EQ(Lab->Order(Transmission().Tan).State, QStringLiteral("open"));
        const auto record = FindResumeRecord();
        ASSERT_TRUE(record) << "the record removed before the close is back";
        EXPECT_EQ(record->Tan, Transmission().Tan);
        EXPECT_EQ(Settings.Start.rescue, ResumeOrderName);
        RemoveResumeRecord();
    }
}

TEST_F(OnlineTransmissionTest, WhileTheLabClosesTheOrderNoResumeRecordIsLeft)
{
    // A program ended while the lab closes must not offer the confirmed order again.
    TLabServer::TOptions options = LabOptions();
    // confirmOrder answers after 3000 ms; the check below runs 1000 ms after the log line, so it
    // falls inside that wait.
    options.Arguments = {QStringLiteral("--fault"),      QStringLiteral("delay"),
                         QStringLiteral("--fault-path"), QStringLiteral("confirmOrder"),
                         QStringLiteral("--delay-ms"),   QStringLiteral("3000")};
    SetUpOrder(options);
    std::thread look;
    // Starts as true, so the test fails unless the check ran and found no record.
    std::atomic<bool> recordDuringClose{true};
    View.OnLog = [&](const QString& line) {
        if (line == Text(24090))
            look = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                recordDuringClose = FindResumeRecord().has_value();
            });
    };
    TQueuedAnswers answers;
    EXPECT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    // If the log line never came, no thread was started and the check never ran.
    ASSERT_TRUE(look.joinable());
    look.join();
    EXPECT_FALSE(recordDuringClose);
    EXPECT_EQ(Lab->Order(Transmission().Tan).State, QStringLiteral("confirmed"));
}

TEST_F(OnlineTransmissionTest, WithoutATanNothingElseIsSent)
{
    TLabServer::TOptions options = LabOptions();
    // Ten failures of getTAN are more than its tries, so no TAN is ever obtained.
    options.Arguments = {QStringLiteral("--fault"), QStringLiteral("500"),
                         QStringLiteral("--fault-path"), QStringLiteral("getTAN"),
                         QStringLiteral("--fault-count"), QStringLiteral("10")};
    SetUpOrder(options);
    TQueuedAnswers answers;
    EXPECT_FALSE(Transmission().PrepareAndSend(Order));
    EXPECT_TRUE(View.Logged(Text(439)));
    // Every request the lab saw is a getTAN request; nothing else was sent.
    for (const QString& target : Lab->RequestTargets())
        EXPECT_TRUE(target.contains(QStringLiteral("getTAN"))) << target.toStdString();
    EXPECT_FALSE(FindResumeRecord());
    EXPECT_TRUE(PreparedFiles().isEmpty());
}
