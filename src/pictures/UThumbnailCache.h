#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ovo {

struct TSettings;

// The desktop's shared thumbnail classes: the longer side of a thumbnail is at most this many
// pixels, smaller only when the picture itself is.
enum class TThumbnailSize {
    Normal, // 128
    Large,  // 256
};

int SideOf(TThumbnailSize size);
// The smallest class whose thumbnails are at least side pixels; Large for anything bigger.
TThumbnailSize SizeClassFor(int side);

// Thumbnails kept across runs in the folder the desktop's file managers use, so that a folder
// opened again shows at once and both sides profit from each other's work. A thumbnail is
// trusted only while it names the picture's address and modification time; anything else found
// there (stale, foreign, broken, too large) is passed over as if absent. Thumbnails are upright:
// file managers show them as they are. All members may be called from several threads.
class TThumbnailCache {
public:
    // Keeps the user's choice as it is now: a cache made after the setting changed sees the
    // new value.
    explicit TThumbnailCache(const TSettings& settings);

    bool Enabled() const { return Active; }

    // The thumbnail of that class, else one of a larger class scaled down to it; a null image
    // when there is none to trust or the cache is off. The image keeps the file's text keys.
    QImage Lookup(const QString& sourcePath, TThumbnailSize size) const;

    // Files the thumbnail in the smallest class that holds it (a larger one is scaled down to
    // the largest class), replacing what was there. pictureSize is the picture's own size in
    // pixels, kept for PictureSize(); an empty size keeps none. False when nothing was written:
    // the cache is off, the source is no file or lies in the thumbnail folder, or the write
    // failed.
    bool Store(const QString& sourcePath, const QImage& thumbnail,
               const QSize& pictureSize = QSize()) const;

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that is unset or not absolute.
    static QString ThumbnailFolder();
    // Where a thumbnail of the file goes: the MD5 of its address names it.
    static QString ThumbnailPath(const QString& sourcePath, TThumbnailSize size);
    // The address that identifies a file: file:// and its absolute path, percent-encoded.
    static QByteArray FileUri(const QString& sourcePath);
    // The picture's size as its thumbnail's writer recorded it; empty when it did not.
    static QSize PictureSize(const QImage& thumbnail);

private:
    bool Active;
};

} // namespace ovo
