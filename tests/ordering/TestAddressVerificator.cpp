/*
 * Tests the address verificator. Its static checks cover e-mail, zip, marked fields, card numbers,
 * card data and debit data. Its hint handling is tested through a fake presenter. The fixture
 * builds a form of named QObjects holding a "text" property, and Check passes eight of them to
 * CheckAddress in its fixed parameter order. TFakePresenter records focus, hint texts and closes
 * instead of opening windows, and notes whether each close ran on the application thread. The
 * verificator is declared after the presenter, so members are destroyed verificator first.
 */
#include "environment/LanguageManager.h"
#include "ordering/UAddressVerificator.h"

#include "HintHelpers.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QVariant>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;
using ovo::test::WaitForHintsClosed;

namespace {

// The digits followed by the check digit that makes them pass the Luhn check.
QString WithCheckDigit(const QString& digits)
{
    // Tries each check digit and keeps the first that makes the Luhn sum a multiple of ten. For
    // "12", "125" gives 5 + (2×2) + 1 = 10. The final return is reached only if no digit from 0 to
    // 9 does so.
    for (int check = 0; check <= 9; ++check) {
        const QString number = digits + QString::number(check);
        int sum = 0;
        bool doubled = false;
        // Walks from the right so the appended check digit is never doubled and every second digit
        // before it is.
        for (qsizetype i = number.size() - 1; i >= 0; --i) {
            int digit = number.at(i).digitValue() * (doubled ? 2 : 1);
            // A doubled digit above 9 counts as the sum of its two digits. A 7 doubled is 14,
            // which counts as 5.
            sum += digit > 9 ? digit - 9 : digit;
            doubled = !doubled;
        }
        if (sum % 10 == 0)
            return number;
    }
    return QString();
}

// Records what the check does with the fields instead of showing windows.
class TFakePresenter : public THintPresenter {
public:
    void FocusField(QObject* field) override { Focused << field->objectName(); }
    QObject* ShowHint(QObject* field, const QString& text) override
    {
        // Each hint is a plain QObject named after its field, so Closed can record which field's
        // hint went away.
        auto* hint = new QObject;
        hint->setObjectName(field->objectName());
        Texts << text;
        Hints << hint;
        return hint;
    }
    void CloseHint(QObject* hint) override
    {
        Closed << hint->objectName();
        // Becomes false for good once any close runs off the application's thread, so one check
        // after many closes covers them all.
        OnMainThread = OnMainThread && QThread::currentThread() == qApp->thread();
        delete hint;
    }

    QStringList Focused;
    QStringList Texts;
    QStringList Closed;
    // QPointer becomes null when the hint is deleted by any means. This lets a test see a deletion
    // that did not go through CloseHint.
    QList<QPointer<QObject>> Hints;
    bool OnMainThread = true;
};

class VerificatorTest : public OvoTest {
protected:
    VerificatorTest()
    {
        QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
        // The required-fields callback in a later test is asked with this form name, so it must
        // match "DOWCustomer".
        Form.setObjectName(QStringLiteral("DOWCustomer"));
        // custPhoneEdt is created but is not one of the eight fields Check hands in. It can still
        // be reached through the form.
        for (const char* name :
             {"custFirstNameEdt", "custStateEdt", "custEmailEdt", "custCityEdt", "custZipEdt",
              "custAddress2Edt", "custStreetEdt", "custNameEdt", "custPhoneEdt"}) {
            auto* field = new QObject(&Form);
            field->setObjectName(QLatin1String(name));
            field->setProperty("text", QString());
        }
        // The default fill leaves only state and address2 empty, and both are optional in the
        // plain check, so Check() passes.
        Fill("Eva", "", "eva@example.org", "Kiel", "24103", "", "Weg 1", "Berg");
        Verificator.SetHintPresenter(&Presenter);
    }

    QObject* Field(const char* name) const { return Form.findChild<QObject*>(QLatin1String(name)); }

    // Parameters follow CheckAddress's order, with the street (address1) after address2, not the
    // fields' display order.
    void Fill(const char* firstName, const char* state, const char* email, const char* city,
              const char* zip, const char* address2, const char* address1, const char* name)
    {
        const std::pair<const char*, const char*> values[] = {
            {"custFirstNameEdt", firstName}, {"custStateEdt", state}, {"custEmailEdt", email},
            {"custCityEdt", city},           {"custZipEdt", zip},     {"custAddress2Edt", address2},
            {"custStreetEdt", address1},     {"custNameEdt", name},
        };
        for (const auto& [field, value] : values)
            Field(field)->setProperty("text", QString::fromUtf8(value));
    }

    bool Check(const TAddressCountry* country = nullptr)
    {
        return Verificator.CheckAddress(country, Field("custFirstNameEdt"), Field("custStateEdt"),
                                        Field("custEmailEdt"), Field("custCityEdt"),
                                        Field("custZipEdt"), Field("custAddress2Edt"),
                                        Field("custStreetEdt"), Field("custNameEdt"));
    }

    QObject Form;
    TFakePresenter Presenter;
    TAddressVerificator Verificator; // after the presenter: it goes first
};

} // namespace

TEST(AddressVerificator, Email)
{
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {
        {"name@domain.de", true},
        {"first.last@domain.de", true},
        {"a@b.c", true},
        {"@domain.de", false},
        {"name @domain.de", false},
        {" name@domain.de", false},
        {"namedomain.de", false},
        {"name@domain", false},
        {".name@domain.de", false},
        {"", false},
        {"name@domain.de\r\nBcc: all@example.org", false},
        {"name@domain.de\t", false},
        {"name@do\x01main.de", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAddressVerificator::IsValidEmail(QString::fromUtf8(c.Text)), c.Valid) << c.Text;
}

// A country with zip length 5 and digits only, and the other length rules, spaces around.
TEST(AddressVerificator, ZipRulesOfTheCountry)
{
    // The fields are id, name, zip length, a kind value and template. In these cases, zip length 0
    // accepts any non-blank zip. Length -1 drops the length check but still rejects an empty zip.
    // Kind value 2 with length 4 lets letters pass.
    const TAddressCountry fiveDigits{276, QStringLiteral("Deutschland"), 5, 1, QString()};
    const TAddressCountry anyLength{826, QStringLiteral("UK"), 0, 2, QString()};
    const TAddressCountry noCheck{999, QStringLiteral("X"), -1, 2, QString()};
    const TAddressCountry fourLetters{1, QStringLiteral("Y"), 4, 2, QString()};
    const struct {
        const TAddressCountry* Country;
        const char* Zip;
        bool Marked;
    } cases[] = {
        {&fiveDigits, "12345", false},
        {&fiveDigits, " 12345  ", false},
        {&fiveDigits, "1234", true},
        {&fiveDigits, "1234a", true},
        {&fiveDigits, "12a45", true},
        {&fiveDigits, "123456", true},
        {&fiveDigits, "12 45", true},
        {&fiveDigits, "", true},
        {&fiveDigits, "     ", true},
        {&fiveDigits, "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5", true},
        {&anyLength, "SW1A 1AA", false},
        {&anyLength, "1", false},
        {&anyLength, " ", true},
        {&noCheck, "x", false},
        {&noCheck, "", true},
        {&fourLetters, " ABCD ", false},
        {&fourLetters, "ABC", true},
        {nullptr, "1", false},
    };
    // Every other field is filled, so at most the zip can be marked, and the size check proves
    // nothing else is.
    for (const auto& c : cases) {
        TAddressTexts texts{QStringLiteral("Eva"),
                            QString(),
                            QStringLiteral("eva@example.org"),
                            QStringLiteral("Kiel"),
                            QString::fromUtf8(c.Zip),
                            QString(),
                            QStringLiteral("Weg 1"),
                            QStringLiteral("Berg")};
        const QList<TAddressField> marked = TAddressVerificator::MarkedFields(c.Country, texts);
        EXPECT_EQ(marked.contains(TAddressField::Zip), c.Marked)
            << "zip '" << c.Zip << "' length " << (c.Country ? c.Country->ZipLength : -99);
        EXPECT_EQ(marked.size(), c.Marked ? 1 : 0) << c.Zip;
    }
}

TEST(AddressVerificator, EmptyFieldsAreMarkedInOrder)
{
    const TAddressTexts blank{
        QStringLiteral("  "), QString(), QString(), QString(), QString(), QString(), QString(),
        QStringLiteral("\t")};
    // Blank means empty after trimming, so "  " and a tab are marked. The zip is marked even with
    // no country, and the order is fixed: Zip, City, Address1, FirstName, Name, EMail.
    EXPECT_EQ(TAddressVerificator::MarkedFields(nullptr, blank),
              (QList<TAddressField>{TAddressField::Zip, TAddressField::City,
                                    TAddressField::Address1, TAddressField::FirstName,
                                    TAddressField::Name, TAddressField::EMail}));
    // The extra required fields are handed in as Address2 then State but come back as State then
    // Address2, after the standard ones.
    EXPECT_EQ(
        TAddressVerificator::MarkedFields(nullptr, blank,
                                          {TAddressField::Address2, TAddressField::State}),
        (QList<TAddressField>{TAddressField::Zip, TAddressField::City, TAddressField::Address1,
                              TAddressField::FirstName, TAddressField::Name, TAddressField::EMail,
                              TAddressField::State, TAddressField::Address2}));
}

TEST(AddressVerificator, CardNumbersByKind)
{
    // Rows check prefix and length per kind. Kind 5 wants 51 to 55 and 16 digits. Kind 4 wants a
    // leading 4 and 13 or 16 digits. Kind 6 wants 34 or 37 and 15 digits. Kind 12 wants 300 to
    // 305, 36 or 38 and 14 digits. Kind 13 wants 2131 or 1800 with 15 digits, or 3088 with 16.
    // Kind 14 wants 6011. Kinds 10 and 11 behave as 5 and 6, and kind 7 checks length and Luhn
    // only.
    const struct {
        int Kind;
        QString Number;
        bool Valid;
        const char* What;
    } cases[] = {
        {5, QStringLiteral("5555555555554444"), true, "55, 16 digits, Luhn"},
        {5, QStringLiteral("5105105105105100"), true, "51"},
        {10, QStringLiteral("5555555555554444"), true, "kind 10 as 5"},
        {5, QStringLiteral("4111111111111111"), false, "Luhn-valid but 4"},
        {5, QStringLiteral("5555555555554445"), false, "Luhn fails"},
        {5, WithCheckDigit(QStringLiteral("56555555555555 4").remove(QLatin1Char(' '))), false,
         "56"},
        {5, WithCheckDigit(QStringLiteral("505555555555555")), false, "50"},
        {5, WithCheckDigit(QStringLiteral("55555555555")), false, "12 digits"},
        {7, WithCheckDigit(QStringLiteral("55555555555")), false, "12 digits, any kind"},
        {5, WithCheckDigit(QStringLiteral("5555555555555555")), false, "17 digits"},
        {5, QStringLiteral("5555 5555 5555 4444"), false, "spaces are the caller's"},
        {5, QStringLiteral("555555555555444x"), false, "not a digit"},
        {4, QStringLiteral("4111111111111111"), true, "visa 16"},
        {9, QStringLiteral("4222222222222"), true, "visa 13"},
        {4, WithCheckDigit(QStringLiteral("41111111111111")), false, "visa 15"},
        {4, QStringLiteral("5555555555554444"), false, "visa not 4"},
        {6, QStringLiteral("378282246310005"), true, "37"},
        {11, QStringLiteral("371449635398431"), true, "kind 11 as 6"},
        {6, WithCheckDigit(QStringLiteral("34111111111111")), true, "34"},
        {6, WithCheckDigit(QStringLiteral("36111111111111")), false, "36 is no kind 6"},
        {6, WithCheckDigit(QStringLiteral("341111111111111")), false, "34, 16 digits"},
        {12, QStringLiteral("30569309025904"), true, "305"},
        {12, QStringLiteral("38520000023237"), true, "38"},
        {12, WithCheckDigit(QStringLiteral("3611111111111")), true, "36"},
        {12, WithCheckDigit(QStringLiteral("3061111111111")), false, "306"},
        {12, WithCheckDigit(QStringLiteral("30011111111111")), false, "300, 15 digits"},
        {13, WithCheckDigit(QStringLiteral("21311111111111")), true, "2131, 15"},
        {13, WithCheckDigit(QStringLiteral("18001111111111")), true, "1800, 15"},
        {13, WithCheckDigit(QStringLiteral("308811111111111")), true, "3088, 16"},
        {13, WithCheckDigit(QStringLiteral("30881111111111")), false, "3088, 15"},
        {13, WithCheckDigit(QStringLiteral("213111111111111")), false, "2131, 16"},
        {14, QStringLiteral("6011111111111117"), true, "6011"},
        {14, WithCheckDigit(QStringLiteral("601211111111111")), false, "6012"},
        {7, QStringLiteral("5555555555554444"), true, "other kinds: length and Luhn only"},
        {7, QStringLiteral("5555555555554443"), false, "other kinds: Luhn fails"},
    };
    for (const auto& c : cases) {
        TCardMethod method;
        method.Kind = c.Kind;
        EXPECT_EQ(TAddressVerificator::CardNumberValid(c.Number, method), c.Valid)
            << c.What << ": " << c.Number.toStdString();
    }
}

TEST_F(VerificatorTest, CardCheck)
{
    // The second field decides whether a security code is asked for, as the noCode row shows;
    // debit is a kind with no card checks.
    const TCardMethod card{5, true, true};
    const TCardMethod noCode{5, false, true};
    const TCardMethod debit{3, false, false};
    // A fixed day makes "this month" and "last month" independent of when the test runs.
    const QDate today(2025, 1, 15);
    const struct {
        const char* What;
        const TCardMethod* Method;
        const char* Holder;
        const char* Code;
        const char* Year;
        const char* Month;
        const char* Number;
        bool Valid;
        bool Message;
    } cases[] = {
        {"this month", &card, "Eva", "123", "2025", "1", "5555 5555 5555 4444", true, false},
        {"last month", &card, "Eva", "123", "2024", "12", "5555555555554444", false, true},
        {"two-digit year", &card, "Eva", "123", "25", "01", "5555555555554444", true, false},
        {"later", &card, "Eva", "123", "2031", "7", "5555555555554444", true, false},
        {"wrong number", &card, "Eva", "123", "2031", "7", "4111111111111111", false, true},
        {"month 13", &card, "Eva", "123", "2031", "13", "5555555555554444", false, true},
        {"year no number", &card, "Eva", "123", "abc", "7", "5555555555554444", false, true},
        {"no holder", &card, " ", "123", "2031", "7", "5555555555554444", false, false},
        {"no number", &card, "Eva", "123", "2031", "7", "", false, false},
        {"no month", &card, "Eva", "123", "2031", "", "5555555555554444", false, false},
        {"code of 2", &card, "Eva", "12", "2031", "7", "5555555555554444", false, false},
        {"code of 5", &card, "Eva", "12345", "2031", "7", "5555555555554444", true, false},
        {"code of 6", &card, "Eva", "123456", "2031", "7", "5555555555554444", false, false},
        {"code not asked for", &noCode, "Eva", "", "2031", "7", "5555555555554444", true, false},
        {"no card: presence only", &debit, "Eva", "", "2001", "1", "1", true, false},
    };
    for (const auto& c : cases) {
        TScriptedAnswerer answerer;
        // Every message is answered with mrOk, so a check that asks can still go on and return its
        // result.
        answerer.Answer = mrOk;
        EXPECT_EQ(TAddressVerificator::CheckCard(
                      *c.Method, QString::fromUtf8(c.Holder), QString::fromUtf8(c.Code),
                      QString::fromUtf8(c.Year), QString::fromUtf8(c.Month),
                      QString::fromUtf8(c.Number), today),
                  c.Valid)
            << c.What;
        ASSERT_EQ(answerer.Asked.size(), c.Message ? 1 : 0) << c.What;
        if (c.Message) {
            EXPECT_EQ(answerer.Asked.first().Text, Text(24080)) << c.What;
            EXPECT_EQ(answerer.Asked.first().Kind, int(mkError)) << c.What;
        }
    }
    // The current month against the real clock.
    const QDate now = QDate::currentDate();
    // The previous month may fall in the previous year, as in January. That is why year and month
    // are both taken from the shifted date.
    const QDate previous = now.addMonths(-1);
    TScriptedAnswerer answerer;
    EXPECT_TRUE(TAddressVerificator::CheckCard(card, "Eva", "123", QString::number(now.year()),
                                               QString::number(now.month()), "5555555555554444"));
    EXPECT_FALSE(
        TAddressVerificator::CheckCard(card, "Eva", "123", QString::number(previous.year()),
                                       QString::number(previous.month()), "5555555555554444"));
}

TEST(AddressVerificator, DebitAndSpaces)
{
    // The first case shows that spaces inside the last value are allowed. The others show that an
    // empty or blank value in any of the four fields fails.
    EXPECT_TRUE(TAddressVerificator::CheckDebit("Bank", "123", "Eva", "100 500 00"));
    EXPECT_FALSE(TAddressVerificator::CheckDebit("", "123", "Eva", "10050000"));
    EXPECT_FALSE(TAddressVerificator::CheckDebit("Bank", "  ", "Eva", "10050000"));
    EXPECT_FALSE(TAddressVerificator::CheckDebit("Bank", "123", "", "10050000"));
    EXPECT_FALSE(TAddressVerificator::CheckDebit("Bank", "123", "Eva", "\t"));
    // Expects ordinary spaces and tabs, along with the other space characters in this string, all
    // to be removed, leaving only the digits.
    EXPECT_EQ(TAddressVerificator::RemoveSpaces(QString::fromUtf8(" 5555 5555\xC2\xA0"
                                                                  "5555\xE2\x80\x89"
                                                                  "4444 \t")),
              QStringLiteral("5555555555554444"));
}

TEST_F(VerificatorTest, MarkedFieldsGetFocusAndHintsThatCloseOnTheMainThread)
{
    EXPECT_TRUE(Check());
    EXPECT_TRUE(Presenter.Focused.isEmpty());

    // First name, zip and street are empty or too short for Germany, and the e-mail has no @. So
    // four fields fail, and each gets focus and a hint with the same text.
    Fill("", "", "eva.example.org", "Kiel", "123", "", "", "Berg");
    const TAddressCountry germany{276, QStringLiteral("Deutschland"), 5, 1, QString()};
    EXPECT_FALSE(Check(&germany));
    EXPECT_EQ(Presenter.Focused,
              (QStringList{"custStreetEdt", "custFirstNameEdt", "custZipEdt", "custEmailEdt"}));
    EXPECT_EQ(Presenter.Texts, QStringList(4, Text(24081)));
    EXPECT_EQ(Verificator.OpenHintCount(), 4);

    // Waits for the remover to close the hints on its own, with HintStepMs left at its default.
    ASSERT_TRUE(WaitForHintsClosed(Verificator));
    EXPECT_EQ(Verificator.OpenHintCount(), 0);
    EXPECT_EQ(Presenter.Closed.size(), 4);
    EXPECT_TRUE(Presenter.OnMainThread);
}

TEST_F(VerificatorTest, RequiredFieldsOfTheSkinAndFieldsNotHandedIn)
{
    // The callback makes phone and address2 required for this form only. Phone is found even
    // though it is not passed to CheckAddress.
    Verificator.SetRequiredFields([](const QString& form, const QString& control) {
        return form == QLatin1String("DOWCustomer")
               && (control == QLatin1String("custPhoneEdt")
                   || control == QLatin1String("custAddress2Edt"));
    });
    EXPECT_FALSE(Check());
    EXPECT_EQ(Presenter.Focused, (QStringList{"custAddress2Edt", "custPhoneEdt"}));
    ASSERT_TRUE(WaitForHintsClosed(Verificator));

    Field("custAddress2Edt")->setProperty("text", QStringLiteral("Hof"));
    Field("custPhoneEdt")->setProperty("text", QStringLiteral("0800"));
    Presenter.Focused.clear();
    EXPECT_TRUE(Check());

    // A field that was not handed in is never marked, even when empty.
    Field("custNameEdt")->setProperty("text", QString());
    // With nullptr for state, address2 and name, the emptied name is not checked. Phone is no
    // longer required because the callback was set only for the earlier checks, and it is now
    // filled anyway.
    EXPECT_TRUE(Verificator.CheckAddress(
        nullptr, Field("custFirstNameEdt"), nullptr, Field("custEmailEdt"), Field("custCityEdt"),
        Field("custZipEdt"), nullptr, Field("custStreetEdt"), nullptr));
    EXPECT_TRUE(Presenter.Focused.isEmpty());
}

// A new check ends the waiting remover: the earlier hints go, the new ones stay until their own
// remover is done.
TEST_F(VerificatorTest, ANewCheckClosesTheHintsOfTheLastOne)
{
    // An hour per step means no hint closes by time during the test, so every close seen comes
    // from a new check or a stop.
    Verificator.HintStepMs = 3'600'000; // only a stop ends the wait
    Fill("", "", "eva@example.org", "Kiel", "24103", "", "Weg 1", "Berg");
    EXPECT_FALSE(Check());
    ASSERT_EQ(Verificator.OpenHintCount(), 1);

    Fill("Eva", "", "eva@example.org", "", "24103", "", "Weg 1", "");
    // The second check has a new set of failing fields. Starting it closes the first check's one
    // hint, while its own two stay open.
    EXPECT_FALSE(Check());
    ASSERT_TRUE(WaitForHintsClosed(Verificator));
    EXPECT_EQ(Presenter.Closed, QStringList{"custFirstNameEdt"});
    EXPECT_EQ(Verificator.OpenHintCount(), 2);

    Verificator.StopHintRemover();
    ASSERT_TRUE(WaitForHintsClosed(Verificator));
    // After the stop, the two remaining hints close in the order their fields were marked, city
    // before name.
    EXPECT_EQ(Presenter.Closed, (QStringList{"custFirstNameEdt", "custCityEdt", "custNameEdt"}));
    EXPECT_TRUE(Presenter.OnMainThread);
}

TEST_F(VerificatorTest, AVerificatorGoingAwayEndsItsRemover)
{
    auto verificator = std::make_unique<TAddressVerificator>();
    verificator->HintStepMs = 3'600'000;
    verificator->SetHintPresenter(&Presenter);
    Fill("", "", "eva@example.org", "Kiel", "24103", "", "Weg 1", "Berg");
    // Only the first name field is handed in, so exactly one hint opens.
    EXPECT_FALSE(verificator->CheckAddress(nullptr, Field("custFirstNameEdt"), nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(verificator->OpenHintCount(), 1);
    verificator.reset(); // joins its thread; the hint is deleted later
    // Runs pending deferred deletions. The hint is deleted this way rather than through CloseHint,
    // so Closed stays empty while the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Presenter.Closed.isEmpty()) << "the presenter may already be gone";
    ASSERT_EQ(Presenter.Hints.size(), 1);
    EXPECT_TRUE(Presenter.Hints.first().isNull());
}
