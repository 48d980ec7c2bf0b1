#pragma once

#include <QString>
#include <QStringList>

// Reading and writing layout files is TPATemplate::ReadFromFile (ULayoutReader.cpp) and
// SaveToFile (ULayoutWriter.cpp); these are the rules they share.

namespace ovo {

// "12.50cm": two decimals with a point, whatever the locale.
QString LengthText(float cm);
// Trimmed, the last two characters (the unit) dropped, read with a point in any locale: so
// "12.50cm" is 12.5 and "12.5" is 12. False, cm untouched, when that is no finite number.
bool ReadLength(const QString& text, float& cm);

// Texts are stored with "{" for "<" and "}" for ">".
QString StoredText(const QString& text);
QString TextFromStored(const QString& stored);

// The picture file a layout's value names: a bare file name or a relative path below the
// layout's folder, or a path into one of the further folders. Empty for anything else (".."
// out of the folder, an absolute path elsewhere, a link that leads out, a missing file), so
// that a layout never makes the program read a file outside its folders. Backslashes count as
// separators.
QString ResolvePicturePath(const QString& value, const QString& layoutFolder,
                           const QStringList& furtherFolders = QStringList());

// A temporary copy a layout names is taken only from the program's own copy folder.
QString ResolveCopyPath(const QString& value);

} // namespace ovo
