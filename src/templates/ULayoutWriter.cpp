/*
 * Turns a TPATemplate into a layout XML document and, when the save options ask for it, writes
 * each image area's picture and mask as numbered files beside that XML. SaveToFile creates a
 * TLayoutWriter for the ".xml" path and calls Build, then Publish, then serializes and writes the
 * XML. Build never overwrites a picture directly: each exported file goes to a hidden ".export-"
 * name in Staged, and only Publish renames those files onto their targets. An export that throws
 * sets ExportFailed and the build goes on with the picture's original path. Every text and
 * attribute value passes through Writable.
 */
#include "ULayoutXml.h"
#include "UPATemplate.h"
#include "UTemplatePlaceholders.h"

#include "foundation/PXmlModel.h"
#include "foundation/UWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace ovo {

namespace {

const QString NotExported = QStringLiteral("NOT EXPORTED");
const QString DefaultExtension = QStringLiteral(".jpg");
constexpr double ExportDpi = 300.0;

// Leaves out what XML cannot carry, so that one odd character does not lose the layout.
QString Writable(const QString& text)
{
    // Valid surrogate pairs are kept whole. Lone surrogates, U+FFFE, U+FFFF and C0 controls other
    // than tab, LF and CR are dropped. For example, "a\x01b" becomes "ab".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF
            || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        out += c;
    }
    return out;
}

// Returns a raw pointer to the new child, which the parent owns, so the pointer lives only as long
// as the parent.
TPXmlNode* AddNode(TPXmlNode* parent, const char* name, const QString& text = QString())
{
    auto node = std::make_unique<TPXmlNode>(QLatin1String(name), Writable(text));
    TPXmlNode* raw = node.get();
    parent->AddChild(std::move(node));
    return raw;
}

void Set(TPXmlNode* node, const char* name, const QString& value)
{
    node->AddAttributeValue(QLatin1String(name), Writable(value));
}

void Set(TPXmlNode* node, const char* name, int value)
{
    Set(node, name, QString::number(value));
}

void SetFlag(TPXmlNode* node, const char* name, bool value)
{
    Set(node, name, value ? 1 : 0);
}

void SetLength(TPXmlNode* node, const char* name, float cm)
{
    Set(node, name, LengthText(cm));
}

// An invalid colour is written as black. QColor(255, 10, 0) gives "#FF0A00": two upper-case hex
// digits per channel, and alpha is left out.
QString FontColorText(const QColor& color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return QStringLiteral("#%1%2%3")
        .arg(rgb.red(), 2, 16, QLatin1Char('0'))
        .arg(rgb.green(), 2, 16, QLatin1Char('0'))
        .arg(rgb.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Any value other than 1 or 2, including 0, is written as "left".
QString AlignmentText(quint8 alignment)
{
    switch (alignment) {
    case 1:
        return QStringLiteral("right");
    case 2:
        return QStringLiteral("center");
    default:
        return QStringLiteral("left");
    }
}

// Lives only for one save. It references the layout and the options, so both must outlive it, and
// it collects staged picture files until Publish or destruction.
class TLayoutWriter {
public:
    TLayoutWriter(TPATemplate& layout, const QString& xmlPath, const TPASaveOptions& options)
        : Layout(layout)
        , Options(options)
        , XmlPath(xmlPath)
        , Folder(QFileInfo(xmlPath).absolutePath())
        , BaseName(QFileInfo(xmlPath).completeBaseName())
    {
    }

    TPXmlDocument Build()
    {
        TPXmlDocument document;
        // The document root is a nameless node whose single child is the "Layout" element. The
        // specification is added before the pages.
        document.Root = std::make_unique<TPXmlNode>();
        TPXmlNode* root = AddNode(document.Root.get(), "Layout");
        WriteSpecification(AddNode(root, "Specification"));
        WritePages(AddNode(root, "Pages"));
        return document;
    }

    ~TLayoutWriter()
    {
        // Removes staging files that were never published, for example when Build threw. After
        // Publish, Staged is empty, so nothing is removed.
        for (const auto& [staging, target] : Staged)
            QFile::remove(staging);
    }

    // Moves the staged pictures onto their names; false when one could not be moved.
    bool Publish()
    {
        // One failed rename does not stop the others: its staging file is removed and the result
        // becomes false. std::filesystem::rename replaces a target that already exists.
        bool ok = true;
        for (const auto& [staging, target] : Staged) {
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(staging).constData(),
                                    QFile::encodeName(target).constData(), error);
            if (error) {
                QFile::remove(staging);
                ok = false;
            }
        }
        Staged.clear();
        return ok;
    }

    bool ExportFailed = false;

private:
    void WriteSpecification(TPXmlNode* specification)
    {
        const TPATemplate& l = Layout;
        Set(specification, "ID", l.ID);
        TPXmlNode* position = AddNode(specification, "Position");
        SetLength(position, "Width", l.PageSettings.Width);
        SetLength(position, "Height", l.PageSettings.Height);
        AddNode(specification, "Name", l.Name);
        // Type is written as "1" for every layout.
        AddNode(specification, "Type", QStringLiteral("1"));
        AddNode(specification, "LayoutType", QString::number(l.LayoutType));
        AddNode(specification, "Wizard", QString::number(l.Wizard));
        TPXmlNode* categories = AddNode(specification, "Categories");
        for (qsizetype i = 0; i < l.Categories.size(); ++i) {
            // Categories become elements Level1, Level2 and so on, one per entry in order.
            const QByteArray name = "Level" + QByteArray::number(i + 1);
            AddNode(categories, name.constData(), l.Categories[i]);
        }
        TPXmlNode* spines = AddNode(specification, "SpineWidths");
        // Counts and sizes are paired by index, and the surplus of the longer list is dropped.
        // With three counts and two sizes, two Items are written.
        for (qsizetype i = 0; i < l.SpineCounts.size() && i < l.SpineSizes.size(); ++i) {
            TPXmlNode* item = AddNode(spines, "Item");
            Set(item, "Count", l.SpineCounts[i]);
            Set(item, "Size", l.SpineSizes[i]);
        }
        TPXmlNode* cover = AddNode(specification, "PhotobookCoverSize");
        SetLength(cover, "Left", l.CoverLeft);
        SetLength(cover, "Top", l.CoverTop);
        SetLength(cover, "Right", l.CoverRight);
        SetLength(cover, "Bottom", l.CoverBottom);
        TPXmlNode* book = AddNode(specification, "Photobook");
        SetFlag(book, "CoverEditable", l.CoverEditable);
        SetFlag(book, "FirstEditable", l.FirstEditable);
        Set(book, "MaxImageAreas", l.MaxImageAreas);
        Set(book, "MaxTextAreas", l.MaxTextAreas);
        // The stored name always ends in ".xml", because XmlPath is built that way in SaveToFile.
        AddNode(specification, "Filename", QFileInfo(XmlPath).fileName());
        AddNode(specification, "Version", QString::number(l.Version));
        AddNode(specification, "Zoom", l.Zoom);
        AddNode(specification, "Bgcolor",
                QString::number(ColorValue(l.PageSettings.BackgroundColor)));
        AddNode(specification, "RealPagesOnPage", QString::number(l.RealPagesOnPage));
    }

    void WritePages(TPXmlNode* pages)
    {
        const int count = Layout.PageCount();
        // Both vectors have count + 1 slots so that a page number indexes them directly. Slot 0
        // stays unused because areas with Page < 1 are skipped.
        std::vector<std::vector<int>> byPage(size_t(count) + 1);
        std::vector<const TPATemplateArea*> pageAreas(size_t(count) + 1, nullptr);
        for (size_t i = 0; i < Layout.Areas.size(); ++i) {
            const TPATemplateArea& area = *Layout.Areas[i];
            if (area.Page < 1)
                continue;
            byPage[size_t(area.Page)].push_back(int(i));
            // The first akPage area of a page gives that page's Width and Height. A page without
            // one gets no size attributes.
            if (area.Kind == akPage && !pageAreas[size_t(area.Page)])
                pageAreas[size_t(area.Page)] = &area;
        }
        for (int page = 1; page <= count; ++page) {
            TPXmlNode* node = AddNode(pages, "Page");
            Set(node, "Nr", page);
            if (const TPATemplateArea* pageArea = pageAreas[size_t(page)]) {
                SetLength(node, "Width", pageArea->Width);
                SetLength(node, "Height", pageArea->Height);
            }
            for (const int index : byPage[size_t(page)])
                WriteArea(node, *Layout.Areas[size_t(index)], index + 1);
        }
    }

    void WriteArea(TPXmlNode* page, TPATemplateArea& area, int zIndex)
    {
        // Kinds not listed here, akPage among them, produce no element.
        switch (area.Kind) {
        case akText:
            WriteTextField(page, area, zIndex);
            break;
        case akImage:
        case akBackground:
            WriteImage(page, area, zIndex);
            break;
        case akLine:
            WriteShape(AddNode(page, "Line"), area, zIndex);
            break;
        case akRectangle:
            WriteShape(AddNode(page, "Rectangle"), area, zIndex);
            break;
        case akEllipse:
            WriteShape(AddNode(page, "Ellipse"), area, zIndex);
            break;
        default:
            break;
        }
    }

    static void WritePosition(TPXmlNode* node, const TPATemplateArea& area, int zIndex)
    {
        TPXmlNode* position = AddNode(node, "Position");
        SetLength(position, "Left", area.Left);
        SetLength(position, "Top", area.Top);
        SetLength(position, "Width", area.Width);
        SetLength(position, "Height", area.Height);
        Set(position, "Z-Index", zIndex);
    }

    void WriteTextField(TPXmlNode* page, const TPATemplateArea& area, int zIndex)
    {
        TPXmlNode* node = AddNode(page, "TextField");
        Set(node, "Name", area.Name);
        Set(node, "Hint", area.Hint);
        SetFlag(node, "Editable", area.Editable);
        SetFlag(node, "Moveable", area.Moveable);
        SetFlag(node, "DefaultName", area.DefaultName);
        SetFlag(node, "Modified", area.Modified);
        Set(node, "ID", area.ID);
        Set(node, "AreaNr", area.AreaNr);
        Set(node, "Angle", area.Angle);
        Set(node, "BgColor", ColorValue(area.Text.BackgroundColor));
        const TPAText& text = area.Text;
        TPXmlNode* font = AddNode(node, "Font");
        SetFlag(font, "Editable", area.FontEditable);
        Set(font, "Color", FontColorText(text.FontColor));
        Set(font, "Family", text.Font.family());
        // The value written is the font's point size, with "px" appended.
        Set(font, "Size", QString::number(text.Font.pointSize()) + QStringLiteral("px"));
        Set(font, "align", AlignmentText(text.Alignment));
        // Only vertical alignment 2 is written. Any other value leaves the attribute out.
        if (text.VerticalAlignment == 2)
            Set(font, "alignVertical", QStringLiteral("center"));
        // Bold is recorded as Weight 800. Italic, underline and strikeout appear only when set.
        if (text.Font.bold())
            Set(font, "Weight", 800);
        if (text.Font.italic())
            Set(font, "Italic", 1);
        if (text.Font.underline())
            Set(font, "Underline", 1);
        if (text.Font.strikeOut())
            Set(font, "Strikeout", 1);
        WritePosition(node, area, zIndex);
        TPXmlNode* value = AddNode(node, "Value");
        // With ReplacePlaceholders the lines come from ShownText, otherwise the stored lines are
        // used as they are. Each line then goes through StoredText, which turns angle brackets
        // into braces.
        const QStringList lines =
            Options.ReplacePlaceholders ? ShownText(Layout, area) : text.Lines;
        for (const QString& line : lines)
            AddNode(value, "Line", StoredText(line));
    }

    void WriteShape(TPXmlNode* node, const TPATemplateArea& area, int zIndex)
    {
        SetFlag(node, "Editable", area.Editable);
        SetFlag(node, "Moveable", area.Moveable);
        SetFlag(node, "DefaultName", area.DefaultName);
        Set(node, "Color", ColorValue(area.LineColor));
        Set(node, "BgColor", ColorValue(area.BackgroundColor));
        Set(node, "Angle", area.Angle);
        Set(node, "LineArrow1", area.LineArrow1);
        Set(node, "LineArrow2", area.LineArrow2);
        SetLength(node, "LineWidth", area.LineWidth);
        Set(node, "LineDirection", area.LineDirection);
        // Only a Transparent value of exactly 1 is written as 1. Every other value becomes 0.
        Set(node, "Transparent", area.Transparent == 1 ? 1 : 0);
        WritePosition(node, area, zIndex);
    }

    // The file name alone for a file in the layout's folder, else the full path.
    QString PathValue(const QString& path) const
    {
        if (path.isEmpty())
            return path;
        const QFileInfo file(path);
        if (Options.AbsolutePaths)
            return file.absoluteFilePath();
        // Canonical paths resolve links and "..". When the folder does not exist its canonical
        // path is empty, so the cleaned absolute path is compared with Folder instead.
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        const QString own = QFileInfo(Folder).canonicalFilePath();
        const bool here =
            !folder.isEmpty() ? folder == own : QDir::cleanPath(file.absolutePath()) == Folder;
        return here ? file.fileName() : file.absoluteFilePath();
    }

    // For an XML at "/a/book.xml", picture number 3 "x.png" and no forced extension, the name is
    // "/a/book3.png", and its mask is "/a/book3_msk.png". A forced "tif" gives "/a/book3.tif", and
    // a picture without a suffix gets ".jpg".
    QString ExportName(const TPImage& picture, int number, const char* suffix) const
    {
        QString extension = Options.ForcedExtension;
        if (extension.isEmpty()) {
            const QString own = QFileInfo(picture.FileName).suffix();
            extension = own.isEmpty() ? DefaultExtension : QLatin1Char('.') + own;
        } else if (!extension.startsWith(QLatin1Char('.'))) {
            extension.prepend(QLatin1Char('.'));
        }
        return Folder + QLatin1Char('/') + BaseName + QString::number(number)
               + QLatin1String(suffix) + extension;
    }

    static bool SameFile(const QString& a, const QString& b)
    {
        // A path that does not exist has an empty canonical form, so it never counts as the same
        // file.
        const QString ca = QFileInfo(a).canonicalFilePath();
        return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
    }

    // Writes the picture for target, staged beside it until Publish. True when the file holds
    // the pixels turned already (the value's ImageAngle is then 0); throws when it cannot be
    // written.
    bool Export(TPImage& picture, const QString& target, const QRect& crop, bool cropped,
                const TPATemplateArea& area)
    {
        // The format is the same when no extension is forced, or when the target's suffix matches
        // the picture's suffix without regard to case.
        const bool sameFormat = Options.ForcedExtension.isEmpty()
                                || QFileInfo(target).suffix().compare(
                                       QFileInfo(picture.FileName).suffix(), Qt::CaseInsensitive)
                                       == 0;
        // An uncropped picture whose pixels still match its file is copied byte for byte, without
        // decoding. Its ImageAngle then still applies, so the method returns false.
        if (!cropped && sameFormat && !picture.DiffersFromFile()) {
            // When the target already is the source file, nothing is written or staged.
            if (SameFile(picture.FileName, target))
                return false;
            const QString staging = StagingName(target);
            if (!CopyWholeFile(picture.FileName, staging))
                throw TImagingException(target, QStringLiteral("Export"),
                                        QStringLiteral("cannot be written"));
            Staged.emplace_back(staging, target);
            return false;
        }
        // An empty rect gives the whole bitmap. The bitmap is then encoded by the target's suffix.
        TImage bitmap = picture.CroppedBitmap(cropped ? crop : QRect());
        if (cropped)
            bitmap = AtMostExportDpi(bitmap, area);
        const QString staging = StagingName(target);
        SaveBitmap(bitmap, staging);
        Staged.emplace_back(staging, target);
        return true;
    }

    // A picture of the layout may be another one's target (a layout exported again after an
    // area went): no target is replaced before every picture has been read.
    static QString StagingName(const QString& target)
    {
        const QFileInfo file(target);
        // "/a/book3.jpg" is staged as "/a/.export-book3.jpg", in the same folder, so that Publish
        // only renames within one folder.
        return file.path() + QStringLiteral("/.export-") + file.fileName();
    }

    // No more pixels than 300 dpi of the area's print size; an area without a size sets no
    // bound.
    static TImage AtMostExportDpi(const TImage& bitmap, const TPATemplateArea& area)
    {
        // The limit is centimetres / 2.54 * 300. For a 2.54 cm by 2.54 cm area that is 300 by 300
        // pixels. A 1200 by 600 bitmap gives a factor of min(1, 0.25, 0.5) = 0.25 and is resampled
        // to 300 by 150.
        const double maxWidth = area.Width / 2.54 * ExportDpi;
        const double maxHeight = area.Height / 2.54 * ExportDpi;
        // The negated comparison also catches NaN. A bound below one pixel leaves the bitmap
        // unchanged.
        if (!(maxWidth >= 1.0) || !(maxHeight >= 1.0))
            return bitmap;
        const double factor =
            std::min({1.0, maxWidth / bitmap.Width(), maxHeight / bitmap.Height()});
        if (factor >= 1.0)
            return bitmap;
        return Resample(bitmap, std::max(1, int(std::lround(bitmap.Width() * factor))),
                        std::max(1, int(std::lround(bitmap.Height() * factor))));
    }

    // Value is what goes into the XML: a path, NotExported or empty. Angle is the ImageAngle to
    // record with it.
    struct TWrittenPicture {
        QString Value;
        int Angle = 0;
        bool Cropped = false; // exported as the crop: no crop, no temporary copy
    };

    TWrittenPicture WrittenPicture(TPImage* picture, const TPATemplateArea& area, int number,
                                   bool isMask, bool modified)
    {
        TWrittenPicture out;
        // A missing picture gives an empty value with angle 0 and is never counted as cropped.
        if (!picture)
            return out;
        out.Value = PathValue(picture->FileName);
        out.Angle = picture->ImageAngle;
        // Without ExportPictures the picture keeps its own path and angle.
        if (!Options.ExportPictures)
            return out;
        if (Options.ExportOnlyModified && !modified) {
            out.Value = NotExported;
            return out;
        }
        // A mask is never cropped, so it stays aligned with the whole picture.
        const bool cropped = Options.ExportCropped && !isMask;
        const QString target = ExportName(*picture, number, isMask ? "_msk" : "");
        try {
            if (Export(*picture, target, area.Crop, cropped, area))
                out.Angle = 0;
            out.Value = PathValue(target);
            out.Cropped = cropped;
        } catch (const std::exception&) {
            ExportFailed = true;
        }
        return out;
    }

    void WriteImage(TPXmlNode* page, TPATemplateArea& area, int zIndex)
    {
        // Image and background areas are numbered from 1 in the order they are written. The mask
        // of an area shares its number and differs only by the "_msk" suffix.
        const int number = ++ImageNumber;
        const bool background = area.Kind == akBackground;
        TPImage* picture = area.Picture.get();
        const TWrittenPicture written =
            WrittenPicture(picture, area, number, false, picture && picture->DiffersFromFile());

        TPXmlNode* node = AddNode(page, "Image");
        Set(node, "ID", area.ID);
        SetFlag(node, "Editable", area.Editable);
        SetFlag(node, "Moveable", area.Moveable);
        SetFlag(node, "DefaultName", area.DefaultName);
        SetFlag(node, "LowestZOrder", area.LowestZOrder);
        SetFlag(node, "PublishBack", area.PublishBack);
        Set(node, "FrameRows", area.FrameRows);
        Set(node, "FrameCols", area.FrameCols);
        // An unnamed area with a picture takes the picture file's base name.
        Set(node, "Name",
            area.Name.isEmpty() && picture ? QFileInfo(picture->FileName).completeBaseName()
                                           : area.Name);
        Set(node, "Hint", area.Hint);
        Set(node, "PoolImage", area.PoolImage);
        SetFlag(node, "Modified", area.Modified);
        Set(node, "AreaNr", area.AreaNr);
        Set(node, "Angle", area.Angle);
        Set(node, "TransparentColor", ColorValue(area.TransparentColor));

        TPXmlNode* position = AddNode(node, "Position");
        SetLength(position, "Left", area.Left);
        SetLength(position, "Top", area.Top);
        SetLength(position, "Height", area.Height);
        SetLength(position, "Width", area.Width);
        // A background area also gets a Color and is always written at Z-Index 0, whatever its
        // position in Areas.
        if (background)
            Set(position, "Color", ColorValue(area.Color));
        Set(position, "Z-Index", background ? 0 : zIndex);

        TPXmlNode* value = AddNode(node, "Value", written.Value);
        Set(value, "ImageAngle", written.Angle);
        if (!written.Cropped)
            AddNode(node, "TmpValue", picture ? picture->TmpValue : QString());

        // A mask element is written when a mask object exists, when MaskModified is set, or when
        // MaskID differs from "0". The MaskID case can therefore write an empty mask Value.
        if (area.Mask || area.MaskModified || area.MaskID != QLatin1String("0")) {
            TPImage* mask = area.Mask.get();
            const TWrittenPicture maskWritten = WrittenPicture(
                mask, area, number, true, area.MaskModified || (mask && mask->DiffersFromFile()));
            TPXmlNode* maskNode = AddNode(node, "MaskImage");
            SetFlag(maskNode, "Modified", area.MaskModified);
            Set(maskNode, "ID", area.MaskID);
            Set(maskNode, "Name", QStringLiteral("AlphaMask"));
            Set(maskNode, "Editable", 0);
            AddNode(maskNode, "Value", maskWritten.Value);
        }

        // A crop is written as edges. QRect(10, 20, 100, 50) gives Left 10, Top 20, Right 110,
        // Bottom 70 and Option 1. After a cropped export, a zero rect with Option 0 is written.
        const QRect crop = written.Cropped ? QRect() : area.Crop;
        TPXmlNode* cropNode = AddNode(node, "Crop");
        const bool hasCrop = crop.width() != 0 || crop.height() != 0;
        Set(cropNode, "Option", hasCrop ? 1 : 0);
        Set(cropNode, "Left", crop.left());
        Set(cropNode, "Top", crop.top());
        Set(cropNode, "Right", crop.left() + crop.width());
        Set(cropNode, "Bottom", crop.top() + crop.height());
    }

    TPATemplate& Layout;
    const TPASaveOptions& Options;
    const QString XmlPath;
    const QString Folder;
    const QString BaseName;
    int ImageNumber = 0;
    // Staged holds pairs in the order Export created them, and Publish renames them in that order.
    std::vector<std::pair<QString, QString>> Staged; // staging file, target
};

} // namespace

bool TPATemplate::SaveToFile(const QString& path, const TPASaveOptions& options)
{
    try {
        const QFileInfo given(path);
        const QString xmlPath =
            given.absolutePath() + QLatin1Char('/') + given.completeBaseName() + ".xml";
        TLayoutWriter writer(*this, xmlPath, options);
        const TPXmlDocument document = writer.Build();
        // Pictures are renamed into place before the XML that names them is written. A failed
        // Publish still lets the XML be written, but the call then returns false.
        const bool published = writer.Publish();
        const QByteArray bytes = SerializeDocument(document, false);
        if (bytes.isEmpty() || !WriteWholeFile(xmlPath, bytes))
            return false;
        return published && !writer.ExportFailed;
    } catch (...) {
        return false;
    }
}

} // namespace ovo
