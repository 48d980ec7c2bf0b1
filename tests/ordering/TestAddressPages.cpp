/*
 * Runs the customer and delivery wizard pages through the WizardTest fixture. Run shows a page in
 * a direction and calls the lambda with the shown page. It returns the page's result, and the
 * fixture reports whether the page was shown or stayed open. The German helper types a German
 * customer, applies an optional change and clicks next. Data is shared: values written by one
 * page's run are read by the next page and by later runs.
 */
#include "WizardFixture.h"

#include "environment/USettings.h"
#include "ordering/UAddressVerificator.h"
#include "ordering/ui/UDOWCustomer.h"
#include "ordering/ui/UDOWDelivery.h"

#include <QCheckBox>
#include <QLabel>

using namespace ovo;
using namespace ovo::test;

namespace {

class AddressPages : public WizardTest {
protected:
    // A German customer as typed; `change` alters one field before next.
    static void German(TDOWBasic& page, const std::function<void(TDOWBasic&)>& change = {})
    {
        // The change runs after the German entries so that it overrides one of them before next is
        // clicked.
        EnterGermanCustomer(page);
        if (change)
            change(page);
        Click(page, "btnNext");
    }
};

} // namespace

TEST_F(AddressPages, CustomerPageListsThePaymentCountriesAndSetsUpStatesAndPostcode)
{
    StartLab();
    TDOWCustomer page(Data, Host);
    QStringList states;
    int zipLength = 0;
    bool stateShown = true;
    Run(page, Forward, [&](TDOWBasic& shown) {
        auto* land = Find<QComboBox>(shown, "custLandEdt");
        // Four countries are expected in the payment country list, checked before any selection
        // changes it.
        EXPECT_EQ(land->count(), 4);
        EXPECT_FALSE(shown.btnBack->isEnabled()) << "nothing before the first page";
        // Germany is chosen first so the state combo's visibility and the zip field's length can
        // be read for it. Switching to 840 afterwards shows the combo being shown again and
        // filled.
        land->setCurrentIndex(land->findData(276));
        stateShown = Find<QComboBox>(shown, "custStateEdt")->isVisibleTo(&shown);
        zipLength = Find<QLineEdit>(shown, "custZipEdt")->maxLength();
        land->setCurrentIndex(land->findData(840));
        auto* state = Find<QComboBox>(shown, "custStateEdt");
        for (int i = 0; i < state->count(); ++i)
            states.append(state->itemText(i));
        EXPECT_TRUE(state->isVisibleTo(&shown));
        EXPECT_TRUE(page.StateLbl->isVisibleTo(&shown));
        // Abort ends the run, so the values captured above are checked after Run returns.
        Click(shown, "btnAbort");
    });
    EXPECT_FALSE(stateShown) << "Germany has no state choice";
    EXPECT_EQ(zipLength, 5);
    EXPECT_TRUE(states.contains(QStringLiteral("California"))) << states.join(',').toStdString();
}

TEST_F(AddressPages, BadEntriesKeepTheCustomerPageOpen)
{
    StartLab();
    struct TCase {
        const char* Field;
        const char* Text;
    };
    // Each case breaks one field of an otherwise valid German customer. The zip has four digits
    // where Germany wants five, the e-mail has no @, the name is empty, and the city is only a
    // space.
    for (const TCase& c : {TCase{"custZipEdt", "5066"}, TCase{"custEMailEdt", "erika.example.org"},
                           TCase{"custNameEdt", ""}, TCase{"custCityEdt", " "}}) {
        TDOWCustomer page(Data, Host);
        const int result = Run(page, Forward, [&](TDOWBasic& shown) {
            German(shown,
                   [&](TDOWBasic& typed) { Type(typed, c.Field, QString::fromUtf8(c.Text)); });
        });
        EXPECT_TRUE(StayedOpen) << c.Field << " = " << c.Text;
        EXPECT_EQ(result, CloseWizardResult);
        // Stops the shared verificator's hint remover after each case, so hints from one failed
        // check are gone before the next page is built.
        AddressVerificator().StopHintRemover();
    }
}

TEST_F(AddressPages, SeparateDeliveryDecidesWhetherTheDeliveryPageShows)
{
    StartLab();
    TDOWCustomer customer(Data, Host);
    TDOWDelivery delivery(Data, Host);
    // Without a separate address the delivery page is skipped and passes on either way.
    EXPECT_EQ(Run(customer, Forward, [](TDOWBasic& shown) { German(shown); }), SkipNextResult);
    EXPECT_FALSE(StayedOpen);
    EXPECT_EQ(Data.Customer.Name, QStringLiteral("Müller"));
    EXPECT_EQ(Data.Customer.Country.Iso2, QStringLiteral("DE"));
    EXPECT_FALSE(Data.AlternateDelivery);
    // The delivery page is run both forward and backward without being shown; Shown stays false
    // and it only passes on the direction.
    EXPECT_EQ(Run(delivery, Forward, [](TDOWBasic&) {}), NextPageResult);
    EXPECT_EQ(Run(delivery, Backward, [](TDOWBasic&) {}), PreviousPageResult);
    EXPECT_FALSE(Shown);

    // With one it lists the delivery countries of the customer's country and checks its fields.
    EXPECT_EQ(Run(customer, Forward,
                  [](TDOWBasic& shown) {
                      German(shown, [](TDOWBasic& typed) {
                          // Checking the box is the only change from the first run, and it turns
                          // the customer page's result into NextPageResult.
                          Find<QCheckBox>(typed, "cbSeperateDelivery")->setChecked(true);
                      });
                  }),
              NextPageResult);
    int countries = 0;
    const int result = Run(delivery, Forward, [&](TDOWBasic& shown) {
        auto* land = Find<QComboBox>(shown, "delLandEdt");
        countries = land->count();
        land->setCurrentIndex(land->findData(40));
        Type(shown, "delFirstNameEdt", QStringLiteral("Max"));
        Type(shown, "delNameEdt", QStringLiteral("Huber"));
        Type(shown, "delAddress1Edt", QStringLiteral("Ringstraße 1"));
        // Five digits are typed for Austria. The zip field's maximum length of 4 is expected to
        // cut them to 1010.
        Type(shown, "delZipEdt", QStringLiteral("10101"));
        Type(shown, "delCityEdt", QStringLiteral("Wien"));
        EXPECT_EQ(Find<QLineEdit>(shown, "delZipEdt")->text(), QStringLiteral("1010"))
            << "Austria's postcodes have four digits";
        Click(shown, "btnNext");
    });
    EXPECT_TRUE(Shown);
    EXPECT_EQ(result, NextPageResult);
    // At least two entries are expected, without naming which countries are listed for the
    // customer's country.
    EXPECT_GE(countries, 2);
    EXPECT_EQ(Data.Delivery.City, QStringLiteral("Wien"));
    EXPECT_EQ(Data.Delivery.Country.Id, 40);
}

TEST_F(AddressPages, EntriesComeBackInTheNextOrder)
{
    StartLab();
    {
        // Country 840 is selected before the state index, because the state list is filled for the
        // chosen country. The five-digit zip 90210 replaces the German one.
        TDOWCustomer page(Data, Host);
        Run(page, Forward, [](TDOWBasic& shown) {
            German(shown, [](TDOWBasic& typed) {
                auto* land = Find<QComboBox>(typed, "custLandEdt");
                land->setCurrentIndex(land->findData(840));
                Find<QComboBox>(typed, "custStateEdt")->setCurrentIndex(4);
                Type(typed, "custZipEdt", QStringLiteral("90210"));
                Find<QComboBox>(typed, "custGenderEdt")->setCurrentIndex(1);
            });
        });
        EXPECT_FALSE(StayedOpen);
    }
    // A new page object over the same Data, aborted at once. Its fields can only hold the earlier
    // entries if they were read back from Data when the page was shown.
    TDOWCustomer again(Data, Host);
    Run(again, Forward, [](TDOWBasic& shown) { Click(shown, "btnAbort"); });
    EXPECT_EQ(again.NameEdt->text(), QStringLiteral("Müller"));
    EXPECT_EQ(again.GenderEdt->currentIndex(), 1);
    EXPECT_EQ(again.LandEdt->currentData().toInt(), 840);
    EXPECT_EQ(again.StateEdt->currentIndex(), 4) << "the state is read again after the country";
    EXPECT_EQ(again.ZipEdt->text(), QStringLiteral("90210"));
}
