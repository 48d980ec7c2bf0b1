#pragma once

#include <QString>

namespace ovo {

// Qt's own dialogs and buttons (file, print and colour dialogs, standard buttons) speak the
// language of the program's language code ("DE", "EN", ...); replaces the earlier one.
// False when Qt has no translation for it, which leaves Qt's English.
bool InstallQtTranslations(const QString& code);

} // namespace ovo
