#include "ULayoutXml.h"

#include "UPATemplate.h"
#include "UTemplatePlaceholders.h"

#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace ovo {

namespace {

const QString NotExported = QStringLiteral("NOT EXPORTED");
const QString DefaultExtension = QStringLiteral(".jpg");
constexpr double ExportDpi = 300.0;
constexpr int MaxCropEdge = 1'000'000'000;

// ---- reading

const QString* AttributeOf(const TPXmlNode* node, const char* name)
{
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
    if (node && node->FindChild(QLatin1String(name)))
        ToInt(ChildText(node, name), field);
}

// The lines of a Value, "{" and "}" turned back, at most MaxTextLength characters.
QStringList ReadLines(const TPXmlNode* value)
{
    QStringList lines;
    if (!value)
        return lines;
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

bool InsideFolder(const QString& canonicalFile, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/'))
                               ? canonicalFolder
                               : canonicalFolder + QLatin1Char('/');
    return canonicalFile.startsWith(prefix);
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
        if (!specification || !pages || !pages->FindChild(QStringLiteral("Page"))
            || !specification->FindChild(QStringLiteral("Position")))
            return false;
        ReadSpecification(specification);
        if (!(Layout.PageSettings.Width * Layout.PageSettings.Height > 0))
            return true;
        std::vector<TPXmlNode*> pageNodes;
        pages->FindChildren(QStringLiteral("Page"), pageNodes);
        const int count = int(pageNodes.size());
        for (int i = 0; i < count; ++i) {
            if (!Room())
                break;
            const int page = i + 1;
            TPATemplateArea* pageArea = Add(akPage, page);
            ReadLengthOf(pageNodes[size_t(i)], "Width", pageArea->Width);
            ReadLengthOf(pageNodes[size_t(i)], "Height", pageArea->Height);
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
        if (specification->FindChild(QStringLiteral("Name")))
            l.Name = ChildText(specification, "Name");
        ReadChildInt(specification, "Type", l.Type);
        ReadChildInt(specification, "LayoutType", l.LayoutType);
        ReadChildInt(specification, "Wizard", l.Wizard);
        if (const TPXmlNode* categories = specification->FindChild(QStringLiteral("Categories"))) {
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
            if (!std::isfinite(ParsePointDecimal(*count, None))
                || !std::isfinite(ParsePointDecimal(*size, None)))
                continue;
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
            if (ToInt(size->trimmed().chopped(std::min<qsizetype>(2, size->trimmed().size())),
                      points)
                && points > 0)
                text.Font.setPointSize(points);
        }
        if (const QString* align = AttributeOf(&font, "align")) {
            const QString value = align->trimmed().toLower();
            if (value == QLatin1String("left"))
                text.Alignment = 0;
            else if (value == QLatin1String("right"))
                text.Alignment = 1;
            else if (value == QLatin1String("center"))
                text.Alignment = 2;
        }
        const QString* vertical = AttributeOf(&font, "alignVertical");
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
        if (path.isEmpty())
            return nullptr;
        return std::make_unique<TPImage>(path);
    }

    bool ReadImage(const TPXmlNode& node, const TPXmlNode* position, int page)
    {
        const QString* z = AttributeOf(position, "Z-Index");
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
            area.Crop = QRect(left, top, bound(right) - left, bound(bottom) - top);
        }

        const TPXmlNode* value = node.FindChild(QStringLiteral("Value"));
        if (std::unique_ptr<TPImage> picture = PictureOf(value)) {
            int angle = 0;
            if (ReadInt(value, "ImageAngle", angle); angle % 90 == 0)
                picture->ImageAngle = (angle % 360 + 360) % 360;
            picture->TmpValue = ResolveCopyPath(ChildText(&node, "TmpValue"));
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
            return false;
        }
        Loaded.insert(key, picture.Bitmap);
        return true;
    }

    TPATemplate& Layout;
    const bool LoadPictures;
    const QString Folder;
    QHash<QString, TImage> Loaded;
};

// ---- writing

// Leaves out what XML cannot carry, so that one odd character does not lose the layout.
QString Writable(const QString& text)
{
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

QString FontColorText(const QColor& color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return QStringLiteral("#%1%2%3")
        .arg(rgb.red(), 2, 16, QLatin1Char('0'))
        .arg(rgb.green(), 2, 16, QLatin1Char('0'))
        .arg(rgb.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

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
        document.Root = std::make_unique<TPXmlNode>();
        TPXmlNode* root = AddNode(document.Root.get(), "Layout");
        WriteSpecification(AddNode(root, "Specification"));
        WritePages(AddNode(root, "Pages"));
        return document;
    }

    ~TLayoutWriter()
    {
        for (const auto& [staging, target] : Staged)
            QFile::remove(staging);
    }

    // Moves the staged pictures onto their names; false when one could not be moved.
    bool Publish()
    {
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
        AddNode(specification, "Type", QStringLiteral("1"));
        AddNode(specification, "LayoutType", QString::number(l.LayoutType));
        AddNode(specification, "Wizard", QString::number(l.Wizard));
        TPXmlNode* categories = AddNode(specification, "Categories");
        for (qsizetype i = 0; i < l.Categories.size(); ++i) {
            const QByteArray name = "Level" + QByteArray::number(i + 1);
            AddNode(categories, name.constData(), l.Categories[i]);
        }
        TPXmlNode* spines = AddNode(specification, "SpineWidths");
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
        std::vector<std::vector<int>> byPage(size_t(count) + 1);
        std::vector<const TPATemplateArea*> pageAreas(size_t(count) + 1, nullptr);
        for (size_t i = 0; i < Layout.Areas.size(); ++i) {
            const TPATemplateArea& area = *Layout.Areas[i];
            if (area.Page < 1)
                continue;
            byPage[size_t(area.Page)].push_back(int(i));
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
        Set(font, "Size", QString::number(text.Font.pointSize()) + QStringLiteral("px"));
        Set(font, "align", AlignmentText(text.Alignment));
        if (text.VerticalAlignment == 2)
            Set(font, "alignVertical", QStringLiteral("center"));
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
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        const QString own = QFileInfo(Folder).canonicalFilePath();
        const bool here =
            !folder.isEmpty() ? folder == own : QDir::cleanPath(file.absolutePath()) == Folder;
        return here ? file.fileName() : file.absoluteFilePath();
    }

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
        const QString ca = QFileInfo(a).canonicalFilePath();
        return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
    }

    // Writes the picture for target, staged beside it until Publish. True when the file holds
    // the pixels turned already (the value's ImageAngle is then 0); throws when it cannot be
    // written.
    bool Export(TPImage& picture, const QString& target, const QRect& crop, bool cropped,
                const TPATemplateArea& area)
    {
        const bool sameFormat = Options.ForcedExtension.isEmpty()
                                || QFileInfo(target).suffix().compare(
                                       QFileInfo(picture.FileName).suffix(), Qt::CaseInsensitive)
                                       == 0;
        if (!cropped && sameFormat && !picture.DiffersFromFile()) {
            if (SameFile(picture.FileName, target))
                return false;
            const QString staging = StagingName(target);
            if (!CopyWholeFile(picture.FileName, staging))
                throw TImagingException(target, QStringLiteral("Export"),
                                        QStringLiteral("cannot be written"));
            Staged.emplace_back(staging, target);
            return false;
        }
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
        return file.path() + QStringLiteral("/.export-") + file.fileName();
    }

    // No more pixels than 300 dpi of the area's print size; an area without a size sets no
    // bound.
    static TImage AtMostExportDpi(const TImage& bitmap, const TPATemplateArea& area)
    {
        const double maxWidth = area.Width / 2.54 * ExportDpi;
        const double maxHeight = area.Height / 2.54 * ExportDpi;
        if (!(maxWidth >= 1.0) || !(maxHeight >= 1.0))
            return bitmap;
        const double factor =
            std::min({1.0, maxWidth / bitmap.Width(), maxHeight / bitmap.Height()});
        if (factor >= 1.0)
            return bitmap;
        return Resample(bitmap, std::max(1, int(std::lround(bitmap.Width() * factor))),
                        std::max(1, int(std::lround(bitmap.Height() * factor))));
    }

    struct TWrittenPicture {
        QString Value;
        int Angle = 0;
        bool Cropped = false; // exported as the crop: no crop, no temporary copy
    };

    TWrittenPicture WrittenPicture(TPImage* picture, const TPATemplateArea& area, int number,
                                   bool isMask, bool modified)
    {
        TWrittenPicture out;
        if (!picture)
            return out;
        out.Value = PathValue(picture->FileName);
        out.Angle = picture->ImageAngle;
        if (!Options.ExportPictures)
            return out;
        if (Options.ExportOnlyModified && !modified) {
            out.Value = NotExported;
            return out;
        }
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
        if (background)
            Set(position, "Color", ColorValue(area.Color));
        Set(position, "Z-Index", background ? 0 : zIndex);

        TPXmlNode* value = AddNode(node, "Value", written.Value);
        Set(value, "ImageAngle", written.Angle);
        if (!written.Cropped)
            AddNode(node, "TmpValue", picture ? picture->TmpValue : QString());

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
    std::vector<std::pair<QString, QString>> Staged; // staging file, target
};

} // namespace

QString LengthText(float cm)
{
    return QString::number(double(cm), 'f', 2) + QStringLiteral("cm");
}

bool ReadLength(const QString& text, float& cm)
{
    QString number = text.trimmed();
    number.chop(2);
    const double value = ParsePointDecimal(number, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return false;
    cm = float(value);
    return true;
}

QString StoredText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('<'), QLatin1Char('{'));
    out.replace(QLatin1Char('>'), QLatin1Char('}'));
    return out;
}

QString TextFromStored(const QString& stored)
{
    QString out = stored;
    out.replace(QLatin1Char('{'), QLatin1Char('<'));
    out.replace(QLatin1Char('}'), QLatin1Char('>'));
    return out;
}

QString ResolvePicturePath(const QString& value, const QString& layoutFolder,
                           const QStringList& furtherFolders)
{
    QString name = value.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return QString();
    const QString candidate =
        QDir::isAbsolutePath(name) ? name : QDir(layoutFolder).absoluteFilePath(name);
    const QFileInfo file(candidate);
    const QString canonical = file.canonicalFilePath(); // empty when missing
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QString();
    if (InsideFolder(canonical, layoutFolder))
        return canonical;
    for (const QString& folder : furtherFolders)
        if (InsideFolder(canonical, folder))
            return canonical;
    return QString();
}

QString ResolveCopyPath(const QString& value)
{
    if (value.trimmed().isEmpty())
        return QString();
    const QString path = QDir::fromNativeSeparators(value.trimmed());
    if (!QDir::isAbsolutePath(path))
        return QString();
    return ResolvePicturePath(path, PictureCopyFolder());
}

bool TPATemplate::ReadFromFile(const QString& path, bool loadPictures)
{
    try {
        Clear();
        FileName = QFileInfo(path).absoluteFilePath();
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > MaxFileSize)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.read(MaxFileSize + 1);
        if (bytes.size() > MaxFileSize || bytes.count('<') > MaxTags)
            return false;
        TPXmlParser parser;
        if (!parser.ParseString(bytes) || !parser.Document)
            return false;
        TLayoutReader reader(*this, loadPictures);
        const bool ok = reader.Read(*parser.Document);
        Changed = false;
        return ok;
    } catch (...) {
        return false;
    }
}

bool TPATemplate::SaveToFile(const QString& path, const TPASaveOptions& options)
{
    try {
        const QFileInfo given(path);
        const QString xmlPath =
            given.absolutePath() + QLatin1Char('/') + given.completeBaseName() + ".xml";
        TLayoutWriter writer(*this, xmlPath, options);
        const TPXmlDocument document = writer.Build();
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
