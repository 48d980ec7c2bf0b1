/*
 * Keeps the order's items (prints and layout products) in order, together with the selection as
 * indices into them, and changes them on behalf of the main window. CreateItems opens files in
 * small chunks through the injected opener, NewItem turns each opened picture into an item and
 * Insert places it; AddLayoutItem and FillLayout build layout products instead. Busy marks a
 * running batch, during which new files are parked in Deferred and the selection commands do
 * nothing. Each change sets OrderChanged and emits Changed. PictureOpener supplies an opener that
 * decodes previews on another thread while the window keeps painting.
 */
#include "UOrderList.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutInstance.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "environment/UWaitWindow.h"
#include "foundation/UTools.h"
#include "pictures/UImagingToolkit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>
#include <future>

namespace ovo {

namespace {

// More files than this show the cancellable wait window.
constexpr int QuietBatch = 5;
// Pictures opened together: enough to keep both cores decoding, few enough that a cancel
// is felt at once.
constexpr int OpenAhead = 4;

// Text 6043, with its German wording given alongside, for layout products that cannot be added to
// the list.
QString TemplatesNotYet()
{
    return TextOr(6043, QStringLiteral("Gestaltete Produkte wie Fotobücher können mit dieser "
                                       "Version noch nicht bestellt werden. Bitte wählen Sie ein "
                                       "Fotoformat."));
}

// Layout kinds 1 and 3 count as templates, but only kind 1 is built by AddLayoutItem; kind 3 only
// gets the TemplatesNotYet message.
bool IsTemplate(const TFormatSpecification& format)
{
    return format.LayoutKind == 1 || format.LayoutKind == 3;
}

} // namespace

// The opener is stored and called once per chunk of files, and once by ReplacePicture;
// PictureOpener builds the usual one.
TOrderList::TOrderList(TSettings& settings, TOpener opener)
    : Settings(settings)
    , Open(std::move(opener))
{
}

TOrderList::~TOrderList() = default;

// The two start settings that SetFormat and DefaultCrop take for every item this list creates or
// reformats.
TItemChoices TOrderList::Choices() const
{
    return {Settings.Start.FullImgStd, Settings.Start.IntelligentAlwaysCrop};
}

// A positive CS_MAXORDERPERPRINT is the limit; zero or a negative value falls back to 100.
// Example: 0 gives 100, 250 gives 250.
int TOrderList::MaximumCopies() const
{
    const int maximum = Individualization().Number(QStringLiteral("CS_MAXORDERPERPRINT"));
    return maximum > 0 ? maximum : 100;
}

// One copy, format asked for when the settings allow, format applied; with the default target
// index the items are appended.
int TOrderList::AddPictures(const QStringList& files, int targetIndex)
{
    return CreateItems(files, true, 1, QString(), true, targetIndex);
}

// Returns the number of items added, counting one layout item as 1 however many files filled it.
int TOrderList::CreateItems(const QStringList& files, bool askFormat, int copies,
                            const QString& formatKey, bool applyFormat, int targetIndex)
{
    if (files.isEmpty())
        return 0;
    if (Busy) {
        // A source that fires while a batch runs (the watch folder, a drop) comes after it.
        Deferred += files;
        // These files are not lost: the running batch adds them at its end and counts them in its
        // own result.
        return 0;
    }
    QString key = formatKey;
    // The format question comes only when no key was passed and a chooser is set; an empty answer
    // cancels the whole batch. The answer brings both the key and the copies.
    if (askFormat && Settings.Start.ShowAppDlg && key.isEmpty() && ChooseFormat) {
        const auto chosen = ChooseFormat();
        if (!chosen)
            return 0;
        key = chosen->first;
        copies = chosen->second;
    }
    // Without a chosen or passed key the list's current format is used.
    if (key.isEmpty())
        key = CurrentFormatKey;
    if (const TFormatSpecification* format = Catalogue().FindFormat(key);
        format && IsTemplate(*format)) {
        // All files go into one layout item, so the result is 1 or 0, not the file count.
        if (format->LayoutKind == 1)
            return AddLayoutItem(key, files, copies, targetIndex) ? 1 : 0;
        ShowMessageDialog(TemplatesNotYet(), mkInformation, mbOK);
        return 0;
    }

    // Example: 6 files show the progress window, 5 do not.
    const bool progress = files.size() > QuietBatch;
    TWaitWindow& wait = WaitWindowMode(TWaitWindow::ProgressMode);
    if (progress) {
        wait.SetRange(int(files.size()));
        wait.Show();
    }
    // The selection is rebuilt from the indices of the new items.
    Busy = true;
    Selected.clear();
    int added = 0;
    bool aborted = false;
    QList<std::pair<QString, TPictureProblem>> refused; // told together at the end
    // Chunks of OpenAhead files: 10 files open as 0-3, 4-7 and 8-9. A cancel ends the current
    // chunk and the outer loop at once.
    for (qsizetype first = 0; first < files.size() && !aborted; first += OpenAhead) {
        const QStringList chunk = files.mid(first, OpenAhead);
        std::vector<TOpenedPicture> opened;
        try {
            // An opener that throws makes every file of the chunk refused.
            opened = Open(chunk);
        } catch (const std::exception&) {
            opened.clear();
        }
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const QString& file = chunk.at(i);
            // A file the opener returned no result for counts as damaged.
            const TPictureProblem problem =
                size_t(i) < opened.size() ? opened[size_t(i)].Problem : TPictureProblem::Damaged;
            try {
                if (size_t(i) >= opened.size())
                    throw std::runtime_error("not opened");
                std::unique_ptr<TNodeStructure> item =
                    NewItem(file, opened[size_t(i)], key, applyFormat, copies);
                // With a target, new items go in one after the other: target 2 gives 2, 3, 4.
                // Without one they are appended.
                const int index = targetIndex >= 0 ? targetIndex + added : Count();
                Insert(std::move(item), index);
                Selected.append(index);
                ++added;
            } catch (const std::exception&) {
                refused.append(
                    {file, problem == TPictureProblem::None ? TPictureProblem::Damaged : problem});
            }
            if (progress) {
                wait.Step();
                if (wait.Aborted()) {
                    aborted = true;
                    break;
                }
            }
        }
    }
    if (progress)
        wait.Hide();
    // Busy is cleared before the deferred files are added, else AddPictures would only defer them
    // again.
    Busy = false;
    // Changed is emitted even when nothing was added, so views also redraw after a refused or
    // cancelled batch.
    if (added > 0)
        OrderChanged = true;
    Q_EMIT Changed();
    if (!refused.isEmpty())
        ShowMessageDialog(RefusedPicturesText(refused), mkError, mbOK);
    // std::exchange empties Deferred first, so files arriving during the nested batch are
    // collected afresh. That batch replaces the selection with its own items.
    if (!Deferred.isEmpty())
        added += AddPictures(std::exchange(Deferred, {}));
    return added;
}

// Throws when the opener reported an error or a width or height below 1; CreateItems turns that
// into a refused file. Copies are clamped to 1 and MaximumCopies: 0 gives 1, 250 with a limit of
// 100 gives 100.
std::unique_ptr<TNodeStructure> TOrderList::NewItem(const QString& file,
                                                    const TOpenedPicture& picture,
                                                    const QString& formatKey, bool applyFormat,
                                                    int copies)
{
    auto item = std::make_unique<TNodeStructure>();
    if (!picture.Error.isEmpty() || picture.PixelSize.width() < 1 || picture.PixelSize.height() < 1)
        throw std::runtime_error("no picture size");
    item->PicturePath = file;
    item->SourcePath = file;
    item->DisplayName = QFileInfo(ExactName(file)).fileName();
    item->PixelWidth = picture.PixelSize.width();
    item->PixelHeight = picture.PixelSize.height();
    item->Thumbnail = picture.Preview;
    // Upright as the camera meant it: crop and print follow the turn.
    item->Rotation = picture.Rotation;
    if (applyFormat)
        item->SetFormat(formatKey, Choices());
    item->SetCopies(std::clamp(copies, 1, MaximumCopies()));
    // The default crop needs a format; without applyFormat, or when SetFormat set none, the item
    // keeps no crop.
    if (item->Format())
        item->DefaultCrop(Choices());
    item->Refresh();
    return item;
}

// Out-of-range indices are clamped: -1 inserts first, anything past the end appends.
void TOrderList::Insert(std::unique_ptr<TNodeStructure> item, int index)
{
    index = std::clamp(index, 0, Count());
    Items.insert(Items.begin() + index, std::move(item));
}

// False for unknown keys and for layout kinds other than 1, and when the layout cannot be created,
// in which case the message names the format after a '\r'.
bool TOrderList::AddLayoutItem(const QString& formatKey, const QStringList& pictures, int copies,
                               int targetIndex)
{
    const TFormatSpecification* format = Catalogue().FindFormat(formatKey);
    if (!format || format->LayoutKind != 1)
        return false;
    std::shared_ptr<TLayoutInformation> layout = NewLayoutInstance(*format);
    if (!layout) {
        ShowMessageDialog(TextOr(25333, QStringLiteral("Die Vorlage dieses Produkts kann nicht "
                                                       "geöffnet werden:"))
                              + QLatin1Char('\r') + format->Name,
                          mkError, mbOK);
        return false;
    }
    // The pictures are placed before the item is built so its first thumbnail already shows them.
    FillLayout(*layout, pictures);

    auto item = std::make_unique<TNodeStructure>();
    item->Layout = layout;
    item->PicturePath = layout->LayoutFile;
    item->SourcePath = layout->LayoutFile;
    item->DisplayName = format->Name;
    item->SetFormat(formatKey, Choices());
    item->SetCopies(std::clamp(copies, 1, MaximumCopies()));
    RefreshLayoutThumbnail(*item);
    item->Refresh();
    const int index = targetIndex >= 0 ? std::min(targetIndex, Count()) : Count();
    Insert(std::move(item), index);
    // The selection becomes just the new item, at its clamped index.
    Selected = {index};
    OrderChanged = true;
    Q_EMIT Changed();
    return true;
}

// Builds two lists parallel to pictures: a pool entry (the tray's when it knows the file, else a
// new one) and a thumbnail taken from the first item showing that file, or a null image. Files the
// layout could not read are reported as not a picture when they exist and not found otherwise,
// after the layout has been saved.
void TOrderList::FillLayout(TLayoutInformation& layout, const QStringList& pictures) const
{
    // The tray's entries where the pictures came from there, and the thumbnails at hand.
    TImagePoolEntries entries;
    QList<QImage> thumbnails;
    for (const QString& file : pictures) {
        TImagePoolEntryPtr entry = ImageDirectory().Find(file);
        entries.append(entry ? entry : std::make_shared<TImagePoolEntry>(file));
        QImage thumbnail;
        for (const auto& item : Items)
            if (item->PicturePath == file && !item->Thumbnail.isNull()) {
                thumbnail = item->Thumbnail;
                break;
            }
        thumbnails.append(thumbnail);
    }
    QStringList unreadable;
    layout.FillAreas(entries, false, thumbnails, {}, &unreadable);
    layout.SaveLayout();
    if (!unreadable.isEmpty()) {
        QList<std::pair<QString, TPictureProblem>> refused;
        for (const QString& file : unreadable)
            refused.append({file, QFileInfo::exists(file) ? TPictureProblem::NotAPicture
                                                          : TPictureProblem::NotFound});
        ShowMessageDialog(RefusedPicturesText(refused), mkError, mbOK);
    }
}

// Returns how many areas were newly filled: 3 filled before and 7 after gives 4. An invalid index
// or an item without layout gives 0.
int TOrderList::FillLayoutItem(int index, const QStringList& pictures)
{
    if (index < 0 || index >= Count() || !Item(index).Layout)
        return 0;
    TNodeStructure& item = Item(index);
    const int before = item.Layout->FilledAreaCount();
    FillLayout(*item.Layout, pictures);
    const int placed = item.Layout->FilledAreaCount() - before;
    RefreshLayoutThumbnail(item);
    OrderChanged = true;
    Q_EMIT Changed();
    return placed;
}

// Called after the layout was edited elsewhere: saves it and redraws the tile; invalid indices and
// plain prints are ignored.
void TOrderList::LayoutEdited(int index)
{
    if (index < 0 || index >= Count() || !Item(index).Layout)
        return;
    TNodeStructure& item = Item(index);
    item.Layout->SaveLayout();
    RefreshLayoutThumbnail(item);
    OrderChanged = true;
    Q_EMIT Changed();
}

// Renders the first page to thumb.jpg in the layout's working folder; the pixel size becomes the
// thumbnail's. If rendering or reading fails, the old thumbnail and size stay.
void TOrderList::RefreshLayoutThumbnail(TNodeStructure& item)
{
    if (!item.Layout)
        return;
    // The first page at 20 dpi, as the tile shows it.
    const QString file = item.Layout->WorkingFolder + QStringLiteral("/thumb.jpg");
    if (!item.Layout->RenderLayout(false, file, 20))
        return;
    const QImage thumbnail(file);
    if (thumbnail.isNull())
        return;
    item.Thumbnail = thumbnail;
    item.PixelWidth = thumbnail.width();
    item.PixelHeight = thumbnail.height();
}

// With no items any key is accepted, even an unknown one; with items an unknown key is refused
// without a message. Each item with a format must share or be compatible with the wanted product
// group, and, unless mixing is allowed, must not differ in a non-empty Category2 unless either
// side is a template. onlyUnselected skips the items the change is about to replace.
bool TOrderList::CanUseFormat(const QString& key, bool silent, bool onlyUnselected) const
{
    if (Items.empty())
        return true;
    const TFormatSpecification* wanted = Catalogue().FindFormat(key);
    if (!wanted)
        return false;
    const bool mixCategories =
        Individualization().Flag(QStringLiteral("CS_ALLOWMIXINGOFCATEGORIES"));
    for (int index = 0; index < Count(); ++index) {
        if (onlyUnselected && Selected.contains(index))
            continue;
        const TFormatSpecification* format = Item(index).Format();
        if (!format)
            continue;
        if (format->ProductGroup != wanted->ProductGroup
            && !Catalogue().IsCompatible(format->ProductGroup, wanted->ProductGroup)) {
            if (!silent)
                ShowMessageDialog(Text(21105), mkError, mbOK);
            return false;
        }
        if (!mixCategories && !format->Category2.isEmpty() && !wanted->Category2.isEmpty()
            && format->Category2 != wanted->Category2 && !IsTemplate(*format)
            && !IsTemplate(*wanted)) {
            if (!silent)
                ShowMessageDialog(Text(21114), mkError, mbOK);
            return false;
        }
    }
    return true;
}

// A template of kind 1 makes a new layout item from the selected plain prints, with at least one
// copy (ChangeFormat's -1 becomes 1). An unknown key changes nothing and emits nothing.
void TOrderList::ApplyFormat(const QString& key, int copies, bool keepCrop)
{
    const TFormatSpecification* format = Catalogue().FindFormat(key);
    if (!format)
        return;
    if (IsTemplate(*format)) {
        if (format->LayoutKind != 1) {
            ShowMessageDialog(TemplatesNotYet(), mkInformation, mbOK);
            return;
        }
        // The selected prints stay; their pictures fill a new item of the product.
        QStringList pictures;
        for (int index : Selected)
            if (!Item(index).Layout)
                pictures.append(Item(index).PicturePath);
        AddLayoutItem(key, pictures, std::max(copies, 1));
        return;
    }
    Busy = true;
    for (int index : Selected) {
        TNodeStructure& item = Item(index);
        // A book stays a book: its layout is no picture to print.
        if (item.Layout)
            continue;
        // The crop is read before SetFormat because setting the format may replace it.
        const TCropRect kept = item.CropRect;
        item.SetFormat(key, Choices());
        if (keepCrop && !kept.IsEmpty()) {
            // The old crop's place, in the new format's proportions.
            int width = int(std::lround(item.FormatWidth() * 100));
            int height = int(std::lround(item.FormatHeight() * 100));
            if ((kept.Width() < kept.Height()) == (width > height))
                std::swap(width, height);
            const QRect fitted =
                FitToAspect(QRect(kept.Left, kept.Top, kept.Width(), kept.Height()), width, height);
            // The crop keeps right and bottom edges, so they are left plus width and top plus
            // height.
            item.CropRect = {fitted.left(), fitted.top(), fitted.left() + fitted.width(),
                             fitted.top() + fitted.height()};
        }
        // A negative count leaves each item's copies as they are.
        if (copies >= 0)
            item.SetCopies(std::clamp(copies, 1, MaximumCopies()));
        item.Refresh();
    }
    Busy = false;
    OrderChanged = true;
    Q_EMIT Changed();
}

// Refused while a batch runs and when a selected item's new format could not join the unselected
// ones, with that check's message. The crop question comes only for user changes with
// CS_FORMATCHANGEWARNING set and some selected item cropped: Yes keeps the crops, No drops them,
// any other answer cancels. Non-user changes never keep crops.
bool TOrderList::ChangeFormat(const QString& key, bool userChange)
{
    if (Busy)
        return false;
    // A format that cannot join the order is refused before anything about it is asked.
    if (!CanUseFormat(key, false, true))
        return false;
    bool keepCrop = userChange;
    if (userChange && Individualization().Flag(QStringLiteral("CS_FORMATCHANGEWARNING"))
        && std::any_of(Selected.begin(), Selected.end(),
                       [this](int index) { return Item(index).EffectiveCropActive(); })) {
        switch (ShowMessageDialog(Text(25010), mkQuestion, mbYes | mbNo | mbAbort)) {
        case mrYes:
            break;
        case mrNo:
            keepCrop = false;
            break;
        default:
            return false;
        }
    }
    if (userChange)
        OrderChanged = true;
    // The key also becomes the format for files added later without one.
    CurrentFormatKey = key;
    ApplyFormat(key, -1, keepCrop);
    return true;
}

// Analogue suits every format, Digital and Variable only variable ones, Free only formats whose
// MinHeight is above 0 and MaxHeight above MinHeight; any other type is refused.
bool TOrderList::AllowsCroppingType(const TFormatSpecification& format, quint8 type)
{
    switch (type) {
    case TNodeStructure::Analogue:
        return true;
    case TNodeStructure::Digital:
    case TNodeStructure::Variable:
        return format.IsVariable();
    case TNodeStructure::Free:
        return format.MinHeight > 0 && format.MaxHeight > format.MinHeight;
    default:
        return false;
    }
}

// Types outside Analogue to Free are ignored; each selected item gets the default crop of its new
// type.
void TOrderList::SetCroppingTypeOfSelected(quint8 type)
{
    if (Busy || type < TNodeStructure::Analogue || type > TNodeStructure::Free)
        return;
    for (int index : Selected) {
        TNodeStructure& item = Item(index);
        item.CroppingType = type;
        item.DefaultCrop(Choices());
        item.Refresh();
    }
    OrderChanged = true;
    Q_EMIT Changed();
}

// Copies are clamped once for all selected items; Changed is emitted even with an empty selection.
void TOrderList::SetCopiesOfSelected(int copies)
{
    if (Busy)
        return;
    const int clamped = std::clamp(copies, 1, MaximumCopies());
    for (int index : Selected) {
        Item(index).SetCopies(clamped);
        Item(index).Refresh();
    }
    OrderChanged = true;
    Q_EMIT Changed();
}

// Copies go to the end of the list and become the selection; items without content or whose format
// cannot join the order are skipped, the latter with a message. A layout item whose format is gone
// or whose layout cannot be created is skipped without one.
void TOrderList::DuplicateSelected()
{
    QList<int> copies;
    for (int index : Selected) {
        const TNodeStructure& source = Item(index);
        if (!source.HasContent() || !CanUseFormat(source.FormatKey, false, false))
            continue;
        auto item = std::make_unique<TNodeStructure>();
        item->SetFormat(source.FormatKey, Choices());
        item->SetCopies(source.Copies);
        item->PicturePath = source.PicturePath;
        item->SourcePath = source.SourcePath;
        item->DisplayName = source.DisplayName;
        item->PixelWidth = source.PixelWidth;
        item->PixelHeight = source.PixelHeight;
        item->Thumbnail = source.Thumbnail;
        item->CroppingType = source.CroppingType;
        item->Rotation = source.Rotation;
        item->CropActive = source.CropActive;
        item->CropActiveDefault = source.CropActiveDefault;
        item->CropRect = source.CropRect;
        if (source.Layout) {
            // A copy of a book is a book of its own: its own working copy of the layout.
            std::shared_ptr<TLayoutInformation> layout =
                source.Format() ? NewLayoutInstance(*source.Format()) : nullptr;
            if (!layout)
                continue;
            // The template is copied into the new instance, marked changed and saved, and the
            // item's paths point at the new layout file, so editing one book leaves the other
            // alone.
            layout->Template().Assign(source.Layout->Template());
            layout->Template().Changed = true;
            layout->SaveLayout();
            item->Layout = layout;
            item->PicturePath = layout->LayoutFile;
            item->SourcePath = layout->LayoutFile;
        }
        item->ComputePrintSize();
        item->Refresh();
        // The index is taken before Insert appends, so it is the copy's position.
        copies.append(Count());
        Insert(std::move(item), Count());
    }
    if (copies.isEmpty())
        return;
    Selected = copies;
    OrderChanged = true;
    Q_EMIT Changed();
}

// False without a question for an empty selection; only No keeps the items, any other answer of
// AskOnce deletes them.
bool TOrderList::DeleteSelected()
{
    if (Selected.isEmpty())
        return false;
    TSettingsTree tree;
    if (AskOnce(tree, Text(1027), mkQuestion, mbYes | mbNo, -1, -1) == mrNo)
        return false;
    RemoveSelected();
    return true;
}

void TOrderList::RemoveSelected()
{
    Remove(Selected);
    Selected.clear();
    OrderChanged = true;
    Q_EMIT Changed();
}

// False only when the user declines; OrderChanged is reset because no items are left.
bool TOrderList::RemoveAll(bool ask)
{
    // An empty order has nothing to lose: no question then.
    if (ask && !Items.empty() && ShowMessageDialog(Text(69), mkQuestion, mbOK | mbCancel) != mrOk)
        return false;
    while (!Items.empty())
        Items.pop_back();
    Selected.clear();
    OrderChanged = false;
    Q_EMIT Changed();
    return true;
}

// Changes only the selection; no Changed is emitted.
void TOrderList::SelectAll()
{
    Selected.clear();
    for (int index = 0; index < Count(); ++index)
        Selected.append(index);
}

// Erasing from the highest index down keeps the lower indices valid: {1, 3} erases 3, then 1.
// Indices out of range are skipped.
void TOrderList::Remove(const QList<int>& indices)
{
    QList<int> sorted = indices;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    for (int index : sorted)
        if (index >= 0 && index < Count())
            Items.erase(Items.begin() + index);
}

// Items change only when the new surface is not 0 and some item has another non-zero surface.
// Every item's twin (same Group, new surface, first found) is looked up before any item changes,
// so a missing twin refuses the switch with nothing changed. Items without format or with surface
// 0 keep theirs. The catalogue is then reloaded for the new surface and the ordered prints
// recounted.
bool TOrderList::ChangeSurface(quint8 newSurface, quint8 oldSurface)
{
    Q_UNUSED(oldSurface);
    TCatalogue& catalogue = Catalogue();
    const TWaitShown wait(TWaitWindow::AlternativeMode);
    const bool anyOther = std::any_of(Items.begin(), Items.end(), [&](const auto& item) {
        const TFormatSpecification* format = item->Format();
        return format && format->Surface != 0 && format->Surface != newSurface;
    });
    if (newSurface != 0 && anyOther) {
        // Every item needs its twin in the new surface before any of them changes.
        std::vector<QString> twins;
        for (const auto& item : Items) {
            const TFormatSpecification* format = item->Format();
            if (!format || format->Surface == 0) {
                twins.push_back(QString());
                continue;
            }
            const QList<TFormatSpecification*> formats = catalogue.Formats();
            const auto twin = std::find_if(formats.begin(), formats.end(), [&](auto* other) {
                return other->Group == format->Group && other->Surface == newSurface;
            });
            if (twin == formats.end()) {
                ShowMessageDialog(Text(21120), mkError, mbOK);
                return false;
            }
            twins.push_back((*twin)->Key);
        }
        for (size_t i = 0; i < Items.size(); ++i) {
            if (!twins[i].isEmpty()) {
                Items[i]->SetFormat(twins[i], Choices());
                Items[i]->Refresh();
            }
        }
    }
    catalogue.LoadCatalogue(newSurface);
    catalogue.RecountOrderedPrints(FormatCopies());
    Q_EMIT Changed();
    return true;
}

// One pair per item in list order, so a key appears as often as items use it.
QList<QPair<QString, int>> TOrderList::FormatCopies() const
{
    QList<QPair<QString, int>> copies;
    for (const auto& item : Items)
        copies.append({item->FormatKey, item->Copies});
    return copies;
}

// The opened picture is checked as NewItem does and a failure shown with the same classification
// as in CreateItems. On success the item keeps its format and copies but gets a fresh default crop
// and loses its missing mark.
bool TOrderList::ReplacePicture(int index, const QString& file)
{
    if (Busy || index < 0 || index >= Count())
        return false;
    std::vector<TOpenedPicture> opened;
    try {
        opened = Open({file});
    } catch (const std::exception&) {
        opened.clear();
    }
    if (opened.empty() || !opened.front().Error.isEmpty() || opened.front().PixelSize.width() < 1
        || opened.front().PixelSize.height() < 1) {
        const TPictureProblem problem =
            opened.empty() || opened.front().Problem == TPictureProblem::None
                ? TPictureProblem::Damaged
                : opened.front().Problem;
        ShowMessageDialog(RefusedPicturesText({{file, problem}}), mkError, mbOK);
        return false;
    }
    const TOpenedPicture& picture = opened.front();
    TNodeStructure& item = Item(index);
    item.PicturePath = file;
    item.SourcePath = file;
    item.DisplayName = QFileInfo(ExactName(file)).fileName();
    item.PixelWidth = picture.PixelSize.width();
    item.PixelHeight = picture.PixelSize.height();
    item.Thumbnail = picture.Preview;
    item.Rotation = picture.Rotation;
    item.PictureGone = false;
    item.CropRect = TCropRect();
    if (item.Format())
        item.DefaultCrop(Choices());
    item.Refresh();
    OrderChanged = true;
    Q_EMIT Changed();
    return true;
}

// Marks items whose file has vanished or come back; layout items are checked through their layout
// file. Changed is emitted only when some mark flipped.
void TOrderList::CheckPictures()
{
    bool changed = false;
    for (const auto& item : Items) {
        if (item->PicturePath.isEmpty())
            continue;
        const bool gone = !QFileInfo::exists(item->PicturePath);
        changed = changed || gone != item->PictureGone;
        item->PictureGone = gone;
    }
    if (changed)
        Q_EMIT Changed();
}

QString RefusedPicturesText(const QList<std::pair<QString, TPictureProblem>>& refused)
{
    // text numbers 26165-26169
    constexpr int MaxListed = 20;
    QStringList lines{
        TextOr(26168, QStringLiteral("Diese Bilder konnten nicht hinzugefügt werden:"))};
    // At most MaxListed lines of name and reason after the heading: 23 refused files list 20, then
    // "… und 3 weitere" with %d replaced by the rest.
    for (qsizetype i = 0; i < refused.size() && i < MaxListed; ++i) {
        const auto& [file, problem] = refused.at(i);
        const QString why =
            problem == TPictureProblem::NotFound ? TextOr(26165, QStringLiteral("nicht gefunden"))
            : problem == TPictureProblem::NotAPicture ? TextOr(26166, QStringLiteral("kein Bild"))
                                                      : TextOr(26167, QStringLiteral("beschädigt"));
        lines.append(QFileInfo(file).fileName() + QStringLiteral(" – ") + why);
    }
    if (refused.size() > MaxListed)
        lines.append(
            TextOr(26169, QStringLiteral("… und %d weitere"))
                .replace(QLatin1String("%d"), QString::number(refused.size() - MaxListed)));
    return lines.join(QLatin1Char('\n'));
}

// Each call runs LoadPreviews for the chunk on a std::async thread. On the application's thread it
// polls every 10 ms and processes events without user input; on another thread, or without an
// application, get simply blocks. The reference capture of paths holds because get returns before
// the lambda does.
TOrderList::TOpener PictureOpener(int maxSide)
{
    return [maxSide](const QStringList& paths) {
        auto job = std::async(std::launch::async, [&] { return LoadPreviews(paths, maxSide); });
        // The window keeps painting while the pool decodes; clicks wait for the batch's next
        // step, where the wait window takes them.
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread()) {
            while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        std::vector<TOpenedPicture> opened;
        const std::vector<TPreviewResult> results = job.get();
        // Results are paired with paths by position; only failed files are checked again to tell
        // not found, not a picture and damaged apart.
        for (size_t i = 0; i < results.size(); ++i) {
            const TPreviewResult& result = results[i];
            TPictureProblem problem = TPictureProblem::None;
            // Only a failure is looked at again, to tell the user why.
            if (!result.Error.isEmpty()) {
                const QString& path = paths.at(qsizetype(i));
                problem = !QFileInfo::exists(path) ? TPictureProblem::NotFound
                          : !IsLoadable(path)      ? TPictureProblem::NotAPicture
                                                   : TPictureProblem::Damaged;
            }
            // Pixel size, preview image, error text, rotation from the preview's orientation, and
            // the problem, in the order TOpenedPicture takes them.
            opened.push_back({QSize(result.Preview.Width, result.Preview.Height),
                              result.Preview.Image, result.Error,
                              RotationOfOrientation(result.Preview.Orientation), problem});
        }
        return opened;
    };
}

// Pointers into the list in its order, as AttachOrder expects; the items must stay in the list
// until the document has been written.
QList<const TNodeStructure*> OrderItems(const TOrderList& order)
{
    QList<const TNodeStructure*> items;
    items.reserve(order.Count());
    for (int i = 0; i < order.Count(); ++i)
        items.append(&order.Item(i));
    return items;
}

} // namespace ovo
