/*
 * Exercises TQX4Manager against a local lab that the QX4Test fixture starts. Static helpers such
 * as query building, e-mail escaping and status parsing are called directly. Order and update
 * requests are posted to the lab and judged by the traces, inbox files and order documents the lab
 * records. Most tests call StartLab first, sometimes with fault arguments, then drive Manager and
 * read back LastTrace, Traces, OrderDocument or the lab's inbox. Waits collects retry pauses, and
 * Answerer.Asked collects messages put to the user, so an empty Asked means the run needed no
 * prompt.
 */
#include "QX4Fixture.h"

#include "foundation/UZipArchive.h"

#include <QDirIterator>
#include <QFileInfo>

using namespace ovo;
using ovo::test::QX4Test;

namespace {

// Field lookup passed to AddCustomerInfos and AddDeliveryInfos. The name is lower-cased first, so
// "CustCompany" and "custcompany" both give "A&B", and any other name gives an empty string.
QString Key(const QString& key)
{
    static const QHash<QString, QString> values = {
        {QStringLiteral("custcompany"), QStringLiteral("A&B")},
        {QStringLiteral("custname"), QStringLiteral("Muster")},
        {QStringLiteral("custemail"), QStringLiteral("m@example.org")},
        {QStringLiteral("delname"), QStringLiteral("Liefer")},
        {QStringLiteral("delcity"), QStringLiteral("Köln")}};
    return values.value(key.toLower());
}

TEST_F(QX4Test, CommonQueryOfTheExample)
{
    // With no e-mail set, the common query has no email field and ends with an empty ver2.
    Configure(QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(TQX4Manager::CommonQuery(),
              QStringLiteral("vendorid=4711&coopid=1&clienttype=1&labid=730&gid=0&lang=DE&ver2="));
    // Setting Email adds an email field just before ver2, escaped as EncodeEmail does: the space
    // becomes %20 and the plus %2B, while '@' and '.' stay as they are.
    Email = QStringLiteral("a b+c@x.de");
    EXPECT_EQ(TQX4Manager::CommonQuery(), QStringLiteral("vendorid=4711&coopid=1&clienttype=1&"
                                                         "labid=730&gid=0&lang=DE&email=a%20b%2Bc@"
                                                         "x.de&ver2="));
    // BuildUrl appends the path to the base URL as given, so the base's trailing slash and the
    // path's leading slash yield "//". With empty extra arguments, only encoding=plain and
    // vendorid follow the '?'.
    EXPECT_EQ(TQX4Manager::BuildUrl(QStringLiteral("/order/getTAN.cgi"), QString(), QString()),
              QStringLiteral("http://127.0.0.1:9//order/getTAN.cgi?encoding=plain&vendorid=4711"));
}

// One escaping case: the address as UTF-8 source text, and the bytes EncodeEmail must produce from
// it.
struct TEmailCase {
    const char* Email;
    const char* Sent;
};

// No fixture or lab is needed, since EncodeEmail is called statically.
class EmailEncoding : public ::testing::TestWithParam<TEmailCase> {};

TEST_P(EmailEncoding, SpecialAndHighBytesAreEscaped)
{
    EXPECT_EQ(TQX4Manager::EncodeEmail(QString::fromUtf8(GetParam().Email)),
              QByteArray(GetParam().Sent));
}

// Letters, '.', '-', '_' and '@' pass unchanged, and other punctuation becomes %XX in upper-case
// hex. "jörg" gives j%F6rg, a single escaped byte for ö rather than the two bytes UTF-8 would
// produce.
INSTANTIATE_TEST_SUITE_P(Cases, EmailEncoding,
                         ::testing::Values(TEmailCase{"a b@x.de", "a%20b@x.de"},
                                           TEmailCase{"a+b@x.de", "a%2Bb@x.de"},
                                           TEmailCase{"a.b-c_d@x.de", "a.b-c_d@x.de"},
                                           TEmailCase{"#%&*<>", "%23%25%26%2A%3C%3E"},
                                           TEmailCase{"jörg@x.de", "j%F6rg@x.de"}));

// The query travels as form fields in its order, vendorid twice, the e-mail as encoded.
TEST_F(QX4Test, QueryIsSentAsFormFields)
{
    // The trace records one name=value line per field. Ending each match with a newline pins the
    // whole value, and the count requires vendorid exactly twice.
    StartLab();
    Email = QStringLiteral("a b+c@x.de");
    Manager.GetLis();
    const QString trace = LastTrace(QStringLiteral("getLIS"));
    EXPECT_TRUE(trace.contains(QStringLiteral("email=a%20b%2Bc@x.de\n"))) << trace.toStdString();
    EXPECT_EQ(trace.count(QStringLiteral("vendorid=4711\n")), 2);
    // SCHEME tells which scheme the post arrived on, and the <CLIENTTYPE> element shows that the
    // XML request body is recorded beside the fields.
    EXPECT_TRUE(trace.contains(QStringLiteral("SCHEME=http\n")));
    EXPECT_TRUE(trace.contains(QStringLiteral("<CLIENTTYPE>")));
}

TEST_F(QX4Test, OrderRequestsRoundTrip)
{
    // Walks one order through every order request in turn, from TAN to confirmation, then checks
    // that the lab received each request exactly once.
    StartLab();
    QString tan, orderId;
    // GetTan fills tan and orderId through its out-parameters, and every later call names the
    // order by both.
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    ASSERT_FALSE(tan.isEmpty());
    ASSERT_FALSE(orderId.isEmpty());
    Manager.OpenOrder(tan, orderId, 3, QStringLiteral("4711"), QStringLiteral("1"),
                      QStringLiteral("EUR"), QStringLiteral("DE"), QStringLiteral("1.2.3.4"),
                      QStringLiteral("m@example.org"));
    Manager.AddExtraInfos(tan, orderId, QStringLiteral("note"));
    // Key feeds the same lookup to customer and delivery data. Its "A&B" company is checked for
    // escaping in AmpersandIsEscapedByTheRequestForm.
    Manager.AddCustomerInfos(tan, orderId, Key);
    Manager.AddDeliveryInfos(tan, orderId, Key);
    TPickupData pickup;
    pickup.Id = QStringLiteral("17");
    pickup.Name = QStringLiteral("Shop");
    Manager.AddPickupInfos(tan, orderId, pickup);
    Manager.AddShippingInfos(tan, orderId, 4.95, QStringLiteral("Porto"), QStringLiteral("9101"),
                             QStringLiteral("101"), QStringLiteral("Paket"), QStringLiteral("1"));
    TPaymentData payment;
    payment.Id = QStringLiteral("2");
    payment.Name = QStringLiteral("Lastschrift");
    payment.AccountNumber = QStringLiteral("1234567");
    Manager.AddPaymentInfos(tan, orderId, payment);
    Manager.AddFeeInfos(tan, orderId, 1.5, 2, QStringLiteral("9200"), QStringLiteral("Fee"),
                        QStringLiteral("5"));
    Manager.AddOptionInfos(tan, orderId, 1, QStringLiteral("1"), QStringLiteral("Matt"),
                           QStringLiteral("3"));
    // A voucher with the default Type is expected as addVoucherInfos, and the one with Type 5 as
    // addZMVoucherInfos. The single addZMVoucherInfos trace below confirms the split.
    TVoucherReport voucher;
    voucher.ProductId = 12;
    voucher.SinglePrice = 0.29;
    Manager.AddVoucherInfos(tan, orderId, QStringLiteral("C1"), QStringLiteral("P"), &voucher,
                            QStringLiteral("Gutschein"), false, QString(), QStringLiteral("V1"));
    TVoucherReport lab;
    lab.Type = 5;
    Manager.AddVoucherInfos(tan, orderId, QStringLiteral("C1"), QStringLiteral("P"), &lab,
                            QStringLiteral("Lab"), false, QString(), QStringLiteral("V2"));
    lab.Report = false; // nothing is sent
    Manager.AddVoucherInfos(tan, orderId, QString(), QString(), &lab, QString(), false, QString(),
                            QStringLiteral("V3"));
    // Looks up the V2 voucher sent above and returns the path of a saved answer whose status must
    // be 0.
    const QString vi =
        Manager.DecryptZMVoucher(QStringLiteral("V2"), QString(), QString(), QStringLiteral("P"),
                                 QStringLiteral("C1"), QStringLiteral("4711"));
    EXPECT_EQ(TQX4Manager::StatusOfFile(vi), 0);
    TCloneProduct product{QStringLiteral("9001"), 2, QStringLiteral("10x15"), 0.29,
                          QStringLiteral("EUR")};
    TNodeStructure item;
    item.Copies = 1;
    item.FormatKey = QStringLiteral("0");
    // Clone refers to an image the lab already holds, so one picture is uploaded first and the
    // ImageId the lab assigns to it is passed on.
    const QString picture = Env.WriteFile(QStringLiteral("p/1-a.jpg"), QByteArray("picture"));
    TTarvexUploaderSV uploader{QString()};
    uploader.Tan = tan;
    uploader.SendFiles({{picture, &item}}, false);
    // Exactly one upload must reach the lab, or first() below would have nothing to read.
    ASSERT_EQ(Lab->Order(tan).Files.size(), 1);
    Manager.Clone(product, tan, QStringLiteral("f"), QStringLiteral("a.jpg"),
                  QStringLiteral("1.jpg"), QString(), Lab->Order(tan).Files.first().ImageId, 1);
    // CallContingent returns the answer text, which is checked with StatusOf on its bytes. Calc
    // instead writes its answer to the given file, which is checked with StatusOfFile.
    const QString contingent =
        Manager.CallContingent(orderId, tan, QString(), QStringLiteral("PL"), QStringLiteral("K1"),
                               3, true, QStringLiteral("C1"));
    EXPECT_EQ(TQX4Manager::StatusOf(contingent.toUtf8()), 0);
    const QString answer = Env.Root() + QStringLiteral("/calc.xml");
    Manager.Calc("<ORDER/>", tan, QString(), 41, answer);
    EXPECT_EQ(TQX4Manager::StatusOfFile(answer), 0);
    // IsFileOnServer answers false for a digest that matches no upload of this order.
    EXPECT_FALSE(
        Manager.IsFileOnServer(tan, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"), 1));
    // An opened, unconfirmed order can be resumed. Confirming ends that, and a second confirmation
    // is refused by the lab and surfaces as TQX4Exception.
    EXPECT_TRUE(Manager.CanResume(tan));
    Manager.ConfirmOrder(tan, orderId);
    EXPECT_FALSE(Manager.CanResume(tan));
    EXPECT_THROW(Manager.ConfirmOrder(tan, orderId), TQX4Exception);

    // Inbox paths hold the order id as a folder, and each request file ends in "-<script>.xml".
    // Each of the fifteen scripts must appear once, so the voucher with Report = false added no
    // file.
    const QStringList files = Lab->InboxFiles().filter(orderId + QLatin1Char('/'));
    for (const char* script :
         {"getTAN", "openOrder", "addExtraInfos", "addCustomerInfos", "addDeliveryInfos",
          "addPickupInfos", "addShippingInfos", "addPaymentInfos", "addFeeInfos", "addOptionInfos",
          "addVoucherInfos", "addZMVoucherInfos", "clone", "callContingent", "confirmOrder"})
        EXPECT_EQ(
            files.filter(QLatin1Char('-') + QLatin1String(script) + QStringLiteral(".xml")).size(),
            1)
            << script;
    EXPECT_EQ(Traces(QStringLiteral("addZMVoucherInfos")).size(), 1);
    // Amounts use fixed decimals that differ by request: 4.95 as a shipping value gives 4.950,
    // while 0.29 as a voucher single price gives 0.2900.
    EXPECT_TRUE(OrderDocument(orderId, QStringLiteral("addShippingInfos"))
                    .contains(QStringLiteral("<VALUE>4.950</VALUE>")));
    EXPECT_TRUE(LastTrace(QStringLiteral("addVoucherInfos"))
                    .contains(QStringLiteral("   <SINGLEPRICE>0.2900</SINGLEPRICE>")));
    // The whole round trip must finish without putting any message to the user.
    EXPECT_TRUE(Answerer.Asked.isEmpty());

    // Cancelling and reporting a failure each end a fresh order for resuming, just as confirmation
    // does.
    for (const bool cancel : {true, false}) {
        QString t, o;
        Manager.GetTan(QStringLiteral("ORDER"), t, o);
        if (cancel)
            Manager.CancelOrder(t, o, 1, QStringLiteral("<abort>"));
        else
            Manager.FailureOrder(t, o, 2, QStringLiteral("upload"));
        EXPECT_FALSE(Manager.CanResume(t));
    }
    // The cancel reason is escaped once, so "<abort>" arrives as &lt;abort&gt;.
    EXPECT_TRUE(LastTrace(QStringLiteral("cancelOrder"))
                    .contains(QStringLiteral("<REASON>&lt;abort&gt;</REASON>")));
}

// The lab refuses what it did not issue and what lacks the required elements.
TEST_F(QX4Test, LabRefusesUnknownTanAndMissingElements)
{
    StartLab();
    // A TAN the lab never issued is refused on confirmation.
    EXPECT_THROW(Manager.ConfirmOrder(QStringLiteral("NOPE"), QStringLiteral("1")), TQX4Exception);
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    EXPECT_FALSE(Manager.CanResume(tan)) << "never opened: a resumed run would not open it";
    // A real TAN paired with an order id that does not belong to it is also refused.
    EXPECT_THROW(Manager.ConfirmOrder(tan, QStringLiteral("999")), TQX4Exception);
    EXPECT_THROW(Manager.AddCustomerInfos(tan, orderId, {}), TQX4Exception);
    EXPECT_FALSE(Manager.CanResume(QStringLiteral("NOPE")));
}

TEST_F(QX4Test, UpdateRequestsRoundTrip)
{
    // Requests every update file once against the demo lab and checks each saved answer, trace or
    // returned text.
    StartLab();
    const QString dir = Env.Root() + QLatin1Char('/');
    // GetProducts records the saved file's MD5. The block below reads a fresh TSettings from a new
    // TSettingsTree, which shows the digest is already persisted when GetProducts returns, not
    // only held in memory.
    Manager.GetProducts(dir + QStringLiteral("products.xml"), QStringLiteral("1"), QString(),
                        QStringLiteral("PL"));
    EXPECT_EQ(TQX4Manager::StoredFileMd5(dir + QStringLiteral("products.xml")),
              Md5OfFile(dir + QStringLiteral("products.xml")));
    {
        TSettingsTree tree;
        TSettings stored;
        stored.Read(tree);
        EXPECT_EQ(stored.StoredFileMd5(dir + QStringLiteral("products.xml")),
                  Md5OfFile(dir + QStringLiteral("products.xml")))
            << "in the settings tree at once";
    }
    Manager.GetProductListVersion(dir + QStringLiteral("plv.xml"), QStringLiteral("1"), QString(),
                                  QStringLiteral("PL"));
    EXPECT_EQ(TQX4Manager::StatusOfFile(dir + QStringLiteral("plv.xml")), 0);
    EXPECT_FALSE(
        Manager.GetProductlines(QStringLiteral("1"), QStringLiteral("C"), QString(), QString())
            .isEmpty());
    Manager.GetPickups(dir + QStringLiteral("pickups.xml"), QString());
    EXPECT_TRUE(
        ReadTextFile(dir + QStringLiteral("pickups.xml")).contains(QStringLiteral("<PICKUP>")));
    Manager.GetPickupListVersion(dir + QStringLiteral("pv.xml"), QString());
    EXPECT_EQ(TQX4Manager::StatusOfFile(dir + QStringLiteral("pv.xml")), 0);
    // With 2 as the first argument, the request carries SENDTO Shop.
    // AmpersandIsEscapedByTheRequestForm passes 1 and expects Home.
    EXPECT_FALSE(
        Manager.GetStorefronts(2, 1, QStringLiteral("Köln"), QStringLiteral("5")).isEmpty());
    EXPECT_TRUE(LastTrace(QStringLiteral("getStorefronts"))
                    .contains(QStringLiteral("<SENDTO>Shop</SENDTO>")));
    // Given an empty first argument, GetStorefrontInfos returns the path it saved to: sfi.xml in
    // the "net" data folder.
    const QString sfi = Manager.GetStorefrontInfos(QString(), QStringLiteral("17"));
    EXPECT_EQ(sfi, DataFolder(QStringLiteral("net")) + QStringLiteral("sfi.xml"));
    EXPECT_EQ(TQX4Manager::StatusOfFile(sfi), 0);
    Manager.GetStorefrontSettings(QString(), dir + QStringLiteral("sfs.xml"));
    EXPECT_FALSE(Manager.GetAvailableCountriesOfStorefronts().isEmpty());
    EXPECT_FALSE(Manager.GetAvailCountries(dir + QStringLiteral("land.xml")).isEmpty());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("land.xml")));
    Manager.GetDeliveryCountries(dir + QStringLiteral("dc.xml"), QStringLiteral("DE"), QString());
    Manager.GetPaymentCountries(dir + QStringLiteral("pc.xml"), QString());
    // Product total and weight are sent in a fixed order with a CRLF between them: 12.5 becomes
    // 12.500, while 0.25 stays 0.25.
    Manager.GetDeliveryMethods(QStringLiteral("DE"), QStringLiteral("AT"), QString(), 0.25, 12.5);
    EXPECT_TRUE(LastTrace(QStringLiteral("getDeliveryMethods"))
                    .contains(QStringLiteral("<PRODUCTTOTAL>12.500</PRODUCTTOTAL>\r\n"
                                             "<ORDERWEIGHT>0.25</ORDERWEIGHT>")));
    Manager.GetPaymentMethods(QStringLiteral("DE"), QStringLiteral("AT"), QString(),
                              QStringLiteral("1"));
    const QString fees = Manager.GetFees(QString(), dir + QStringLiteral("Fees.xml"));
    EXPECT_TRUE(fees.contains(QStringLiteral("<FEES>")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("Fees.xml")));
    Manager.GetLayoutList(QString(), dir + QStringLiteral("layoutlist.xml"));
    // The item's PID and LID name the archive entry, so PID "karten" with LID "4" must give
    // karten/4.zip as the first entry of the saved file.
    Manager.GetLayout(QString(), dir + QStringLiteral("layout.bin"),
                      QStringLiteral("<ITEM PID=\"karten\" LID=\"4\"/>\\n"));
    EXPECT_EQ(TZipArchive(dir + QStringLiteral("layout.bin")).Name(0),
              QStringLiteral("karten/4.zip"));
    Manager.GetAdditionalFiles(dir + QStringLiteral("add.xml"), 0, QString());
    Manager.GetTermsAndConditions(dir + QStringLiteral("agb.html"), QStringLiteral("DE"),
                                  QString());
    EXPECT_TRUE(ReadTextFile(dir + QStringLiteral("agb.html")).contains(QStringLiteral("<html>")));
    Manager.GetTextTemplate(dir + QStringLiteral("tt.xml"), QStringLiteral("DE"),
                            QStringLiteral("1"), QStringLiteral("2"), QString());
    Manager.GetLangDef(dir + QStringLiteral("lang.def"), QStringLiteral("EN"), QString());
    // The language definition must arrive byte for byte as the lab's EN file, so no text
    // conversion may touch it.
    QFile sent(dir + QStringLiteral("lang.def"));
    QFile original(QStringLiteral(OVO_DEMO_LAB "/lang.def.EN"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), original.readAll());
    Manager.GetLanguages(dir + QStringLiteral("langs.xml"));
    EXPECT_TRUE(
        ReadTextFile(dir + QStringLiteral("langs.xml")).contains(QStringLiteral("English")));
    Manager.GetLocaleInf(dir + QStringLiteral("locale.inf"));
    Manager.GetDealerLogo(dir + QStringLiteral("logo.png"), QStringLiteral("1"), QString());
    Manager.GetClientVersionInfo(dir + QStringLiteral("cvi.xml"), QStringLiteral("1"));
    Manager.IsValidVersion(dir + QStringLiteral("ivv.xml"), QStringLiteral("0.1.0.0"),
                           QStringLiteral("1"));
    EXPECT_EQ(TQX4Manager::StatusOfFile(dir + QStringLiteral("ivv.xml")), 0);
    // The first two fields join into the VERSION element with a slash, giving "Linux/6".
    Manager.RegisterClient(
        {QStringLiteral("Linux"), QStringLiteral("6"), QStringLiteral("x"), QStringLiteral("k")});
    EXPECT_TRUE(LastTrace(QStringLiteral("registerClient"))
                    .contains(QStringLiteral("<VERSION>Linux/6</VERSION>")));
    EXPECT_FALSE(Manager.GetLis().isEmpty());
    EXPECT_TRUE(Answerer.Asked.isEmpty());
}

TEST_F(QX4Test, HtmlErrorPageGives99999)
{
    // StatusOf yields 99999 whenever the bytes are not a status document: an HTML page, a bare
    // tag, or nothing at all.
    EXPECT_EQ(TQX4Manager::StatusOf("<html><body>Error</body></html>"), 99999);
    EXPECT_EQ(TQX4Manager::StatusOf("<Error>"), 99999);
    EXPECT_EQ(TQX4Manager::StatusOf(""), 99999);
    // The lab answers with HTML for nine requests, so GetLis gets no usable answer and must throw.
    // The expected message carries code 0, not 99999.
    StartLab({QStringLiteral("--fault"), QStringLiteral("html"), QStringLiteral("--fault-count"),
              QStringLiteral("9")});
    try {
        Manager.GetLis();
        FAIL() << "an HTML page passed as an answer";
    } catch (const TQX4Exception& e) {
        EXPECT_STREQ(e.what(), "QX4-Error: 0");
    }
}

// Only an entry named "-" is the pickup list; other names never become paths.
TEST_F(QX4Test, PickupListWhoseEntryIsNotDashFails)
{
    // Each entry name gets its own lab. "../escaped" checks that a name with a parent step creates
    // nothing in the user data folder, and the tmp folder must hold no leftover "-" file either.
    for (const char* name : {"pickups.xml", "../escaped"}) {
        StartLab({QStringLiteral("--pickup-entry"), QLatin1String(name)});
        const QString target = Env.Root() + QStringLiteral("/pickups.xml");
        EXPECT_THROW(Manager.GetPickups(target, QString()), TQX4Exception) << name;
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(UserDataFolder() + QStringLiteral("escaped")));
        EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + QStringLiteral("-")));
    }
}

// A zipped answer without a byte order mark is UTF-8 when it reads as such, else the ANSI code
// page; taking every such answer as ANSI garbled the lab's UTF-8 files.
TEST_F(QX4Test, ZippedAnswersWithoutAMarkAreUtf8OrAnsi)
{
    // The lab's data folder is the directory of the UTF-8 file. Neither file has a byte order
    // mark: one is in UTF-8 and one in windows-1252, and their bytes must decode to the Ö and € in
    // the expected text.
    const QString lab = QFileInfo(Env.WriteFile(QStringLiteral("lab/sf-land.xml"),
                                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                "<DATA><LAND>\xC3\x96sterreich</LAND></DATA>"))
                            .absolutePath();
    Env.WriteFile(QStringLiteral("lab/land.xml"),
                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
                  "<DATA><LAND>\xD6sterreich \x80</LAND></DATA>");
    StartLab({QStringLiteral("--data"), lab});
    // The storefront country list must show Ö decoded from UTF-8 bytes. The plain country list,
    // fetched with an empty path, must show Ö and € decoded from windows-1252 bytes.
    EXPECT_TRUE(Manager.GetAvailableCountriesOfStorefronts().contains(
        QStringLiteral("<LAND>\u00d6sterreich</LAND>")));
    EXPECT_TRUE(Manager.GetAvailCountries(QString()).contains(
        QStringLiteral("<LAND>\u00d6sterreich \u20ac")));
}

TEST_F(QX4Test, CardPaymentGoesOverHttpsAndBankDataStaysOnTheConfiguredScheme)
{
    // The card number is searched for later in the lab inbox and in every file under the temporary
    // home, so it must never be written in full.
    const QString number = QStringLiteral("4111111111111111");
    TPaymentData card;
    card.Id = QStringLiteral("3");
    card.Name = QStringLiteral("Kreditkarte");
    card.CardNumber = number;
    card.CardCsc = QStringLiteral("737");
    card.CardHolder = QStringLiteral("M Muster");
    TPaymentData bank;
    bank.Id = QStringLiteral("2");
    bank.AccountNumber = QStringLiteral("1234567");

    // Bank data stays on the configured scheme; a card post never goes there.
    StartLab();
    // With a plain-http lab, the bank data posts normally, while the card post throws before
    // anything is sent, so the trace count stays at one.
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    Manager.AddPaymentInfos(tan, orderId, bank);
    EXPECT_TRUE(
        LastTrace(QStringLiteral("addPaymentInfos")).contains(QStringLiteral("SCHEME=http\n")));
    EXPECT_THROW(Manager.AddPaymentInfos(tan, orderId, card), TQX4Exception);
    EXPECT_EQ(Traces(QStringLiteral("addPaymentInfos")).size(), 1);
    EXPECT_FALSE(Lab->InboxContent().contains(number.toUtf8()));

    // A TLS lab behind an "http" data-centre address: only an upgraded post reaches it.
    StartLab({}, true);
    const QString http = Lab->Url();
    Configure(QStringLiteral("https") + http.mid(4));
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    // Back on the http address, ordinary requests fail against the TLS lab, yet the card payment
    // succeeds, so that post is upgraded to https.
    Configure(http);
    EXPECT_THROW(Manager.GetTan(QStringLiteral("ORDER"), tan, orderId), TQX4Exception);
    Manager.AddPaymentInfos(tan, orderId, card);
    const QString trace = LastTrace(QStringLiteral("addPaymentInfos"));
    EXPECT_TRUE(trace.contains(QStringLiteral("SCHEME=https\n"))) << trace.toStdString();
    // The card number is masked to its last four digits, and the security code is not sent at all.
    EXPECT_TRUE(trace.contains(QStringLiteral("<NUMBER>************1111</NUMBER>")));
    EXPECT_FALSE(trace.contains(QStringLiteral("737")));
    EXPECT_FALSE(Lab->InboxContent().contains(number.toUtf8()));

    // Nothing of the card rests in the temporary home.
    QDirIterator it(Env.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            EXPECT_FALSE(content.contains(number.toUtf8())) << it.filePath().toStdString();
            EXPECT_FALSE(content.contains(QByteArray("4\0"
                                                     "1\0"
                                                     "1\0"
                                                     "1\0",
                                                     8)))
                << it.filePath().toStdString();
        }
    }
}

TEST_F(QX4Test, Status12002FourTimesThenZeroSucceedsAfterWaits)
{
    // The first four addPaymentInfos posts get status 12002, and each refusal is followed by a
    // 2000 ms wait recorded in Waits. The fifth post succeeds, giving five traces and four waits.
    StartLab({QStringLiteral("--fault"), QStringLiteral("status:12002"),
              QStringLiteral("--fault-count"), QStringLiteral("4"), QStringLiteral("--fault-path"),
              QStringLiteral("addPaymentInfos")});
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    TPaymentData bank;
    bank.Id = QStringLiteral("2");
    bank.AccountNumber = QStringLiteral("1234567");
    Manager.AddPaymentInfos(tan, orderId, bank);
    EXPECT_EQ(Waits, QList<int>({2000, 2000, 2000, 2000}));
    EXPECT_EQ(Traces(QStringLiteral("addPaymentInfos")).size(), 5);
}

TEST_F(QX4Test, FiveRefusalsRaise)
{
    // Five refusals use up the attempts: five posts with four waits between them, then
    // TQX4Exception.
    StartLab({QStringLiteral("--fault"), QStringLiteral("status:12002"),
              QStringLiteral("--fault-count"), QStringLiteral("5"), QStringLiteral("--fault-path"),
              QStringLiteral("addPaymentInfos")});
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    TPaymentData bank;
    bank.Id = QStringLiteral("2");
    bank.AccountNumber = QStringLiteral("1");
    EXPECT_THROW(Manager.AddPaymentInfos(tan, orderId, bank), TQX4Exception);
    EXPECT_EQ(Traces(QStringLiteral("addPaymentInfos")).size(), 5);
    EXPECT_EQ(Waits.size(), 4);
}

// Document-built requests escape twice, line-built ones once.
TEST_F(QX4Test, AmpersandIsEscapedByTheRequestForm)
{
    // The customer document escapes "A&B" twice, giving A&amp;amp;B, while the storefront request
    // built line by line escapes it once, as A&amp;B.
    StartLab();
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    Manager.AddCustomerInfos(tan, orderId, Key);
    EXPECT_TRUE(OrderDocument(orderId, QStringLiteral("addCustomerInfos"))
                    .contains(QStringLiteral("<COMPANY>A&amp;amp;B</COMPANY>")));
    Manager.GetStorefronts(1, 1, QStringLiteral("A&B"), QStringLiteral("1"));
    const QString trace = LastTrace(QStringLiteral("getStorefronts"));
    EXPECT_TRUE(trace.contains(QStringLiteral("<CITY>A&amp;B</CITY>"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("<SENDTO>Home</SENDTO>")));
}

struct TPriceCase {
    const char* ProductId;
    double Price;
    const char* Sent;
};

// Also derives from the fixture, so each price case gets its own lab and order.
class ClonePrice : public QX4Test, public ::testing::WithParamInterface<TPriceCase> {};

TEST_P(ClonePrice, UnitPriceHasFourSignificantDigitsAndTwoDecimals)
{
    StartLab();
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    // StoredImage gives the image id that Clone refers to.
    const QString image = StoredImage(tan, orderId);
    TCloneProduct product{QLatin1String(GetParam().ProductId), 1, QStringLiteral("A&B"),
                          GetParam().Price, QStringLiteral("EUR")};
    Manager.Clone(product, tan, QStringLiteral("f"), QStringLiteral("o.jpg"),
                  QStringLiteral("1.jpg"), QString(), image, 1);
    const QString document = OrderDocument(orderId, QStringLiteral("clone"));
    EXPECT_TRUE(document.contains(QStringLiteral("<SINGLEPRICE CURRENCY=\"EUR\">")
                                  + QLatin1String(GetParam().Sent)
                                  + QStringLiteral("</SINGLEPRICE>")))
        << document.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Prices, ClonePrice,
                         ::testing::Values(TPriceCase{"9001", 123.456, "123.50"},
                                           TPriceCase{"9001", 0.29, "0.29"},
                                           TPriceCase{"0", 5.0, "0.00"}));

TEST_F(QX4Test, AdditionalFilesWithIdZeroSendNoFile)
{
    // An id of 0 leaves the FILE element out, while any other id, such as 7, is sent inside
    // FILE/ID.
    StartLab();
    const QString file = Env.Root() + QStringLiteral("/add.bin");
    Manager.GetAdditionalFiles(file, 0, QString());
    EXPECT_FALSE(
        LastTrace(QStringLiteral("getAdditionalFiles")).contains(QStringLiteral("<FILE>")));
    Manager.GetAdditionalFiles(file, 7, QString());
    EXPECT_TRUE(LastTrace(QStringLiteral("getAdditionalFiles"))
                    .contains(QStringLiteral("<FILE><ID>7</ID></FILE>")));
}

} // namespace
