/*
 * Turns a layout XML file into a TPATemplate. ReadFromFile clears the template, bounds the file
 * size and tag count, parses the XML and hands the document to TLayoutReader. The reader reads the
 * Specification first, then walks each Page: every page gets a page area, and each child element
 * with a Position becomes an area of the kind its name gives, up to MaxAreas areas in all. The
 * attribute helpers leave a field untouched when its attribute is absent or does not parse, so the
 * values left by Clear stay. Pictures are decoded only on request, once per file and angle; a
 * failed decode sets Status and ends the read.
 */
#include "ULayoutXml.h"
#include "UPATemplate.h"

#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovo {

namespace {

// With both edges clamped to plus or minus 1e9, a width or height is at most 2e9, which is below
// the int maximum of about 2.147e9.
constexpr int MaxCropEdge = 1'000'000'000;

const QString* AttributeOf(const TPXmlNode* node, const char* name)
{
    // A null node gives no value, so a FindChild result can be passed straight in.
    if (!node)
        return nullptr;
    const TPXmlAttribute* attribute = node->FindAttribute(QLatin1String(name));
    return attribute ? &attribute->Value : nullptr;
}

void ReadText(const TPXmlNode* node, const char* name, QString& field)
{
    if (const QString* value = AttributeOf(node, name))
        field = *value;
}

bool ToInt(const QString& text, int& value)
{
    bool ok = false;
    // Leading and trailing blanks are allowed (" 12 " gives 12), but "12px" fails and leaves value
    // unchanged.
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        value = number;
    return ok;
}

void ReadInt(const TPXmlNode* node, const char* name, int& field)
{
    if (const QString* value = AttributeOf(node, name))
        ToInt(*value, field);
}

void ReadFlag(const TPXmlNode* node, const char* name, bool& field)
{
    int number = 0;
    if (const QString* value = AttributeOf(node, name); value && ToInt(*value, number))
        field = number == 1;
}

void ReadLengthOf(const TPXmlNode* node, const char* name, float& field)
{
    if (const QString* value = AttributeOf(node, name))
        ovo::ReadLength(*value, field);
}

void ReadColor(const TPXmlNode* node, const char* name, QColor& field)
{
    int number = 0;
    if (const QString* value = AttributeOf(node, name); value && ToInt(*value, number))
        field = ColorFromValue(number);
}

// "#RRGGBB"
void ReadFontColor(const TPXmlNode* node, QColor& field)
{
    const QString* value = AttributeOf(node, "Color");
    if (!value)
        return;
    const QString text = value->trimmed();
    bool ok = false;
    // Six hex digits after '#' give the colour; QColor::fromRgb ignores alpha, so the result is
    // opaque.
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    if (text.size() == 7 && text.startsWith(QLatin1Char('#')) && ok)
        field = QColor::fromRgb(QRgb(rgb));
}

QString ChildText(const TPXmlNode* node, const char* name)
{
    const TPXmlNode* child = node ? node->FindChild(QLatin1String(name)) : nullptr;
    return child ? child->Text : QString();
}

void ReadChildInt(const TPXmlNode* node, const char* name, int& field)
{
    // A missing child leaves the field as it was.
    if (node && node->FindChild(QLatin1String(name)))
        ToInt(ChildText(node, name), field);
}

// The lines of a Value, "{" and "}" turned back, at most MaxTextLength characters.
QStringList ReadLines(const TPXmlNode* value)
{
    QStringList lines;
    if (!value)
        return lines;
    // Each line costs its length plus one for the line break. With a budget of 10, "abcdef" uses
    // 7, the next line "wxyz" is cut to "wxy", and the budget drops below zero and ends the loop.
    qsizetype budget = TPATemplate::MaxTextLength;
    std::vector<TPXmlNode*> children;
    value->FindChildren(QStringLiteral("Line"), children);
    for (const TPXmlNode* line : children) {
        if (budget <= 0)
            break;
        const QString text = line->Text.left(budget);
        budget -= text.size() + 1;
        lines << TextFromStored(text);
    }
    return lines;
}

class TLayoutReader {
public:
    TLayoutReader(TPATemplate& layout, bool loadPictures)
        : Layout(layout)
        , LoadPictures(loadPictures)
        , Folder(QFileInfo(layout.FileName).absolutePath())
    {
    }

    bool Read(const TPXmlDocument& document)
    {
        const TPXmlNode* specification = document.NodeAt(QStringLiteral("/Layout/Specification"));
        const TPXmlNode* pages = document.NodeAt(QStringLiteral("/Layout/Pages"));
        // A file without a Specification holding a Position, or without Pages holding at least one
        // Page, is not a layout.
        if (!specification || !pages || !pages->FindChild(QStringLiteral("Page"))
            || !specification->FindChild(QStringLiteral("Position")))
            return false;
        ReadSpecification(specification);
        // A zero, negative or NaN page area ends the read as a success with only the specification
        // filled in.
        if (!(Layout.PageSettings.Width * Layout.PageSettings.Height > 0))
            return true;
        std::vector<TPXmlNode*> pageNodes;
        pages->FindChildren(QStringLiteral("Page"), pageNodes);
        const int count = int(pageNodes.size());
        for (int i = 0; i < count; ++i) {
            // The cap on areas also counts page areas and is checked before each page and each
            // child.
            if (!Room())
                break;
            const int page = i + 1;
            TPATemplateArea* pageArea = Add(akPage, page);
            ReadLengthOf(pageNodes[size_t(i)], "Width", pageArea->Width);
            ReadLengthOf(pageNodes[size_t(i)], "Height", pageArea->Height);
            // Reports the percentage after each page: with 3 pages, 33, 67 and 100.
            if (Layout.Progress)
                Layout.Progress(int(std::lround(page * 100.0 / count)));
            for (const auto& child : pageNodes[size_t(i)]->Children) {
                if (!Room())
                    break;
                if (!ReadArea(*child, page))
                    return false;
            }
        }
        return true;
    }

private:
    // Add does not check the cap, so every caller tests Room first.
    bool Room() const { return int(Layout.Areas.size()) < TPATemplate::MaxAreas; }

    TPATemplateArea* Add(int kind, int page)
    {
        Layout.Areas.push_back(std::make_unique<TPATemplateArea>(&Layout, kind, page));
        return Layout.Areas.back().get();
    }

    void ReadSpecification(const TPXmlNode* specification)
    {
        TPATemplate& l = Layout;
        ReadText(specification, "ID", l.ID);
        const TPXmlNode* position = specification->FindChild(QStringLiteral("Position"));
        ReadLengthOf(position, "Width", l.PageSettings.Width);
        ReadLengthOf(position, "Height", l.PageSettings.Height);
        // Name and Zoom are replaced only when their element exists; an empty element gives an
        // empty value.
        if (specification->FindChild(QStringLiteral("Name")))
            l.Name = ChildText(specification, "Name");
        ReadChildInt(specification, "Type", l.Type);
        ReadChildInt(specification, "LayoutType", l.LayoutType);
        ReadChildInt(specification, "Wizard", l.Wizard);
        if (const TPXmlNode* categories = specification->FindChild(QStringLiteral("Categories"))) {
            // Categories are replaced only when the element is there; only element children count,
            // text and other nodes are skipped.
            l.Categories.clear();
            for (const auto& child : categories->Children)
                if (child->Kind == TPXmlNode::ElementKind)
                    l.Categories << child->Text;
        }
        if (const TPXmlNode* spines = specification->FindChild(QStringLiteral("SpineWidths")))
            ReadSpineWidths(*spines);
        const TPXmlNode* cover = specification->FindChild(QStringLiteral("PhotobookCoverSize"));
        ReadLengthOf(cover, "Left", l.CoverLeft);
        ReadLengthOf(cover, "Top", l.CoverTop);
        ReadLengthOf(cover, "Right", l.CoverRight);
        ReadLengthOf(cover, "Bottom", l.CoverBottom);
        const TPXmlNode* book = specification->FindChild(QStringLiteral("Photobook"));
        ReadFlag(book, "CoverEditable", l.CoverEditable);
        ReadFlag(book, "FirstEditable", l.FirstEditable);
        ReadInt(book, "MaxImageAreas", l.MaxImageAreas);
        ReadInt(book, "MaxTextAreas", l.MaxTextAreas);
        ReadChildInt(specification, "Version", l.Version);
        if (specification->FindChild(QStringLiteral("Zoom")))
            l.Zoom = ChildText(specification, "Zoom");
        if (specification->FindChild(QStringLiteral("Bgcolor"))) {
            int color = 0;
            if (ToInt(ChildText(specification, "Bgcolor"), color))
                l.PageSettings.BackgroundColor = ColorFromValue(color);
        }
        ReadChildInt(specification, "RealPagesOnPage", l.RealPagesOnPage);
    }

    // Counts and sizes are numbers with a point; an item where either is none is left out.
    void ReadSpineWidths(const TPXmlNode& spines)
    {
        // Both lists are cleared and appended in pairs, so SpineCounts[i] and SpineSizes[i] always
        // belong to the same item.
        Layout.SpineCounts.clear();
        Layout.SpineSizes.clear();
        std::vector<TPXmlNode*> items;
        spines.FindChildren(QStringLiteral("Item"), items);
        for (const TPXmlNode* item : items) {
            const QString* count = AttributeOf(item, "Count");
            const QString* size = AttributeOf(item, "Size");
            if (!count || !size)
                continue;
            constexpr double None = std::numeric_limits<double>::quiet_NaN();
            // NaN is the fallback passed in, so an item whose text gives no finite number is left
            // out.
            if (!std::isfinite(ParsePointDecimal(*count, None))
                || !std::isfinite(ParsePointDecimal(*size, None)))
                continue;
            // The trimmed text is stored, not the parsed number.
            Layout.SpineCounts << count->trimmed();
            Layout.SpineSizes << size->trimmed();
        }
    }

    void ReadPosition(const TPXmlNode* position, TPATemplateArea& area)
    {
        ReadLengthOf(position, "Left", area.Left);
        ReadLengthOf(position, "Top", area.Top);
        ReadLengthOf(position, "Width", area.Width);
        ReadLengthOf(position, "Height", area.Height);
        ReadText(position, "Z-Index", area.ZIndex);
        // The cell takes the area's size as it stands after reading, including a width or height
        // left at its previous value.
        area.CellWidth = area.Width;
        area.CellHeight = area.Height;
    }

    // False when a picture to be loaded failed: reading ends there.
    bool ReadArea(const TPXmlNode& node, int page)
    {
        if (node.Kind != TPXmlNode::ElementKind)
            return true;
        const QString& name = node.Name;
        const auto is = [&name](const char* what) {
            return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
        };
        const TPXmlNode* position = node.FindChild(QStringLiteral("Position"));
        if (!position)
            return true;
        if (is("Image"))
            return ReadImage(node, position, page);
        if (is("TextField"))
            ReadTextField(node, position, page);
        else if (is("Line"))
            ReadShape(node, position, Add(akLine, page));
        else if (is("Rectangle"))
            ReadShape(node, position, Add(akRectangle, page));
        else if (is("Ellipse"))
            ReadShape(node, position, Add(akEllipse, page));
        return true;
    }

    void ReadCommon(const TPXmlNode& node, TPATemplateArea& area)
    {
        ReadFlag(&node, "Editable", area.Editable);
        ReadFlag(&node, "Moveable", area.Moveable);
        ReadFlag(&node, "DefaultName", area.DefaultName);
        ReadInt(&node, "Angle", area.Angle);
    }

    void ReadTextField(const TPXmlNode& node, const TPXmlNode* position, int page)
    {
        TPATemplateArea& area = *Add(akText, page);
        ReadCommon(node, area);
        ReadText(&node, "Name", area.Name);
        ReadText(&node, "Hint", area.Hint);
        ReadFlag(&node, "Modified", area.Modified);
        ReadText(&node, "ID", area.ID);
        ReadInt(&node, "AreaNr", area.AreaNr);
        ReadColor(&node, "BgColor", area.Text.BackgroundColor);
        if (const TPXmlNode* font = node.FindChild(QStringLiteral("Font")))
            ReadFont(*font, area);
        ReadPosition(position, area);
        area.Text.Lines = ReadLines(node.FindChild(QStringLiteral("Value")));
    }

    void ReadFont(const TPXmlNode& font, TPATemplateArea& area)
    {
        TPAText& text = area.Text;
        ReadFlag(&font, "Editable", area.FontEditable);
        ReadFontColor(&font, text.FontColor);
        if (const QString* family = AttributeOf(&font, "Family"))
            text.Font.setFamily(*family);
        if (const QString* size = AttributeOf(&font, "Size")) {
            int points = 0;
            // The last two characters (a unit such as "pt") are cut off: "12pt" gives 12, while
            // "9" leaves an empty string and the size is not changed. Only positive sizes are
            // used.
            if (ToInt(size->trimmed().chopped(std::min<qsizetype>(2, size->trimmed().size())),
                      points)
                && points > 0)
                text.Font.setPointSize(points);
        }
        if (const QString* align = AttributeOf(&font, "align")) {
            const QString value = align->trimmed().toLower();
            // An unknown alignment leaves the current value.
            if (value == QLatin1String("left"))
                text.Alignment = 0;
            else if (value == QLatin1String("right"))
                text.Alignment = 1;
            else if (value == QLatin1String("center"))
                text.Alignment = 2;
        }
        const QString* vertical = AttributeOf(&font, "alignVertical");
        // Always set: "center" in any case gives 2, anything else, including no attribute, gives
        // 0.
        text.VerticalAlignment =
            vertical
                    && vertical->trimmed().compare(QLatin1String("center"), Qt::CaseInsensitive)
                           == 0
                ? 2
                : 0;
        int weight = 0;
        if (const QString* value = AttributeOf(&font, "Weight"); value && ToInt(*value, weight))
            text.Font.setBold(weight >= 600);
        bool italic = false;
        bool underline = false;
        bool strikeout = false;
        ReadFlag(&font, "Italic", italic);
        ReadFlag(&font, "Underline", underline);
        ReadFlag(&font, "Strikeout", strikeout);
        // These three are always set, so a missing attribute turns the style off.
        text.Font.setItalic(italic);
        text.Font.setUnderline(underline);
        text.Font.setStrikeOut(strikeout);
    }

    void ReadShape(const TPXmlNode& node, const TPXmlNode* position, TPATemplateArea* area)
    {
        ReadCommon(node, *area);
        ReadColor(&node, "Color", area->LineColor);
        ReadColor(&node, "BgColor", area->BackgroundColor);
        ReadInt(&node, "LineArrow1", area->LineArrow1);
        ReadInt(&node, "LineArrow2", area->LineArrow2);
        ReadLengthOf(&node, "LineWidth", area->LineWidth);
        ReadInt(&node, "LineDirection", area->LineDirection);
        int transparent = 0;
        if (const QString* value = AttributeOf(&node, "Transparent"))
            area->Transparent = ToInt(*value, transparent) && transparent == 1 ? 1 : 0;
        ReadPosition(position, *area);
    }

    std::unique_ptr<TPImage> PictureOf(const TPXmlNode* value) const
    {
        if (!value)
            return nullptr;
        const QString path = ResolvePicturePath(value->Text, Folder, Layout.PictureFolders);
        // A path that does not resolve gives no picture and the area stays without one.
        if (path.isEmpty())
            return nullptr;
        return std::make_unique<TPImage>(path);
    }

    bool ReadImage(const TPXmlNode& node, const TPXmlNode* position, int page)
    {
        const QString* z = AttributeOf(position, "Z-Index");
        // A Z-Index of "0" on the Position makes the image a background area instead of an image
        // area.
        const bool background = z && z->trimmed() == QLatin1String("0");
        TPATemplateArea& area = *Add(background ? akBackground : akImage, page);
        ReadCommon(node, area);
        ReadText(&node, "ID", area.ID);
        ReadFlag(&node, "LowestZOrder", area.LowestZOrder);
        ReadFlag(&node, "PublishBack", area.PublishBack);
        ReadInt(&node, "FrameRows", area.FrameRows);
        ReadInt(&node, "FrameCols", area.FrameCols);
        ReadText(&node, "Name", area.Name);
        ReadText(&node, "Hint", area.Hint);
        ReadInt(&node, "PoolImage", area.PoolImage);
        ReadFlag(&node, "Modified", area.Modified);
        ReadInt(&node, "AreaNr", area.AreaNr);
        ReadColor(&node, "TransparentColor", area.TransparentColor);
        ReadPosition(position, area);
        ReadColor(position, "Color", area.Color);

        if (const TPXmlNode* crop = node.FindChild(QStringLiteral("Crop"))) {
            int left = 0, top = 0, right = 0, bottom = 0;
            ReadInt(crop, "Left", left);
            ReadInt(crop, "Top", top);
            ReadInt(crop, "Right", right);
            ReadInt(crop, "Bottom", bottom);
            // Kept far from the ends of int, so that no edge overflows.
            const auto bound = [](int v) { return std::clamp(v, -MaxCropEdge, MaxCropEdge); };
            left = bound(left);
            top = bound(top);
            // Right and Bottom are edges, turned into a size: Left 10 and Right 110 give a width
            // of 100. Missing edges count as 0.
            area.Crop = QRect(left, top, bound(right) - left, bound(bottom) - top);
        }

        const TPXmlNode* value = node.FindChild(QStringLiteral("Value"));
        if (std::unique_ptr<TPImage> picture = PictureOf(value)) {
            int angle = 0;
            // Only multiples of 90 are taken, brought into 0 to 270: -90 gives 270 and 450 gives
            // 90. A missing ImageAngle leaves angle at 0.
            if (ReadInt(value, "ImageAngle", angle); angle % 90 == 0)
                picture->ImageAngle = (angle % 360 + 360) % 360;
            picture->TmpValue = ResolveCopyPath(ChildText(&node, "TmpValue"));
            // A load failure marks the whole template as failed and stops reading at this area.
            if (LoadPictures && !Load(*picture)) {
                Layout.Status = TPATemplate::StatusPictureFailed;
                return false;
            }
            area.SetPicture(std::move(picture), true);
        }
        if (const TPXmlNode* mask = node.FindChild(QStringLiteral("MaskImage"))) {
            ReadFlag(mask, "Modified", area.MaskModified);
            ReadText(mask, "ID", area.MaskID);
            if (std::unique_ptr<TPImage> picture =
                    PictureOf(mask->FindChild(QStringLiteral("Value")))) {
                if (LoadPictures && !Load(*picture)) {
                    Layout.Status = TPATemplate::StatusMaskFailed;
                    return false;
                }
                area.Mask = std::move(picture);
            }
        }
        return true;
    }

    // A file named by many areas is decoded once; they share its pixels, which are never
    // changed in place.
    bool Load(TPImage& picture)
    {
        const QString key =
            picture.SourceFile() + QLatin1Char('|') + QString::number(picture.ImageAngle);
        if (const auto known = Loaded.constFind(key); known != Loaded.cend()) {
            picture.Bitmap = *known;
            return true;
        }
        try {
            picture.Load();
        } catch (const std::exception&) {
            // Failures are not cached; another area naming the same file tries to decode it again.
            return false;
        }
        Loaded.insert(key, picture.Bitmap);
        return true;
    }

    TPATemplate& Layout;
    const bool LoadPictures;
    const QString Folder;
    // The cache lives as long as the reader, so it is shared only by one read of one file.
    QHash<QString, TImage> Loaded;
};

} // namespace

bool TPATemplate::ReadFromFile(const QString& path, bool loadPictures)
{
    try {
        // Cleared first, so a rejected file leaves an empty template that still carries the file
        // name.
        Clear();
        FileName = QFileInfo(path).absoluteFilePath();
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > MaxFileSize)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // One byte past the limit is read so that a file that grew after the size check is still
        // caught.
        const QByteArray bytes = file.read(MaxFileSize + 1);
        // Each '<' is counted as a tag, which bounds the parser's work before parsing starts.
        if (bytes.size() > MaxFileSize || bytes.count('<') > MaxTags)
            return false;
        TPXmlParser parser;
        if (!parser.ParseString(bytes) || !parser.Document)
            return false;
        TLayoutReader reader(*this, loadPictures);
        const bool ok = reader.Read(*parser.Document);
        // A template just read counts as unchanged, even when reading stopped partway.
        Changed = false;
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace ovo
