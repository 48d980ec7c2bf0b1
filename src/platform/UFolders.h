#pragma once

#include <QString>

namespace ovo {

// Every folder path ends with "/".

// The folder of the executable; OVO_PROGRAM_DIR overrides it (tests, packaging).
QString ProgramFolder();
QString DocumentsFolder();
// Where a dialog for pictures opens: the folder last used when it is still there, else the
// user's pictures folder, else home; never the program's folder.
QString PicturesStartFolder(const QString& lastUsed);
// Documents + "My " + the application caption + " Files".
QString UserDataFolder();
QString UserDataFolderFor(const QString& caption);
// A folder of the user data folder, created when missing.
QString DataFolder(const QString& name);
// "Orders" beside the program when it exists, else the data folder "Orders".
QString OrdersFolder();

// Deletes the folder's content, read-only entries too; a relative path is taken below the user
// data folder. Symbolic links are removed, never followed. A missing folder is no error.
void EmptyFolder(const QString& path, bool absolute);
void RemoveDataFolder(const QString& name);
// Empties and creates the target (below the program folder unless absolute), then copies every
// file of the folder of sourceFile into it.
void CopyFolderFiles(const QString& sourceFile, const QString& target, bool absolute);

} // namespace ovo
