/*
 * Runs the store front locator as a loop of two modal dialogs: a start dialog for country, city
 * and zip, and a selection dialog listing the store fronts the manager found. A failed search
 * shows a message and returns to the start dialog. Going back from the selection does the same.
 * The manager's country lists are loaded only when its country list is empty, before the start
 * dialog is filled.
 */
#include "USFLRun.h"

#include "UDSFLSelection.h"
#include "UDSFLSimpleStart.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/UWaitWindow.h"
#include "environment/ui/UModal.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/USFLManager.h"

namespace ovo {

namespace {

bool Search(TSFLManager& manager, const TDSFLSimpleStart& start)
{
    const TWaitShown wait;
    return manager.Search(start.Retrieval(), start.CountryId(), start.City(), start.Zip());
}

} // namespace

bool RunStoreFrontLocator(TSFLManager& manager, QWidget* parent)
{
    // Both flags are cleared first, so a run reports only its own outcome.
    manager.Cancelled = false;
    manager.Chosen = false;
    if (manager.Countries.isEmpty()) {
        manager.LoadStoreFrontCountries();
        manager.LoadCountries();
    }
    TDSFLSimpleStart start(parent);
    start.FillCountries(manager.OfferedCountries());
    // Both dialogs are built once and reused on every pass, so coming back reopens the same start
    // dialog object.
    TDSFLSelection selection(parent);
    for (;;) {
        if (ExecModal(start) != NextPageResult) {
            manager.Cancelled = true;
            return false;
        }
        if (!Search(manager, start)) {
            ShowMessageDialog(TextOr(23306, QStringLiteral("Für Ihre Angaben wurde kein Händler "
                                                           "gefunden. Bitte ändern Sie Ort oder "
                                                           "Postleitzahl und suchen Sie erneut.")),
                              mkInformation, mbOK);
            continue;
        }
        selection.ShowStoreFronts(manager.StoreFronts);
        const int answer = ExecModal(selection);
        if (answer == PreviousPageResult)
            continue;
        // Closing the selection any way but Next returns false without choosing; after Next, the
        // result of Choose decides.
        return answer == NextPageResult && manager.Choose(selection.SelectedIndex());
    }
}

} // namespace ovo
