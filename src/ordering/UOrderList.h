#pragma once

#include "catalogue/UNodeStructure.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ovo {

struct TSettings;

// What opening a picture yields: its size in pixels and a thumbnail, or why it is none.
// Why a file did not become an item.
enum class TPictureProblem { None, NotFound, NotAPicture, Damaged };

struct TOpenedPicture {
    QSize PixelSize; // as stored
    QImage Preview;
    QString Error;    // empty when it opened
    int Rotation = 0; // the turn that shows it upright, from its camera data
    TPictureProblem Problem = TPictureProblem::None; // set with an error; none: damaged
};

// The order: items in list order, the selection, and every operation that adds, changes or
// removes items. Widgets show it; they never own an item.
class TOrderList : public QObject {
    Q_OBJECT
public:
    // Opens pictures (by the preview rule), a few at a time so that decoding can use every
    // core; one result per path, in order.
    using TOpener = std::function<std::vector<TOpenedPicture>(const QStringList& paths)>;
    // The format preselection: the chosen format key and copies, or none when cancelled.
    using TFormatChooser = std::function<std::optional<std::pair<QString, int>>()>;

    TOrderList(TSettings& settings, TOpener opener);
    ~TOrderList() override;

    int Count() const { return int(Items.size()); }
    TNodeStructure& Item(int index) const { return *Items.at(size_t(index)); }

    // Every picture source ends here. Returns the number of items added.
    int AddPictures(const QStringList& files, int targetIndex = -1);
    int CreateItems(const QStringList& files, bool askFormat, int copies, const QString& formatKey,
                    bool applyFormat, int targetIndex);

    // One item of a template product with its own copy of the layout, the pictures placed in
    // its customer areas in order; selected. False with a message when the layout cannot be
    // opened.
    bool AddLayoutItem(const QString& formatKey, const QStringList& pictures, int copies = 1,
                       int targetIndex = -1);
    // Places the pictures in the empty customer areas of a template item, in order; the
    // number placed.
    int FillLayoutItem(int index, const QStringList& pictures);
    // After its layout was edited: saved, and the tile shows the first page anew.
    void LayoutEdited(int index);

    bool CanUseFormat(const QString& key, bool silent, bool onlyUnselected) const;
    void ApplyFormat(const QString& key, int copies, bool keepCrop);
    // The format box: the selected items take the format unless the mixing rules or the
    // user refuse. A user's change may keep the crop positions. False when refused.
    bool ChangeFormat(const QString& key, bool userChange);
    // The cropping type boxes: type 1 to 4 and a fresh default crop for every selected item.
    void SetCroppingTypeOfSelected(quint8 type);
    static bool AllowsCroppingType(const TFormatSpecification& format, quint8 type);
    // The copies box: clamped to 1 ... the dealer's maximum.
    void SetCopiesOfSelected(int copies);
    int MaximumCopies() const;
    void DuplicateSelected();
    // The item shows another picture: its size, thumbnail and turn, and a new default crop.
    // A file that gives no picture is told and changes nothing.
    bool ReplacePicture(int index, const QString& file);
    // Asks first (remembered answer); false when the user declined or nothing is selected.
    bool DeleteSelected();
    // Without asking: the caller has asked its own question.
    void RemoveSelected();
    bool RemoveAll(bool ask);
    void SelectAll();
    // Marks the items whose picture file is gone (or back); Changed when a mark changed.
    void CheckPictures();
    // Every item finds its format in the new surface, or nothing changes.
    bool ChangeSurface(quint8 newSurface, quint8 oldSurface);

    // Format key and copies of every item, for the catalogue's counters.
    QList<QPair<QString, int>> FormatCopies() const;

    QList<int> Selected;      // indices, ascending
    QString CurrentFormatKey; // the format box's choice
    TFormatChooser ChooseFormat;
    bool OrderChanged = false;
    bool Busy = false;

Q_SIGNALS:
    void Changed();

private:
    TItemChoices Choices() const;
    std::unique_ptr<TNodeStructure> NewItem(const QString& file, const TOpenedPicture& picture,
                                            const QString& formatKey, bool applyFormat, int copies);
    void Insert(std::unique_ptr<TNodeStructure> item, int index);
    void RefreshLayoutThumbnail(TNodeStructure& item);
    void FillLayout(TLayoutInformation& layout, const QStringList& pictures) const;
    void Remove(const QList<int>& indices);

    TSettings& Settings;
    TOpener Open;
    std::vector<std::unique_ptr<TNodeStructure>> Items;
    QStringList Deferred; // arrived during a batch
};

// One message for every file of a batch that did not become an item: its name and why.
QString RefusedPicturesText(const QList<std::pair<QString, TPictureProblem>>& refused);

// The imaging toolkit's preview rule on its thread pool, thumbnails at most maxSide pixels.
TOrderList::TOpener PictureOpener(int maxSide);

// The items in list order, as the price arithmetic takes them.
QList<const TNodeStructure*> OrderItems(const TOrderList& order);

} // namespace ovo
