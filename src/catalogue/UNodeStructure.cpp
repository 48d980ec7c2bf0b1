/*
 * Implements the order item. Its format is looked up by key in the process-wide catalogue on each
 * access, so it is null once the key is unknown. The item keeps its format's OrderedCount in step:
 * SetCopies and SetFormat move the difference, and the destructor removes the item's copies.
 * Transient copies from CreateCopy skip both that and scan deletion. SetFormat chooses the
 * cropping type, crop state and default crop rectangle, then refreshes the caption. QualityColour
 * grades a print by the pixels it has against those its size needs.
 */
#include "UNodeStructure.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"
#include "templates/ULayoutInformation.h"
#include "templates/UTemplateRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ovo {

namespace {

bool AlwaysCrop()
{
    return Individualization().Flag(QStringLiteral("CS_INTELLIGENTALWAYSCROP"));
}

// Scans are saved beside the program and belong to their item.
bool IsScan(const QString& path)
{
    // An empty path is never a scan; otherwise only a file directly inside the cleaned
    // ProgramFolder()+"Temp" counts, not one in a sub-folder.
    if (path.isEmpty())
        return false;
    const QString scans = QDir::cleanPath(ProgramFolder() + QStringLiteral("Temp"));
    return QFileInfo(path).absoluteDir().absolutePath() == scans;
}

QString FormatNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

TNodeStructure::~TNodeStructure()
{
    // A transient copy never added its copies to the count, so it must neither subtract them nor
    // delete a scan the original still uses.
    if (IsTransientCopy)
        return;
    try {
        AdjustFormatCount(-Copies);
        if (IsScan(PicturePath))
            QFile::remove(PicturePath);
    } catch (...) {
        // An item on its way out must not take the list with it.
    }
}

std::unique_ptr<TNodeStructure> TNodeStructure::CreateCopy() const
{
    auto copy = std::make_unique<TNodeStructure>();
    // Only the fields listed here are copied; every other field keeps its default.
    copy->IsTransientCopy = true;
    copy->FormatKey = FormatKey;
    copy->Copies = Copies;
    copy->PicturePath = PicturePath;
    copy->SourcePath = SourcePath;
    copy->DisplayName = DisplayName;
    copy->CroppingType = CroppingType;
    copy->Rotation = Rotation;
    copy->CropActive = CropActive;
    copy->CropActiveDefault = CropActiveDefault;
    copy->CropRect = CropRect;
    copy->SavedCropRect = SavedCropRect;
    copy->PartNumber = PartNumber;
    copy->TransmissionText = TransmissionText;
    copy->PixelWidth = PixelWidth;
    copy->PixelHeight = PixelHeight;
    copy->Layout = Layout;
    return copy;
}

TFormatSpecification* TNodeStructure::Format() const
{
    return Catalogue().FindFormat(FormatKey);
}

int TNodeStructure::RotatedWidth() const
{
    // Only 90 and 270 swap the sides; any other value, 180 included, keeps them.
    return Rotation == 90 || Rotation == 270 ? PixelHeight : PixelWidth;
}

int TNodeStructure::RotatedHeight() const
{
    return Rotation == 90 || Rotation == 270 ? PixelWidth : PixelHeight;
}

double TNodeStructure::FormatWidth() const
{
    const TFormatSpecification* format = Format();
    return format ? format->Width : 0.0;
}

double TNodeStructure::FormatHeight() const
{
    const TFormatSpecification* format = Format();
    if (!format)
        return 0.0;
    // Without the always-crop flag the catalogue height holds whatever the cropping type is.
    if (!AlwaysCrop())
        return format->Height;
    switch (CroppingType) {
    case Digital:
        return format->Height2;
    case Variable:
    case Free: {
        // A degenerate rectangle falls back to Height. With a 300×200 crop and Width 10 the aspect
        // is 1.5 and the height is 15. A 200×300 crop gives 6.67, below 10, so the height becomes
        // 10/0.667 = 15.
        if (CropRect.Bottom == CropRect.Top || CropRect.Width() == 0)
            return format->Height;
        const double aspect = double(CropRect.Width()) / double(CropRect.Height());
        double height = format->Width * aspect;
        if (height < format->Width)
            height = format->Width / aspect;
        return height;
    }
    default:
        return format->Height;
    }
}

bool TNodeStructure::EffectiveCropActive() const
{
    return AlwaysCrop() || CropActive;
}

double TNodeStructure::UnitPrice() const
{
    const TFormatSpecification* format = Format();
    return format ? format->UnitPrice(Copies) : 0.0;
}

double TNodeStructure::Total() const
{
    try {
        const TFormatSpecification* format = Format();
        if (!format)
            return 0.0;
        // Progressive formats are priced over the whole order.
        if (format->TierMode != 0)
            return 0.0;
        return format->TotalPrice(Copies);
    } catch (...) {
        return ErrorTotal;
    }
}

void TNodeStructure::AdjustFormatCount(int delta) const
{
    // A zero delta or an unknown format leaves the counts untouched.
    if (IsTransientCopy || delta == 0)
        return;
    if (TFormatSpecification* format = Format())
        format->SetOrderedCount(format->OrderedCount + delta);
}

void TNodeStructure::SetCopies(int copies)
{
    // This runs before the assignment so the delta comes from the old value: going from 3 to 5
    // copies adds 2.
    AdjustFormatCount(copies - Copies);
    Copies = copies;
}

void TNodeStructure::SetFormat(const QString& key, const TItemChoices& choices)
{
    if (key.isEmpty() || key == FormatKey)
        return;
    // The copies leave the old format before the key changes and join the new one after, since
    // Format() follows FormatKey.
    AdjustFormatCount(-Copies);
    FormatKey = key;
    AdjustFormatCount(Copies);
    // This only acts while the type is Undecided, so a type chosen earlier survives a format
    // change.
    DecideCroppingType(choices);
    const TFormatSpecification* format = Format();
    CropActive =
        (format && format->ProductType.contains(QLatin1String("picset"))) || !choices.FullImgStd;
    CropActiveDefault = CropActive;
    DefaultCrop(choices);
    Refresh();
}

void TNodeStructure::DecideCroppingType(const TItemChoices& choices)
{
    if (CroppingType != Undecided)
        return;
    // A configured type within Analogue..Free overrides the choice made from the picture.
    if (choices.IntelligentAlwaysCrop >= Analogue && choices.IntelligentAlwaysCrop <= Free) {
        CroppingType = quint8(choices.IntelligentAlwaysCrop);
        return;
    }
    const TFormatSpecification* format = Format();
    if (!format || RotatedWidth() <= 0 || RotatedHeight() <= 0 || format->Height <= 0
        || format->Height2 <= 0)
        return;
    // For a 3000×2000 picture the ratio 1.5 becomes 0.667. Against a 10×15 format with Height2
    // 13.3, analogue is |0.667−0.667| = 0 and digital is |0.667−0.752| = 0.085, so the type is
    // Analogue.
    double ratio = double(RotatedWidth()) / double(RotatedHeight());
    if (RotatedWidth() > RotatedHeight())
        ratio = 1.0 / ratio;
    const double analogue = std::abs(ratio - format->Width / format->Height);
    const double digital = std::abs(ratio - format->Width / format->Height2);
    CroppingType = analogue < digital ? Analogue : Digital;
}

void TNodeStructure::DefaultCrop(const TItemChoices& choices)
{
    // The sizes are taken in hundredths of a centimetre for the aspect fit: 10×15 cm gives
    // 1000×1500.
    int width = int(std::lround(FormatWidth() * 100));
    int height = int(std::lround(FormatHeight() * 100));
    // The format turns with the picture: a square picture counts as landscape, a square format
    // as upright.
    const bool pictureUpright = RotatedWidth() < RotatedHeight();
    const bool formatLandscape = width > height;
    // A 3000×2000 picture is not upright and a 1000×1500 format is not landscape; the two flags
    // are equal, so the sides swap to 1500×1000.
    if (pictureUpright == formatLandscape)
        std::swap(width, height);
    DecideCroppingType(choices);
    const QRect fitted = FitToAspect(QRect(0, 0, RotatedWidth(), RotatedHeight()), width, height);
    // The fitted rectangle is stored as its left, top, right and bottom edges.
    CropRect = {fitted.left(), fitted.top(), fitted.left() + fitted.width(),
                fitted.top() + fitted.height()};
    ComputePrintSize();
}

void TNodeStructure::ComputePrintSize()
{
    if (EffectiveCropActive()) {
        PrintShortSide = std::round(FormatWidth());
        PrintLongSide = std::round(FormatHeight());
        return;
    }
    PrintShortSide = std::min(std::round(FormatHeight()), std::round(FormatWidth()));
    const int shorter = std::min(RotatedWidth(), RotatedHeight());
    const int longer = std::max(RotatedWidth(), RotatedHeight());
    // Uncropped, the long side follows the picture: short side 10 cm on a 2000×3000 picture gives
    // 10/2000×3000 = 15; a picture with no pixels gives 0.
    PrintLongSide = shorter > 0 ? PrintShortSide / shorter * longer : 0.0;
}

QString TNodeStructure::SizeText(const QString& templateText) const
{
    QString text = templateText.isEmpty() ? Text(7004) : templateText;
    const TFormatSpecification* format = Format();
    // Without a format, the width is written in whole centimetres; the height always has one
    // decimal.
    const bool whole = !format || format->WidthFormat == 1;
    text.replace(QLatin1String("$UNITS"),
                 Individualization().Value(QStringLiteral("CS_UNITSOFMESSUREMENT")));
    text.replace(QLatin1String("$WIDTH"), whole ? QString::number(std::lround(FormatWidth()))
                                                : FormatNumber(FormatWidth(), 1));
    text.replace(QLatin1String("$HEIGHT"), FormatNumber(FormatHeight(), 1));
    return text;
}

void TNodeStructure::Refresh(bool detailsView)
{
    const TFormatSpecification* format = Format();
    QString caption;
    if (detailsView)
        caption = PicturePath;
    else if (format && format->LayoutKind == 2)
        caption = format->Name;
    else
        caption =
            QString::number(Copies) + QStringLiteral(" * ") + (format ? format->Name : QString());
    // The caption is cut to MaxCaption characters.
    Caption = caption.left(MaxCaption);
}

namespace {

// A template product is as good as its worst filled picture area.
TQuality LayoutQuality(const TLayoutInformation& layout)
{
    TQuality worst = TQuality::White;
    // Only customer areas holding a picture count, and an area whose calculation throws is
    // skipped; with no such area the result is White.
    for (const auto& area : layout.Template().Areas) {
        if (!TLayoutInformation::IsCustomerArea(*area) || !area->Picture)
            continue;
        int percent = 0;
        try {
            percent = QualityPercent(area->Width, QualitySourceWidth(*area));
        } catch (const std::exception&) {
            continue;
        }
        const TPAQualityLevel level = QualityLevel(percent);
        const TQuality quality = level == TPAQualityLevel::Good   ? TQuality::Green
                                 : level == TPAQualityLevel::Fair ? TQuality::Yellow
                                                                  : TQuality::Red;
        // White < Green < Yellow < Red in the enum's order.
        if (int(quality) > int(worst))
            worst = quality;
    }
    return worst;
}

} // namespace

TQuality QualityColour(const TNodeStructure& item)
{
    try {
        const TFormatSpecification* format = item.Format();
        if (!format)
            return TQuality::White;
        // A layout product is graded by its template areas, and is White while it has no layout.
        if (format->LayoutKind == 1)
            return item.Layout ? LayoutQuality(*item.Layout) : TQuality::White;
        // The required pixels are the product of each side rounded to cm × DotsPerCm: 10×15 cm at
        // 120 gives 1200×1800 = 2,160,000.
        const double required = double(std::lround(item.FormatWidth() * format->DotsPerCm))
                                * double(std::lround(item.FormatHeight() * format->DotsPerCm));
        if (required <= 0)
            return TQuality::White;
        double available;
        if (item.EffectiveCropActive()) {
            available = double(item.CropRect.Width()) * double(item.CropRect.Height());
        } else {
            // An uncropped print whose long side exceeds the format's MaxSize is Red whatever its
            // pixels.
            if (format->MaxSize < item.PrintLongSide)
                return TQuality::Red;
            available = double(item.RotatedWidth()) * double(item.RotatedHeight());
        }
        const double coverage = available / required * 100;
        // A 1000×1500 picture against 2,160,000 required gives 69.4%, above 40, so Green; the
        // tests are strict, so exactly 40 is Yellow.
        if (coverage > format->QualityPercent1)
            return TQuality::Green;
        if (coverage > format->QualityPercent2)
            return TQuality::Yellow;
        return TQuality::Red;
    } catch (...) {
        return TQuality::White;
    }
}

} // namespace ovo
