// What happens before anything leaves the machine: the order information, the resume record,
// and every reason the order stops with nothing sent.
#include "TransmissionFixture.h"

#include "environment/USettings.h"
#include "ordering/UOrderInformations.h"
#include "platform/UFolders.h"
#include "transmission/UPicturePreparation.h"
#include "transmission/UResumeRecord.h"
#include "transmission/UTransmissionOrder.h"

#include <QDir>

using namespace ovo;
using namespace ovo::test;

namespace {

// Passes when every inbox file lies under "requests/", and also when the inbox is empty, so
// requests to the lab are allowed but any other file there counts as something sent.
bool NothingReachedTheLab(const TLabServer& lab)
{
    for (const QString& name : lab.InboxFiles())
        if (!name.startsWith(QStringLiteral("requests/")))
            return false;
    return true;
}

QStringList PreparedFiles()
{
    // Only plain files count, not subfolders or dot entries; a folder that does not exist yet
    // gives an empty list, which the tests read as nothing prepared.
    return QDir(PreparedFilesFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

TEST_F(TransmissionTest, OrderInformationFollowsTheProtocol)
{
    SetUpOrder();
    TOrderWizardData& wizard = Order.Wizard;
    // Fills the optional address fields so the two protocols differ: a second street line and a
    // state for both addresses, and a typed delivery country.
    wizard.Customer.Address2 = QStringLiteral("Hinterhaus");
    wizard.Customer.State = QStringLiteral("NRW");
    wizard.Delivery.Address1 = QStringLiteral("Ring 1");
    wizard.Delivery.Address2 = QStringLiteral("c/o Meier & Söhne");
    wizard.Delivery.Zip = QStringLiteral("10115");
    wizard.Delivery.State = QStringLiteral("BE");
    wizard.Delivery.Country.Typed = QStringLiteral("Atlantis");

    struct TCase {
        // Protocol 3 applies only to the scripts run and 4 only to the order-service run, as
        // chosen below. Under 3 the street lines are joined by a carriage return and the state
        // follows the zip after a space. Delivery values are also percent-encoded byte by byte in
        // Latin-1, so ö becomes %F6, & becomes %26 and a space becomes %20; customer values stay
        // as typed.
        int Protocol; // 0: both
        const char* Key;
        QString Value;
    };
    const TCase cases[] = {
        {4, "CustStreet", QStringLiteral("Hauptstraße 5")},
        {3, "CustStreet", QStringLiteral("Hauptstraße 5\rHinterhaus")},
        {4, "CustZip", QStringLiteral("50667")},
        {3, "CustZip", QStringLiteral("50667 NRW")},
        {0, "CustZipPure", QStringLiteral("50667")},
        {4, "DelStreet", QStringLiteral("Ring 1")},
        {3, "DelStreet", QStringLiteral("Ring%201\rc/o%20Meier%20%26%20S%F6hne")},
        {4, "DelZip", QStringLiteral("10115")},
        {3, "DelZip", QStringLiteral("10115%20BE")},
        {0, "DelZipAdd", QStringLiteral("BE")},
        {0, "CustLandID", QStringLiteral("49")},
        {0, "CustCountryISO2", QStringLiteral("DE")},
        {0, "DelCountryISO2", QStringLiteral("Atlantis")},
        {0, "DelLandString", QStringLiteral("Atlantis")},
        {0, "SendTo", QStringLiteral("Shop")},
        {0, "ShopNR", QStringLiteral("3")},
        {0, "ShopName", QStringLiteral("Foto Mitte")},
        {0, "SendOID", QStringLiteral("1")},
        {0, "Transfer", QStringLiteral("0.00")},
        {0, "PaymentKind", QStringLiteral("1")},
        {4, "PARENTVENDORID", QStringLiteral("4711")},
        {4, "VENDORID", QStringLiteral("4711")},
    };
    // The first pass keeps the default setup, which the assertion below confirms as the order
    // service. The second installs a demo whose CS_DATACENTER points at the test lab and resets
    // individualization, which switches to scripts.
    for (const bool scripts : {false, true}) {
        if (scripts) {
            InstallQuietDemo(Env, QStringLiteral("CS_DATACENTER=") + Lab->Url());
            ResetIndividualization();
        }
        ASSERT_EQ(UsesOrderService(), !scripts);
        TOrderInformations info;
        FillOrderInformations(info, Order);
        for (const TCase& c : cases) {
            if (c.Protocol == 0 || c.Protocol == (scripts ? 3 : 4)) {
                EXPECT_EQ(info.Get(QLatin1String(c.Key)), c.Value)
                    << c.Key << (scripts ? " (scripts)" : " (order service)");
            }
        }
        // Neither protocol writes alternateDelivery, even though the delivery address differs from
        // the customer's.
        EXPECT_FALSE(info.Contains(QStringLiteral("alternateDelivery")));
        // The customer id is the MD5 of the name, the protocol's own CustStreet value and the
        // city, converted to ANSI. Because CustStreet differs between the two runs, so does the
        // id.
        EXPECT_EQ(CustomerIdOf(info), Md5OfText(ToAnsi(QStringLiteral("ErikaMüller")
                                                       + info.Get(QStringLiteral("CustStreet"))
                                                       + QStringLiteral("Köln"))));
    }
}

TEST_F(TransmissionTest, ResumeRecordIsAnOrderStoreEntryAndTheNextStartIsTold)
{
    SetUpOrder();
    TTransmissionController& controller = Transmission();
    // Only a running transmission knows its order: remembered through PrepareAndSend below.
    EXPECT_FALSE(controller.RememberResume(QStringLiteral("T1"), QStringLiteral("O1")));

    // Two writes in a row: only the second survives, and the orders folder holds exactly one
    // OS*.inf file.
    ASSERT_TRUE(WriteResumeRecord(Order.Items, QStringLiteral("T1"), QStringLiteral("O1")));
    ASSERT_TRUE(WriteResumeRecord(Order.Items, QStringLiteral("T2"), QStringLiteral("O2")));
    const auto record = FindResumeRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Tan, QStringLiteral("T2")) << "a second record replaces the first";
    EXPECT_EQ(QDir(OrdersFolder()).entryList({QStringLiteral("OS*.inf")}).size(), 1);

    const QString text = QString::fromLatin1(ReadTextFile(record->File).toLatin1());
    // An OrderStore named _resume_ that counts the three items, has the TAN and order id under
    // lowercase keys, and one [Pn] section per item with its product, copies and angle.
    for (const char* line : {"[OrderStore]", "Name=_resume_", "Count=3", "tan=T2", "orderid=O2",
                             "[P0]", "ProdID=103", "Copies=2", "[P2]", "Copies=3", "Angle=0"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();

    RemoveResumeRecord();
    // After removal no record is found, so the next start has nothing to resume.
    EXPECT_FALSE(FindResumeRecord());
}

TEST_F(TransmissionTest, PickupWithoutAShopStopsBeforeAnythingIsPrepared)
{
    SetUpOrder();
    // A shop number of 0 with a pickup order is refused before preparation. There is exactly one
    // question, with Text(327), nothing logged that begins like Text(329), no prepared files and
    // no upload.
    Order.Wizard.Shop.Number = 0;
    // Every question asked while it exists is recorded in Asked; no answers are queued here.
    TQueuedAnswers answers;
    EXPECT_FALSE(Transmission().PrepareAndSend(Order));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked.first(), Text(327));
    EXPECT_FALSE(View.Logged(Text(329).left(8)));
    EXPECT_TRUE(PreparedFiles().isEmpty());
    EXPECT_TRUE(NothingReachedTheLab(*Lab));
}

TEST_F(TransmissionTest, MissingPictureAskedAgainOnRetryAndAbortSendsNothing)
{
    SetUpOrder();
    const QString gone = Items[1]->PicturePath;
    QFile::remove(gone);
    TQueuedAnswers answers;
    // The first answer, Retry, makes the check look again and ask a second time; the second
    // answer, Abort, ends the order. The first question names the missing path, and no resume
    // record is left behind.
    answers.Answers = {mrRetry, mrAbort};
    EXPECT_FALSE(Transmission().PrepareAndSend(Order));
    ASSERT_EQ(answers.Asked.size(), 2) << "Retry looks again, Abort ends the order";
    EXPECT_TRUE(answers.Asked.first().contains(gone));
    EXPECT_TRUE(PreparedFiles().isEmpty());
    EXPECT_TRUE(NothingReachedTheLab(*Lab));
    EXPECT_FALSE(FindResumeRecord());
}

TEST_F(TransmissionTest, BadPicturesStopTheOrderWithAMessageAndNothingSent)
{
    SetUpOrder();
    // A valid 300 x 200 black JPEG that the three broken cases are built from.
    const QByteArray good = JpegBytes(vips::VImage::black(300, 200));
    // A header that claims 30000 x 30000 pixels: refused before anything is decoded.
    QByteArray bomb = good;
    // FF C0 starts the baseline frame header. After the two length bytes and the precision byte,
    // offsets 5-6 hold the height and 7-8 the width, both big-endian. 30000 is 0x7530, so each
    // pair becomes 0x75, 0x30.
    const qsizetype frame = bomb.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    bomb[frame + 5] = char(30000 >> 8);
    bomb[frame + 6] = char(30000 & 0xff);
    bomb[frame + 7] = char(30000 >> 8);
    bomb[frame + 8] = char(30000 & 0xff);
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"bomb", bomb},
    };
    // Each case rewrites b.jpg and expects one question that starts with Text(331) and names the
    // file. The same text must be logged, nothing prepared and nothing sent.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Env.WriteFile(QStringLiteral("pictures/b.jpg"), bytes);
        // Cleared so that Logged only sees this case's lines.
        View.Lines.clear();
        TQueuedAnswers answers;
        EXPECT_FALSE(Transmission().PrepareAndSend(Order));
        ASSERT_EQ(answers.Asked.size(), 1);
        EXPECT_TRUE(answers.Asked.first().startsWith(Text(331)));
        EXPECT_TRUE(answers.Asked.first().contains(QStringLiteral("b.jpg")))
            << answers.Asked.first().toStdString();
        EXPECT_TRUE(View.Logged(Text(331)));
        EXPECT_TRUE(PreparedFiles().isEmpty());
        EXPECT_TRUE(NothingReachedTheLab(*Lab));
    }
}
