// The order wizard from the main window's order button to an order the lab confirmed.
#include "TransmissionFixture.h"
#include "WizardFixture.h"

#include "catalogue/UPriceCalculation.h"
#include "environment/ui/UModal.h"
#include "ordering/ui/UOWController.h"
#include "shell/ui/UBasicMainWindow.h"
#include "shell/ui/UPricePanel.h"
#include "transmission/UCountriesManagers.h"
#include "transmission/UMethodManagers.h"
#include "transmission/UTransmissionController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ovo;
using namespace ovo::test;

namespace {

// The language of a parameterized run. "DE" keeps the built-in texts; any other code loads
// lang.def.<code> from the demo lab data. The code also names the run and its screenshots.
struct TLanguageCase {
    const char* Language;
};

// Fixture that starts a local lab server and points the program at it with dealer keys. It writes
// the links the customer accepts and selects the run's language. Tests then open the main window,
// script the wizard pages through PlayPages and read back what the lab stored.
class OrderWizardTest : public QX4Test, public ::testing::WithParamInterface<TLanguageCase> {
protected:
    void SetUp() override
    {
        // The server is started first because Configure needs its Url.
        TLabServer::TOptions options;
        options.Strict = true;
        // Card data goes over TLS only.
        options.Certificate = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
        options.Key = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-key.pem");
        options.PlainToo = true;
        Lab = std::make_unique<TLabServer>(options);
        // A server that failed to start ends SetUp here and gtest skips the test body; the
        // server's output becomes the failure message.
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        // Subclasses add keys through DealerKeys, appended after these; each key ends in CR LF.
        Configure(Lab->Url(), DealerKeys()
                                  + QStringLiteral("CS_AGBCONFIRMATIONMODE=3\r\n"
                                                   "CS_REMEBERVARIABLESINORDERWIZARD=1\r\n"
                                                   "CS_ENFORCEORDERLIMITS=0\r\n"));
        // The terms and the privacy statement the customer accepts.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/clientconfig.xml"),
                      "<DATA><SETTINGS><CS_AGBURL><VALUE>http://127.0.0.1/agb.html</VALUE>"
                      "</CS_AGBURL><CS_DSBURL><VALUE>http://127.0.0.1/dsb.html</VALUE>"
                      "</CS_DSBURL></SETTINGS></DATA>");
        ResetIndividualization();
        const QString language = QLatin1String(GetParam().Language);
        // For DE no text file is written; for any other language its lang.def from the demo lab is
        // copied into the net folder, and a missing file fails SetUp.
        if (language != QLatin1String("DE")) {
            QFile texts(QStringLiteral(OVO_DEMO_LAB "/lang.def.") + language);
            ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
            Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/lang.def"),
                          texts.readAll());
        }
        // The language goes into the settings under Options/LANG and is synced to disk before the
        // language manager is reset.
        TSettingsTree tree;
        tree.WriteString(QStringLiteral("Options"), QStringLiteral("LANG"), language);
        tree.Sync();
        ResetLanguageManager();
    }
    // Extra dealer keys for subclasses: none here, while the pickup fixture adds one.
    virtual QString DealerKeys() const { return QString(); }

    void TearDown() override
    {
        // The runner is cleared first, since its lambda captures this fixture and a play map that
        // are about to go.
        SetModalRunner(nullptr);
        // Window is null in a test that never called OpenWindow.
        if (Window)
            Window->close();
        Window.reset();
        // The global wizard, transmission, country and method managers are reset after the window
        // is gone, so the next test or language starts without this run's data.
        ResetOrderWizard();
        ResetTransmission();
        ResetPaymentCountriesManager();
        ResetDeliveryCountriesManager();
        ResetDeliveryMethodManager();
        ResetPaymentMethodManager();
        QX4Test::TearDown();
    }

    // Shows a main window and adds that many generated 640 x 480 pictures from the test root. The
    // files stay on disk, where the tool test sends the same paths.
    void OpenWindow(int pictures)
    {
        Window = std::make_unique<TDMainWindow>(QStringList{});
        Window->show();
        QCoreApplication::processEvents();
        QStringList files;
        for (int i = 0; i < pictures; ++i) {
            QImage picture(640, 480, QImage::Format_RGB32);
            // Hues repeat only from the tenth picture: i = 9 gives 360 % 360 = 0, the same as i =
            // 0.
            picture.fill(QColor::fromHsv(i * 40 % 360, 200, 200)); // no two alike
            files << Env.Root() + QStringLiteral("/picture-%1.jpg").arg(i);
            picture.save(files.last());
        }
        // The format key is set before AddPictures so every new item gets format 103; the
        // assertion checks that each file became an item.
        Window->OrderList->CurrentFormatKey = QStringLiteral("103");
        ASSERT_EQ(Window->OrderList->AddPictures(files), pictures);
    }

    // Plays the customer on every page by its name; the transmission page runs by itself.
    using TPlay = std::function<void(QDialog& page)>;
    // Installs a modal runner that takes the place of each wizard page's exec. It records the page
    // in Visited, runs the play for that page name if there is one, takes a shot, and presses
    // btnNext unless the play already closed the page.
    void PlayPages(const QMap<QString, TPlay>& play)
    {
        // The play map is captured by value, so the caller's map may go out of scope.
        SetModalRunner([this, play](QDialog& page) {
            Visited.append(page.objectName());
            if (page.objectName() == QLatin1String("DOWTransmission")) {
                // Only the transmission page runs its own exec. The shot is queued first and fires
                // 150 ms into that exec's event loop; it is tied to the page, so it is dropped if
                // the page is destroyed before then.
                QTimer::singleShot(150, &page, [this, &page] { Shot(page); });
                return page.exec();
            }
            // The result is reset to 0 so a result left from an earlier showing of the same page
            // is not handed back.
            page.setResult(0);
            page.show();
            QCoreApplication::processEvents();
            if (play.contains(page.objectName()))
                play[page.objectName()](page);
            Shot(page);
            // A play may close the page itself, as the abort in the remembered-entries check does;
            // then Next is not pressed.
            if (page.isVisible())
                Click(page, "btnNext");
            // A page still visible after Next refused to go on. It is hidden and listed in
            // StayedOpen, and 3 is returned in place of a page result.
            if (page.isVisible()) {
                StayedOpen.append(page.objectName());
                page.hide();
                return 3;
            }
            // Otherwise the result set by the page's own buttons goes back to the wizard.
            return page.result();
        });
    }

    // With OVO_WIZARD_SHOTS set, every page as the customer leaves it.
    void Shot(QDialog& page)
    {
        // Shots are taken only when OVO_WIZARD_SHOTS names a folder. Files are named by language,
        // page name and ShotSuffix, for example DE-DOWPayment-pickup.png in the pickup test.
        const QString folder = qEnvironmentVariable("OVO_WIZARD_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        page.grab().save(
            QStringLiteral("%1/%2-%3%4.png")
                .arg(folder, QLatin1String(GetParam().Language), page.objectName(), ShotSuffix));
    }

    static void Type(QWidget& page, const char* name, const QString& text)
    {
        // Type, Click and Choose find a child widget by object name. Their ASSERT and FAIL return
        // only from the helper, so the page play goes on after a missing widget, with the failure
        // recorded.
        auto* edit = page.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_TRUE(edit) << name;
        edit->setText(text);
    }
    static void Click(QWidget& page, const char* name)
    {
        auto* button = page.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        button->click();
    }
    // The entry whose item data (an id) or text matches.
    static void Choose(QWidget& page, const char* name, const std::function<bool(int)>& wanted)
    {
        auto* box = page.findChild<QComboBox*>(QLatin1String(name));
        ASSERT_TRUE(box) << name;
        // The first index the predicate accepts is chosen. The callers index the manager's Methods
        // by combo position, so they rely on the combo listing the methods in the manager's order.
        for (int index = 0; index < box->count(); ++index)
            if (wanted(index)) {
                box->setCurrentIndex(index);
                return;
            }
        FAIL() << "nothing to choose in " << name;
    }

    QMap<QString, TPlay> Customer()
    {
        // The default customer: a German address with a phone number, any delivery method except
        // Kind 2, a credit card and both acceptance boxes ticked. Tests replace single pages in
        // the returned map.
        QMap<QString, TPlay> play;
        play[QStringLiteral("DOWCustomer")] = [](QDialog& page) {
            EnterGermanCustomer(page);
            Type(page, "custPhoneEdt", QStringLiteral("0221 123456"));
        };
        play[QStringLiteral("DOWShipping")] = [](QDialog& page) {
            const auto& methods = DeliveryMethodManager().Methods;
            Choose(page, "cbShippingMethod",
                   [&](int index) { return methods.value(index).Kind != 2; });
        };
        play[QStringLiteral("DOWPayment")] = [](QDialog& page) {
            const auto& methods = PaymentMethodManager().Methods;
            Choose(page, "cbPaymentMethod",
                   [&](int index) { return methods.value(index).IsCreditCard; });
            Type(page, "ccName", QStringLiteral("Erika Müller"));
            Type(page, "ccNumber", QStringLiteral("4111111111111111"));
            Type(page, "ccCSC", QStringLiteral("737"));
            // The third entry among the expiry years.
            Choose(page, "ccExpYear", [](int index) { return index == 2; });
        };
        play[QStringLiteral("DOWAGBConfirmation")] = [](QDialog& page) {
            Click(page, "cccbAcceptAGB");
            Click(page, "cccbAcceptDSB");
        };
        return play;
    }

    static void PayByInvoice(QDialog& page)
    {
        // Picks the first payment method of Kind 1, used for the invoice orders.
        const auto& methods = PaymentMethodManager().Methods;
        Choose(page, "cbPaymentMethod", [&](int index) { return methods.value(index).Kind == 1; });
    }

    std::unique_ptr<TDMainWindow> Window;
    // Added to shot file names so tests that pass the same pages do not overwrite each other's
    // shots.
    QString ShotSuffix;
    // Page names in the order the runner met them; tests clear it between orders.
    QStringList Visited;
    // Pages still visible after Next; the tests expect it to be empty.
    QStringList StayedOpen;
};

QByteArray SettingsFiles()
{
    // The raw bytes of the settings file for byte searches, or empty when it cannot be opened.
    QFile file(TSettingsTree::FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A card order with three pictures: the five pages in order, and a confirmed order at the lab with
// the entries but not the card number. A second wizard run then shows the remembered name.
TEST_P(OrderWizardTest, OrderButtonLeadsToAConfirmedOrderAndTheEntriesAreRememberedButNotTheCard)
{
    OpenWindow(3);
    PlayPages(Customer());
    TQueuedAnswers answers;
    answers.Answers = {mrOk, mrNo}; // online now; keep the pictures after the order
    ASSERT_TRUE(Window->OrderCommand()) << answers.Asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Visited.join(' ').toStdString(),
              "DOWCustomer DOWShipping DOWPayment DOWAGBConfirmation DOWTransmission");
    EXPECT_TRUE(StayedOpen.isEmpty()) << StayedOpen.join(' ').toStdString();
    ASSERT_TRUE(Transmission().Success) << answers.Asked.join('\n').toStdString();

    // The lab's text documents for this order are joined, so each entry may appear in any of them.
    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_EQ(order.Files.size(), 3);
    QString documents;
    for (const QString& name : order.Documents)
        documents += ReadTextFile(order.Folder + QLatin1Char('/') + name);
    for (const char* entered :
         {"Erika", "Müller", "Hauptstraße 5", "50667", "Köln", "erika@example.org"})
        EXPECT_TRUE(documents.contains(QString::fromUtf8(entered))) << entered;
    // The delivery method id the wizard kept must be in what the lab got.
    EXPECT_TRUE(documents.contains(QString::number(OrderWizard().Data.DeliveryMethod.Id.toInt())));
    EXPECT_FALSE(documents.contains(QStringLiteral("4111111111111111")));
    EXPECT_EQ(Window->OrderList->Count(), 3) << "the customer kept the pictures";
    EXPECT_TRUE(OrderWizard().Data.Card.Number.isEmpty()) << "no card kept in memory either";
    EXPECT_TRUE(OrderWizard().Data.Card.Csc.isEmpty());

    // The next order: the address comes back, the card does not.
    const QByteArray stored = SettingsFiles();
    // Only the ASCII part of Hauptstraße is searched, so the check does not depend on how the file
    // encodes ß.
    EXPECT_TRUE(stored.contains("Hauptstra")) << stored.toStdString();
    for (const char* secret : {"4111111111111111", "737"})
        EXPECT_FALSE(stored.contains(secret)) << secret;
    Visited.clear();
    QMap<QString, TPlay> look;
    QString name, card;
    // The second run only reads the surname and aborts on the first page.
    look[QStringLiteral("DOWCustomer")] = [&](QDialog& page) {
        name = page.findChild<QLineEdit*>(QStringLiteral("custNameEdt"))->text();
        page.findChild<QAbstractButton*>(QStringLiteral("btnAbort"))->click();
    };
    PlayPages(look);
    // One answer is enough, since this run ends before anything is sent.
    answers.Answers = {mrOk};
    Window->OrderCommand();
    // The surname from the first order comes back, with CS_REMEBERVARIABLESINORDERWIZARD=1 set in
    // SetUp.
    EXPECT_EQ(name, QStringLiteral("Müller"));
    EXPECT_EQ(Visited.join(' ').toStdString(), "DOWCustomer") << "abort ends the wizard";
}

// The same order from the window and from ovo-order: the lab receives the same documents.
class OrderWizardAndToolTest : public OrderWizardTest {
protected:
    // The order's documents in the order they came, without what differs between two orders
    // of the same content: TAN, order id, image ids, times.
    QStringList Documents(const QString& tan) const
    {
        const TLabServer::TOrderRecord order = Lab->Order(tan);
        QStringList documents;
        for (const QString& name : order.Documents) {
            QString text = ReadTextFile(order.Folder + QLatin1Char('/') + name);
            text.replace(tan, QStringLiteral("<tan>"));
            text.replace(order.OrderId, QStringLiteral("<order>"));
            for (const TLabServer::TStoredFile& file : order.Files)
                if (!file.ImageId.isEmpty())
                    text.replace(file.ImageId, QStringLiteral("<image>"));
            // Matches a date, a T or a space, then hours and minutes, with seconds optional; the
            // pattern is compiled once for all calls.
            static const QRegularExpression time(
                QStringLiteral("\\d{4}-\\d\\d-\\d\\d[T ]\\d\\d:\\d\\d(:\\d\\d)?"));
            text.replace(time, QStringLiteral("<time>"));
            // Each entry is the file name after its first hyphen, a newline and the text; a name
            // without a hyphen is kept whole, since indexOf gives -1 and mid(0) keeps everything.
            documents.append(name.mid(name.indexOf(QLatin1Char('-')) + 1) + QLatin1Char('\n')
                             + text);
        }
        return documents;
    }
};

TEST_P(OrderWizardAndToolTest, TheLabGetsTheSameOrderFromTheWindowAndFromTheTool)
{
    // The window order pays by invoice; its entries then fill the JSON order for the command-line
    // tool, so both orders carry the same content.
    OpenWindow(2);
    QMap<QString, TPlay> play = Customer();
    play[QStringLiteral("DOWPayment")] = PayByInvoice;
    PlayPages(play);
    TQueuedAnswers answers;
    answers.Answers = {mrOk, mrNo};
    ASSERT_TRUE(Window->OrderCommand()) << answers.Asked.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(Transmission().Success);
    const QString windowTan = Transmission().Tan;
    // A reference into the wizard's data, read for the JSON fields and, after the tool runs, for
    // the name check.
    const TOrderWizardData& entered = OrderWizard().Data;

    QJsonArray pictures;
    for (int i = 0; i < 2; ++i)
        pictures.append(QJsonObject{
            {QStringLiteral("file"), Env.Root() + QStringLiteral("/picture-%1.jpg").arg(i)},
            {QStringLiteral("format"), QStringLiteral("103")}});
    const QJsonObject order{{QStringLiteral("customer"),
                             QJsonObject{{QStringLiteral("title"), entered.Customer.Gender},
                                         {QStringLiteral("firstName"), entered.Customer.FirstName},
                                         {QStringLiteral("name"), entered.Customer.Name},
                                         {QStringLiteral("address1"), entered.Customer.Address1},
                                         {QStringLiteral("zip"), entered.Customer.Zip},
                                         {QStringLiteral("city"), entered.Customer.City},
                                         {QStringLiteral("country"), entered.Customer.Country.Iso2},
                                         {QStringLiteral("email"), entered.Customer.Email},
                                         {QStringLiteral("phone"), entered.Customer.Phone}}},
                            {QStringLiteral("deliveryMethod"), entered.DeliveryMethod.Id},
                            {QStringLiteral("paymentMethod"), entered.PaymentMethod.Id},
                            {QStringLiteral("pictures"), pictures}};
    // The returned path of the written JSON is what the tool is given.
    const QString file =
        Env.WriteFile(QStringLiteral("tool/order.json"), QJsonDocument(order).toJson());
    Window->close(); // the tool works on the settings the window leaves
    QProcess tool;
    tool.start(QStringLiteral(OVO_ORDER_PROGRAM), {QStringLiteral("send"), file});
    // The tool gets two minutes; a timeout fails the test before any output is read.
    ASSERT_TRUE(tool.waitForFinished(120000));
    // Output and error are joined, so either can carry the confirmation line, and both appear in
    // failure messages.
    const QString said =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    ASSERT_EQ(tool.exitCode(), 0) << said.toStdString();
    // The TAN is the run of non-space characters after "ORDER TAN=", and it must be followed by a
    // space.
    static const QRegularExpression confirmed(QStringLiteral("ORDER TAN=(\\S+) "));
    const QString toolTan = confirmed.match(said).captured(1);
    ASSERT_FALSE(toolTan.isEmpty()) << said.toStdString();

    const QStringList fromWindow = Documents(windowTan);
    const QStringList fromTool = Documents(toolTan);
    // On a count mismatch both document lists are printed, split by ---- and ====.
    ASSERT_EQ(fromWindow.size(), fromTool.size())
        << fromWindow.join(QStringLiteral("\n----\n")).toStdString() << "\n====\n"
        << fromTool.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_GE(fromWindow.size(), 8) << "getTAN, openOrder, uploads, payment, shipping, "
                                       "customer, confirm";
    EXPECT_TRUE(fromWindow.join(QString()).contains(entered.Customer.Name));
    // Pairwise comparison also requires the same sequence of requests.
    for (int i = 0; i < fromWindow.size(); ++i)
        EXPECT_EQ(fromWindow[i].toStdString(), fromTool[i].toStdString());
    QStringList windowPictures, toolPictures;
    // The stored pictures' MD5 sums, in storage order, must match, so both routes uploaded the
    // same prepared files.
    for (const TLabServer::TStoredFile& stored : Lab->Order(windowTan).Files)
        windowPictures.append(stored.Md5);
    for (const TLabServer::TStoredFile& stored : Lab->Order(toolTan).Files)
        toolPictures.append(stored.Md5);
    EXPECT_EQ(windowPictures, toolPictures) << "the same prepared pictures";
    EXPECT_EQ(windowPictures.size(), 2);
}

// The tool comparison runs only in German; the name generator puts the language into the test
// name.
INSTANTIATE_TEST_SUITE_P(Languages, OrderWizardAndToolTest, ::testing::Values(TLanguageCase{"DE"}),
                         [](const auto& info) { return std::string(info.param.Language); });

// A dealer that offers disc orders; the customer has the order collected by someone else at a
// shop and pays by invoice.
class OrderWizardPickupTest : public OrderWizardTest {
protected:
    // Adds CS_ALLOWCDORDER=1 after the base dealer keys.
    QString DealerKeys() const override { return QStringLiteral("CS_ALLOWCDORDER=1\r\n"); }
};

TEST_P(OrderWizardPickupTest, SeparateAddressAndPickupShopReachTheLabAndThePricePanel)
{
    OpenWindow(2);
    // Shots of this test get "-pickup", so they do not overwrite the base test's shots of the same
    // pages.
    ShotSuffix = QStringLiteral("-pickup");
    QMap<QString, TPlay> play = Customer();
    // The base customer play is copied out before its entry is replaced, then called inside the
    // new one.
    const TPlay customer = play[QStringLiteral("DOWCustomer")];
    play[QStringLiteral("DOWCustomer")] = [customer](QDialog& page) {
        customer(page);
        // Ticking separate delivery brings the DOWDelivery page after the customer page, as the
        // expected page list shows.
        page.findChild<QAbstractButton*>(QStringLiteral("cbSeperateDelivery"))->setChecked(true);
    };
    play[QStringLiteral("DOWDelivery")] = [](QDialog& page) {
        auto* land = page.findChild<QComboBox*>(QStringLiteral("delLandEdt"));
        ASSERT_TRUE(land);
        // The country is chosen by item data 276; findData gives -1 when that is absent, which
        // clears the choice.
        land->setCurrentIndex(land->findData(276));
        Type(page, "delFirstNameEdt", QStringLiteral("Max"));
        Type(page, "delNameEdt", QStringLiteral("Huber"));
        Type(page, "delAddress1Edt", QStringLiteral("Ringstraße 1"));
        Type(page, "delZipEdt", QStringLiteral("80331"));
        Type(page, "delCityEdt", QStringLiteral("München"));
    };
    play[QStringLiteral("DOWShipping")] = [](QDialog& page) {
        const auto& methods = DeliveryMethodManager().Methods;
        // Here the Kind 2 method goes with a shop, the first row of ShopGrid, which must have at
        // least one row.
        Choose(page, "cbShippingMethod", [&](int index) { return methods.value(index).Kind == 2; });
        auto* shops = page.findChild<QTableWidget*>(QStringLiteral("ShopGrid"));
        ASSERT_TRUE(shops && shops->rowCount() > 0);
        shops->selectRow(0);
    };
    play[QStringLiteral("DOWPayment")] = PayByInvoice;
    PlayPages(play);
    TQueuedAnswers answers;
    answers.Answers = {mrOk, mrNo};
    ASSERT_TRUE(Window->OrderCommand()) << answers.Asked.join(QLatin1Char('\n')).toStdString();
    // With a separate address and pickup, DOWDelivery and DOWTransmissionChoice join the pages.
    EXPECT_EQ(Visited.join(' ').toStdString(),
              "DOWCustomer DOWDelivery DOWShipping DOWPayment DOWTransmissionChoice "
              "DOWAGBConfirmation DOWTransmission");
    EXPECT_TRUE(StayedOpen.isEmpty()) << StayedOpen.join(' ').toStdString();
    ASSERT_TRUE(Transmission().Success) << answers.Asked.join('\n').toStdString();

    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    QString delivery, pickup;
    // If several documents match a name, the last one read wins.
    for (const QString& name : order.Documents) {
        if (name.contains(QStringLiteral("addDeliveryInfos")))
            delivery = ReadTextFile(order.Folder + QLatin1Char('/') + name);
        if (name.contains(QStringLiteral("addPickupInfos")))
            pickup = ReadTextFile(order.Folder + QLatin1Char('/') + name);
    }
    EXPECT_TRUE(delivery.contains(QStringLiteral("München"))) << delivery.toStdString();
    EXPECT_TRUE(delivery.contains(QStringLiteral("Huber")));
    // The shop chosen in the wizard must reach both the pickup document and the main window.
    const TWizardShop& shop = OrderWizard().Data.Shop;
    EXPECT_FALSE(shop.Name.isEmpty());
    EXPECT_TRUE(pickup.contains(shop.Name)) << pickup.toStdString();
    EXPECT_EQ(Window->PickupShop.Name, shop.Name) << "the main window remembers the shop";

    // The invoice's handling charge is part of the total the window shows.
    const double charge = OrderWizard().Data.PaymentMethod.Charge.Amount;
    EXPECT_GT(charge, 0);
    // isVisibleTo checks the label relative to the window, whether or not the window itself is on
    // screen.
    EXPECT_TRUE(Window->PricePanel->PaymentLabel->isVisibleTo(Window.get()));
    EXPECT_TRUE(Window->PricePanel->PaymentLabel->text().contains(FormatAmount(charge)))
        << Window->PricePanel->PaymentLabel->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, OrderWizardPickupTest,
                         ::testing::Values(TLanguageCase{"DE"}, TLanguageCase{"EN"}),
                         [](const auto& info) { return std::string(info.param.Language); });

// The base tests run in German and in English.
INSTANTIATE_TEST_SUITE_P(Languages, OrderWizardTest,
                         ::testing::Values(TLanguageCase{"DE"}, TLanguageCase{"EN"}),
                         [](const auto& info) { return std::string(info.param.Language); });
