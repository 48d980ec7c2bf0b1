/*
 * Backs the crop dialog for one order item at a time. It keeps its own crop state (frame on or
 * off, the crop rectangle, and whether the frame lies turned against the print) and writes it to
 * the item only in Keep. Show picks an item, saves its fields for Undo and checks the stored crop
 * against the picture. Turning the picture and changing the cropping type or format act on the
 * item at once, the latter two through the order list. Required gives the pixels a print needs,
 * and Verdict and InfoText compare the crop against it.
 */
#include "UPictureEdit.h"

#include "UOrderList.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "foundation/UTools.h"
#include "pictures/UCropGeometry.h"

#include <QFileInfo>

#include <cmath>

namespace ovo {

namespace {

// Used when the item knows no print size, in cm.
constexpr double FallbackWidth = 1000, FallbackHeight = 1500;

} // namespace

QRect ToRect(const TCropRect& crop)
{
    // TCropRect stores edges; QRect takes a position and a size.
    return QRect(crop.Left, crop.Top, crop.Width(), crop.Height());
}

TCropRect ToCropRect(const QRect& rect)
{
    // Right and bottom are left plus width and top plus height; for example, left 10 and width 100
    // give right 110.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

TPictureEdit::TPictureEdit(TOrderList& list)
    : List(list)
{
}

TNodeStructure* TPictureEdit::Item() const
{
    // Null when Current is not a valid index into the list.
    return Current >= 0 && Current < List.Count() ? &List.Item(Current) : nullptr;
}

bool TPictureEdit::Editable(int index) const
{
    if (index < 0 || index >= List.Count())
        return false;
    const TNodeStructure& item = List.Item(index);
    // Items without content cannot be cropped.
    if (!item.HasContent())
        return false;
    const TFormatSpecification* format = item.Format();
    // Formats of layout kind 2 or 3 are not editable here; an item without a format is.
    return !format || (format->LayoutKind != 2 && format->LayoutKind != 3);
}

int TPictureEdit::Neighbour(int step) const
{
    const int count = List.Count();
    // Walks at most count − 1 steps from Current in the step's direction, wrapping round, and
    // stops at the first editable item; -1 when there is none. For example, count 5, Current 0 and
    // step −1 visit 4, 3, 2 and 1.
    for (int i = 1; i < count; ++i) {
        // The double modulo keeps a negative offset in range, since % on a negative number gives a
        // negative result in C++.
        const int index = ((Current + step * i) % count + count) % count;
        if (index != Current && Editable(index))
            return index;
    }
    return -1;
}

bool TPictureEdit::Show(int index)
{
    if (!Editable(index))
        return false;
    // Current must be set first, because Picture and Required reach the item through it.
    Current = index;
    List.Selected = {index};
    const TNodeStructure& item = List.Item(index);
    // Snapshot for Undo, taken before anything changes.
    Saved = {item.FormatKey, item.CroppingType, item.CropActive, item.CropRect,
             item.Rotation,  item.PicturePath,  item.DisplayName};
    Cropping = item.CropActive;
    CropRect = ToRect(item.CropRect);
    Turned = false;
    // A stored crop that is empty or reaches past the rotated picture is replaced by a default
    // one; otherwise only the frame's orientation is derived from it.
    if (CropRect.isEmpty() || !QRect(QPoint(0, 0), Picture()).contains(CropRect))
        ResetCrop();
    else
        FollowItem();
    // Opening an item never counts as a change, even when the crop was reset.
    Changed = false;
    return true;
}

QSize TPictureEdit::Picture() const
{
    const TNodeStructure* item = Item();
    // The rotated size, so a quarter turn swaps width and height.
    return item ? QSize(item->RotatedWidth(), item->RotatedHeight()) : QSize();
}

QSize TPictureEdit::Required() const
{
    const TNodeStructure* item = Item();
    if (!item)
        return {};
    double width = item->FormatWidth();
    double height = item->FormatHeight();
    if (width <= 0 || height <= 0) {
        width = FallbackWidth;
        height = FallbackHeight;
    }
    const TFormatSpecification* format = item->Format();
    // 120 dots per cm when the format gives none; a 10 × 15 size then needs 1200 × 1800 pixels.
    const int dotsPerCm = format && format->DotsPerCm > 0 ? format->DotsPerCm : 120;
    int requiredWidth = int(std::lround(width * dotsPerCm));
    int requiredHeight = int(std::lround(height * dotsPerCm));
    // Oriented like the picture: a landscape picture needs a landscape print.
    const QSize picture = Picture();
    // For example, 1200 × 1800 required for a 4000 × 3000 picture becomes 1800 × 1200.
    if ((requiredWidth > requiredHeight) != (picture.width() > picture.height()))
        std::swap(requiredWidth, requiredHeight);
    return {requiredWidth, requiredHeight};
}

double TPictureEdit::Ratio() const
{
    // A crop without height counts as square.
    return CropRect.height() > 0 ? double(CropRect.width()) / CropRect.height() : 1.0;
}

std::pair<double, double> TPictureEdit::RatioRange() const
{
    const TNodeStructure* item = Item();
    const TFormatSpecification* format = item ? item->Format() : nullptr;
    if (!format)
        return {0, 0};
    double low = 0, high = 0;
    // Variable crops take their bounds from the format's width over Height and over Height2, and
    // free crops from width over MinHeight and over MaxHeight. Any other case, or a missing bound,
    // returns {0, 0}.
    if (item->CroppingType == TNodeStructure::Variable && format->IsVariable()
        && format->Height2 > 0 && format->Height > 0) {
        high = format->Width / format->Height2;
        low = format->Width / format->Height;
    } else if (item->CroppingType == TNodeStructure::Free && format->MaxHeight > 0
               && format->MinHeight > 0) {
        high = format->Width / format->MaxHeight;
        low = format->Width / format->MinHeight;
    } else {
        return {0, 0};
    }
    // The frame lies like the crop: a landscape crop takes the landscape bounds.
    if (Ratio() > 1) {
        // For a landscape crop, bounds below 1 are inverted; for example, 0.5 becomes 2.
        if (low < 1 && low > 0)
            low = 1 / low;
        if (high < 1 && high > 0)
            high = 1 / high;
    }
    return {low, high};
}

void TPictureEdit::FollowItem()
{
    const QSize required = Required();
    const bool cropPortrait = Ratio() < 1;
    const bool requiredPortrait = required.width() < required.height();
    // Turned is true when the crop and the print lie differently, such as a portrait crop with a
    // landscape requirement.
    Turned = cropPortrait != requiredPortrait;
}

void TPictureEdit::SetCrop(const QRect& crop)
{
    // Empty or unchanged crops are ignored, so Changed marks only real edits.
    if (crop.isEmpty() || crop == CropRect)
        return;
    CropRect = crop;
    FollowItem();
    Changed = true;
}

void TPictureEdit::SetCropActive(bool active)
{
    if (active == Cropping)
        return;
    Cropping = active;
    Changed = true;
}

void TPictureEdit::ResetCrop()
{
    QSize aspect = Required();
    // A turned frame takes the required size transposed, so the default crop keeps the frame's
    // orientation.
    if (Turned)
        aspect.transpose();
    const QSize picture = Picture();
    // Without a picture size the crop stays as it was.
    if (picture.isEmpty())
        return;
    CropRect = DefaultCrop(picture, aspect);
    FollowItem();
}

void TPictureEdit::TurnFrame()
{
    // Works only while cropping is on; the frame flips, and a fresh default crop replaces the
    // user's.
    if (!Cropping)
        return;
    Turned = !Turned;
    QSize aspect = Required();
    if (Turned)
        aspect.transpose();
    // Unlike ResetCrop, this does not derive Turned again, so the flip the user asked for stays.
    CropRect = DefaultCrop(Picture(), aspect);
    Changed = true;
}

void TPictureEdit::Turn(int degrees)
{
    TNodeStructure* item = Item();
    if (!item || Picture().isEmpty())
        return;
    const QSize before = Picture();
    // The crop is turned using the picture's size before the turn, so it stays on the same part of
    // the picture.
    CropRect = degrees > 0 ? TurnCropRight(CropRect, before) : TurnCropLeft(CropRect, before);
    // Keeps the rotation within 0 to 359; for example, 0 − 90 gives 270.
    item->Rotation = ((item->Rotation + degrees) % 360 + 360) % 360;
    // The item's crop and print size change at once here, not on Keep.
    item->CropRect = ToCropRect(CropRect);
    item->ComputePrintSize();
    FollowItem();
    Changed = true;
}

void TPictureEdit::TurnLeft()
{
    Turn(-90);
}

void TPictureEdit::TurnRight()
{
    Turn(90);
}

void TPictureEdit::SetCroppingType(quint8 type)
{
    if (!Item())
        return;
    // The list's operation works on the selection, so the selection is narrowed to this item
    // first.
    List.Selected = {Current};
    List.SetCroppingTypeOfSelected(type);
    // A new cropping type starts from an unturned default crop.
    Turned = false;
    ResetCrop();
    Changed = true;
}

void TPictureEdit::FormatChanged()
{
    const TNodeStructure* item = Item();
    if (!item)
        return;
    // The order list's handler made a crop for the new format where it had to.
    const QRect crop = ToRect(item->CropRect);
    // The item's crop is taken only when it fits the rotated picture; otherwise a default crop is
    // made.
    if (!crop.isEmpty() && QRect(QPoint(0, 0), Picture()).contains(crop))
        CropRect = crop;
    else
        ResetCrop();
    FollowItem();
    Changed = true;
}

TQualityVerdict TPictureEdit::Verdict() const
{
    TQualityVerdict verdict;
    const QSize required = Required();
    // With cropping off, the whole picture counts.
    const QSize area = Cropping ? CropRect.size() : Picture();
    const double needed = double(required.width()) * required.height();
    // A percentage of area: for example, a 1200 × 900 crop against 1800 × 1200 required is 1080000
    // / 2160000, or 50%.
    const double percent = needed > 0 ? double(area.width()) * area.height() / needed * 100 : 0;
    verdict.Percent = int(std::lround(percent));
    const TNodeStructure* item = Item();
    const TFormatSpecification* format = item ? item->Format() : nullptr;
    // Thresholds come from the format, or are 40 and 20 without one. A value must lie strictly
    // above a threshold to reach that grade, so exactly 40% is medium.
    const int good = format ? format->QualityPercent1 : 40;
    const int medium = format ? format->QualityPercent2 : 20;
    if (percent > good) {
        verdict = {TVerdict::Good, verdict.Percent, QColor(0, 128, 0), 1621};
    } else if (percent > medium) {
        verdict = {TVerdict::Medium, verdict.Percent, QColor(255, 255, 0), 1622};
    } else {
        verdict = {TVerdict::Poor, verdict.Percent, QColor(255, 0, 0), 1623};
    }
    return verdict;
}

QString TPictureEdit::InfoText() const
{
    const TNodeStructure* item = Item();
    if (!item)
        return {};
    const TQualityVerdict verdict = Verdict();
    const int quality = verdict.Kind == TVerdict::Good     ? 1621
                        : verdict.Kind == TVerdict::Medium ? 1622
                                                           : 1630;
    const QSize picture = Picture();
    // The template depends on whether cropping is on; its placeholders take the file name, the
    // picture and crop sizes, and the quality text.
    QString text = QLatin1Char(' ') + Text(Cropping ? 1701 : 1702);
    text.replace(QLatin1String("$IMGNAME"), QFileInfo(item->PicturePath).fileName());
    text.replace(QLatin1String("$WIDTH"), QString::number(picture.width()));
    text.replace(QLatin1String("$HEIGHT"), QString::number(picture.height()));
    text.replace(QLatin1String("$CROPWIDTH"), QString::number(CropRect.width()));
    text.replace(QLatin1String("$CROPHEIGHT"), QString::number(CropRect.height()));
    text.replace(QLatin1String("$QUALITY"), Text(quality));
    return text;
}

void TPictureEdit::Keep()
{
    TNodeStructure* item = Item();
    if (!item)
        return;
    // Only here do the crop switch and rectangle reach the item; then the print size is recomputed
    // and the item refreshed.
    item->CropActive = Cropping;
    item->CropRect = ToCropRect(CropRect);
    item->ComputePrintSize();
    item->Refresh();
    Changed = false;
}

void TPictureEdit::Undo()
{
    TNodeStructure* item = Item();
    if (!item)
        return;
    // The format is restored through the list first so that its rules apply; the saved fields then
    // overwrite whatever ApplyFormat changed.
    if (item->FormatKey != Saved.FormatKey) {
        List.Selected = {Current};
        List.ApplyFormat(Saved.FormatKey, -1, true);
    }
    item->CroppingType = Saved.CroppingType;
    item->CropActive = Saved.CropActive;
    item->CropRect = Saved.CropRect;
    item->Rotation = Saved.Rotation;
    item->PicturePath = Saved.PicturePath;
    item->DisplayName = Saved.DisplayName;
    item->ComputePrintSize();
    item->Refresh();
    Cropping = Saved.CropActive;
    CropRect = ToRect(Saved.CropRect);
    FollowItem();
    Changed = false;
}

} // namespace ovo
