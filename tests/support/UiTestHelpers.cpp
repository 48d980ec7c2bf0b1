/*
 * Installs a modal runner that records each dialog's object name and returns its scripted answer
 * or Rejected; destruction reinstalls an always-rejecting runner.
 */
#include "UiTestHelpers.h"

#include "environment/ui/UModal.h"

#include <QDialog>

namespace ovo::test {

TScriptedDialogs::TScriptedDialogs()
{
    SetModalRunner([this](QDialog& dialog) {
        Shown.append(dialog.objectName());
        return Answers.value(dialog.objectName(), int(QDialog::Rejected));
    });
}

TScriptedDialogs::~TScriptedDialogs()
{
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
}

} // namespace ovo::test
