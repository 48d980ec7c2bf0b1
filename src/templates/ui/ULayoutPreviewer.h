#pragma once

#include "templates/ui/UVorlage.h"

#include <memory>
#include <vector>

namespace ovo {

class TLayoutInformation;
class TPImage;

// The designer as the customer meets it in a template product: the layout of one order item,
// its customer's picture areas filled by dropping pictures, no undo, no turning of areas.
class TLayoutPreviewer : public TVorlage {
    Q_OBJECT
public:
    explicit TLayoutPreviewer(QWidget* parent = nullptr);
    ~TLayoutPreviewer() override;

    // Shows the layout for editing: a copy the layout uses until Detach.
    void Attach(TLayoutInformation& layout);
    // Lets go; with keep the edits become the layout's.
    void Detach(bool keep);
    TLayoutInformation* Attached() const { return Layout; }

    // Every picture turned here back to how it was.
    void undoImageRotations();
    // Display bitmaps made anew, then painted.
    void completeRefresh();
    int getPagesPerPage() const;
    int getLayoutType() const;
    // A plain colour behind that page alone.
    void setBackgroundColor(int page, const QColor& color);
    // Turns the area's picture by a multiple of 90 degrees; the crop becomes the largest one of
    // the area's proportions in the middle of the turned picture.
    void rotateImageArea(TBereich* area, int degrees);

    // Only the customer's areas take pictures.
    bool AreaDragOver(TBereich* area, const QMimeData* data) override;

private:
    struct TImageBackup {
        std::weak_ptr<TPImage> Picture;
        int Angle = 0;
    };
    void ResetCrop(TPATemplateArea& area);

    TLayoutInformation* Layout = nullptr;
    std::vector<TImageBackup> Backups;
};

} // namespace ovo
