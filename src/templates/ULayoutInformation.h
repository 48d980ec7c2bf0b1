#pragma once

// The layout of one order item of a template product: its working copy of the package, the
// template read from it, the customer's pictures placed in it, and what the order needs of it
// (the first page as a thumbnail, the pages as print files, the layout document).

#include "pictures/UImagePool.h"
#include "templates/UPATemplate.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ovo {

// Reads a layout file and holds its template; while a previewer edits it, the previewer's
// template is the one in use.
class TXMLLayoutInterpreter {
public:
    explicit TXMLLayoutInterpreter(const QString& layoutFile);
    TXMLLayoutInterpreter(const TXMLLayoutInterpreter&) = delete;
    TXMLLayoutInterpreter& operator=(const TXMLLayoutInterpreter&) = delete;

    QString LayoutFile;
    bool Read() { return Read_; }
    TPATemplate& Template() { return Shown ? *Shown : Own; }
    const TPATemplate& Template() const { return Shown ? *Shown : Own; }
    // The previewer's copy while it is attached; null otherwise.
    TPATemplate* Shown = nullptr;
    // The previewer lets go: its copy becomes the layout when kept.
    void TakeBack(bool keep);

private:
    TPATemplate Own;
    bool Read_ = false;
};

class TLayoutInformation {
public:
    static constexpr const char* LayoutName = "layout.xml";

    // The template of layoutFile, read without its pictures and counted as changed. The working
    // folder is "tmp" + the name of the file's folder unless one is given.
    explicit TLayoutInformation(const QString& layoutFile,
                                const QString& workingFolder = QString());
    // A non-shared instance deletes its working folder.
    ~TLayoutInformation();
    TLayoutInformation(const TLayoutInformation&) = delete;
    TLayoutInformation& operator=(const TLayoutInformation&) = delete;

    // Shares the interpreter, without a picture list.
    std::unique_ptr<TLayoutInformation> Copy() const;

    bool IsRead() const { return Interpreter->Read(); }
    TPATemplate& Template() { return Interpreter->Template(); }
    const TPATemplate& Template() const { return Interpreter->Template(); }
    TXMLLayoutInterpreter& Layout() { return *Interpreter; }

    QString WorkingFolder;
    QString LayoutFile;
    TImagePoolList Pictures; // thumbnails of the pictures placed in the layout
    bool Shared = false;

    // Writes the template back to its file when it changed (or when forced).
    bool SaveLayout(bool force = false);
    // The layout document prefix + "-Layout.xml" ("Layout.xml" without prefix) in folder, with
    // retouched pictures exported as JPEG and the others "NOT EXPORTED"; version > 0 is written
    // into it. False on any error.
    bool ExportLayout(const QString& folder, const QString& prefix, int version = 0);
    // Page 1 as a JPEG (BMP for ".bmp") at dpi.
    bool RenderLayout(bool saveFirst, const QString& file, int dpi);
    // Every page at the page's resolution into folder, named prefix + "-Page01.jpg", ...;
    // the files written, or none when a page could not be written or progress(page, count)
    // said stop (none of them is left then).
    QStringList RenderPages(const QString& folder, const QString& prefix,
                            const std::function<bool(int page, int count)>& progress = {});

    // The area of the order item's own picture: the first image area that is not editable and
    // has PoolImage 1.
    double PictureRatio() const;
    float PictureAreaWidth() const;
    float PictureAreaHeight() const;
    // Puts the item's picture (and its crop, or none) into every such area.
    void BindPicture(bool cropOn, const QRect& crop, const QString& file, bool save);

    // Distributes the pictures over the editable image areas in list order; a filled area is
    // passed over unless overwrite. Each area gets the largest crop of its proportions centred
    // in the picture. A file that gives no picture takes no area; its name goes to unreadable.
    // thumbnails[i] belongs to entries[i] when given. progress(done, total) returns false to
    // stop. Returns the number of areas filled.
    int FillAreas(const TImagePoolEntries& entries, bool overwrite,
                  const QList<QImage>& thumbnails = {},
                  const std::function<bool(int done, int total)>& progress = {},
                  QStringList* unreadable = nullptr);

    bool HasFilledArea() const;
    bool HasEmptyArea() const;
    // Distinct pictures (by name) placed in the customer's areas.
    int DistinctPictures() const;
    // The customer's areas that hold a picture.
    int FilledAreaCount() const;
    bool HasSeveralAreas() const;
    // The tray's entries of the pictures placed in the customer's areas.
    TImagePoolEntries PlacedEntries() const;

    // Areas the customer fills: editable image areas.
    static bool IsCustomerArea(const TPATemplateArea& area);

private:
    TLayoutInformation() = default;
    const TPATemplateArea* PoolImageArea() const;

    std::shared_ptr<TXMLLayoutInterpreter> Interpreter;
};

} // namespace ovo
