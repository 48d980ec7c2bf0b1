/*
 * Implements the rules that the layout reader and writer share, as declared in ULayoutXml.h:
 * lengths as centimetre text, brace escaping of angle brackets, and turning a picture value from a
 * layout into a canonical file path that must lie within an allowed folder.
 */
#include "ULayoutXml.h"

#include "UPAImage.h"

#include "foundation/UTools.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace ovo {

namespace {

// The prefix ends in a slash, so "/a/bc/x" is not inside "/a/b". A folder that does not exist
// contains nothing. canonicalFile must already be canonical for the comparison to hold.
bool InsideFolder(const QString& canonicalFile, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/'))
                               ? canonicalFolder
                               : canonicalFolder + QLatin1Char('/');
    return canonicalFile.startsWith(prefix);
}

} // namespace

QString LengthText(float cm)
{
    return QString::number(double(cm), 'f', 2) + QStringLiteral("cm");
}

bool ReadLength(const QString& text, float& cm)
{
    QString number = text.trimmed();
    number.chop(2);
    const double value = ParsePointDecimal(number, std::numeric_limits<double>::quiet_NaN());
    // Values beyond the float range are refused, so the narrowing cast below cannot overflow.
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return false;
    cm = float(value);
    return true;
}

QString StoredText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('<'), QLatin1Char('{'));
    out.replace(QLatin1Char('>'), QLatin1Char('}'));
    return out;
}

QString TextFromStored(const QString& stored)
{
    // Braces already present in the stored text come back as angle brackets.
    QString out = stored;
    out.replace(QLatin1Char('{'), QLatin1Char('<'));
    out.replace(QLatin1Char('}'), QLatin1Char('>'));
    return out;
}

QString ResolvePicturePath(const QString& value, const QString& layoutFolder,
                           const QStringList& furtherFolders)
{
    QString name = value.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return QString();
    // A relative name is taken against the layout folder. Canonicalising then resolves ".." and
    // links, so a path that leads out fails the folder checks below.
    const QString candidate =
        QDir::isAbsolutePath(name) ? name : QDir(layoutFolder).absoluteFilePath(name);
    const QFileInfo file(candidate);
    const QString canonical = file.canonicalFilePath(); // empty when missing
    // A directory is refused as well as a missing path.
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QString();
    if (InsideFolder(canonical, layoutFolder))
        return canonical;
    for (const QString& folder : furtherFolders)
        if (InsideFolder(canonical, folder))
            return canonical;
    return QString();
}

QString ResolveCopyPath(const QString& value)
{
    if (value.trimmed().isEmpty())
        return QString();
    // Only an absolute path is accepted, and only inside PictureCopyFolder, with no further
    // folders.
    const QString path = QDir::fromNativeSeparators(value.trimmed());
    if (!QDir::isAbsolutePath(path))
        return QString();
    return ResolvePicturePath(path, PictureCopyFolder());
}

} // namespace ovo
