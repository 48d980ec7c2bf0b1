#pragma once

#include "shell/UMessageDialog.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovo::test {

// The bytes of a Unicode dealer or language file: UTF-16 LE with its byte order mark.
QByteArray UnicodeFile(const QString& text);

// Answers every question instead of a person and records what was asked. Installed for its
// lifetime.
class TScriptedAnswerer : public TMessageDialogs {
public:
    struct TQuestion {
        QString Text;
        int Kind;
        int Buttons;
    };

    TScriptedAnswerer();
    ~TScriptedAnswerer() override;

    int Show(const QString& text, int kind, int buttons, bool* dontShowAgain) override;

    QList<TQuestion> Asked;
    int Answer = mrYes;        // given to every question
    bool DontShowAgain = true; // how the "do not show again" box is left, when it is shown
};

} // namespace ovo::test
