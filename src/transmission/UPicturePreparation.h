#pragma once

#include "catalogue/UNodeStructure.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace ovo {

// How an order item's picture went to the lab, as the order records it.
enum class TPreparedState {
    Original = 1,         // the file itself, or a JPEG of it at full size
    Optimized = 3,        // scaled to the format and saved at the transfer quality
    CroppedOptimized = 4, // cut to its crop first, then as Optimized
    Cropped = 5,          // cut to its crop at full size and best quality
};

struct TPreparationOptions {
    bool CdMode = false;
    bool Optimizer = true;          // the user's transmission optimizer
    int TransferQualityFactor = 20; // the catalogue's factor for optimised copies
    bool ClientSideCropping = false;
};

// CD mode and the optimizer are the caller's; client-side cropping is the dealer's
// (CS_CLIENTSIDECROPPING) and the transfer quality factor the catalogue's.
TPreparationOptions PreparationOptions(bool cdMode, bool optimizer);

// Quality factors count as the imaging toolkit of the lab's client counted them: 2 is the best,
// higher values compress more. JPEG quality = 100 - factor within 1 .. 98, so 2 (best) gives 98
// and the catalogue's usual 20 gives 80; factors below 2 count as 2.
constexpr int BestQualityFactor = 2;
int JpegQualityOfFactor(int factor);

// Pictures with more pixels are refused before anything is decoded: a tiny file can claim any
// size. 2^28 (16384 x 16384, 268 MP) is above every camera and above a 100 x 150 cm poster at
// 120 dots per centimetre; a picture kept at full size is held in memory once, about 800 MB.
constexpr qint64 MaxSourcePixels = qint64(1) << 28;

// What preparing one order item needs, taken from the item on the caller's thread so that the
// workers never touch the order or the catalogue.
struct TPreparationJob {
    int Number = 0;       // item number from 1, the prepared file's prefix
    QString Source;       // the picture file
    int Rotation = 0;     // clockwise, 0, 90, 180 or 270
    bool Cropped = false; // cut to fill the format, else whole with a white border
    TCropRect CropRect;   // in the turned picture; empty: fitted when it is needed
    int FormatPixelWidth = 0, FormatPixelHeight = 0; // what the format needs; 0: no format
};
TPreparationJob JobOf(const TNodeStructure& item, int number);

struct TPreparedPicture {
    int Number = 0;
    QString Source;
    QString FileName; // number + "-" + the source's name, ".jpg" added when it became one
    QString Path;     // in the folder
    TPreparedState State = TPreparedState::Original;
    int PixelWidth = 0, PixelHeight = 0; // as the item turns it (on a CD: as stored)
    qint64 FileSize = 0;                 // bytes
    TCropRect CropRect;                  // in those pixels; empty once the picture was cut to it
};

// One item: its picture into the folder, the file written whole or not at all. Throws
// std::runtime_error with the file and the reason.
TPreparedPicture PreparePicture(const TPreparationJob& job, const TPreparationOptions& options,
                                const QString& folder);

// "PCSFiles" in the user data folder, created when missing.
QString PreparedFilesFolder();

struct TPreparationFailure {
    int Number = 0;
    QString Source;
    QString Error;
};

struct TPreparationOutcome {
    std::vector<TPreparedPicture> Prepared; // in list order; empty after a failure or cancel
    std::vector<TPreparationFailure> Failures;
    bool Cancelled = false;
    bool Succeeded() const { return Failures.empty() && !Cancelled; }
};

// Called on the caller's thread, in list order, as each item is prepared; a window can
// process its events here, and set the cancel flag.
using TPreparationProgress = std::function<void(int number, const QString& fileName)>;

// Every job into the folder (created when missing) on a small pool: two workers, both cores of a
// small machine and never more than two pictures in memory. The first failure or the cancel flag
// stops it within one picture per worker; then every file it prepared is removed again, so that
// nothing of a half-prepared order can be sent. While the caller waits for a picture, `idle`
// runs on its thread every few milliseconds: a window stays responsive during a large one.
TPreparationOutcome PrepareOrder(const std::vector<TPreparationJob>& jobs,
                                 const TPreparationOptions& options, const QString& folder,
                                 const TPreparationProgress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr, int workers = 2,
                                 const std::function<void()>& idle = {});

} // namespace ovo
