#pragma once

#include <QString>

class QMenu;

namespace ovo {

// Fills the picture-information menu of a picture with its camera data: one entry per shown
// tag, "<name>: <value>", and the separators between the groups. False, and the menu left as
// it was, when the file has no camera data.
bool FillMenu(const QString& file, QMenu* menu);

} // namespace ovo
