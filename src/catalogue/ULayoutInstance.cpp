/*
 * Sets up the working copy of a template product for a new order item. It makes a fresh folder
 * under the data folder "tmp", extracts the product's package into it and reads the layout
 * template from there. Any failure gives null, and a failed creation or extraction removes the
 * partly filled folder.
 */
#include "catalogue/ULayoutInstance.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "platform/UFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace ovo {

std::shared_ptr<TLayoutInformation> NewLayoutInstance(const TFormatSpecification& product,
                                                      QString key)
{
    if (product.LayoutKind != 1 || product.PackageFile.isEmpty())
        return nullptr;
    const QDir tmp(DataFolder(QStringLiteral("tmp")));
    if (key.isEmpty())
        key = QString::number(QDateTime::currentMSecsSinceEpoch());
    // Two items made within the same millisecond get folders of their own.
    QString folder = tmp.filePath(key);
    // With key "1700" already taken, the loop tries "1700-1", then "1700-2", and so on until a
    // name is free.
    for (int n = 1; QFileInfo::exists(folder); ++n)
        folder = tmp.filePath(key + QLatin1Char('-') + QString::number(n));
    if (!QDir().mkpath(folder) || !ExtractPackage(product.PackageFile, folder)) {
        QDir(folder).removeRecursively();
        return nullptr;
    }
    auto layout = std::make_shared<TLayoutInformation>(
        folder + QLatin1Char('/') + QLatin1String(TLayoutInformation::LayoutName), folder);
    if (!layout->IsRead())
        return nullptr; // the instance takes its folder with it
    return layout;
}

} // namespace ovo
