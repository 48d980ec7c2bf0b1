/*
 * Tests the store front locator that RunStoreFrontLocator drives as a chain of modal dialogs. A
 * start dialog takes country, city, zip and mail or pickup, then a selection grid lists what the
 * lab returned. RunLocator swaps in a modal runner that passes each dialog to the next scripted
 * step, records its object name and checks that it fits 1366 by 768. After a run, the tests read
 * what TSFLManager kept (Chosen, Cancelled, Retrieval, ChosenStoreFront, VendorId), the answerer's
 * questions and the lab traces.
 */
#include "WizardFixture.h"

#include "ordering/ui/UDSFLSelection.h"
#include "ordering/ui/UDSFLSimpleStart.h"
#include "ordering/ui/USFLRun.h"
#include "platform/UFolders.h"
#include "transmission/USFLManager.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableWidget>

#include <utility>

using namespace ovo;
using namespace ovo::test;

namespace {

// Object names of the two dialogs, compared against each showing by RunLocator.
const QString Start = QStringLiteral("DSFLSimpleStart");
const QString Selection = QStringLiteral("DSFLSelection");

// Texts of one grid column from top to bottom, for checking the order in which the selection lists
// store fronts.
QStringList Column(const TDSFLSelection& dialog, int column)
{
    QStringList texts;
    for (int row = 0; row < dialog.StoreFrontGrid->rowCount(); ++row)
        texts.append(dialog.StoreFrontGrid->item(row, column)->text());
    return texts;
}

// The locator against a strict demo lab; the customer plays the dialogs as they come up.
class StoreFrontLocator : public WizardTest {
protected:
    using TStep = std::function<void(QDialog&)>;

    // The shared locator state is reset before the base fixture resets its own managers and clears
    // the modal runner.
    void TearDown() override
    {
        ResetSFLManager();
        WizardTest::TearDown();
    }

    // Each showing takes the next step, which names the dialog it expects. A dialog left open
    // by its step, or one no step expects, is aborted.
    bool RunLocator(QList<std::pair<QString, TStep>> steps)
    {
        // This Shown is the fixture's list of dialog names, shadowing the base fixture's bool; it
        // is cleared so that each run records only its own dialogs.
        Shown.clear();
        // The runner captures steps by reference, so takeFirst consumes the list passed in, and
        // the check after the run sees what remains.
        SetModalRunner([&](QDialog& dialog) {
            Shown.append(dialog.objectName());
            // Each showing starts at 0, the value of QDialog::Rejected, until a button in the step
            // sets a result.
            dialog.setResult(0);
            dialog.show();
            // Frame size, title bar and borders included, must fit a 1366 by 768 screen.
            EXPECT_LE(dialog.frameGeometry().width(), 1366) << dialog.objectName().toStdString();
            EXPECT_LE(dialog.frameGeometry().height(), 768) << dialog.objectName().toStdString();
            if (steps.isEmpty()) {
                ADD_FAILURE() << "unexpected " << dialog.objectName().toStdString();
            } else {
                const auto [name, act] = steps.takeFirst();
                EXPECT_EQ(dialog.objectName(), name);
                // The step runs only on the dialog it names, because steps cast it with First or
                // Second.
                if (dialog.objectName() == name)
                    act(dialog);
            }
            // A dialog its step left visible is hidden and answers 0 to the locator.
            if (dialog.isVisible()) {
                dialog.hide();
                return 0;
            }
            return dialog.result();
        });
        // Returns once the locator has finished; true goes together with Locator.Chosen in the
        // tests below.
        const bool chosen = RunStoreFrontLocator(Locator);
        EXPECT_TRUE(steps.isEmpty()) << steps.size() << " steps left";
        return chosen;
    }

    // Casts without a check; valid only on the dialog named DSFLSimpleStart.
    static TDSFLSimpleStart& First(QDialog& dialog)
    {
        return static_cast<TDSFLSimpleStart&>(dialog);
    }
    static TDSFLSelection& Second(QDialog& dialog) { return static_cast<TDSFLSelection&>(dialog); }

    QStringList Messages() const
    {
        QStringList texts;
        for (const TScriptedAnswerer::TQuestion& question : Answerer.Asked)
            texts.append(question.Text);
        return texts;
    }

    // One manager per test; runs in the same test share it unless the test assigns a new one.
    TSFLManager Locator;
    QStringList Shown;
};

// For mail and for pickup, searches Wien 1070 in the preselected country, checks the selection
// grid and picks a row. Then it checks what the manager kept and what reached getStorefronts.
TEST_F(StoreFrontLocator, SearchListsWhatTheLabFoundByNameAndNextChoosesOne)
{
    struct TCase {
        const char* Box;
        int Retrieval;
        const char* SendTo;
        QStringList Names;
        int Row;
        const char* Vendor;
        const char* PickupId;
        const char* Address; // as the template prints it
    };
    // Row 1 of the mail list gives vendor 1001 with no pickup id; row 0 of the pickup list gives
    // vendor 1002 and its shop P1002-2.
    const TCase cases[] = {
        {"cbMailorder",
         TSFLManager::MailRetrieval,
         "<SENDTO>Home</SENDTO>",
         {"Bildwerk Wien", "Foto Lindner"},
         1,
         "1001",
         "",
         "Foto Lindner \nHauptstraße 12\n80331 München"},
        {"cbPickup",
         TSFLManager::PickupRetrieval,
         "<SENDTO>Shop</SENDTO>",
         // Names compared case-sensitively: capitals first.
         {"Bildwerk Landstraße", "Bildwerk Neubau", "Foto Lindner Schwabing",
          "Foto Lindner am Marienplatz"},
         0,
         "1002",
         "P1002-2",
         "Bildwerk Landstraße \nLandstraßer Hauptstraße 21\n1030 Wien"},
    };
    StartLab();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Box);
        // Resets the shared state and the local manager, so the second case starts without the
        // first case's lists or choice.
        ResetSFLManager();
        Locator = TSFLManager();
        const bool chosen = RunLocator({
            {Start,
             [&](QDialog& dialog) {
                 Click(dialog, c.Box);
                 // The padding checks that the request carries the city trimmed.
                 Type(dialog, "custCityEdt", QStringLiteral(" Wien "));
                 Type(dialog, "custZipEdt", QStringLiteral("1070"));
                 Click(dialog, "btnNext");
             }},
            {Selection,
             [&](QDialog& dialog) {
                 TDSFLSelection& selection = Second(dialog);
                 EXPECT_EQ(Column(selection, TDSFLSelection::NameColumn), c.Names);
                 // The first row comes up selected.
                 EXPECT_EQ(selection.SelectedIndex(), 0);
                 EXPECT_EQ(selection.StoreFrontGrid->verticalHeader()->sectionSize(0), 75);
                 EXPECT_EQ(selection.StoreFrontGrid->columnCount(), 3);
                 // Without a store front taken there is nothing to go on with.
                 selection.StoreFrontGrid->clearSelection();
                 // btnNext follows the grid selection: clearing it disables Next, and the row
                 // selected next lets the click go through.
                 EXPECT_FALSE(selection.btnNext->isEnabled());
                 selection.StoreFrontGrid->selectRow(c.Row);
                 EXPECT_EQ(
                     selection.StoreFrontGrid->item(c.Row, TDSFLSelection::AddressColumn)->text(),
                     QString::fromUtf8(c.Address));
                 const QString contact =
                     selection.StoreFrontGrid->item(c.Row, TDSFLSelection::ContactColumn)->text();
                 // Only the opening hours and the 'Tel.: ' prefix are pinned, not the number.
                 EXPECT_TRUE(contact.startsWith(QStringLiteral("Mo-Fr 9-18 Uhr\nTel.: ")))
                     << contact.toStdString();
                 Click(dialog, "btnNext");
             }},
        });
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(Locator.Chosen);
        EXPECT_FALSE(Locator.Cancelled);
        EXPECT_EQ(Locator.Retrieval, c.Retrieval);
        EXPECT_EQ(Locator.ChosenStoreFront.Name, c.Names.at(c.Row));
        EXPECT_EQ(Locator.VendorId, QLatin1String(c.Vendor));
        EXPECT_EQ(Locator.ChosenStoreFront.PickupId, QLatin1String(c.PickupId));
        EXPECT_TRUE(Messages().isEmpty());
        // The country offered second, with what was typed, trimmed.
        const QString asked = LastTrace(QStringLiteral("getStorefronts"));
        // SENDTO carries the retrieval, Home for mail and Shop for pickup.
        for (const char* part :
             {"<LANDID>40</LANDID>", "<CITY>Wien</CITY>", "<ZIP>1070</ZIP>", c.SendTo})
            EXPECT_TRUE(asked.contains(QLatin1String(part))) << part << "\n" << asked.toStdString();
    }
}

// A land.xml in the data folder's net directory supplies address layouts per country. Austria's
// fills $NAME, $ADDRESSLINE1, $ZIP and $CITY between literal text. Germany's empty layout keeps
// the form seen in the first test.
TEST_F(StoreFrontLocator, AddressesPrintThroughTheirCountrysTemplate)
{
    StartLab();
    // The country list delivered with the catalogue: Austria writes the country last.
    QFile land(QDir(DataFolder(QStringLiteral("net"))).filePath(QStringLiteral("land.xml")));
    ASSERT_TRUE(land.open(QIODevice::WriteOnly));
    // The layout writes line breaks as backslash-n in the file; in the grid they appear as real
    // line breaks.
    land.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA><COUNTRIES>"
               "<COUNTRY><ID>276</ID><COUNTRYISO2>DE</COUNTRYISO2><NAME>Deutschland</NAME>"
               "<ADDRESSLAYOUT></ADDRESSLAYOUT></COUNTRY>"
               "<COUNTRY><ID>40</ID><COUNTRYISO2>AT</COUNTRYISO2><NAME>Austria</NAME>"
               "<ADDRESSLAYOUT>$NAME\\n$ADDRESSLINE1\\nA-$ZIP $CITY\\nAUSTRIA</ADDRESSLAYOUT>"
               "</COUNTRY></COUNTRIES></DATA>\n");
    land.close();
    RunLocator({
        {Start, [&](QDialog& dialog) { Click(dialog, "btnNext"); }},
        {Selection,
         [&](QDialog& dialog) {
             EXPECT_EQ(Column(Second(dialog), TDSFLSelection::AddressColumn),
                       (QStringList{"Bildwerk Wien\nMariahilfer Straße 88\nA-1070 Wien\nAUSTRIA",
                                    "Foto Lindner \nHauptstraße 12\n80331 München"}));
             Click(dialog, "btnAbort");
         }},
    });
    // With the file in place, the lab's country list is never requested.
    EXPECT_TRUE(Traces(QStringLiteral("getAvailCountries")).isEmpty());
}

TEST_F(StoreFrontLocator, NothingFoundShowsTheMessageAndTheFirstDialogAgain)
{
    // The first search fails on the lab's side, with its second try: the locator finds nothing.
    StartLab({QStringLiteral("--fault"), QStringLiteral("500"), QStringLiteral("--fault-count"),
              QStringLiteral("2"), QStringLiteral("--fault-path"),
              QStringLiteral("getStorefronts")});
    // After the empty result the start dialog is shown again with pickup and Wien still set. The
    // lab's two faults are used up by then, so the next search returns results.
    const bool chosen = RunLocator({
        {Start,
         [&](QDialog& dialog) {
             Click(dialog, "cbPickup");
             Type(dialog, "custCityEdt", QStringLiteral("Wien"));
             Click(dialog, "btnNext");
         }},
        {Start,
         [&](QDialog& dialog) {
             // The failed request has told of itself; then the locator tells what it found.
             EXPECT_EQ(Messages(), (QStringList{Text(21355), Text(23306)}));
             // What the customer gave is still there to be changed.
             EXPECT_TRUE(First(dialog).cbPickup->isChecked());
             EXPECT_EQ(First(dialog).custCityEdt->text(), QStringLiteral("Wien"));
             Click(dialog, "btnNext");
         }},
        {Selection,
         [&](QDialog& dialog) {
             // Four pickup rows once the faults are spent.
             EXPECT_EQ(Second(dialog).StoreFrontGrid->rowCount(), 4);
             Click(dialog, "btnAbort");
         }},
    });
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(Locator.Chosen);
    EXPECT_FALSE(Locator.Cancelled) << "abort in the selection only ends the locator";
    // Both questions come from the first search; the successful one adds none.
    EXPECT_EQ(Messages(), (QStringList{Text(21355), Text(23306)}));
    EXPECT_EQ(Shown, (QStringList{Start, Start, Selection}));
}

// Back in the selection returns to the start dialog. The second search, now for pickup, lists four
// rows, and the last row gives P1001-1 of vendor 1001.
TEST_F(StoreFrontLocator, BackFromTheSelectionReturnsToTheFirstDialog)
{
    StartLab();
    const bool chosen = RunLocator({
        {Start, [&](QDialog& dialog) { Click(dialog, "btnNext"); }},
        {Selection,
         [&](QDialog& dialog) {
             EXPECT_EQ(Second(dialog).StoreFrontGrid->rowCount(), 2);
             Click(dialog, "btnBack");
         }},
        {Start,
         [&](QDialog& dialog) {
             Click(dialog, "cbPickup");
             Click(dialog, "btnNext");
         }},
        {Selection,
         [&](QDialog& dialog) {
             EXPECT_EQ(Second(dialog).StoreFrontGrid->rowCount(), 4);
             Second(dialog).StoreFrontGrid->selectRow(3);
             Click(dialog, "btnNext");
         }},
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Locator.ChosenStoreFront.Name, QStringLiteral("Foto Lindner am Marienplatz"));
    EXPECT_EQ(Locator.ChosenStoreFront.PickupId, QStringLiteral("P1001-1"));
    EXPECT_EQ(Locator.VendorId, QStringLiteral("1001"));
    // One request per search: the first for mail, the second for pickup.
    EXPECT_EQ(Traces(QStringLiteral("getStorefronts")).size(), 2);
}

// Either way of leaving the start dialog sets Cancelled, clears a Chosen left over from before,
// and sends no search.
TEST_F(StoreFrontLocator, AbortInTheFirstDialogEndsAsCancelled)
{
    StartLab();
    const std::pair<const char*, TStep> aborts[] = {
        {"abort button", [](QDialog& dialog) { Click(dialog, "btnAbort"); }},
        {"escape or closing the window", [](QDialog& dialog) { dialog.reject(); }},
    };
    for (const auto& [how, act] : aborts) {
        SCOPED_TRACE(how);
        Locator.Chosen = true; // from an earlier run
        EXPECT_FALSE(RunLocator({{Start, act}}));
        EXPECT_TRUE(Locator.Cancelled);
        EXPECT_FALSE(Locator.Chosen);
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_TRUE(Traces(QStringLiteral("getStorefronts")).isEmpty());
    }
}

// The start dialog offers only the countries the lab names as having store fronts and preselects
// the second. Mail and pickup act as one exclusive choice.
TEST_F(StoreFrontLocator, OffersTheCountriesWithStoreFrontsAndSelectsTheSecond)
{
    StartLab();
    const TStep look = [&](QDialog& dialog) {
        TDSFLSimpleStart& start = First(dialog);
        QStringList offered;
        for (int index = 0; index < start.custLandEdt->count(); ++index)
            offered.append(start.custLandEdt->itemText(index));
        EXPECT_EQ(offered, (QStringList{"Deutschland", "Österreich"}));
        // Index 1 is preselected, which gives CountryId 40.
        EXPECT_EQ(start.custLandEdt->currentIndex(), 1);
        EXPECT_EQ(start.CountryId(), 40);
        EXPECT_FALSE(start.custStateEdt->isVisible());
        // Back is disabled because the start dialog is the first one shown.
        EXPECT_FALSE(start.btnBack->isEnabled());

        // Mail first; the two boxes are one choice, never none.
        EXPECT_TRUE(start.cbMailorder->isChecked());
        EXPECT_FALSE(start.cbPickup->isChecked());
        start.cbPickup->click();
        EXPECT_FALSE(start.cbMailorder->isChecked());
        EXPECT_EQ(start.Retrieval(), TSFLManager::PickupRetrieval);
        // A second click on the checked pickup box leaves it checked.
        start.cbPickup->click();
        EXPECT_TRUE(start.cbPickup->isChecked());
        start.cbMailorder->click();
        EXPECT_FALSE(start.cbPickup->isChecked());
        EXPECT_EQ(start.Retrieval(), TSFLManager::MailRetrieval);
        Click(dialog, "btnAbort");
    };
    RunLocator({{Start, look}});
    // A second run keeps the lists it has.
    RunLocator({{Start, look}});
    // Over both runs on the same manager, each list is requested only once.
    EXPECT_EQ(Traces(QStringLiteral("getAvailableCountriesOfStorefronts")).size(), 1);
    EXPECT_EQ(Traces(QStringLiteral("getAvailCountries")).size(), 1);
}

TEST_F(StoreFrontLocator, WithoutCountriesFromTheLabTheSearchNamesNone)
{
    // Without the country list there is nothing to offer, and the lab is asked for any country.
    StartLab({QStringLiteral("--fault"), QStringLiteral("500"), QStringLiteral("--fault-count"),
              QStringLiteral("2"), QStringLiteral("--fault-path"),
              QStringLiteral("getAvailCountries")});
    // The empty combo gives CountryId -1, which goes into the request as LANDID; the first row
    // returned then belongs to vendor 1002.
    const bool chosen = RunLocator({
        {Start,
         [&](QDialog& dialog) {
             EXPECT_EQ(First(dialog).custLandEdt->count(), 0);
             EXPECT_EQ(First(dialog).CountryId(), -1);
             Click(dialog, "btnNext");
         }},
        {Selection, [&](QDialog& dialog) { Click(dialog, "btnNext"); }},
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Locator.VendorId, QStringLiteral("1002"));
    EXPECT_TRUE(
        LastTrace(QStringLiteral("getStorefronts")).contains(QLatin1String("<LANDID>-1</LANDID>")));
}

} // namespace
