/*
 * Turns each order item's picture into a file for the lab. When that is enough the file is copied
 * byte for byte; otherwise it is loaded at the needed size, cut to its crop when required, turned,
 * encoded as JPEG and given back an RGB profile. JobOf copies what a picture needs out of the
 * order item on the caller's thread, and PreparationOptions gathers the caller's, dealer's and
 * catalogue's settings. For each picture, Plan chooses between copy, cut and scale and sets the
 * state that is recorded. PrepareOrder runs PreparePicture over the jobs on a thread pool, reports
 * progress in list order, stops on the first failure or a cancel, and then removes every file it
 * wrote.
 */
#include "UPicturePreparation.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "pictures/UIccProfile.h"
#include "pictures/UImagingToolkit.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace ovo {

namespace {

// Every preparation error passes through here with the file, the step ("Load" or "Save") and the
// reason.
[[noreturn]] void Fail(const QString& path, const char* operation, const QString& reason)
{
    throw TImagingException(path, QLatin1String(operation), reason);
}

// Only decides whether ".jpg" must be appended to the prepared name; the file's content is not
// looked at.
bool HasJpegName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

// Only an RGB profile describes the pixels written: others are converted to sRGB on the way.
bool IsRgbProfile(const QByteArray& profile)
{
    // Bytes 16 to 19 of an ICC header hold the data colour space signature. A profile shorter than
    // 20 bytes therefore counts as not RGB.
    return profile.size() >= 20 && profile.mid(16, 4) == "RGB ";
}

int RightAngle(int degrees)
{
    // Reduces any angle to 0, 90, 180 or 270, rounding down to the right angle below. For example,
    // -90 gives 270, 450 gives 90 and 135 gives 90.
    const int turn = (degrees % 360 + 360) % 360;
    return turn - turn % 90;
}

TCropRect Inside(const TCropRect& rect, int width, int height)
{
    // Clamps each edge into the picture. A rectangle left without area, such as one lying wholly
    // outside, becomes a default TCropRect.
    const TCropRect inside{std::clamp(rect.Left, 0, width), std::clamp(rect.Top, 0, height),
                           std::clamp(rect.Right, 0, width), std::clamp(rect.Bottom, 0, height)};
    return inside.Width() > 0 && inside.Height() > 0 ? inside : TCropRect{};
}

// Centred, with the format's aspect turned to the picture's orientation: a square picture
// counts as landscape, a square format as upright (as the order list's default crop).
TCropRect FittedCrop(int width, int height, int formatWidth, int formatHeight)
{
    int w = formatWidth;
    int h = formatHeight;
    // A 4000 x 3000 picture with a 1500 x 1000 format keeps the format as it is. A 3000 x 4000
    // picture makes the test true on both sides, so the format is swapped to 1000 x 1500.
    if ((width < height) == (w > h))
        std::swap(w, h);
    const QRect fitted = FitToAspect(QRect(0, 0, width, height), w, h);
    return {fitted.left(), fitted.top(), fitted.left() + fitted.width(),
            fitted.top() + fitted.height()};
}

TCropRect Scaled(const TCropRect& rect, double scale, int width, int height)
{
    // Rounds each scaled edge to the nearest pixel and then clamps to the scaled picture. A crop
    // that ends up without area comes back as a default rectangle.
    const auto at = [scale](int value) { return int(std::lround(value * scale)); };
    return Inside({at(rect.Left), at(rect.Top), at(rect.Right), at(rect.Bottom)}, width, height);
}

// A rectangle of the picture turned clockwise by rotation, in the picture as stored.
QRect StoredRect(const TCropRect& rect, int rotation, int storedWidth, int storedHeight)
{
    // Maps a crop from the turned picture, whose Right and Bottom are exclusive, back to stored
    // pixels; QRect corners are inclusive, hence the -1. Example at 90 degrees: stored 4000 x
    // 3000, crop Left 0, Top 0, Right 3000, Bottom 100 gives stored x 0 to 99 and y 0 to 2999, the
    // first 100 stored columns.
    switch (rotation) {
    case 90:
        return QRect(QPoint(rect.Top, storedHeight - rect.Right),
                     QPoint(rect.Bottom - 1, storedHeight - rect.Left - 1));
    case 180:
        return QRect(QPoint(storedWidth - rect.Right, storedHeight - rect.Bottom),
                     QPoint(storedWidth - rect.Left - 1, storedHeight - rect.Top - 1));
    case 270:
        return QRect(QPoint(storedWidth - rect.Bottom, rect.Left),
                     QPoint(storedWidth - rect.Top - 1, rect.Right - 1));
    default:
        return QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1));
    }
}

// What becomes of one picture.
struct TPlan {
    TPreparedState State = TPreparedState::Original;
    bool Copy = false; // the file as it is
    bool Cut = false;  // to the crop
    double Scale = 1.0;
    int QualityFactor = BestQualityFactor;
    TCropRect Crop; // in the turned picture
};

// Three cases, checked in order. CD mode only copies JPEG sources and re-encodes anything else
// untouched. Without the optimizer the picture keeps its size and is cut only with client-side
// cropping. With the optimizer, the longer edge is scaled down to the format's longer edge.
TPlan Plan(const TPreparationJob& job, const TPreparationOptions& options, const TFileInfo& file,
           int rotation, int width, int height)
{
    TPlan plan;
    plan.Crop = Inside(job.CropRect, width, height);
    // The loader name from GetFileInfo, not the file name, decides whether the source is a JPEG.
    const bool jpeg = file.Loader.startsWith(QLatin1String("jpegload"));
    if (options.CdMode) {
        plan.Copy = jpeg;
        return plan;
    }
    if (!options.Optimizer) {
        plan.Cut = options.ClientSideCropping && job.Cropped && !plan.Crop.IsEmpty();
        plan.State = plan.Cut ? TPreparedState::Cropped : TPreparedState::Original;
        // A byte-for-byte copy shows the item's turn only when the file's own orientation asks
        // for that turn.
        plan.Copy = !plan.Cut && jpeg && rotation == RotationOfOrientation(file.Orientation);
        return plan;
    }
    const int formatEdge = std::max(job.FormatPixelWidth, job.FormatPixelHeight);
    // When there is no usable crop, the centred fitted crop takes its place, so a cropped item
    // always has a crop whose edge can be measured.
    if (plan.Crop.IsEmpty() && job.FormatPixelWidth > 0 && job.FormatPixelHeight > 0)
        plan.Crop = FittedCrop(width, height, job.FormatPixelWidth, job.FormatPixelHeight);
    const bool cropped = job.Cropped && !plan.Crop.IsEmpty();
    // Example: a 1800 x 1200 format gives formatEdge 1800. An uncropped 6000 x 4000 picture has
    // edge 6000, so Scale is 0.3. A picture whose edge is at most 1800 keeps Scale 1 and is never
    // enlarged.
    const int edge =
        cropped ? std::max(plan.Crop.Width(), plan.Crop.Height()) : std::max(width, height);
    if (formatEdge > 0 && edge > formatEdge)
        plan.Scale = double(formatEdge) / edge;
    plan.Cut = options.ClientSideCropping && cropped;
    plan.State = plan.Cut ? TPreparedState::CroppedOptimized : TPreparedState::Optimized;
    // Only optimised copies use the catalogue's factor; the other branches keep BestQualityFactor.
    plan.QualityFactor = options.TransferQualityFactor;
    return plan;
}

} // namespace

// The catalogue and the dealer flag are read once here on the caller's thread. The result is
// handed to the workers.
TPreparationOptions PreparationOptions(bool cdMode, bool optimizer)
{
    TPreparationOptions options;
    options.CdMode = cdMode;
    options.Optimizer = optimizer;
    options.TransferQualityFactor = Catalogue().Info.maxtrfs;
    options.ClientSideCropping = Individualization().Flag(QStringLiteral("CS_CLIENTSIDECROPPING"));
    return options;
}

int JpegQualityOfFactor(int factor)
{
    // For example, 0 counts as 2 and gives 98, while 150 gives 1.
    return std::max(1, 100 - std::max(factor, BestQualityFactor));
}

TPreparationJob JobOf(const TNodeStructure& item, int number)
{
    TPreparationJob job;
    job.Number = number;
    job.Source = item.PicturePath;
    job.Rotation = item.Rotation;
    job.Cropped = item.EffectiveCropActive();
    job.CropRect = item.CropRect;
    // Without a format both pixel sizes stay 0, which turns off scaling and the fitted crop in
    // Plan. A format without fixed pixels derives them from its dots per centimetre times the
    // item's size: 118 dots per cm at 15 gives 1770.
    if (const TFormatSpecification* format = item.Format()) {
        // The item's height follows its cropping type where the dealer lets it.
        job.FormatPixelWidth = format->PixelWidth != 0
                                   ? format->PixelWidth
                                   : int(std::lround(format->DotsPerCm * item.FormatWidth()));
        job.FormatPixelHeight = format->PixelHeight != 0
                                    ? format->PixelHeight
                                    : int(std::lround(format->DotsPerCm * item.FormatHeight()));
    }
    return job;
}

TPreparedPicture PreparePicture(const TPreparationJob& job, const TPreparationOptions& options,
                                const QString& folder)
{
    const TFileInfo info = GetFileInfo(job.Source);
    // The product is taken in 64 bits from the header values alone. 20000 x 20000 is 400 million
    // and is refused; 16384 x 16384 equals the limit exactly and passes.
    if (qint64(info.Width) * info.Height > MaxSourcePixels) {
        Fail(job.Source, "Load",
             QStringLiteral("%1 x %2 pixels is more than the %3 million a picture may have")
                 .arg(info.Width)
                 .arg(info.Height)
                 .arg(MaxSourcePixels / 1000000));
    }
    // In CD mode the item's rotation is ignored and the picture goes as stored.
    const int rotation = options.CdMode ? 0 : RightAngle(job.Rotation);
    const bool turned = rotation == 90 || rotation == 270;
    const int width = turned ? info.Height : info.Width; // as the item turns it
    const int height = turned ? info.Width : info.Height;
    const TPlan plan = Plan(job, options, info, rotation, width, height);

    const QString name = QFileInfo(job.Source).fileName();
    TPreparedPicture prepared;
    prepared.Number = job.Number;
    prepared.Source = job.Source;
    prepared.State = plan.State;
    // The number prefix keeps names apart when two items share a source. Item 3 of a.png becomes
    // 3-a.png.jpg, while a copied b.JPEG becomes 3-b.JPEG.
    prepared.FileName = QString::number(job.Number) + QLatin1Char('-') + name;
    if (!plan.Copy && !HasJpegName(name))
        prepared.FileName += QStringLiteral(".jpg");
    prepared.Path = QDir(folder).filePath(prepared.FileName);

    if (plan.Copy) {
        // Still decoded (at 1/8 scale, which reads every byte of the scan): a broken file is
        // refused here and not at the lab.
        LoadScaled(job.Source, QRect(), std::max(1, info.Width / 8), std::max(1, info.Height / 8));
        if (!CopyWholeFile(job.Source, prepared.Path))
            Fail(prepared.Path, "Save", QStringLiteral("the copy could not be written"));
        // A copy keeps its stored pixels. The record still gives the turned size and the unscaled
        // plan crop.
        prepared.PixelWidth = width;
        prepared.PixelHeight = height;
        prepared.CropRect = plan.Crop;
        prepared.FileSize = QFileInfo(prepared.Path).size();
        return prepared;
    }

    // This is the whole turned picture at the planned scale: 6000 x 4000 at 0.3 becomes 1800 x
    // 1200, and the crop is scaled with it.
    const int outWidth = int(std::lround(width * plan.Scale));
    const int outHeight = int(std::lround(height * plan.Scale));
    const TCropRect scaledCrop = Scaled(plan.Crop, plan.Scale, outWidth, outHeight);
    QRect part;
    int turnedWidth = std::max(1, outWidth);
    int turnedHeight = std::max(1, outHeight);
    // When cutting, LoadScaled is given the crop in stored coordinates together with the crop's
    // scaled size instead of the whole picture's.
    if (plan.Cut) {
        part = StoredRect(plan.Crop, rotation, info.Width, info.Height);
        turnedWidth = std::max(1, scaledCrop.Width());
        turnedHeight = std::max(1, scaledCrop.Height());
    }
    // LoadScaled works in stored orientation, so a quarter turn swaps the requested width and
    // height before Rotate turns the result upright.
    TImage image = LoadScaled(job.Source, part, turned ? turnedHeight : turnedWidth,
                              turned ? turnedWidth : turnedHeight);
    // The item's turn decides which way is up, also when it is none; on a CD the picture goes
    // as it was loaded.
    if (!options.CdMode)
        image = Rotate(image, rotation);
    const bool jpeg = info.Loader.startsWith(QLatin1String("jpegload"));
    // A JPEG source's path is passed to the encoder; any other source passes an empty path.
    QByteArray bytes =
        EncodeJpeg(image, JpegQualityOfFactor(plan.QualityFactor), jpeg ? job.Source : QString());
    // The profile is read again from the source file and attached only when it is RGB.
    const QByteArray profile = IccProfileOfFile(job.Source);
    if (IsRgbProfile(profile))
        bytes = WithIccProfile(bytes, profile);
    if (!WriteWholeFile(prepared.Path, bytes))
        Fail(prepared.Path, "Save", QStringLiteral("the file could not be written"));
    prepared.PixelWidth = image.Width();
    prepared.PixelHeight = image.Height();
    // After a cut the picture is the crop itself, so no crop is recorded. Otherwise the crop is
    // recorded in the scaled pixels.
    prepared.CropRect = plan.Cut ? TCropRect{} : scaledCrop;
    prepared.FileSize = bytes.size();
    return prepared;
}

QString PreparedFilesFolder()
{
    return DataFolder(QStringLiteral("PCSFiles"));
}

TPreparationOutcome PrepareOrder(const std::vector<TPreparationJob>& jobs,
                                 const TPreparationOptions& options, const QString& folder,
                                 const TPreparationProgress& progress,
                                 const std::atomic<bool>* cancel, int workers,
                                 const std::function<void()>& idle)
{
    // There is one slot per job, filled by its worker under the mutex and read by the caller. Done
    // marks a finished attempt, whether it succeeded or not.
    struct TSlot {
        bool Done = false;
        std::optional<TPreparedPicture> Picture;
        QString Error;
    };
    const size_t count = jobs.size();
    std::vector<TSlot> slots(count);
    std::mutex mutex;
    std::condition_variable finished;
    // Workers claim jobs by atomically incrementing `next`, so each index goes to exactly one
    // worker and jobs start in list order.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Workers check this before each job and the caller checks it while waiting. The first worker
    // that fails sets `failed`.
    const auto stopped = [&] { return failed.load() || (cancel && cancel->load()); };

    QDir().mkpath(folder);
    {
        // The pool is local to this block, so all workers have finished before the slots are read
        // below.
        QThreadPool pool;
        // There is at least one worker and never more than there are jobs: 5 workers for 3 jobs
        // gives 3, and 0 jobs still gives 1.
        pool.setMaxThreadCount(std::clamp(workers, 1, int(std::max<size_t>(count, 1))));
        std::optional<TOneThreadPerPicture> oneThread;
        // Held only while more than one worker may run, and released when the block ends.
        if (pool.maxThreadCount() > 1)
            oneThread.emplace();
        for (int worker = 0; worker < pool.maxThreadCount(); ++worker) {
            pool.start([&] {
                // A worker keeps taking the next index until the list is exhausted or the run
                // stops. A job it has already taken is finished even if a stop comes meanwhile.
                for (size_t i = next++; i < count && !stopped(); i = next++) {
                    TSlot slot;
                    try {
                        slot.Picture = PreparePicture(jobs[i], options, folder);
                    } catch (const std::exception& error) {
                        slot.Error = QString::fromUtf8(error.what());
                    } catch (...) {
                    }
                    // An exception that is not a std::exception leaves no message, so the source
                    // path with "unknown error" is recorded instead.
                    if (!slot.Picture) {
                        if (slot.Error.isEmpty())
                            slot.Error = jobs[i].Source + QStringLiteral("\nunknown error");
                        failed = true;
                    }
                    slot.Done = true;
                    {
                        const std::lock_guard lock(mutex);
                        // The slot is built outside the lock and moved in, so the lock is held
                        // only for the store.
                        slots[i] = std::move(slot);
                    }
                    finished.notify_all();
                }
            });
        }
        // The caller waits for items in list order, so progress comes in order even when a later
        // item finishes first.
        for (size_t i = 0; i < count && !stopped(); ++i) {
            {
                std::unique_lock lock(mutex);
                // A cancel flag set from elsewhere wakes no one: look again now and then.
                while (!slots[i].Done && !stopped()) {
                    // With an idle callback the wait is 15 ms so that it runs often; without one,
                    // 50 ms is enough to notice a cancel.
                    finished.wait_for(lock, std::chrono::milliseconds(idle ? 15 : 50));
                    if (idle && !slots[i].Done) {
                        // The lock is released around idle so that workers can store their slots
                        // while the caller's window handles events.
                        lock.unlock();
                        idle();
                        lock.lock();
                    }
                }
                // A failed item ends the reporting; the workers stop on their own through
                // `failed`.
                if (!slots[i].Done || !slots[i].Picture)
                    break;
            }
            if (progress)
                progress(jobs[i].Number, QFileInfo(jobs[i].Source).fileName());
        }
        pool.waitForDone();
    }

    TPreparationOutcome outcome;
    // The flag is read at the end, so a cancel that arrives after the last item still counts.
    outcome.Cancelled = cancel && cancel->load();
    for (size_t i = 0; i < count; ++i) {
        // Failures keep list order and may be more than one, because other workers finish their
        // current picture after the first failure.
        if (!slots[i].Error.isEmpty())
            outcome.Failures.push_back({jobs[i].Number, jobs[i].Source, slots[i].Error});
    }
    for (TSlot& slot : slots) {
        if (slot.Picture)
            outcome.Prepared.push_back(std::move(*slot.Picture));
    }
    // Any failure or cancel removes every written file and empties Prepared, so pictures are
    // returned only from a complete run.
    if (!outcome.Succeeded()) {
        for (const TPreparedPicture& picture : outcome.Prepared)
            QFile::remove(picture.Path);
        outcome.Prepared.clear();
    }
    return outcome;
}

} // namespace ovo
