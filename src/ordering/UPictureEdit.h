#pragma once

#include "catalogue/UNodeStructure.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

namespace ovo {

class TOrderList;

enum class TVerdict { Good, Medium, Poor };

struct TQualityVerdict {
    TVerdict Kind = TVerdict::Poor;
    int Percent = 0;
    QColor Colour;
    int TextNumber = 1623; // the quality label's text
};

// What the picture edit form does to one order item after another: the crop inside the turned
// picture at the format's proportions, the quarter turns, the quality verdict and the undo of
// everything when the customer does not keep the changes. Widgets show it.
class TPictureEdit {
public:
    explicit TPictureEdit(TOrderList& list);

    // Takes that item (its values kept for undo); false when there is none to edit there.
    bool Show(int index);
    int Index() const { return Current; }
    TNodeStructure* Item() const;
    // An item this form edits: a picture of a format that is no fixed product or layout family.
    bool Editable(int index) const;
    // The next editable item going forward (step 1) or back (-1), wrapping; -1 when no other.
    int Neighbour(int step) const;

    // The turned picture's size in pixels.
    QSize Picture() const;
    // Pixels the print needs for full quality, oriented like the picture.
    QSize Required() const;
    QRect Crop() const { return CropRect; } // picture pixels
    bool CropActive() const { return Cropping; }
    bool FrameTurned() const { return Turned; }
    bool Modified() const { return Changed; }
    // Width divided by height of the crop.
    double Ratio() const;
    // The bounds a frame may take with the variable cropping types; both 0 without a range.
    std::pair<double, double> RatioRange() const;

    // The crop the frame arrived at (already inside the picture).
    void SetCrop(const QRect& crop);
    void SetCropActive(bool active);
    void TurnFrame();
    void TurnLeft();
    void TurnRight();
    void SetCroppingType(quint8 type);
    // The largest centred crop at the required proportions (turned with the frame).
    void ResetCrop();
    // After the format, sub-format or copies changed through the order list's own handlers.
    void FormatChanged();

    TQualityVerdict Verdict() const;
    // Text 1701 or 1702 with the picture's name, sizes and verdict filled in.
    QString InfoText() const;

    // Leaving the item: keep writes the crop into it, undo restores every saved value.
    void Keep();
    void Undo();

private:
    struct TSaved {
        QString FormatKey;
        quint8 CroppingType = 0;
        bool CropActive = false;
        TCropRect CropRect;
        int Rotation = 0;
        QString PicturePath;
        QString DisplayName;
    };

    void Turn(int degrees);
    void FollowItem();

    TOrderList& List;
    int Current = -1;
    TSaved Saved;
    QRect CropRect;
    bool Cropping = false;
    bool Turned = false;
    bool Changed = false;
};

QRect ToRect(const TCropRect& crop);
TCropRect ToCropRect(const QRect& rect);

} // namespace ovo
