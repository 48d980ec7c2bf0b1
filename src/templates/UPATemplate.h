#pragma once

#include "UPAImage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ovo {

class TPATemplate;

// How a page is painted.
enum TPADrawMode : int {
    dmNormal,    // screen
    dmQuality,   // full quality, for page files
    dmThumbnail, // the small renderings
    dmThumbImage,
    dmThumbImageEx,
};

// What an area is; the numbers are those of the layout files.
enum TPAAreaKind : int {
    akImage = 1,
    akText = 2,
    akLine = 3,
    akRectangle = 4,
    akEllipse = 5,
    akBackground = 6, // a background image
    akPage = 7,       // the settings of one page
};

// Colours in layout files are Windows colour integers, 0x00BBGGRR, and -1 for none; a colour
// that is not valid stands for none. Integers outside 0 .. 0xFFFFFF are taken as none too.
QColor ColorFromValue(int value);
int ColorValue(const QColor& color);

struct TPAPage {
    QString Name = QStringLiteral("(Neu)");
    float Width = 21.0f; // cm
    float Height = 29.7f;
    int HorizontalResolution = 300; // dpi
    int VerticalResolution = 300;
    std::array<QString, 2> Extras; // carried along
    QColor BackgroundColor = Qt::white;

    bool operator==(const TPAPage&) const = default;
};

// The text of a text area and how it is set.
struct TPAText {
    QStringList Lines;
    QFont Font{QStringLiteral("Arial"), 24};
    QColor FontColor = Qt::black;
    quint8 Alignment = 0;         // 0 left, 1 right, 2 centre
    quint8 VerticalAlignment = 0; // 2 centre, anything else top
    QColor BackgroundColor;       // none when not valid
    // Kept and copied, never written to files.
    std::array<QStringList, 3> ExtraLists;
    std::array<QString, 3> ExtraStrings;
    std::array<int, 3> ExtraIntegers{};

    bool operator==(const TPAText&) const = default;
};

// What an image area painted last, kept between paints, and the key it was made for.
struct TPADisplayCache {
    QImage Picture; // at the size of the target rectangle
    QImage Mask;
    QRectF Rect; // the area's left, top, width, height in cm, rounded to hundredths
    QRect Crop;
    int Angle = 0;
    bool FromPreview = false; // made from the picture's preview bitmap

    bool IsEmpty() const { return Picture.isNull() && Mask.isNull(); }
    void Clear() { *this = TPADisplayCache(); }
};

// One area of a page, or the settings of a page (akPage).
class TPATemplateArea {
public:
    explicit TPATemplateArea(TPATemplate* owner = nullptr, int kind = akImage, int page = 1);
    ~TPATemplateArea();
    TPATemplateArea(const TPATemplateArea&) = delete;
    TPATemplateArea& operator=(const TPATemplateArea&) = delete;

    // Copies every field but the owner: the display cache, a shared picture as it is, an owned
    // picture and the mask as TPImage::Clone copies.
    void Assign(const TPATemplateArea& source);
    std::unique_ptr<TPATemplateArea> Clone(TPATemplate* owner) const;

    bool HoldsPicture() const { return Picture != nullptr; }
    bool IsImageKind() const { return Kind == akImage || Kind == akBackground; }
    // A picture the area owns, or one it only shows (owned elsewhere).
    void SetPicture(std::shared_ptr<TPImage> picture, bool owns);
    bool HasCrop() const { return Crop.width() != 0 || Crop.height() != 0; }
    QRectF Rect() const { return QRectF(Left, Top, Width, Height); }

    TPATemplate* Owner = nullptr;
    int Kind = akImage;
    QString ZIndex; // as read from the file
    int Page = 1;   // from 1
    float Left = 0; // cm on the page
    float Top = 0;
    float Width = 0;
    float Height = 0;
    int Angle = 0;            // degrees, 0 .. 359: the frame's rotation
    int AreaNr = 0;           // links a text area to the image area of that number
    QColor Color = Qt::white; // of a background image
    float CellWidth = 0;      // cm: the size when read; one frame cell after a resize
    float CellHeight = 0;
    int FrameRows = 0; // -1 or -2: the picture is tiled; 0 or more: stretched
    int FrameCols = 0;
    std::shared_ptr<TPImage> Picture;
    bool OwnsPicture = true;
    std::unique_ptr<TPImage> Mask;
    QRect Crop;              // picture pixels; all 0: no crop
    QColor TransparentColor; // none when not valid
    TPAText Text;
    QColor LineColor = Qt::black;
    QColor BackgroundColor = Qt::black;
    int LineArrow1 = 0; // 1: an arrow head at the start
    int LineArrow2 = 0; // 1: at the end
    int LineDirection = 0;
    float LineWidth = 0.1f; // cm
    quint8 Transparent = 1;
    bool Editable = false;
    bool Moveable = false;
    bool FontEditable = false;
    bool Modified = false;
    bool DefaultName = true;
    bool LowestZOrder = false;
    bool PublishBack = true;
    bool MaskModified = false;
    bool MaskEditable = false;
    int PoolImage = 0;
    QString ID = QStringLiteral("0");
    QString Name;
    QString Hint;
    QString MaskID = QStringLiteral("0");
    TPADisplayCache Cache;
    bool Overflow = false; // the renderer found more text lines than fit
};

struct TPASaveOptions {
    bool ReplacePlaceholders = false; // write texts as shown instead of as entered
    bool ExportPictures = false;      // copy each picture into the layout's folder, numbered
    bool ExportCropped = false;       // export the crop, at most 300 dpi of the area, as uncropped
    bool ExportOnlyModified = false;  // the others get the value "NOT EXPORTED"
    QString ForcedExtension;          // ".png"; empty: the picture's own
    bool AbsolutePaths = false;       // full paths even for pictures in the layout's folder
};

// A layout document: page settings, and areas in stacking order (later ones lie above).
class TPATemplate {
public:
    TPATemplate();
    ~TPATemplate();
    TPATemplate(const TPATemplate&) = delete;
    TPATemplate& operator=(const TPATemplate&) = delete;

    // Bounds on what a layout file may make us hold. Areas beyond the first MaxAreas (pages
    // count) are passed over; a text area keeps its first MaxTextLength characters (line
    // breaks count one each); a file larger than MaxFileSize or with more than MaxTags tags
    // (each of which would become a node before any area is looked at) is not read.
    static constexpr int MaxAreas = 10'000;
    static constexpr qsizetype MaxTextLength = 100'000;
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;
    static constexpr qsizetype MaxTags = 1'000'000;

    // Status after ReadFromFile.
    enum : int { StatusOk = 0, StatusPictureFailed = 101, StatusMaskFailed = 102 };

    // Fills the template from a layout file; false when the file is missing, too large, not XML
    // or lacks the required elements, or when a picture to be loaded fails (the areas read
    // before it stay). Never throws.
    bool ReadFromFile(const QString& path, bool loadPictures);
    // Writes the layout (beside path, as ".xml") whole; false when it could not be written or
    // a picture could not be exported (the layout is written even then).
    bool SaveToFile(const QString& path, const TPASaveOptions& options = TPASaveOptions());

    // The greatest page number of any area, at least 1.
    int PageCount() const;
    // Areas that hold a picture.
    int ImageCount() const;
    // The page's background image; failing that the one of the nearest earlier page whose
    // background publishes back.
    TPATemplateArea* BackgroundFor(int page) const;
    TPATemplateArea* PageArea(int page) const;
    // The page area's size for pages above 1 when it has one, else the template's, in cm.
    QSizeF PageSize(int page) const;

    // Settings of the source, and copies of its areas on the pages from firstPage to lastPage
    // in place of this template's areas there; firstPage -1 means all pages, lastPage -1 up to
    // the last one.
    void Assign(const TPATemplate& source, int firstPage = -1, int lastPage = -1);
    // Empties the display caches of the areas on those pages (the same page range rule).
    void ReleaseCaches(int firstPage = -1, int lastPage = -1);
    // Empties every cache and unloads every picture the areas own; modified ones go to
    // temporary copies first (a picture whose copy cannot be written stays loaded).
    void ReleaseAll();

    TPATemplateArea* AddArea(int kind, int page);
    // Resets to a new document; keeps the caller's settings (show variables, progress,
    // picture folders).
    void Clear();

    QString FileName;
    TPAPage PageSettings;
    std::vector<std::unique_ptr<TPATemplateArea>> Areas;
    bool Changed = false;
    bool ShowVariables = false; // texts keep their placeholders
    QString ID = QStringLiteral("0");
    QString Name;
    QString Zoom = QStringLiteral("1");
    int Type = 1;
    QString StyleSheet = QStringLiteral("edit.xsl");
    int Version = 0;
    int Wizard = 0;
    int LayoutType = 0;
    int RealPagesOnPage = 0;
    QStringList Categories;
    QStringList SpineCounts; // page counts, parallel to SpineSizes
    QStringList SpineSizes;
    float CoverLeft = 0; // cm: the photo book cover's margins
    float CoverTop = 0;
    float CoverRight = 0;
    float CoverBottom = 0;
    bool CoverEditable = false;
    bool FirstEditable = false;
    int MaxImageAreas = 0;
    int MaxTextAreas = 0;
    std::function<void(int percent)> Progress; // while reading
    int Status = StatusOk;
    // Folders besides the layout's own from which a layout file may name pictures. Only ones
    // the program chose itself (the folder of the customer's order, say), never ones taken
    // from a file: a layout names pictures by path and must not reach anything else.
    QStringList PictureFolders;

private:
    void ResetSettings();
};

} // namespace ovo
