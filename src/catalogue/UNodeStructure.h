#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace ovo {

class TFormatSpecification;
class TLayoutInformation;

// Left, top, right, bottom in picture pixels, in the picture's turned orientation.
struct TCropRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Width() == 0 || Height() == 0; }
    bool operator==(const TCropRect&) const = default;
};

// What an order item needs of the user's settings.
struct TItemChoices {
    bool FullImgStd = false;       // the whole picture with a white border is the default
    int IntelligentAlwaysCrop = 0; // 0 auto, 1 to 4 that cropping type
};

// One order item: a picture (or later a template product) in one format with its copies and
// crop. Every change of format or copies keeps the formats' ordered counts right.
class TNodeStructure {
public:
    enum TCroppingType : quint8 {
        Undecided = 0,
        Analogue = 1,
        Digital = 2,
        Variable = 3,
        Free = 4
    };
    static constexpr int MaxCaption = 18;
    static constexpr double ErrorTotal = 9999.99;

    TNodeStructure() = default;
    // Gives its copies back to its format unless it is a transient copy.
    ~TNodeStructure();
    TNodeStructure(const TNodeStructure&) = delete;
    TNodeStructure& operator=(const TNodeStructure&) = delete;

    // A transient copy (for the tier splitting): it never touches counters or files.
    std::unique_ptr<TNodeStructure> CreateCopy() const;

    TFormatSpecification* Format() const;
    int RotatedWidth() const;
    int RotatedHeight() const;
    double FormatWidth() const;
    double FormatHeight() const; // follows the cropping type where the dealer lets it
    bool EffectiveCropActive() const;
    double UnitPrice() const;
    double Total() const;
    bool HasContent() const { return !PicturePath.isEmpty(); }

    // No-op for an empty key or the current one.
    void SetFormat(const QString& key, const TItemChoices& choices);
    void SetCopies(int copies);
    void SetCopiesQuietly(int copies) { Copies = copies; }
    void AdjustFormatCount(int delta) const;
    void DecideCroppingType(const TItemChoices& choices);
    void DefaultCrop(const TItemChoices& choices);
    void ComputePrintSize();
    QString SizeText(const QString& templateText = QString()) const;
    // The caption under the tile (or the path in the details view), at most 18 characters.
    void Refresh(bool detailsView = false);

    double PrintShortSide = 0; // cm
    double PrintLongSide = 0;  // cm
    quint8 CroppingType = Undecided;
    int Copies = 0;
    int PartNumber = 0;
    bool IsTransientCopy = false;
    QString TransmissionText;
    QString DisplayName;
    QString PicturePath;
    QString SourcePath;
    int PixelWidth = 0, PixelHeight = 0; // the file, unturned
    bool CropActive = false; // cropped to fill the format, else whole with a white border
    bool CropActiveDefault = false;
    TCropRect CropRect;
    TCropRect SavedCropRect;
    int Rotation = 0; // 0, 90, 180, 270
    QString FormatKey;
    QString Caption;
    QImage Thumbnail;
    bool PictureGone = false; // the file left the disk after the item was made
    // Template products: the item's own layout (its working copy of the package); shared by
    // the transient copies of the tier splitting.
    std::shared_ptr<TLayoutInformation> Layout;
};

enum class TQuality { White, Green, Yellow, Red };

// How well the picture covers its print: white without a format.
TQuality QualityColour(const TNodeStructure& item);

} // namespace ovo
