#include "UThumbnailCache.h"

#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace ovo {

namespace {

const QString UriKey = QStringLiteral("Thumb::URI");
const QString MTimeKey = QStringLiteral("Thumb::MTime");
const QString SizeKey = QStringLiteral("Thumb::Size");
const QString WidthKey = QStringLiteral("Thumb::Image::Width");
const QString HeightKey = QStringLiteral("Thumb::Image::Height");

// A thumbnail of 256 pixels takes some hundred kilobytes at worst: a file far beyond that is
// no thumbnail and is not read into memory.
constexpr qint64 MaxThumbnailBytes = 4 * 1024 * 1024;

// PNG's closing chunk: a file cut short anywhere lacks it, whatever the decoder makes of it.
const QByteArray PngEnd = QByteArray::fromHex("0000000049454e44ae426082");

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder = OwnerFile | QFileDevice::ExeOwner;

QString ClassFolder(TThumbnailSize size)
{
    return size == TThumbnailSize::Normal ? QStringLiteral("normal") : QStringLiteral("large");
}

// Key values are plain decimal numbers; anything else is no value.
std::optional<qint64> Number(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 MTimeOf(const QFileInfo& file)
{
    return file.lastModified().toSecsSinceEpoch();
}

// The thumbnail at path when it is a whole PNG within the class that names this source as it
// is now; else a null image.
QImage ReadThumbnail(const QString& path, int side, const QByteArray& uri, const QFileInfo& source)
{
    // A pipe or device under that name could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxThumbnailBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(MaxThumbnailBytes + 1);
    if (bytes.size() > MaxThumbnailBytes || !bytes.endsWith(PngEnd))
        return {};

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The header alone says how much the pixels would take.
    const QSize size = reader.size();
    if (size.isEmpty() || size.width() > side || size.height() > side)
        return {};
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return {};

    if (image.text(UriKey) != QString::fromLatin1(uri))
        return {};
    if (Number(image.text(MTimeKey)) != MTimeOf(source))
        return {};
    const QString fileSize = image.text(SizeKey);
    if (!fileSize.isEmpty() && Number(fileSize) != source.size())
        return {};
    return image;
}

// Thumbnails of thumbnails would feed on themselves, each write making a new file to show.
bool InThumbnailFolder(const QFileInfo& source)
{
    const QString folder = TThumbnailCache::ThumbnailFolder();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString path = QDir::cleanPath(source.absoluteFilePath());
    const QString canonicalPath = source.canonicalFilePath();
    const auto below = [](const QString& file, const QString& dir) {
        return !dir.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
    };
    return below(path, folder) || below(canonicalPath, folder) || below(path, canonicalFolder)
           || below(canonicalPath, canonicalFolder);
}

// Folders the cache makes are the owner's alone; ones found are left as their maker set them.
bool MakeFolder(const QString& path)
{
    // Another thread may make it between a look and the making: only what is there counts.
    QDir().mkdir(path, OwnerFolder);
    return QFileInfo(path).isDir();
}

} // namespace

int SideOf(TThumbnailSize size)
{
    return size == TThumbnailSize::Normal ? 128 : 256;
}

TThumbnailSize SizeClassFor(int side)
{
    return side <= SideOf(TThumbnailSize::Normal) ? TThumbnailSize::Normal : TThumbnailSize::Large;
}

TThumbnailCache::TThumbnailCache(const TSettings& settings)
    : Active(settings.Options.useThumbnailCache)
{
}

QImage TThumbnailCache::Lookup(const QString& sourcePath, TThumbnailSize size) const
{
    if (!Active)
        return {};
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return {};
    const QByteArray uri = FileUri(sourcePath);
    const int side = SideOf(size);
    for (TThumbnailSize from : {TThumbnailSize::Normal, TThumbnailSize::Large}) {
        if (SideOf(from) < side)
            continue;
        QImage image = ReadThumbnail(ThumbnailPath(sourcePath, from), SideOf(from), uri, source);
        if (image.isNull())
            continue;
        if (image.width() > side || image.height() > side)
            image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return {};
}

bool TThumbnailCache::Store(const QString& sourcePath, const QImage& thumbnail,
                            const QSize& pictureSize) const
{
    if (!Active || thumbnail.isNull())
        return false;
    const QFileInfo source(sourcePath);
    if (!source.isFile() || InThumbnailFolder(source))
        return false;

    const int largest = SideOf(TThumbnailSize::Large);
    QImage pixels = thumbnail;
    if (pixels.width() > largest || pixels.height() > largest)
        pixels = pixels.scaled(largest, largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const TThumbnailSize size = SizeClassFor(std::max(pixels.width(), pixels.height()));
    pixels = pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    // A view of the pixels without the text keys a loaded picture brings along: only ours go in.
    QImage image(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(),
                 pixels.format());
    image.setText(UriKey, QString::fromLatin1(FileUri(sourcePath)));
    image.setText(MTimeKey, QString::number(MTimeOf(source)));
    image.setText(SizeKey, QString::number(source.size()));
    if (!pictureSize.isEmpty()) {
        image.setText(WidthKey, QString::number(pictureSize.width()));
        image.setText(HeightKey, QString::number(pictureSize.height()));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.size() > MaxThumbnailBytes)
        return false;

    const QString folder = ThumbnailFolder();
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || !MakeFolder(folder)
        || !MakeFolder(folder + QLatin1Char('/') + ClassFolder(size)))
        return false;
    const QString path = ThumbnailPath(sourcePath, size);
    return WriteWholeFile(path, bytes) && QFile::setPermissions(path, OwnerFile);
}

QString TThumbnailCache::ThumbnailFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache + QStringLiteral("/thumbnails"));
}

QString TThumbnailCache::ThumbnailPath(const QString& sourcePath, TThumbnailSize size)
{
    return ThumbnailFolder() + QLatin1Char('/') + ClassFolder(size) + QLatin1Char('/')
           + Md5OfText(FileUri(sourcePath)) + QStringLiteral(".png");
}

QByteArray TThumbnailCache::FileUri(const QString& sourcePath)
{
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(sourcePath).absoluteFilePath()))
        .toEncoded();
}

QSize TThumbnailCache::PictureSize(const QImage& thumbnail)
{
    bool wide = false;
    bool high = false;
    const QSize size(thumbnail.text(WidthKey).toInt(&wide), thumbnail.text(HeightKey).toInt(&high));
    return wide && high && !size.isEmpty() ? size : QSize();
}

} // namespace ovo
