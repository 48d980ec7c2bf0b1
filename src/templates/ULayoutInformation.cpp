/*
 * Reads a layout file into a template and gives one order item's code a single place to change,
 * save, export and render that template. TXMLLayoutInterpreter owns the template read from the
 * file. While a previewer is attached through Shown, Template() hands out the previewer's copy,
 * and TakeBack ends that, optionally copying the previewer's state back. TLayoutInformation holds
 * the interpreter through a shared pointer together with a working folder. It saves, exports and
 * renders the template, puts the item's own picture or the customer's pictures into image areas,
 * and counts what has been placed. Copy() gives instances that share the interpreter and are
 * marked Shared, so only the original removes the working folder.
 */
#include "templates/ULayoutInformation.h"

#include "pictures/UCropGeometry.h"
#include "platform/UFolders.h"
#include "templates/UTemplateRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <set>

namespace ovo {

TXMLLayoutInterpreter::TXMLLayoutInterpreter(const QString& layoutFile)
    : LayoutFile(layoutFile)
{
    // Pictures are not decoded here (loadPictures false); Read_ keeps whether the file parsed into
    // a template.
    Read_ = Own.ReadFromFile(layoutFile, false);
    // ReadFromFile clears Changed after reading; setting it again makes the first SaveLayout write
    // the file even when nothing was edited.
    Own.Changed = true;
}

void TXMLLayoutInterpreter::TakeBack(bool keep)
{
    // Without keep, or with no previewer attached, Own stays as it was and only the previewer's
    // pointer is dropped.
    if (Shown && keep) {
        Own.Assign(*Shown);
        Own.Changed = true;
    }
    Shown = nullptr;
    Own.ReleaseCaches();
}

TLayoutInformation::TLayoutInformation(const QString& layoutFile, const QString& workingFolder)
    : WorkingFolder(workingFolder)
    , LayoutFile(layoutFile)
    , Interpreter(std::make_shared<TXMLLayoutInterpreter>(layoutFile))
{
    // For a layoutFile "/x/pkg/layout.xml" the absolute folder is "/x/pkg", so the working folder
    // becomes DataFolder("tmp") joined with "pkg".
    if (WorkingFolder.isEmpty())
        WorkingFolder = QDir(DataFolder(QStringLiteral("tmp")))
                            .filePath(QFileInfo(QFileInfo(layoutFile).absolutePath()).fileName());
}

TLayoutInformation::~TLayoutInformation()
{
    // Only a folder below "tmp" is ours to delete.
    const QString tmp = QDir(DataFolder(QStringLiteral("tmp"))).canonicalPath();
    // canonicalPath is empty for a folder that does not exist, and the empty checks then skip the
    // deletion.
    const QString own = QDir(WorkingFolder).canonicalPath();
    // The trailing '/' keeps "tmp" itself and sibling folders such as "tmp2" from matching; shared
    // copies never delete.
    if (!Shared && !tmp.isEmpty() && !own.isEmpty() && own.startsWith(tmp + QLatin1Char('/')))
        QDir(own).removeRecursively();
}

std::unique_ptr<TLayoutInformation> TLayoutInformation::Copy() const
{
    // The private default constructor leaves Pictures empty; only the folder, file and interpreter
    // are carried over.
    std::unique_ptr<TLayoutInformation> copy(new TLayoutInformation);
    copy->WorkingFolder = WorkingFolder;
    copy->LayoutFile = LayoutFile;
    copy->Interpreter = Interpreter;
    // Marked shared so that destroying the copy leaves the working folder to the original.
    copy->Shared = true;
    return copy;
}

bool TLayoutInformation::SaveLayout(bool force)
{
    TPATemplate& layout = Template();
    // Nothing to write counts as success.
    if (!layout.Changed && !force)
        return true;
    TPASaveOptions options;
    options.ForcedExtension = QStringLiteral(".JPG");
    if (!layout.SaveToFile(LayoutFile, options))
        return false;
    // Changed is cleared only after a successful write, so a failed save is tried again on the
    // next call.
    layout.Changed = false;
    return true;
}

bool TLayoutInformation::ExportLayout(const QString& folder, const QString& prefix, int version)
{
    TPATemplate& layout = Template();
    // The version set here stays in the template after the export; it is not restored like the
    // file name.
    if (version > 0)
        layout.Version = version;
    const QString name =
        prefix.isEmpty() ? QStringLiteral("Layout.xml") : prefix + QStringLiteral("-Layout.xml");
    TPASaveOptions options;
    options.ExportPictures = true;
    options.ExportOnlyModified = true;
    options.ForcedExtension = QStringLiteral(".JPG");
    // Saving under another name must not make the layout forget its own file.
    const QString own = layout.FileName;
    const bool changed = layout.Changed;
    const bool written = layout.SaveToFile(folder + QLatin1Char('/') + name, options);
    layout.FileName = own;
    layout.Changed = changed;
    return written;
}

bool TLayoutInformation::RenderLayout(bool saveFirst, const QString& file, int dpi)
{
    // A failed save stops before any rendering.
    if (saveFirst && !SaveLayout())
        return false;
    return RenderPageToFile(Template(), 1, file, dpi);
}

QStringList
TLayoutInformation::RenderPages(const QString& folder, const QString& prefix,
                                const std::function<bool(int page, int count)>& progress)
{
    const TPATemplate& layout = Template();
    QStringList files;
    const int count = layout.PageCount();
    for (int page = 1; page <= count; ++page) {
        // The page number is padded to at least two digits: page 3 with prefix "A" gives
        // "A-Page03.jpg", page 123 gives "A-Page123.jpg".
        const QString file = folder + QLatin1Char('/') + prefix
                             + QStringLiteral("-Page%1.jpg").arg(page, 2, 10, QLatin1Char('0'));
        // A missing or non-positive horizontal resolution falls back to 300 dpi.
        const int dpi = layout.PageSettings.HorizontalResolution > 0
                            ? layout.PageSettings.HorizontalResolution
                            : 300;
        const bool written = RenderPageToFile(layout, page, file, dpi);
        if (written)
            files.append(file);
        // Progress is asked after each page; on a failed page or a stop every file written so far,
        // including this page, is removed and an empty list is returned.
        if (!written || (progress && !progress(page, count))) {
            for (const QString& done : files)
                QFile::remove(done);
            return {};
        }
    }
    return files;
}

bool TLayoutInformation::IsCustomerArea(const TPATemplateArea& area)
{
    return area.Kind == akImage && area.Editable;
}

const TPATemplateArea* TLayoutInformation::PoolImageArea() const
{
    // Only the first matching area in area order is used by the ratio and size methods below.
    for (const auto& area : Template().Areas)
        if (area->Kind == akImage && !area->Editable && area->PoolImage == 1)
            return area.get();
    return nullptr;
}

double TLayoutInformation::PictureRatio() const
{
    const TPATemplateArea* area = PoolImageArea();
    // 0 means no ratio: either there is no such area or its width is zero. An area 100 wide and
    // 150 high gives 1.5.
    if (!area || area->Width == 0)
        return 0;
    return double(area->Height) / area->Width;
}

float TLayoutInformation::PictureAreaWidth() const
{
    const TPATemplateArea* area = PoolImageArea();
    // 1 stands in for both sizes when the layout has no such area.
    return area ? area->Width : 1.0f;
}

float TLayoutInformation::PictureAreaHeight() const
{
    const TPATemplateArea* area = PoolImageArea();
    return area ? area->Height : 1.0f;
}

void TLayoutInformation::BindPicture(bool cropOn, const QRect& crop, const QString& file, bool save)
{
    TPATemplate& layout = Template();
    // Unlike PoolImageArea, every matching area is bound, each to its own TPImage of the same
    // file.
    for (const auto& area : layout.Areas) {
        if (area->Kind != akImage || area->Editable || area->PoolImage != 1)
            continue;
        area->SetPicture(std::make_shared<TPImage>(file), true);
        area->Crop = cropOn ? crop : QRect();
        // The cached rendering is dropped so that the new picture and crop show up.
        area->Cache.Clear();
    }
    // Marked changed even when no area matched.
    layout.Changed = true;
    if (save)
        SaveLayout();
}

int TLayoutInformation::FillAreas(const TImagePoolEntries& entries, bool overwrite,
                                  const QList<QImage>& thumbnails,
                                  const std::function<bool(int done, int total)>& progress,
                                  QStringList* unreadable)
{
    TPATemplate& layout = Template();
    int total = 0;
    // The total uses the same test as the loop below, so progress gets a fixed total of the areas
    // that may be filled.
    for (const auto& area : layout.Areas)
        if (IsCustomerArea(*area) && (overwrite || !area->Picture))
            ++total;
    // next runs across all areas, so each entry is used at most once and entries are taken
    // strictly in list order.
    int next = 0;
    int filled = 0;
    for (const auto& area : layout.Areas) {
        if (!IsCustomerArea(*area) || (area->Picture && !overwrite))
            continue;
        // The next entry that gives a picture; a broken file must not leave an area that
        // looks filled and prints empty.
        std::shared_ptr<TPImage> picture;
        TImagePoolEntryPtr entry;
        QImage thumbnail;
        QSize size;
        bool emptied = false;
        // Ends at the first readable picture, at an empty entry that empties the area, or when the
        // entries run out.
        while (next < entries.size() && !picture && !emptied) {
            entry = entries.at(next);
            // QList::value gives a null image when there are fewer thumbnails than entries.
            thumbnail = thumbnails.value(next);
            ++next;
            if (!entry || entry->FileName.isEmpty()) {
                // Overwriting empties the area; otherwise the entry is simply passed over.
                emptied = overwrite;
                continue;
            }
            auto candidate = std::make_shared<TPImage>(entry->FileName);
            try {
                candidate->ReadInfo();
                size = QSize(candidate->PixelWidth, candidate->PixelHeight);
                picture = candidate;
            } catch (const TImagingException&) {
                if (unreadable)
                    unreadable->append(entry->FileName);
            }
        }
        if (emptied) {
            area->Picture.reset();
            area->Crop = QRect();
            area->Cache.Clear();
            continue;
        }
        // Entries are used up: this area and all later ones stay as they are.
        if (!picture)
            break;
        area->SetPicture(picture, true);
        // The proportions in tenths of the area's units: an area 40.25 by 30 gives 403 by 300.
        const QSize aspect(int(std::lround(area->Width * 10)), int(std::lround(area->Height * 10)));
        // A picture whose pixel size came out empty gets no crop.
        area->Crop = size.isEmpty() ? QRect() : DefaultCrop(size, aspect);
        area->Cache.Clear();
        area->Modified = true;
        // Only a picture actually placed is added, with its thumbnail, to the item's picture list.
        Pictures.Add(*entry, thumbnail);
        ++filled;
        if (progress && !progress(filled, total))
            break;
    }
    // Set even when nothing was filled or emptied.
    layout.Changed = true;
    return filled;
}

bool TLayoutInformation::HasFilledArea() const
{
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && area->Picture)
            return true;
    return false;
}

bool TLayoutInformation::HasEmptyArea() const
{
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && !area->Picture)
            return true;
    return false;
}

int TLayoutInformation::DistinctPictures() const
{
    std::set<QString> names;
    // Unlike HasFilledArea, only areas flagged Modified are counted; areas holding a.jpg, a.jpg
    // and b.jpg give 2 here and 3 in FilledAreaCount.
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && area->Modified && area->Picture)
            names.insert(area->Picture->FileName);
    return int(names.size());
}

int TLayoutInformation::FilledAreaCount() const
{
    int count = 0;
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && area->Modified && area->Picture)
            ++count;
    return count;
}

bool TLayoutInformation::HasSeveralAreas() const
{
    int count = 0;
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && ++count > 1)
            return true;
    return false;
}

TImagePoolEntries TLayoutInformation::PlacedEntries() const
{
    TImagePoolEntries out;
    for (const auto& area : Template().Areas)
        if (IsCustomerArea(*area) && area->Picture)
            if (TImagePoolEntryPtr entry = ImageDirectory().Find(area->Picture->FileName))
                out.append(entry);
    return out;
}

} // namespace ovo
