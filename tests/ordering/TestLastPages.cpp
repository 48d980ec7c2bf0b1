/*
 * Drives the last pages of the order wizard: the choice between internet and disc transmission,
 * the terms page, the start check for an empty order, and the transmission page uploading to a
 * local lab server. TAnswers installs itself as the message dialog handler for its lifetime,
 * records every question and answers them. TransmissionPageTest builds an order of generated JPEG
 * pictures with a customer, invoice payment and home delivery, and points Host at it. Start must
 * run before a transmission page is made. The upload tests then read the lab server's record of
 * the order under the transmission's TAN.
 */
#include "WizardFixture.h"

#include "DemoOrder.h"
#include "catalogue/UFormatSpecification.h"
#include "ordering/UOrderList.h"
#include "ordering/UWizardFailures.h"
#include "ordering/ui/UDOWAGBConfirmation.h"
#include "ordering/ui/UDOWTransmission.h"
#include "ordering/ui/UDOWTransmissionChoice.h"
#include "ordering/ui/UOWController.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/UTransmissionController.h"
#include "transmission/UTransmissionOrder.h"

#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <memory>
#include <vector>

using namespace ovo;
using namespace ovo::test;

namespace {

class LastPages : public WizardTest {};

// Answers yes to the question that begins with YesTo, no to every other.
class TAnswers : public TMessageDialogs {
public:
    // Registering in the constructor and clearing in the destructor ties the fake to one test, so
    // no handler is left pointing at a destroyed object.
    TAnswers() { SetMessageDialogs(this); }
    ~TAnswers() override { SetMessageDialogs(nullptr); }
    int Show(const QString& text, int, int, bool*) override
    {
        Asked.append(text);
        // An empty YesTo answers no to everything, because every text starts with an empty prefix.
        return !YesTo.isEmpty() && text.startsWith(YesTo) ? mrYes : mrNo;
    }
    QString YesTo;
    QStringList Asked;
};

// Default lab options with only the Strict flag set.
TLabServer::TOptions StrictLab()
{
    TLabServer::TOptions options;
    options.Strict = true;
    return options;
}

// The transmission page over an order of pictures made here, paid by invoice, sent home.
class TransmissionPageTest : public WizardTest {
protected:
    void TearDown() override
    {
        // Clears the picture nodes that FillOrder handed out as raw pointers, then resets the
        // transmission state, then tears down the base fixture.
        Items.clear();
        ResetTransmission();
        WizardTest::TearDown();
    }

    void Start(const TLabServer::TOptions& options, int pictures)
    {
        // One lab server per test with the given options. If it does not run, its output is
        // printed and the test stops here.
        Lab = std::make_unique<TLabServer>(options);
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        // The program is pointed at this server before the catalogue is loaded and imaging is set
        // up.
        Configure(Lab->Url());
        ASSERT_TRUE(Catalogue().LoadCatalogue());
        InitImaging();
        for (int i = 0; i < pictures; ++i) {
            QImage picture(900, 600, QImage::Format_RGB32);
            // Noise keeps the files large enough for an upload to be seen between pictures.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(
                        x, y, qRgb((x * 7 + i * 31) % 256, (y * 13) % 256, (x * y + i) % 256));
            // Each picture gets its own file under the test root, saved as JPEG at quality 95, and
            // becomes one item through DemoItem.
            const QString path = Env.Root() + QStringLiteral("/p%1.jpg").arg(i);
            picture.save(path, "JPG", 95);
            Items.push_back(DemoItem(path, QStringLiteral("103"), 1));
        }
        Data.Customer = DemoCustomer();
        Data.DeliveryMethod = {QStringLiteral("1"), QStringLiteral("Versand"), 1, {}, false};
        Data.PaymentMethod = {QStringLiteral("2"), QStringLiteral("Rechnung"), 2, {}, false};
        Host.Settings = &Settings;
        // Fills the order that the transmission sends. Every item goes in as a raw pointer still
        // owned by Items, together with the catalogue formats, settings, currency and language,
        // and the optimizer is off.
        Host.FillOrder = [this](TTransmissionOrder& order) {
            for (const auto& item : Items)
                order.Items.append(item.get());
            order.Formats = Catalogue().Formats();
            order.Settings = &Settings;
            order.Currency = QStringLiteral("EUR");
            order.Language = QStringLiteral("DE");
            order.Optimizer = false;
        };
        // Dialogs that the page opens run modally through exec, so a page waits for each dialog to
        // end.
        SetModalRunner([](QDialog& dialog) { return dialog.exec(); });
    }

    std::vector<std::unique_ptr<TNodeStructure>> Items;
};

} // namespace

TEST_F(LastPages, TransmissionChoiceMarksActAsRadioButtonsAndOneMustBeSet)
{
    // With one writer offered, the disc mark can be set and its combo box lists that writer.
    Host.CdWriters = [] { return QStringList{QStringLiteral("/dev/sr0")}; };
    TDOWTransmissionChoice page(Data, Host);
    TAnswers answers;
    Run(page, Forward, [&](TDOWBasic&) {
        EXPECT_TRUE(page.cbInternet->isChecked()) << "Internet when nothing was chosen";
        EXPECT_FALSE(page.ComboCDWriter->isEnabled());
        page.cbCD->setChecked(true);
        EXPECT_FALSE(page.cbInternet->isChecked());
        EXPECT_TRUE(page.ComboCDWriter->isEnabled());
        EXPECT_EQ(page.ComboCDWriter->currentText(), QStringLiteral("/dev/sr0"));
        // Unticking the disc mark leaves neither way set, so next must keep the page open and ask
        // exactly one question.
        page.cbCD->setChecked(false);
        Click(page, "btnNext");
    });
    EXPECT_TRUE(StayedOpen) << "neither way chosen";
    EXPECT_EQ(answers.Asked, QStringList{Text(24424)});

    // Without a writer the disc cannot be chosen.
    Host.CdWriters = nullptr;
    // The same page run again without writers: next succeeds because internet is chosen again, and
    // the disc mark is disabled and cleared.
    EXPECT_EQ(Run(page, Forward, [&](TDOWBasic&) { Click(page, "btnNext"); }), NextPageResult);
    EXPECT_FALSE(page.cbCD->isEnabled());
    EXPECT_FALSE(page.cbCD->isChecked());
    EXPECT_TRUE(page.cbInternet->isChecked());
}

TEST_F(LastPages, TermsPageWantsEveryShownBoxTicked)
{
    // Mode decides which boxes the page shows. In these cases 3 shows both, 1 only the terms box
    // and 2 only the privacy part. Next is enabled only once every shown box is ticked.
    struct TCase {
        int Mode;
        bool TickTerms, TickPrivacy;
        bool TermsShown, PrivacyShown, NextEnabled;
    };
    for (const TCase& c :
         {TCase{3, true, false, true, true, false}, TCase{3, true, true, true, true, true},
          TCase{1, true, false, true, false, true}, TCase{2, false, false, false, true, false},
          TCase{2, false, true, false, true, true}}) {
        TDOWAGBConfirmation page(Data, Host);
        page.SetMode(c.Mode);
        Run(page, Forward, [&](TDOWBasic&) {
            // Next starts disabled in every mode, before any box is ticked.
            EXPECT_FALSE(page.btnNext->isEnabled()) << c.Mode;
            page.cccbAcceptAGB->setChecked(c.TickTerms);
            page.cccbAcceptDSB->setChecked(c.TickPrivacy);
            EXPECT_EQ(page.cccbAcceptAGB->isVisibleTo(&page), c.TermsShown) << c.Mode;
            EXPECT_EQ(page.btnShowDSB->isVisibleTo(&page), c.PrivacyShown) << c.Mode;
            EXPECT_EQ(page.btnNext->isEnabled(), c.NextEnabled)
                << c.Mode << c.TickTerms << c.TickPrivacy;
            // Abort ends the run, and each case builds a fresh page.
            Click(page, "btnAbort");
        });
    }
}

TEST_F(LastPages, WizardWithoutCopiesDoesNotStart)
{
    TSettings settings;
    // The list holds nothing, and its loader opens no pictures, so the wizard finds no copies.
    TOrderList list(settings, [](const QStringList&) { return std::vector<TOpenedPicture>(); });
    Host.ItemList = &list;
    TOWController wizard;
    wizard.SetHost(Host);
    TAnswers answers;
    // Run throws ENoImageException after showing exactly one message, Text(67).
    EXPECT_THROW(wizard.Run(), ENoImageException);
    EXPECT_EQ(answers.Asked, QStringList{Text(67)});
    // CheckItems(true) throws the same exception but asks nothing more, as the question count
    // stays at one.
    EXPECT_THROW(wizard.CheckItems(true), ENoImageException);
    EXPECT_EQ(answers.Asked.size(), 1) << "silent";
    // The failed start builds no customer page.
    EXPECT_FALSE(wizard.Page(CustomerPage)) << "no page made";
}

TEST_F(TransmissionPageTest, SendsTheOrderAndClosesOnItsOwn)
{
    // Three pictures against a strict lab.
    Start(StrictLab(), 3);
    TDOWTransmission page(Data, Host);
    TAnswers answers;
    // ShowPage performs the whole upload and returns the next-page result without a click, so the
    // page closes on its own.
    EXPECT_EQ(page.ShowPage(Forward), NextPageResult);
    ASSERT_TRUE(Transmission().Success) << page.InfoBox->toPlainText().toStdString();
    // The lab has confirmed the order under the transmission's TAN and holds one file per picture.
    EXPECT_EQ(Lab->Order(Transmission().Tan).State, QStringLiteral("confirmed"));
    EXPECT_EQ(Lab->Order(Transmission().Tan).Files.size(), 3);
    EXPECT_TRUE(page.InfoBox->toPlainText().contains(Text(427)));
    EXPECT_TRUE(page.btnNext->isEnabled());
    EXPECT_TRUE(answers.Asked.isEmpty()) << "the dealer's after-order option keeps the pictures";
}

TEST_F(TransmissionPageTest, AbortCancelsTheRunningUploadAndAsksNothing)
{
    // Six large pictures keep the upload running long enough for the 5 ms timer to see progress
    // before it ends.
    Start(StrictLab(), 6);
    TDOWTransmission page(Data, Host);
    TAnswers answers;
    bool wasDisabled = false;
    QTimer watch;
    watch.setInterval(5);
    // Once the second progress bar has moved while abort is enabled, this records whether next and
    // back were both off, clicks abort and stops the timer, so abort is clicked only once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (page.ProgressBar2->value() > 0 && page.btnAbort->isEnabled()) {
            wasDisabled = !page.btnNext->isEnabled() && !page.btnBack->isEnabled();
            page.btnAbort->click();
            watch.stop();
        }
    });
    watch.start();
    // Abort still returns the next-page result, but the transmission is not successful and the lab
    // never confirms the order.
    EXPECT_EQ(page.ShowPage(Forward), NextPageResult);
    EXPECT_TRUE(wasDisabled) << "next and back are off while sending";
    EXPECT_FALSE(Transmission().Success);
    EXPECT_NE(Lab->Order(Transmission().Tan).State, QStringLiteral("confirmed"));
    // The first 20 characters of Text(23406) begin the continue offer used by the next test, and
    // an aborted upload must not ask it.
    EXPECT_FALSE(answers.Asked.join('\n').contains(Text(23406).left(20)))
        << answers.Asked.join('\n').toStdString();
}

TEST_F(TransmissionPageTest, UploadBrokenHalfwayContinuesWithTheSameTan)
{
    TLabServer::TOptions options = StrictLab();
    // The lab takes two uploads and then refuses the next five. With five pictures, the third one
    // fails every retry.
    options.PassUploads = 2;
    options.FailUploads = 5; // every attempt at the third picture
    Start(options, 5);
    TDOWTransmission page(Data, Host);
    TAnswers answers;
    // The offer is built with the argument 0 and cut to 20 characters, so TAnswers matches it by
    // prefix and says yes to it.
    const QString offer = TextWith(23406, {QStringLiteral("0")}).left(20);
    answers.YesTo = offer;
    EXPECT_EQ(page.ShowPage(Forward), NextPageResult);
    // The offer must have been asked. Answering yes continues the upload, and the order is then
    // confirmed with all five files.
    ASSERT_TRUE(answers.Asked.join(QLatin1Char(10)).contains(offer))
        << answers.Asked.join(QLatin1Char(10)).toStdString()
        << page.InfoBox->toPlainText().toStdString();
    ASSERT_TRUE(Transmission().Success) << page.InfoBox->toPlainText().toStdString();
    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_EQ(order.Files.size(), 5);
    EXPECT_EQ(Lab->RequestTargets().filter(QStringLiteral("getTAN")).size(), 1)
        << "continuing asks no new TAN";
}
