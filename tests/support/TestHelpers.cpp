#include "TestHelpers.h"

namespace ovo::test {

QByteArray UnicodeFile(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

TScriptedAnswerer::TScriptedAnswerer()
{
    SetMessageDialogs(this);
}

TScriptedAnswerer::~TScriptedAnswerer()
{
    if (MessageDialogs() == this)
        SetMessageDialogs(nullptr);
}

int TScriptedAnswerer::Show(const QString& text, int kind, int buttons, bool* dontShowAgain)
{
    Asked.append({text, kind, buttons});
    if (dontShowAgain)
        *dontShowAgain = DontShowAgain;
    return Answer;
}

} // namespace ovo::test
