/*
 * Exercises the order wizard's payment page against the lab started by StartLab. By default that
 * lab serves its demo payment methods; a test can instead serve an XML answer written under
 * lab-data. Each test configures the dealer keys and builds a fresh TDOWPayment on the fixture's
 * shared Data and Host. It then runs the page in a direction, with a callback that fills widgets
 * and clicks buttons. Results are read from the page's return code, from what went into Data
 * (method, card, account), from the questions the Answerer recorded and from the settings file.
 */
#include "WizardFixture.h"

#include "ordering/ui/UDOWPayment.h"

#include "catalogue/UPriceCalculation.h"
#include "environment/USettings.h"

#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>

#include <memory>

using namespace ovo;
using namespace ovo::test;

namespace {

const QString CardMethod = QStringLiteral("Kreditkarte");
const QString DebitMethod = QStringLiteral("Lastschrift");
// This number passes the card check, as the "check digit wrong" case below shows by changing only
// its last digit.
const QString ValidVisa = QStringLiteral("4111111111111111");

QStringList Items(const QComboBox* box)
{
    // A null box gives an empty list, because the loop condition tests the pointer before each
    // count.
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, so the checks that a text is absent would pass on
    // it. The check for the account number at the use site guards against that.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A payment methods answer of the lab's own shape.
QByteArray PaymentAnswer(const QString& methods)
{
    // This is the text served from lab-data/methods/payment.xml when StartPaymentLab gets methods.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n<PaymentMethods>\n")
            + methods + QStringLiteral("</PaymentMethods>\n</DATA>\n"))
        .toUtf8();
}

QString Method(int id, const char* name, int kind, bool csc, bool validFrom, bool card)
{
    // The name is used twice: as the method name and inside the description. The description ends
    // in $PRICE, which the page replaces with the handling costs of 2.00 (see the hint check in
    // IssueDateAndCode...). Flags are written as 0 or 1.
    return QStringLiteral("<PaymentMethod><ID>%1</ID><Name>%2</Name><Description>Hinweis %2 "
                          "$PRICE</Description><PaymentMethodKind><ID>%3</ID><RequireCSC>%4"
                          "</RequireCSC><RequireCCValidFrom>%5</RequireCCValidFrom><IsCreditCard>"
                          "%6</IsCreditCard></PaymentMethodKind><Handlingcosts>2.00"
                          "</Handlingcosts><Fee>0</Fee></PaymentMethod>\n")
        .arg(id)
        .arg(QLatin1String(name))
        .arg(kind)
        .arg(int(csc))
        .arg(int(validFrom))
        .arg(int(card));
}

class PaymentPage : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        Data.Customer.FirstName = QStringLiteral("Erika");
        Data.Customer.Name = QStringLiteral("Mustermann");
        // Country 276 is what the request must carry as SRCLAND, and as DESTLAND when there is no
        // separate delivery. Delivery method 1 is expected as DELIVERYMETHOD.
        Data.Customer.Country.Id = 276;
        Data.DeliveryMethod.Id = QStringLiteral("1"); // parcel
    }

    // The demo lab, or one whose only payment methods are `methods`.
    void StartPaymentLab(const QString& dealerKeys = QString(), const QString& methods = QString())
    {
        QStringList arguments;
        // Only with custom methods is the answer file written and the lab pointed at it with
        // --data. Otherwise the lab answers with its demo methods.
        if (!methods.isEmpty()) {
            Env.WriteFile(QStringLiteral("lab-data/methods/payment.xml"), PaymentAnswer(methods));
            arguments << QStringLiteral("--data") << Env.Root() + QStringLiteral("/lab-data");
        }
        StartLab(arguments);
        Configure(Lab->Url(), dealerKeys);
    }

    TDOWPayment& NewPage()
    {
        // Each call builds a new page on the same Data and Host. A later page can only see an
        // earlier one's values through Data or the settings.
        Page = std::make_unique<TDOWPayment>(Data, Host);
        return *Page;
    }

    // Shows the page with `method` chosen; `act` fills it, then next is clicked.
    int Next(const QString& method, const std::function<void(TDOWPayment&)>& act)
    {
        TDOWPayment& page = *Page;
        return Run(page, Forward, [&](TDOWBasic&) {
            // Choose fails if no entry has this text, and the method's name is then reported.
            EXPECT_TRUE(Choose(page, "cbPaymentMethod", method)) << method.toStdString();
            act(page);
            Click(page, "btnNext");
        });
    }

    static void FillCard(TDOWPayment& page, const QString& number, const QDate& expiry,
                         const QString& csc)
    {
        page.ccName->setText(QStringLiteral("Erika Mustermann"));
        page.ccNumber->setText(number);
        page.ccBank->setText(QStringLiteral("Musterbank"));
        page.ccCSC->setText(csc);
        // The month list starts at "01", hence the month minus one. The year goes in as edit text,
        // so values the list lacks, such as two-digit years, can be typed.
        page.ccExpMonth->setCurrentIndex(expiry.month() - 1);
        page.ccExpYear->setEditText(QString::number(expiry.year()));
    }

    static void FillAccount(TDOWPayment& page)
    {
        page.lastSchriftAccountNameEdt->setText(QStringLiteral("Max Mustermann"));
        page.lastSchriftAccountEdt->setText(QStringLiteral("1234567890"));
        page.lastSchriftBLZEdt->setText(QStringLiteral("37040044"));
        page.lastSchriftBankEdt->setText(QStringLiteral("Commerzbank Köln"));
    }

    bool Asked24080() const
    {
        // Looks for any recorded question whose text is message 24080, the one the card check
        // shows for a wrong card.
        for (const auto& question : Answerer.Asked) {
            if (question.Text == Text(24080))
                return true;
        }
        return false;
    }

    std::unique_ptr<TDOWPayment> Page;
};

} // namespace

TEST_F(PaymentPage, OffersTheLabsMethodsForTheCountriesAndTheDeliveryMethod)
{
    struct TCase {
        bool AlternateDelivery;
        int DeliveryCountry;
        const char* Destination;
    };
    // In the first case Delivery.Country is 40 but unused, so DESTLAND must be the customer's 276.
    // In the second case the separate delivery makes it 40.
    for (const TCase& c : {TCase{false, 40, "276"}, TCase{true, 40, "40"}}) {
        SCOPED_TRACE(c.Destination);
        StartPaymentLab();
        // Reset for each case, so that the methods are asked of this case's lab and LastTrace
        // holds this case's request.
        ResetPaymentMethodManager();
        Data.AlternateDelivery = c.AlternateDelivery;
        Data.Delivery.Country.Id = c.DeliveryCountry;
        TDOWPayment& page = NewPage();
        QStringList offered;
        Run(page, Forward, [&](TDOWBasic&) { offered = Items(page.cbPaymentMethod); });

        EXPECT_TRUE(Shown);
        EXPECT_EQ(offered, PaymentMethodManager().Names());
        // The demo lab serves three methods, in the order invoice, card, debit.
        ASSERT_EQ(offered.size(), 3);
        EXPECT_TRUE(offered.at(0).startsWith(QStringLiteral("Rechnung")));
        EXPECT_EQ(offered.at(1), CardMethod);
        EXPECT_EQ(offered.at(2), DebitMethod);
        const QString request = LastTrace(QStringLiteral("getPaymentMethods"));
        EXPECT_TRUE(request.contains(QStringLiteral("<SRCLAND>276</SRCLAND>")))
            << request.toStdString();
        EXPECT_TRUE(request.contains(
            QStringLiteral("<DESTLAND>%1</DESTLAND>").arg(QLatin1String(c.Destination))))
            << request.toStdString();
        EXPECT_TRUE(request.contains(QStringLiteral("<DELIVERYMETHOD>1</DELIVERYMETHOD>")))
            << request.toStdString();
    }
}

TEST_F(PaymentPage, ShowsThePanelsAndHintOfTheChosenMethod)
{
    StartPaymentLab();
    struct TCase {
        QString Method;
        bool Card, Csc, Debit;
        const char* Hint;
    };
    // All three cases are checked on one showing, changing the chosen method each time.
    const TCase cases[] = {
        {QStringLiteral("Rechnung"), false, false, false, "Zahlung innerhalb von 14 Tagen"},
        {CardMethod, true, true, false, "Visa, Mastercard"},
        {DebitMethod, false, false, true, "Abbuchung von Ihrem Konto"},
    };
    TDOWPayment& page = NewPage();
    Run(page, Forward, [&](TDOWBasic&) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Method.toStdString());
            // MatchStartsWith is used because the invoice entry's text only begins with
            // "Rechnung", as the check at the top of the first test allows.
            const int index = page.cbPaymentMethod->findText(c.Method, Qt::MatchStartsWith);
            ASSERT_GE(index, 0);
            page.cbPaymentMethod->setCurrentIndex(index);
            EXPECT_EQ(page.PropEdCC->isVisible(), c.Card);
            // isVisibleTo the card panel tests the code field on its own, whatever the panel's own
            // visibility.
            EXPECT_EQ(page.ccCSC->isVisibleTo(page.PropEdCC), c.Csc);
            EXPECT_FALSE(page.ccIssueYear->isVisibleTo(page.PropEdCC)); // no method asks for it
            EXPECT_EQ(page.PropEdLastSchrift->isVisible(), c.Debit);
            EXPECT_TRUE(page.lblHintText->text().contains(QLatin1String(c.Hint)))
                << page.lblHintText->text().toStdString();
        }
    });
}

TEST_F(PaymentPage, IssueDateAndCodeOnlyWhereTheMethodAsksAndThePriceInTheHint)
{
    // Method 7 asks for the valid-from date but no code. Method 8 asks for the code but no
    // valid-from date. Both are cards, so the card panel shows for each.
    StartPaymentLab(QString(), Method(7, "Karte mit Ausgabedatum", 5, false, true, true)
                                   + Method(8, "Karte mit Code", 6, true, false, true));
    TDOWPayment& page = NewPage();
    Run(page, Forward, [&](TDOWBasic&) {
        ASSERT_EQ(page.cbPaymentMethod->count(), 2);
        page.cbPaymentMethod->setCurrentIndex(0);
        EXPECT_TRUE(page.PropEdCC->isVisible());
        EXPECT_TRUE(page.ccIssueMonth->isVisible());
        EXPECT_TRUE(page.ccIssueYear->isVisible());
        EXPECT_FALSE(page.ccCSC->isVisible());
        // The hint is the description with $PRICE replaced by the 2.00 of handling costs, in the
        // page's amount format.
        EXPECT_EQ(page.lblHintText->text(),
                  QStringLiteral("Hinweis Karte mit Ausgabedatum ") + FormatAmount(2.0));
        page.cbPaymentMethod->setCurrentIndex(1);
        EXPECT_FALSE(page.ccIssueYear->isVisible());
        EXPECT_TRUE(page.ccCSC->isVisible());
    });
}

TEST_F(PaymentPage, CardCheckKeepsThePageOpenForAWrongCard)
{
    StartPaymentLab();
    const QDate today = QDate::currentDate();
    struct TCase {
        const char* Name;
        QString Number;
        QDate Expiry;
        QString Csc;
        bool Message; // 24080
    };
    // Every case must keep the page open and leave no card number in Data. Only the first three
    // fail the card check itself with message 24080. A short code or a missing number is refused
    // without it.
    const TCase cases[] = {
        {"expired last month", ValidVisa, today.addMonths(-1), QStringLiteral("123"), true},
        {"check digit wrong", QStringLiteral("4111111111111112"), today, QStringLiteral("123"),
         true},
        {"not a card of the kind", QStringLiteral("5555555555554444"), today, QStringLiteral("123"),
         true},
        {"security code too short", ValidVisa, today, QStringLiteral("12"), false},
        {"no number", QString(), today, QStringLiteral("123"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Answerer.Asked.clear();
        // The card and the asked list are cleared for each case, so a number or a message from the
        // case before cannot satisfy the checks.
        Data.Card = {};
        NewPage();
        const int result =
            Next(CardMethod, [&](TDOWPayment& page) { FillCard(page, c.Number, c.Expiry, c.Csc); });
        EXPECT_TRUE(StayedOpen);
        EXPECT_EQ(result, int(CloseWizardResult));
        EXPECT_EQ(Asked24080(), c.Message);
        EXPECT_TRUE(Data.Card.Number.isEmpty());
    }
}

TEST_F(PaymentPage, AValidCardGoesIntoTheOrderWithTheMethod)
{
    StartPaymentLab();
    int changes = 0;
    Host.MethodsChanged = [&] { ++changes; };
    const QDate today = QDate::currentDate();
    NewPage();
    const int result = Next(CardMethod, [&](TDOWPayment& page) {
        // A four-digit code is accepted here, while two digits are refused in the test above.
        FillCard(page, ValidVisa, today, QStringLiteral("1234"));
    });

    EXPECT_EQ(result, int(NextPageResult));
    EXPECT_TRUE(Answerer.Asked.isEmpty());
    // In the demo lab, the card method has id 2 and kind 4.
    EXPECT_EQ(Data.PaymentMethod.Id, QStringLiteral("2"));
    EXPECT_EQ(Data.PaymentMethod.Kind, 4);
    EXPECT_TRUE(Data.PaymentMethod.TakesCardData);
    EXPECT_EQ(Data.Card.Holder, QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(Data.Card.Number, ValidVisa);
    EXPECT_EQ(Data.Card.Csc, QStringLiteral("1234"));
    EXPECT_EQ(Data.Card.Institute, QStringLiteral("Musterbank"));
    EXPECT_EQ(Data.Card.ExpiryMonth, today.month());
    EXPECT_EQ(Data.Card.ExpiryYear, today.year());
    EXPECT_TRUE(Data.Account.Number.isEmpty()); // typed or not, no account for a card
    // The host hears of the new method exactly once per next click.
    EXPECT_EQ(changes, 1);
}

TEST_F(PaymentPage, BankCheckWantsEveryAccountField)
{
    StartPaymentLab();
    using TBlank = QLineEdit* TDOWPayment::*;
    // These are members to blank one at a time, so that each field alone must hold up the next
    // step.
    const std::pair<const char*, TBlank> blanks[] = {
        {"holder", &TDOWPayment::lastSchriftAccountNameEdt},
        {"account", &TDOWPayment::lastSchriftAccountEdt},
        {"bank code", &TDOWPayment::lastSchriftBLZEdt},
        {"bank", &TDOWPayment::lastSchriftBankEdt},
    };
    for (const auto& [name, blank] : blanks) {
        SCOPED_TRACE(name);
        NewPage();
        Next(DebitMethod, [&](TDOWPayment& page) {
            FillAccount(page);
            (page.*blank)->setText(QStringLiteral("  "));
        });
        EXPECT_TRUE(StayedOpen);
    }

    // A card number is set both in Data and in the card field. The debit must clear both, so no
    // card data goes out with it.
    Data.Card.Number = ValidVisa; // of an earlier try: not sent with a direct debit
    NewPage();
    const int result = Next(DebitMethod, [&](TDOWPayment& page) {
        FillAccount(page);
        page.ccNumber->setText(ValidVisa);
    });
    EXPECT_EQ(result, int(NextPageResult));
    EXPECT_EQ(Data.PaymentMethod.Kind, int(TWizardMethod::DirectDebitKind));
    EXPECT_EQ(Data.Account.Holder, QStringLiteral("Max Mustermann"));
    EXPECT_EQ(Data.Account.Number, QStringLiteral("1234567890"));
    EXPECT_EQ(Data.Account.BankCode, QStringLiteral("37040044"));
    EXPECT_EQ(Data.Account.Bank, QStringLiteral("Commerzbank Köln"));
    EXPECT_TRUE(Data.Card.Number.isEmpty());
}

TEST_F(PaymentPage, YearListsRunFromThisYearAndStartAtTheirFirstEntry)
{
    StartPaymentLab();
    const int year = QDate::currentDate().year();
    QStringList expiry, issue, months;
    // The expiry years run from this year up 12 years (13 entries). The issue years run from this
    // year down 6 years (7 entries). Months are zero-padded, 01 to 12.
    for (int i = 0; i <= 12; ++i)
        expiry.append(QString::number(year + i));
    for (int i = 0; i <= 6; ++i)
        issue.append(QString::number(year - i));
    for (int month = 1; month <= 12; ++month)
        months.append(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    TDOWPayment& page = NewPage();
    EXPECT_EQ(Items(page.ccExpYear), expiry);
    EXPECT_EQ(Items(page.ccIssueYear), issue);
    EXPECT_EQ(Items(page.ccExpMonth), months);
    EXPECT_EQ(Items(page.ccIssueMonth), months);
    for (QComboBox* box : {page.ccExpMonth, page.ccExpYear, page.ccIssueMonth, page.ccIssueYear})
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
}

TEST_F(PaymentPage, TwoDigitYearsGetTheCentury)
{
    StartPaymentLab();
    const int nextYear = QDate::currentDate().year() + 1;
    // This is next year's last two digits, zero-padded. The page must widen both it and "24" to
    // four digits before the card check, or the expiry would count as long past.
    const QString shortYear = QString::number(nextYear % 100).rightJustified(2, QLatin1Char('0'));
    TDOWPayment& page = NewPage();
    const int result = Next(CardMethod, [&](TDOWPayment&) {
        FillCard(page, ValidVisa, QDate(nextYear, 1, 1), QStringLiteral("123"));
        page.ccExpYear->setEditText(shortYear);
        page.ccIssueYear->setEditText(QStringLiteral("24"));
    });
    EXPECT_EQ(result, int(NextPageResult));
    EXPECT_EQ(page.ccExpYear->currentText(), QString::number(nextYear));
    EXPECT_EQ(page.ccIssueYear->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(Data.Card.ExpiryYear, nextYear);
}

TEST_F(PaymentPage, ASecondShowingKeepsTheAccountButNeverTheCard)
{
    StartPaymentLab();
    const QString csc = QStringLiteral("8642");
    NewPage();
    // The card is filled as well, yet the debit is chosen, so a card number is present when the
    // settings are saved.
    ASSERT_EQ(Next(DebitMethod,
                   [&](TDOWPayment& page) {
                       FillCard(page, ValidVisa, QDate::currentDate(), csc);
                       FillAccount(page);
                   }),
              int(NextPageResult));

    // A csc such as 8642, used nowhere else, is picked so that its absence from the settings means
    // something.
    const QString settings = ReadAll(TSettingsTree::FileName());
    EXPECT_TRUE(settings.contains(QStringLiteral("1234567890"))); // the file is the right one
    EXPECT_FALSE(settings.contains(ValidVisa));
    EXPECT_FALSE(settings.contains(QStringLiteral("ccNumber")));
    EXPECT_FALSE(settings.contains(QStringLiteral("ccCSC")));
    EXPECT_FALSE(settings.contains(csc));

    // The second page must show debit and the account again, but no card number or code.
    TDOWPayment& second = NewPage(); // as in the next order after a new start
    Run(second, Forward, [&](TDOWBasic&) {
        EXPECT_EQ(second.cbPaymentMethod->currentText(), DebitMethod);
        EXPECT_EQ(second.lastSchriftAccountNameEdt->text(), QStringLiteral("Max Mustermann"));
        EXPECT_EQ(second.lastSchriftAccountEdt->text(), QStringLiteral("1234567890"));
        EXPECT_EQ(second.lastSchriftBLZEdt->text(), QStringLiteral("37040044"));
        EXPECT_EQ(second.lastSchriftBankEdt->text(), QStringLiteral("Commerzbank Köln"));
        EXPECT_TRUE(second.ccNumber->text().isEmpty());
        EXPECT_TRUE(second.ccCSC->text().isEmpty());
        EXPECT_EQ(second.ccName->text(), QStringLiteral("Erika Mustermann")); // preset
    });
}

TEST_F(PaymentPage, WithoutRememberingNothingComesBackAndNothingIsPreset)
{
    // The dealer key set to 0 turns remembering off, so the second page shows empty account fields
    // and an empty holder name.
    StartPaymentLab(QStringLiteral("CS_REMEBERVARIABLESINORDERWIZARD=0\r\n"));
    NewPage();
    ASSERT_EQ(Next(DebitMethod, [&](TDOWPayment& page) { FillAccount(page); }),
              int(NextPageResult));
    TDOWPayment& second = NewPage();
    Run(second, Forward, [&](TDOWBasic&) {
        EXPECT_TRUE(second.lastSchriftAccountNameEdt->text().isEmpty());
        EXPECT_TRUE(second.lastSchriftAccountEdt->text().isEmpty());
        EXPECT_TRUE(second.ccName->text().isEmpty());
    });
}

TEST_F(PaymentPage, ClearEntriesEmptiesCardAndBankAndResetsTheLists)
{
    StartPaymentLab();
    TDOWPayment& page = NewPage();
    FillCard(page, ValidVisa, QDate::currentDate().addYears(2), QStringLiteral("123"));
    FillAccount(page);
    page.ccIssueMonth->setCurrentIndex(5);
    page.ccIssueYear->setCurrentIndex(3);

    // ForgetCard clears only the number and the code, which belong to one order.
    page.ForgetCard();
    EXPECT_TRUE(page.ccNumber->text().isEmpty());
    EXPECT_TRUE(page.ccCSC->text().isEmpty());
    EXPECT_FALSE(page.ccName->text().isEmpty()); // only what belongs to one order

    page.ClearEntries();
    for (QLineEdit* edit :
         {page.ccName, page.ccBank, page.lastSchriftAccountNameEdt, page.lastSchriftAccountEdt,
          page.lastSchriftBLZEdt, page.lastSchriftBankEdt})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    // Index 0 alone is not enough for the years. Their edit text could still differ, so the
    // current text must also equal the first item.
    for (QComboBox* box : {page.ccExpMonth, page.ccExpYear, page.ccIssueMonth, page.ccIssueYear}) {
        EXPECT_EQ(box->currentIndex(), 0) << box->objectName().toStdString();
        EXPECT_EQ(box->currentText(), box->itemText(0)) << box->objectName().toStdString();
    }
}

TEST_F(PaymentPage, ALoneMethodWithoutEntriesIsPassedOverWhenTheDealerSaysSo)
{
    struct TCase {
        const char* Name;
        QString Keys;
        QString Methods;
        bool Skipped;
    };
    // Only an invoice that is the sole method, with the key on, is passed over. Two methods, a
    // debit or a card of kind 12 all show the page.
    const TCase cases[] = {
        {"invoice, skipping on", QStringLiteral("CS_SKIPPAYMENTWITHOUTCHOICE=1\r\n"),
         Method(1, "Rechnung", 1, false, false, false), true},
        {"invoice, skipping off", QString(), Method(1, "Rechnung", 1, false, false, false), false},
        {"two methods", QStringLiteral("CS_SKIPPAYMENTWITHOUTCHOICE=1\r\n"),
         Method(1, "Rechnung", 1, false, false, false)
             + Method(9, "Nachnahme", 2, false, false, false),
         false},
        {"direct debit", QStringLiteral("CS_SKIPPAYMENTWITHOUTCHOICE=1\r\n"),
         Method(3, "Lastschrift", 3, false, false, false), false},
        // A card kind the lab does not count as data entry still needs its card.
        {"card of kind 12", QStringLiteral("CS_SKIPPAYMENTWITHOUTCHOICE=1\r\n"),
         Method(5, "Diners", 12, true, false, true), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartPaymentLab(c.Keys, c.Methods);
        ResetPaymentMethodManager();
        Data.PaymentMethod = {};
        NewPage();
        for (const TPageDirection direction : {Forward, Backward}) {
            // Abort is clicked only when the page is shown. When passed over, the result follows
            // the direction, and the method with its 2.0 handling costs is still set in Data.
            const int result = Run(*Page, direction, [&](TDOWBasic&) { Click(*Page, "btnAbort"); });
            EXPECT_EQ(Shown, !c.Skipped);
            if (c.Skipped) {
                EXPECT_EQ(result,
                          direction == Forward ? int(NextPageResult) : int(PreviousPageResult));
                EXPECT_EQ(Data.PaymentMethod.Id, QStringLiteral("1"));
                EXPECT_EQ(Data.PaymentMethod.Charge.Amount, 2.0);
            }
        }
    }
}

TEST_F(PaymentPage, CardPicturesOnlyWhenTheDealerShipsThem)
{
    StartPaymentLab();
    // Without the picture file there is no label for it.
    EXPECT_TRUE(NewPage().findChildren<QLabel*>(QStringLiteral("img_cc1")).isEmpty());

    QImage picture(40, 25, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The marker file is written first, so that the img directory exists before QImage::save
    // writes into it.
    Env.WriteFile(QStringLiteral("program/img/.keep"), QByteArray());
    ASSERT_TRUE(picture.save(Env.ProgramDir() + QStringLiteral("/img/cc1.bmp")));
    TDOWPayment& page = NewPage();
    auto* shown = page.findChild<QLabel*>(QStringLiteral("img_cc1"));
    ASSERT_TRUE(shown);
    // The label shows the shipped picture at its own 40 x 25 size. Pictures that were not shipped
    // get no label.
    EXPECT_EQ(shown->pixmap().size(), QSize(40, 25));
    EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("img_mastervisa")));
}

TEST_F(PaymentPage, FitsTheScreen)
{
    StartPaymentLab();
    TDOWPayment& page = NewPage();
    Run(page, Forward, [&](TDOWBasic&) {
        for (const QString& method : {CardMethod, DebitMethod}) {
            Choose(page, "cbPaymentMethod", method);
            page.adjustSize();
            // The card and the debit panel are each checked against a 1366 x 640 screen.
            EXPECT_LE(page.sizeHint().height(), 640) << method.toStdString();
            EXPECT_LE(page.sizeHint().width(), 1366) << method.toStdString();
            for (QLabel* label : page.findChildren<QLabel*>()) {
                // Hidden, wrapping and empty labels are skipped. Every other label must be at
                // least as wide as its size hint, so its text is not cut.
                if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                    continue;
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << label->objectName().toStdString();
            }
        }
    });
}
