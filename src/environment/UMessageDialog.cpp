/*
 * Sends message dialogs to one installed TMessageDialogs; with none installed, nothing is shown
 * and mrCancel comes back. AskOnce keys a remembered answer by the MD5 of the text's ANSI form, so
 * any change to the text asks again.
 */
#include "UMessageDialog.h"

#include "USettings.h"
#include "foundation/UTools.h"

namespace ovo {

namespace {

TMessageDialogs* Installed = nullptr;

} // namespace

void SetMessageDialogs(TMessageDialogs* dialogs)
{
    Installed = dialogs;
}

TMessageDialogs* MessageDialogs()
{
    return Installed;
}

int ShowMessageDialog(const QString& text, int kind, int buttons)
{
    return Installed ? Installed->Show(text, kind, buttons, nullptr) : int(mrCancel);
}

int AskOnce(TSettingsTree& settings, const QString& text, int kind, int buttons, int expected,
            int fixed)
{
    const QString section = QStringLiteral("DisabledDialogs");
    const QString key = Md5OfText(ToAnsi(text));
    const int remembered = settings.ReadInteger(section, key, -1);
    if (remembered >= 0)
        return remembered;
    if (!Installed)
        return mrCancel;
    bool dontShowAgain = false;
    const int answer = Installed->Show(text, kind, buttons, &dontShowAgain);
    // Only the expected answer may be remembered.
    if (expected >= 0 && answer != expected)
        dontShowAgain = false;
    if (dontShowAgain)
        settings.WriteInteger(section, key, fixed >= 0 ? fixed : answer);
    return answer;
}

} // namespace ovo
