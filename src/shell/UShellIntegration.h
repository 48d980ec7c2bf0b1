#pragma once

#include <QString>

namespace ovo {

struct TSettings;

// Where the desktop keeps the entries that stand in for start-menu, desktop, autostart and
// "open with" shortcuts.
struct TShellFolders {
    QString Programs; // the applications folder
    QString Desktop;
    QString Autostart;
    static TShellFolders Current();
};

// Creates or removes the desktop entries as the settings say: start menu (Startmen), desktop
// (Desktop), autostart (StartUp), and an "open with" entry for pictures (SendTo or Kontext
// Menu). Named after the dealer's desktop name; without one nothing is done.
void ApplyShellIntegration(const TSettings& settings, const TShellFolders& folders);

} // namespace ovo
