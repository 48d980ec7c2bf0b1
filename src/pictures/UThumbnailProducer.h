#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ovo {

class TThumbnailCache;

// The ground of every thumbnail: pure green, transparent where no picture is.
constexpr QRgb ThumbnailGround = 0x0000FF00;

struct TThumbnail {
    QImage Bitmap;   // the thumbnail size, ARGB32; empty when the file gave no picture
    QSize PixelSize; // the file's size as stored, not turned
    QString Error;   // why there is no bitmap
    bool FromCache = false;
    bool IsNull() const { return Bitmap.isNull(); }
};

// Where a picture of that size goes inside the thumbnail box: the aspect kept, centred across.
// A zero in any size yields the whole box.
QRect ThumbnailArea(const QSize& box, const QSize& picture);

// The thumbnail bitmap of a picture already decoded (and shown upright): the box filled with
// the ground, the picture in its area.
QImage RenderThumbnail(const QImage& upright, const QSize& box);

// Makes the thumbnails of picture files: from the desktop's shared thumbnail cache where it
// holds one, else by the preview rule (the stored preview when its proportions fit, else the
// whole picture shrunk on load), shown upright. What it decodes goes back into the cache.
class TThumbnailProducer {
public:
    // A null cache, or one that is off, makes every thumbnail afresh.
    explicit TThumbnailProducer(const QSize& size, const TThumbnailCache* cache = nullptr);

    QSize Size() const { return Box; }
    void SetSize(const QSize& size) { Box = size; }

    // Up to three attempts; a picture of no size counts as a failed one.
    TThumbnail Produce(const QString& file) const;
    // Many files on a small thread pool, results in input order. The callback (in the caller's
    // thread, between pictures) may stop the batch by returning false; the files not reached
    // get no bitmap and no error.
    std::vector<TThumbnail> ProduceAll(const QStringList& files,
                                       const std::function<bool(int done)>& progress = {}) const;

private:
    TThumbnail FromCache(const QString& file) const;
    TThumbnail Decode(const QString& file) const;

    QSize Box;
    const TThumbnailCache* Cache;
};

} // namespace ovo
