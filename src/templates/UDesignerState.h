#pragma once

// What the template designer keeps apart from its widgets: the template, page, zoom, mode,
// grid, undo history and the rules of page inserts and backgrounds. The designer control shows
// this state and reports through the same change event.

#include "UPATemplate.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ovo {

enum TPAEditMode : int {
    emSelect,
    emRotate,
    emEdit,
    emZoomIn,
    emZoomOut,
    emFrame,
    emText,
    emMark,
    emOrder,
    emLine,
    emRectangle,
    emEllipse,
    emMask,
    emFillImage,
    emFillText,
};

// The codes of the one change event.
enum TPAChangeCode : int {
    chStacking = 1,
    chZoom = 5,
    chDragging = 7,
    chDragEnded = 8,
    chSelection = 10,
    chTemplate = 11,
    chPicture = 12,
    chBackground = 15,
    chEditMode = 18,
    chPagesCopied = 24,
    chTemplateCopied = 25,
    chPage = 28,
    chActivated = 80,
    chEditFinished = 85,
};

// How InsertPages fills the new pages.
enum TPAInsertKind : int {
    ikEmpty = 0,        // page areas only
    ikLayout = 1,       // areas of the page before, without pictures taken from elsewhere
    ikWithPictures = 2, // areas of the page before, pictures kept
    ikTemplate = 3,     // every page of a source template
    ikBlank = 4,        // areas of the page before, without any picture
};

class TDesignerState {
public:
    static constexpr int MaxUndo = 30;
    static constexpr double MinZoom = 1.0;
    static constexpr double MaxZoom = 10.0;

    TDesignerState();
    ~TDesignerState();
    TDesignerState(const TDesignerState&) = delete;
    TDesignerState& operator=(const TDesignerState&) = delete;

    // Reported after each change; the handler may veto what follows through allowChange.
    std::function<void(int code, bool& allowChange)> OnChange;
    // Calls OnChange; true when the change may go on.
    bool Report(int code);

    // Null until NewTemplate or LoadTemplate, and after ClearTemplate.
    TPATemplate* Template() const { return m_template.get(); }
    // An empty template with a generated name; zoom 1, no undo history, page 1.
    void NewTemplate();
    // A copy of every page of the source, shown at the given page; marked as new it gets a
    // generated name and counts as changed.
    void LoadTemplate(const TPATemplate& source, bool markAsNew = false, int page = 1);
    void ClearTemplate();
    // The word of generated names; none is known, so names read "(1)", "(2)", ...
    static QString NameWord() { return QString(); }
    static QString GeneratedName();
    // The running number is process-wide; tests start it again.
    static void ResetNameCounter();
    // The page is wider than high: print in landscape.
    bool IsLandscape() const;

    // 1 without template or when the stored page lies outside 1..PageCount.
    int PageIndex() const;
    // A page beyond the last appends one empty page after the last and moves to it.
    void SetPageIndex(int page);
    int PageCount() const { return m_template ? m_template->PageCount() : 1; }

    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);

    TPAEditMode EditMode() const { return m_editMode; }
    void SetEditMode(TPAEditMode mode);
    // Switching to this mode drops the selection.
    static bool ClearsSelection(TPAEditMode mode);
    // A left press in this mode starts a rubber band.
    static bool StartsBand(TPAEditMode mode);
    // Releasing the band in this mode selects the areas inside it.
    static bool SelectsOnRelease(TPAEditMode mode);

    float GridWidth = 0; // cm
    float GridHeight = 0;
    bool ShowGrid = false;
    bool ReadOnly = false;
    // The dots of the grid of a page painted at that client size, in pixels; none when the grid
    // is off, its sizes are not positive, or the dots would lie closer than a pixel.
    std::vector<QPointF> GridDots(int page, QSizeF clientSize) const;
    static std::vector<QPointF> GridDots(QSizeF pageCm, QSizeF clientSize, float gridWidth,
                                         float gridHeight);

    // The band from the press point to the current one; its size is negative when dragged up or
    // to the left.
    static QRect BandFrom(QPoint start, QPoint current)
    {
        return QRect(start, QSize(current.x() - start.x(), current.y() - start.y()));
    }
    // Indices of the areas lying completely inside the band, whichever way it was dragged.
    static std::vector<int> AreasInBand(const std::vector<QRect>& areas, const QRect& band);

    bool EnableUndo = true;
    // Call before changing pages first..last (last -1: to the end): keeps a snapshot of them.
    void SaveUndo(int firstPage, int lastPage);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    int UndoCount() const { return int(m_undo.size()); }
    int RedoCount() const { return int(m_redo.size()); }
    // The first page Undo would restore, 0 when there is nothing to undo: the page to show.
    int UndoFirstPage() const { return m_undo.empty() ? 0 : m_undo.back().First; }
    bool Undo();
    bool Redo();
    void ClearUndo();

    // Inserts count pages after the given page (0: before the first). Kind ikTemplate inserts
    // every page of source, whatever count says. With show the first new page becomes current.
    void InsertPages(int afterPage, int count, TPAInsertKind kind,
                     const TPATemplate* source = nullptr, bool show = false);

    // Sets, replaces or (without picture) removes the page's background picture. It holds for
    // later pages too unless onlyThisPage is given.
    void SetBackground(int page, std::shared_ptr<TPImage> picture, bool onlyThisPage = false,
                       bool tile = false, const QColor& color = Qt::white);
    // A plain colour behind that page alone, in place of any background picture.
    void SetBackgroundColor(int page, const QColor& color);

private:
    struct Snapshot {
        std::unique_ptr<TPATemplate> Pages;
        int First = 1;
        int Last = -1;
    };

    Snapshot TakeSnapshot(int firstPage, int lastPage) const;
    void Restore(std::deque<Snapshot>& from, std::deque<Snapshot>& to);
    void AttachTemplate(std::unique_ptr<TPATemplate> layout);
    // The page's own background area, made lowest on its page when it has none.
    TPATemplateArea& BackgroundArea(int page);
    // Releases the display caches of the pages from page on whose background changed.
    void BackgroundChanged(int page, const std::vector<TPATemplateArea*>& before,
                           const TPATemplateArea* target);
    std::vector<TPATemplateArea*> BackgroundsFrom(int page) const;

    std::unique_ptr<TPATemplate> m_template;
    int m_pageIndex = 1;
    double m_zoom = 1.0;
    TPAEditMode m_editMode = emSelect;
    std::deque<Snapshot> m_undo;
    std::deque<Snapshot> m_redo;
};

} // namespace ovo
