#pragma once

#include "templates/UAreaGeometry.h"
#include "templates/UDesignerState.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;
class QMimeData;
class QPlainTextEdit;
class QScrollBar;

namespace ovo {

class TAreaFocusHandler;
class TBereich;
class TPAGrabWin;
class TPASelector;
class TDesignerOverlay;

// The template designer: one page of a template to edit, or a grid of page previews. The
// template, page, zoom, mode and undo history are in State; this control shows them, makes one
// area control per area of the page shown and reports every change through Change.
class TVorlage : public QWidget {
    Q_OBJECT
public:
    explicit TVorlage(QWidget* parent = nullptr);
    ~TVorlage() override;

    TDesignerState State;

    TPATemplate* Template() const { return State.Template(); }
    void NewTemplate();
    void LoadTemplate(const TPATemplate& source, bool markAsNew = false, int page = 1);
    void ClearTemplate();

    int PageIndex() const { return State.PageIndex(); }
    void SetPageIndex(int page) { State.SetPageIndex(page); }
    int PageCount() const { return State.PageCount(); }
    double Zoom() const { return State.Zoom(); }
    void SetZoom(double zoom) { State.SetZoom(zoom); }
    TPAEditMode EditMode() const { return State.EditMode(); }
    void SetEditMode(TPAEditMode mode) { State.SetEditMode(mode); }

    bool PreviewMode() const { return Preview; }
    void SetPreviewMode(bool on);
    // Columns and rows of the preview grid.
    void SetPreviewGrid(int columns, int rows);

    QColor Color = Qt::white;
    TPADrawMode DrawMode = dmNormal;
    bool ShowQualityInfo = false;
    bool FitToPage = true;
    bool HelpLines = true;
    bool DropFilesEnabled = true;
    // Image areas keep their proportions while being resized.
    bool KeepPictureProportions = false;
    void SetShowGrid(bool on, float width = 1.0f, float height = 1.0f);
    void SetReadOnly(bool on);
    bool ReadOnly() const { return State.ReadOnly; }
    void SetShowVariables(bool on);
    bool ShowVariables() const { return Variables; }
    void SetIgnoreMovingFlags(bool on);
    // What the printer cannot print, in cm from each edge; hatched with ShowPrintable.
    QMarginsF PrinterMargins;
    bool ShowPrintable = false;
    // Given to every area control and the selector for its right button.
    QMenu* AreaPopupMenu = nullptr;
    QMenu* PopupMenu = nullptr;

    TPASelector* Selector() const { return SelectorControl; }
    TPAGrabWin* GrabWin() const { return Grab; }
    QPlainTextEdit* Memo() const { return TextMemo; }
    TAreaFocusHandler* FocusHandler() const { return Focus; }
    QScrollBar* PageScrollBar() const { return ScrollBar; }
    // The area controls of the page shown, in stacking order (by area number in the fill modes).
    const std::vector<TBereich*>& Areas() const { return AreaControls; }
    TBereich* ControlOf(const TPATemplateArea* area) const;
    // The one selected area while exactly one is and the control may edit.
    TBereich* SelectedArea() const;
    // The topmost area control whose turned frame holds the point.
    TBereich* AreaAt(const QPoint& point) const;
    // The last rubber band, the same whichever way it was dragged.
    QRect BandRect() const;

    // The page in the control's pixels and its scale.
    QRect PageRect() const;
    TPageScale Scale() const;
    // Both help lines, or one on pages after the first, for layouts with several real pages on
    // one sheet; x positions in pixels.
    std::vector<int> SpineLines() const;
    std::vector<QPointF> GridDots() const;

    void InsertPages(int afterPage, int count, TPAInsertKind kind,
                     const TPATemplate* source = nullptr, bool show = false);
    void SetBackground(int page, std::shared_ptr<TPImage> picture, bool onlyThisPage = false,
                       bool tile = false, const QColor& color = Qt::white);
    // Call before changing the areas of the page shown: keeps its snapshot for undo.
    void SaveUndo();
    bool Undo();
    bool Redo();
    void RefreshPage(int page = 0);
    // Masked areas overlapping the area show it through their mask: they paint anew with it.
    void RefreshMaskedOver(const TBereich* area);

    // Slides the picture of an image area inside it until the mouse is released.
    void BeginPictureMove(TBereich* area);
    void EndPictureMove();
    // Types into a text area in place until the editor loses the focus.
    void BeginTextEdit(TBereich* area);
    void EndTextEdit();
    bool TextEditing() const { return EditedText != nullptr; }

    // Fills an image area with a picture file, cropped to the area's proportions, as a drop
    // does; false with a message when the file cannot be read.
    bool FillArea(TBereich* area, const QString& fileName);

    // Reports a change; false when a handler vetoed it.
    bool Report(int code);

    // Routing of the mouse of the area controls and the selector, in the designer's pixels.
    void PressAt(QWidget* hit, const QPoint& point, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers);
    void MoveAt(const QPoint& point, Qt::MouseButtons held);
    void ReleaseAt(const QPoint& point, Qt::MouseButton button);
    void DoubleClickAt(const QPoint& point);
    // Drags over and drops on an area control.
    virtual bool AreaDragOver(TBereich* area, const QMimeData* data);
    void AreaDragDrop(TBereich* area, const QMimeData* data, const QPoint& point);

    // The band overlay shows the tracked outlines of a drag.
    void UpdateOverlay();

Q_SIGNALS:
    void Change(int code, bool& allowChange);
    void AreaDragDropped(TBereich* area, const QPoint& areaPoint);
    void DropFile(const QString& fileName);
    void AreaClicked(TBereich* area);
    void KeyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TMouse { None, Band, Selector, RightBand };

    void StateChanged(int code, bool& allow);
    // Makes the controls of the areas of the page shown and drops all others; controls of
    // areas that no longer exist are dropped without being looked at.
    void SyncAreas();
    void ClearAreas();
    void PlaceAll();
    void PaintPreview(QPainter& painter);
    void PaintHelps(QPainter& painter);
    void SelectInBand();
    void HandleKey(int key, Qt::KeyboardModifiers modifiers);
    bool TypedCharacterFits(const QString& text) const;
    void UpdateScrollBar();

    bool Preview = true;
    bool Variables = false;
    int PreviewColumns = 1;
    int PreviewRows = 1;
    std::vector<TBereich*> AreaControls;
    TPASelector* SelectorControl;
    TDesignerOverlay* Overlay;
    TPAGrabWin* Grab;
    QPlainTextEdit* TextMemo;
    TAreaFocusHandler* Focus;
    QScrollBar* ScrollBar;
    QPointer<TBereich> GrabbedArea;
    QPointer<TBereich> EditedText;
    QStringList TextBefore;
    QPoint GrabStart;
    TMouse Mouse = TMouse::None;
    QPoint BandStart;
    QRect Band;
    bool Reporting = false;
    bool Quiet = false; // a drop selects its area without reporting it
};

} // namespace ovo
