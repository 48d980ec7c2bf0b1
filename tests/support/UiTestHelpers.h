#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace ovo::test {

// Answers modal dialogs by their object name (Rejected for the rest) and records which were
// shown. Installed for its lifetime; afterwards every dialog is rejected again.
class TScriptedDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs();
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    QMap<QString, int> Answers;
    QStringList Shown;
};

} // namespace ovo::test
