/*
 * Turns picture files into thumbnail bitmaps of one box size. Each file is looked up in the shared
 * cache first; only a miss, or an entry without the picture's own size, is decoded from its
 * preview, turned upright and drawn into the box. A decoded preview goes back into the cache when
 * it is large enough for its class. ProduceAll runs Produce for every file on a local thread pool,
 * each task writing only its own slot, while the caller's thread polls progress.
 */
#include "UThumbnailProducer.h"

#include "UImagingToolkit.h"
#include "UThumbnailCache.h"
#include "foundation/UTools.h"

#include <QPainter>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <optional>

namespace ovo {

namespace {

// Decode gives up after this many tries; a try that throws leaves its message as the error.
constexpr int Attempts = 3;
// How long the caller waits between two looks at a running batch.
constexpr int BatchTickMs = 15;

QImage Upright(const QImage& stored, int orientation)
{
    const int degrees = RotationOfOrientation(orientation);
    if (degrees == 0)
        return stored;
    return stored.transformed(QTransform().rotate(degrees));
}

} // namespace

QRect ThumbnailArea(const QSize& box, const QSize& picture)
{
    return FitToAspect(QRect(QPoint(0, 0), box), picture.width(), picture.height());
}

QImage RenderThumbnail(const QImage& upright, const QSize& box)
{
    QImage bitmap(box, QImage::Format_ARGB32);
    // The ground is filled before the null check, so a file that gave no picture still yields a
    // bitmap of the box size.
    bitmap.fill(ThumbnailGround);
    if (upright.isNull())
        return bitmap;
    const QRect area = ThumbnailArea(box, upright.size());
    QPainter painter(&bitmap);
    // Source mode copies the picture's alpha as it is instead of blending it over the green
    // ground.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One pixel more each way: the rounding of the area must not leave a green seam.
    painter.drawImage(QRect(area.topLeft(), area.size() + QSize(1, 1)), upright);
    return bitmap;
}

// Only an enabled cache is kept, so the other members need test only for null.
TThumbnailProducer::TThumbnailProducer(const QSize& size, const TThumbnailCache* cache)
    : Box(size)
    , Cache(cache && cache->Enabled() ? cache : nullptr)
{
}

TThumbnail TThumbnailProducer::FromCache(const QString& file) const
{
    if (!Cache)
        return {};
    // The class follows the box's longer side: a 200x150 box asks for Large (256), a 100x80 box
    // for Normal (128).
    const QImage cached = Cache->Lookup(file, SizeClassFor(std::max(Box.width(), Box.height())));
    const QSize pixels = TThumbnailCache::PictureSize(cached);
    // Without the picture's own size the entry could not tell the size menu or the quality.
    if (cached.isNull() || pixels.isEmpty())
        return {};
    TThumbnail thumbnail;
    thumbnail.Bitmap = RenderThumbnail(cached, Box);
    thumbnail.PixelSize = pixels;
    thumbnail.FromCache = true;
    return thumbnail;
}

TThumbnail TThumbnailProducer::Decode(const QString& file) const
{
    const TThumbnailSize sizeClass = SizeClassFor(std::max(Box.width(), Box.height()));
    const int side = SideOf(sizeClass);
    TThumbnail thumbnail;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        try {
            const TPreview preview = LoadPreview(file, side);
            // An empty preview moves on to the next try without setting Error; if every try ends
            // so, the file name becomes the error below.
            if (preview.Image.width() < 1 || preview.Image.height() < 1)
                continue;
            const QImage upright = Upright(preview.Image, preview.Orientation);
            // The picture's own size is preferred; the preview's size stands in only when the
            // loader gave none.
            thumbnail.PixelSize = preview.Width > 0 && preview.Height > 0
                                      ? QSize(preview.Width, preview.Height)
                                      : preview.Image.size();
            thumbnail.Bitmap = RenderThumbnail(upright, Box);
            thumbnail.Error.clear();
            if (Cache) {
                // The desktop's thumbnails are as large as their class allows unless the
                // picture is smaller: a small stored preview is not good enough for it.
                const QImage shared =
                    std::max(upright.width(), upright.height()) > side
                        ? upright.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : upright;
                const int longest =
                    std::max(thumbnail.PixelSize.width(), thumbnail.PixelSize.height());
                // With side 256, a 4000x3000 picture needs a 256-pixel preview to be stored, so a
                // 160-pixel one is not; a 100x80 picture is stored at 100 pixels.
                if (std::max(shared.width(), shared.height()) >= std::min(side, longest))
                    Cache->Store(file, shared, thumbnail.PixelSize);
            }
            return thumbnail;
        } catch (const std::exception& error) {
            thumbnail.Error = QString::fromUtf8(error.what());
        }
    }
    if (thumbnail.Error.isEmpty())
        thumbnail.Error = file;
    return thumbnail;
}

TThumbnail TThumbnailProducer::Produce(const QString& file) const
{
    TThumbnail cached = FromCache(file);
    return cached.IsNull() ? Decode(file) : cached;
}

std::vector<TThumbnail>
TThumbnailProducer::ProduceAll(const QStringList& files,
                               const std::function<bool(int done)>& progress) const
{
    // Slots are sized up front so tasks write by index without locking; files never reached keep
    // an empty result.
    std::vector<TThumbnail> results(size_t(files.size()));
    if (files.isEmpty())
        return results;
    InitImaging();
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::optional<TOneThreadPerPicture> oneThread;
    if (pool.maxThreadCount() > 1 && files.size() > 1)
        oneThread.emplace();
    std::atomic<int> done = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The tasks capture results, files and done by reference; this function waits for the pool
        // before returning, so all of them outlive every task.
        pool.start([&, i] {
            try {
                results[size_t(i)] = Produce(files.at(i));
            } catch (...) {
                results[size_t(i)].Error = files.at(i);
            }
            ++done;
        });
    }
    while (!pool.waitForDone(BatchTickMs)) {
        if (progress && !progress(done.load())) {
            // clear drops only tasks not yet started; the wait then lets the running ones finish
            // before results is read.
            pool.clear();
            pool.waitForDone();
            break;
        }
    }
    if (progress)
        progress(done.load());
    return results;
}

} // namespace ovo
