#pragma once

#include <functional>

class QDialog;

namespace ovo {

// Every modal dialog of the main window runs through here, so that tests can answer for the
// person in front of the screen. Without a runner the dialog is shown with exec().
using TModalRunner = std::function<int(QDialog& dialog)>;
void SetModalRunner(TModalRunner runner);
int ExecModal(QDialog& dialog);

} // namespace ovo
