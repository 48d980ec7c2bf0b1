#pragma once

#include <QString>

namespace ovo {

class TSettingsTree;

enum TMessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkQuestion = 3, mkNone = 4 };
enum TMessageButton {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
enum TMessageResult {
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Every question to the user goes through here, so that tests can answer instead of a person.
class TMessageDialogs {
public:
    virtual ~TMessageDialogs() = default;
    // dontShowAgain is null when the "do not show again" box stays hidden; otherwise it comes in
    // checked or not and goes out as the user left it.
    virtual int Show(const QString& text, int kind, int buttons, bool* dontShowAgain) = 0;
};

// The user interface installs its dialog at start; tests install a scripted answerer.
void SetMessageDialogs(TMessageDialogs* dialogs);
TMessageDialogs* MessageDialogs();

// Without an installed dialog nothing is asked and the answer is cancel.
int ShowMessageDialog(const QString& text, int kind, int buttons);

// A message the user may silence: a remembered answer (section "DisabledDialogs", key the MD5
// of the text) is returned without asking. expected and fixed are ignored when negative.
int AskOnce(TSettingsTree& settings, const QString& text, int kind, int buttons, int expected,
            int fixed);

} // namespace ovo
