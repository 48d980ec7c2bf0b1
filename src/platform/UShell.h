#pragma once

#include <QString>

namespace ovo {

struct TShortcutOptions {
    bool OpenFiles = false; // the program receives the files it is opened with
    bool Hidden = false;    // offered for "open with" only, not listed as a program
    QString MimeTypes;      // ";"-separated
};

// Writes a desktop entry for target at linkName + ".desktop", or linkName + "(n).desktop" with
// the smallest free n from 1. Returns the file written, empty on failure.
QString CreateShortcut(const QString& target, const QString& linkName,
                       const TShortcutOptions& options = {});

// Opens a file, folder or address with the desktop's handler; failures are ignored.
void RunProgram(const QString& path);

} // namespace ovo
