/*
 * Sends every order script of TOrderScripts to a strict local lab over https and checks what the
 * lab kept. The fixture starts the lab with a certificate and installs a demo configuration naming
 * it. It resets the global managers and has the QX4 transport trust the same certificate. Lines
 * reported by the scripts collect in Lines, and Answerer.Asked gathers the messages put to the
 * user. Each test first calls GetTan and GetOrderId, whose results every later script takes. It
 * then inspects the lab's order record, its numbered documents and its inbox.
 */
#include "transmission/UOrderScripts.h"

#include "LabServer.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "foundation/UTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

using namespace ovo;
using namespace ovo::test;

namespace {

// The full number must never reach the lab or any file of the environment; only a masked form may
// be kept.
const QString CardNumber = QStringLiteral("4111111111111111");
const QString Csc = QStringLiteral("7391");

// Serves as the field lookup the scripts call. Keys are lower-cased first, so any casing matches,
// and an unknown key gives an empty string.
QString Info(const QString& key)
{
    // The values contain '&', '+' and non-ASCII letters so the tests can check that these reach
    // the lab unchanged.
    static const QHash<QString, QString> values{
        {QStringLiteral("ccname"), QStringLiteral("Max Muster")},
        {QStringLiteral("ccnumber"), CardNumber},
        {QStringLiteral("ccvalid"), QStringLiteral("12/2030")},
        {QStringLiteral("cctype"), QStringLiteral("2")},
        {QStringLiteral("ccinstitute"), QStringLiteral("Bank")},
        {QStringLiteral("cccsc"), Csc},
        {QStringLiteral("delname"), QStringLiteral("Liefer & Sohn")},
        {QStringLiteral("delcity"), QStringLiteral("K\u00f6ln")},
        {QStringLiteral("delzippure"), QStringLiteral("50667")},
        {QStringLiteral("custname"), QStringLiteral("M\u00fcller")},
        {QStringLiteral("custzippure"), QStringLiteral("12345")},
        {QStringLiteral("custemail"), QStringLiteral("m+x@example.org")}};
    return values.value(key.toLower());
}

// A dealer without vendor (the script protocol) whose scripts lie at a real, strict ovo-labd.
class OrderScripts : public OvoTest {
protected:
    void TearDown() override
    {
        ResetQX4Manager();
        ResetIndividualization();
    }

    void StartLab(TLabServer::TOptions options = {})
    {
        options.Strict = true; // refuses what the client would never send, as a real lab does
        // The lab serves https with this certificate, and the transport below trusts the same file
        // as its CA, so the card post can travel over https.
        options.Certificate = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
        options.Key = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-key.pem");
        options.PlainToo = true;
        Lab = std::make_unique<TLabServer>(options);
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        // The quiet demo's own keys follow, in SETTINGS.
        InstallQuietDemo(Env, QStringLiteral("LABID=730\r\n[UPDATE]\r\nAppBaseURL=") + Lab->Url()
                                  + QStringLiteral("\r\n[VENDOR]\r\nVendorName=Foto & Co\r\n"
                                                   "LabName=Ovo Labor\r\n[SETTINGS]\r\n"));
        ResetIndividualization();
        ResetLanguageManager();
        ResetQX4Manager();
        // The context gives the country DE, the currency EUR and the customer's e-mail; its first
        // and last members stay empty.
        SetQX4Context({nullptr,
                       [] { return QStringLiteral("DE"); },
                       [] { return QStringLiteral("EUR"); },
                       [] { return QStringLiteral("m+x@example.org"); },
                       {}});
        QX4Transport().TimeoutSeconds = 10;
        QX4Transport().CaFile = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
        // Each informational line from the scripts is stored so tests can count and read it.
        Scripts.Inform = [this](const QString& line) { Lines.append(line); };
    }

    // The values the lab kept of the order's document of that script.
    QString Kept(const QString& tan, const QString& script) const
    {
        // Kept documents are named with a number, a dash and the script name, so the suffix finds
        // that script's document. If none matches, the result is an empty string.
        const TLabServer::TOrderRecord order = Lab->Order(tan);
        for (const QString& name : order.Documents)
            if (name.endsWith(QLatin1Char('-') + script + QStringLiteral(".txt")))
                return ReadTextFile(QDir(order.Folder).filePath(name));
        return QString();
    }

    std::unique_ptr<TLabServer> Lab;
    TScriptedAnswerer Answerer;
    TOrderScripts Scripts;
    QStringList Lines;
};

// Every script's bytes pass the strict lab, which keeps what was sent, in order, with the
// order's state; the card reaches it over https and rests there masked.
TEST_F(OrderScripts, EveryScriptIsTakenAndKeptWithItsOrder)
{
    StartLab();
    EXPECT_EQ(Scripts.Contingent(QStringLiteral("3"), QStringLiteral("c1"), QStringLiteral("2"),
                                 QStringLiteral("7"), QString(), QString(), true),
              QStringLiteral("status=1"))
        << "the dry run comes before the TAN";
    const QString tan = Scripts.GetTan();
    ASSERT_FALSE(tan.isEmpty());
    // "<Error>" is what a failed exchange returns, so an empty or error TAN stops the test here.
    ASSERT_NE(tan, QStringLiteral("<Error>"));
    const QString orderId = Scripts.GetOrderId(tan, true);
    EXPECT_EQ(orderId, Lab->Order(tan).OrderId);

    const TScriptFee fee{QStringLiteral("10"), QStringLiteral("Nachnahme & Co"),
                         QStringLiteral("0"), QStringLiteral("2.50")};
    const TScriptAccount account{QStringLiteral("Max"), QStringLiteral("Bank"),
                                 QStringLiteral("123"), QStringLiteral("10020030")};
    const QString email = QStringLiteral("m+x@example.org");
    // The steps run in this order. The lab numbers its documents by arrival, so this list also
    // fixes the expected document names.
    const QList<std::pair<const char*, std::function<QString()>>> steps{
        {"openOrder", [&] { return Scripts.OpenOrder(tan, orderId, email); }},
        {"addExtraInfos",
         [&] { return Scripts.AddExtraInfos(tan, orderId, QStringLiteral("K\u00f6ln & mehr")); }},
        {"addDeliveryInfos", [&] { return Scripts.AddDeliveryInfos(tan, orderId, Info); }},
        {"addCCInfos", [&] { return Scripts.AddCCInfos(tan, orderId, email, Info); }},
        {"addOrderOption",
         [&] {
             return Scripts.AddOrderOption(tan, orderId, email, QStringLiteral("7"),
                                           QStringLiteral("0"), QStringLiteral("-1"));
         }},
        {"addFeeInfo", [&] { return Scripts.AddFeeInfo(tan, orderId, fee); }},
        {"addShippingInfo",
         [&] {
             return Scripts.AddShippingInfo(tan, orderId, QStringLiteral("1"),
                                            QStringLiteral("Paket"));
         }},
        {"addPaymentInfo",
         [&] { return Scripts.AddPaymentInfo(tan, orderId, QStringLiteral("3"), &fee, &account); }},
        {"addCustomerInfos", [&] { return Scripts.AddCustomerInfos(tan, orderId, Info); }},
        {"contingent",
         [&] {
             return Scripts.Contingent(QStringLiteral("3"), QStringLiteral("c1"),
                                       QStringLiteral("2"), QStringLiteral("7"), tan, orderId,
                                       false);
         }},
        {"closeOrder", [&] { return Scripts.CloseOrder(tan, orderId); }},
    };
    // getTAN and db_get_soid were sent before the loop, so the first step becomes document 003.
    QStringList expected{QStringLiteral("001-getTAN.txt"), QStringLiteral("002-db_get_soid.txt")};
    for (const auto& [script, step] : steps) {
        const QString answer = step();
        EXPECT_EQ(answer, QLatin1String(script) == QLatin1String("contingent")
                              ? QStringLiteral("status=1")
                              : QStringLiteral("OK"))
            << script << ": " << Lab->Output().toStdString();
        // The number is the list size plus one, padded to three digits. With two names listed,
        // openOrder becomes "003-openOrder.txt".
        expected.append(QStringLiteral("%1-%2.txt")
                            .arg(expected.size() + 1, 3, 10, QLatin1Char('0'))
                            .arg(QLatin1String(script)));
    }
    // No message and no line means every step passed without a complaint.
    EXPECT_TRUE(Answerer.Asked.isEmpty());
    EXPECT_TRUE(Lines.isEmpty());

    const TLabServer::TOrderRecord order = Lab->Order(tan);
    EXPECT_EQ(order.Documents, expected);
    // closeOrder leaves the lab's order in the state "confirmed".
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_TRUE(
        Kept(tan, QStringLiteral("getTAN")).contains(QStringLiteral("vendor=Foto & Co\r\n")));
    EXPECT_TRUE(
        Kept(tan, QStringLiteral("db_get_soid")).contains(QStringLiteral("target=shop\r\n")));
    EXPECT_TRUE(
        Kept(tan, QStringLiteral("openOrder")).contains(QStringLiteral("email=m+x@example.org")));
    EXPECT_TRUE(Kept(tan, QStringLiteral("addExtraInfos"))
                    .contains(QStringLiteral("extrainfo=K\u00f6ln & mehr\r\n")));
    EXPECT_TRUE(Kept(tan, QStringLiteral("addDeliveryInfos"))
                    .contains(QStringLiteral("deliverName=Liefer & Sohn\r\n")));
    EXPECT_TRUE(Kept(tan, QStringLiteral("addCustomerInfos"))
                    .contains(QStringLiteral("customerName=M\u00fcller\r\ncustomerFirstname=")));
    EXPECT_TRUE(Kept(tan, QStringLiteral("addPaymentInfo"))
                    .contains(QStringLiteral("feename=Nachnahme & Co\r\nfeeprodid=0\r\nfeeprice="
                                             "2.50\r\npaytype=3\r\npayaccount=Max\r\n")));
    const QString card = Kept(tan, QStringLiteral("addCCInfos"));
    // The kept card shows twelve asterisks and the last four digits. The inbox holds neither the
    // full number nor the CSC.
    EXPECT_TRUE(card.contains(QStringLiteral("ccNumber=************1111\r\n")))
        << card.toStdString();
    const QByteArray inbox = Lab->InboxContent();
    EXPECT_FALSE(inbox.contains(CardNumber.toUtf8()));
    EXPECT_FALSE(inbox.contains("ccCSC=" + Csc.toUtf8()));
}

// A closed order takes nothing more, and a failed exchange is "<Error>" with one message.
TEST_F(OrderScripts, RefusalsAndFailuresAnswerError)
{
    TLabServer::TOptions options;
    // Only failureOrder is faulted with status 500, so the other scripts reach the lab normally.
    options.Arguments = {QStringLiteral("--fault"),       QStringLiteral("500"),
                         QStringLiteral("--fault-path"),  QStringLiteral("failureOrder"),
                         QStringLiteral("--fault-count"), QStringLiteral("2")};
    StartLab(options);
    const QString tan = Scripts.GetTan();
    const QString orderId = Scripts.GetOrderId(tan, false);
    // The lab refuses both closes, one with a TAN that is not the order's and one with another
    // order's id.
    EXPECT_EQ(Scripts.CloseOrder(QStringLiteral("0BADC0DE"), orderId), QStringLiteral("<Error>"));
    EXPECT_EQ(Scripts.CloseOrder(tan, QStringLiteral("1")), QStringLiteral("<Error>"))
        << "an order id of another order";
    // openOrder accepts an empty e-mail. After the cancel, the lab refuses the option that
    // follows.
    EXPECT_EQ(Scripts.OpenOrder(tan, orderId, QString()), QStringLiteral("OK"));
    EXPECT_EQ(Scripts.CancelOrder(tan, orderId), QStringLiteral("OK"));
    EXPECT_EQ(Scripts.AddOrderOption(tan, orderId, QString(), QStringLiteral("7"),
                                     QStringLiteral("0"), QStringLiteral("-1")),
              QStringLiteral("<Error>"));
    EXPECT_EQ(Lab->Order(tan).State, QStringLiteral("cancelled"));
    // failureOrder hits the injected 500, so this "<Error>" comes from a failed exchange, not from
    // the lab.
    EXPECT_EQ(Scripts.FailureOrder(tan, orderId), QStringLiteral("<Error>"));
    // The lab's "<Error>" and a failed exchange look alike to the client: one message each.
    ASSERT_EQ(Answerer.Asked.size(), 4);
    for (const auto& asked : Answerer.Asked)
        EXPECT_EQ(asked.Text, Text(21355));
}

// A refused card post tells its line and raises; the card rests nowhere in clear.
TEST_F(OrderScripts, FailedCardPostRaisesAfterItsLine)
{
    TLabServer::TOptions options;
    // Only addCCInfos is faulted, so the TAN, the order id and openOrder go through first.
    options.Arguments = {QStringLiteral("--fault"), QStringLiteral("500"),
                         QStringLiteral("--fault-path"), QStringLiteral("addCCInfos")};
    StartLab(options);
    const QString tan = Scripts.GetTan();
    const QString orderId = Scripts.GetOrderId(tan, false);
    ASSERT_EQ(Scripts.OpenOrder(tan, orderId, QString()), QStringLiteral("OK"));
    // AddCCInfos must throw EFormPostException carrying the HTTP status. If it returns normally, a
    // failure is recorded.
    try {
        Scripts.AddCCInfos(tan, orderId, QString(), Info);
        ADD_FAILURE() << "no exception";
    } catch (const EFormPostException& e) {
        EXPECT_EQ(e.Status, 500);
    }
    // Two lines are reported, and the first quotes the status 500.
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_EQ(Lines.first(),
              QStringLiteral("Your creditcard informations were not accepted! (Error: 500)"));
    EXPECT_FALSE(Lab->InboxContent().contains(CardNumber.toUtf8()));
    EXPECT_FALSE(
        Lab->Order(tan).Documents.join(QLatin1Char(' ')).contains(QStringLiteral("addCC")));
    // Every file under the test environment, hidden ones included, is scanned so no log or cache
    // holds the full card number.
    for (QDirIterator it(Env.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(CardNumber.toUtf8())) << file.fileName().toStdString();
    }
}

TEST_F(OrderScripts, RefusedContingentAnswersStatusZero)
{
    TLabServer::TOptions options;
    // RefuseContingents makes the lab deny the dry run. Contingent reports this as "status=0", not
    // as "<Error>".
    options.RefuseContingents = true;
    StartLab(options);
    EXPECT_EQ(Scripts.Contingent(QStringLiteral("3"), QStringLiteral("c1"), QStringLiteral("2"),
                                 QStringLiteral("7"), QString(), QString(), true),
              QStringLiteral("status=0"));
}

} // namespace
