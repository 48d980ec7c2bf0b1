#pragma once

#include "templates/UPATemplate.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <memory>

namespace ovo {

class TVorlage;

// Shows one area of the designer's current page and takes the mouse and drops for it. The
// area paints itself, so the stacking order of the controls is that of the template.
class TBereich : public QWidget {
    Q_OBJECT
public:
    TBereich(TVorlage* designer, TPATemplateArea* area);

    TPATemplateArea* TmplArea() const { return Area; }
    TVorlage* Designer() const { return Owner; }

    QColor Color = Qt::white;
    float FrameRatio = 0;
    bool IsBackground = false;

    bool Active() const { return IsActive; }
    void SetActive(bool active);

    // The unturned frame in the designer's pixels.
    QRect Frame() const;
    // Takes its bounds from the area; kinds 6 to 9 (an edge moved) keep a picture's crop in the
    // area's proportions.
    void UpdateBounds(int kind = 0);
    // Writes a frame in the designer's pixels back into the area.
    void StoreBounds(const QRect& frame);

    // Reports change 12 before the picture is set.
    void SetPicture(std::shared_ptr<TPImage> picture, const QRect& crop, bool owns = false);
    void ClearPicture();
    void SetAreaNumber(int number);
    void SetZOrder(bool topMost);

    bool IsImageArea() const;
    bool HasPicture() const;
    bool IsTextArea() const;
    // The point (designer pixels) lies on the turned frame.
    bool Contains(const QPoint& designerPoint) const;

    // The label of the help lines: "Bild 2", "Text 1", empty for other areas and without number.
    static QString HelpLabel(const TPATemplateArea& area);

Q_SIGNALS:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PaintHelpLabel(QPainter& painter, const QRect& frame);

    TVorlage* Owner;
    TPATemplateArea* Area;
    bool IsActive = false;
};

} // namespace ovo
