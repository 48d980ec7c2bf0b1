#pragma once

#include "UFormatSpecification.h"

#include <memory>
#include <vector>

namespace ovo {

// The layout products of a layout family (an entry with LayoutKind 3): one per package zip in
// the layouts folder + the family's LayoutLocation, filled from the package's product
// definition, sorted like the catalogue. Nothing when the folder does not exist.
std::vector<std::unique_ptr<TFormatSpecification>>
LoadLayoutPackages(const TFormatSpecification& family);

// The layout product of one package, a copy of the base format (the family) filled from the
// package's product definition; none for a missing or invalid layout. Writes the package's
// missing ".basics" side file.
std::unique_ptr<TFormatSpecification> LayoutFormat(const QString& packageFile,
                                                   const TFormatSpecification& baseFormat);

// The folder of layout families and packages: the data folder "layouts".
QString LayoutsFolder();

// Extracts every entry of the zip into the folder, creating sub-folders. An entry that could
// land outside the folder (absolute, "..", backslash, colon, through an existing symbolic link)
// or is itself a symbolic link is skipped; the result is then false, as on any other failure.
bool ExtractPackage(const QString& zipFile, const QString& targetFolder);

} // namespace ovo
