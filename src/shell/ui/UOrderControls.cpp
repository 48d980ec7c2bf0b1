/*
 * Builds the panel beside the order list: the add button with its file and scanner menu, the
 * format and sub-format boxes, the copies box, four cropping-type boxes and a quality label.
 * Changes to the list arrive through TOrderList::Changed in FollowSelection, which mirrors the
 * first selected item into the controls. User edits leave through the private Change handlers,
 * which write back to the TOrderList. The Updating counter and the signal blockers keep this
 * mirroring from being taken for user edits. Pictures from both files and scanner end in the
 * PicturesChosen signal, and the file and source dialogs sit behind replaceable function members.
 */
#include "UOrderControls.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "environment/UWaitWindow.h"
#include "environment/ui/UCopiesEdit.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderList.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/ui/UOvoOpenPictureDialog.h"
#include "platform/UFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace ovo {

namespace {

// Default for ChooseFiles: runs the picture open dialog modally and returns its files, or an empty
// list when the user cancels.
QStringList OpenPictureFiles(QWidget* parent, const QString& folder, const QString& filter)
{
    TOvoOpenPictureDialog dialog(parent, folder, filter);
    return ExecModal(dialog) == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// Default for ChooseSource: shows each source as "vendor model (type)" in a fixed pick list and
// returns the chosen source's Name, or nullopt on cancel.
std::optional<QByteArray> ChooseScanSource(QWidget* parent, const std::vector<TScanSource>& sources)
{
    QStringList names;
    for (const TScanSource& source : sources)
        names.append(QStringLiteral("%1 %2 (%3)").arg(source.Vendor, source.Model, source.Type));
    bool chosen = false;
    const QString name =
        QInputDialog::getItem(parent, StripHotkey(TextOr(27032, QStringLiteral("TWAIN-Auswahl"))),
                              TextOr(27033, QStringLiteral("Quelle:")), names, 0, false, &chosen);
    if (!chosen)
        return std::nullopt;
    // The label is mapped back by its position in names. indexOf gives -1 for an unknown label and
    // the max turns that into 0, the first source. Two identical labels both resolve to the first
    // of them. TWAINAuswahl1Click only calls this with a non-empty list, so at() stays in range.
    return sources.at(size_t(std::max<qsizetype>(names.indexOf(name), 0))).Name;
}

} // namespace

TOrderControls::TOrderControls(TOrderList& list, TSettings& settings, QWidget* parent)
    : QWidget(parent)
    , ChooseFiles(OpenPictureFiles)
    , ChooseSource(ChooseScanSource)
    , List(list)
    , Settings(settings)
{
    setObjectName(QStringLiteral("OrderControls"));
    addBtn = Tagged(new QPushButton(QStringLiteral("Bilder laden")), "addBtn", 27011);
    NewPrintBtn = Tagged(new QPushButton(QStringLiteral("Bild duplizieren")), "NewPrintBtn", 27023);
    DelBtn = Tagged(new QPushButton(QStringLiteral("Bild löschen")), "DelBtn", 27017);
    RestartBtn = Tagged(new QPushButton(QStringLiteral("Bilder löschen")), "RestartBtn", 27024);
    cbFormat = Tagged(new QComboBox, "cbFormat");
    cbFormat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbFormat->setMinimumContentsLength(18);
    ComboBox1 = Tagged(new QComboBox, "ComboBox1");
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(18);
    CopiesEdt = Tagged(new TCopiesEdit, "CopiesEdt");
    // The upper bound is refreshed from the list in every FollowSelection, because the maximum can
    // change.
    CopiesEdt->setRange(1, List.MaximumCopies());
    // text numbers 30006-30009; box 4 gets its own number rather than box 3's caption.
    const std::array<std::pair<const char*, int>, 4> croppingTexts{{{"Analoges Format", 30006},
                                                                    {"Digitales Format", 30007},
                                                                    {"Variables Format", 30008},
                                                                    {"Freies Format", 30009}}};
    static constexpr std::array<const char*, 4> croppingNames{"cbCroppingType1", "cbCroppingType2",
                                                              "cbCroppingType3", "cbCroppingType4"};
    // The click passes the 1-based box number, so box index 0 stands for cropping type 1 and index
    // 3 for type 4.
    for (size_t box = 0; box < cbCroppingType.size(); ++box) {
        cbCroppingType[box] = Tagged(new QCheckBox(QString::fromUtf8(croppingTexts[box].first)),
                                     croppingNames[box], croppingTexts[box].second);
        // Visibility comes from the dealer flag once, at construction; nothing shown here changes
        // it later.
        cbCroppingType[box]->setVisible(
            Individualization().Flag(QStringLiteral("CS_INTELLIGENTALWAYSCROP")));
        connect(cbCroppingType[box], &QCheckBox::clicked, this,
                [this, box] { cbCroppingTypeClick(int(box) + 1); });
    }
    ImgInfo = Tagged(new QLabel, "ImgInfo");
    ImgInfo->setAlignment(Qt::AlignCenter);
    ImgInfo->setWordWrap(true);
    ImgInfo->setAutoFillBackground(true);
    ImgInfo->setMargin(4);

    AddMenu = new QMenu(this);
    AddMenu->setObjectName(QStringLiteral("AddMenu"));
    QAction* fromFile = Tagged(AddMenu->addAction(QStringLiteral("aus Datei")), "MenuItem1", 27030);
    QAction* fromScanner =
        Tagged(AddMenu->addAction(QStringLiteral("aus Kamera oder Scanner")), "MenuItem2", 27031);
    QAction* chooseSource =
        Tagged(AddMenu->addAction(QStringLiteral("TWAIN-Auswahl")), "TWAINAuswahl1", 27032);
    connect(fromFile, &QAction::triggered, this, &TOrderControls::MenuItem1Click);
    connect(fromScanner, &QAction::triggered, this, &TOrderControls::MenuItem2Click);
    connect(chooseSource, &QAction::triggered, this, &TOrderControls::TWAINAuswahl1Click);

    // Rows: 0 add button, 1 format, 2 sub-format, 3 copies, 4–7 cropping boxes, 8 quality label,
    // 9–11 item buttons. The stretch on row 12 keeps everything at the top.
    auto* layout = new QGridLayout(this);
    layout->addWidget(addBtn, 0, 0, 1, 2);
    layout->addWidget(Tagged(new QLabel(QStringLiteral("Format:")), "FormatLbl", 27025), 1, 0);
    layout->addWidget(cbFormat, 1, 1);
    layout->addWidget(ComboBox1, 2, 1);
    auto* copiesLabel = Tagged(new QLabel(QStringLiteral("Anzahl:")), "CopiesLbl", 27026);
    copiesLabel->setBuddy(CopiesEdt);
    layout->addWidget(copiesLabel, 3, 0);
    layout->addWidget(CopiesEdt, 3, 1);
    for (int box = 0; box < 4; ++box)
        layout->addWidget(cbCroppingType[size_t(box)], 4 + box, 0, 1, 2);
    layout->addWidget(ImgInfo, 8, 0, 1, 2);
    layout->addWidget(NewPrintBtn, 9, 0, 1, 2);
    layout->addWidget(DelBtn, 10, 0, 1, 2);
    layout->addWidget(RestartBtn, 11, 0, 1, 2);
    layout->setRowStretch(12, 1);

    connect(addBtn, &QPushButton::clicked, this, &TOrderControls::addBtnClick);
    connect(NewPrintBtn, &QPushButton::clicked, this, [this] { List.DuplicateSelected(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { List.DeleteSelected(); });
    connect(RestartBtn, &QPushButton::clicked, this, [this] { List.RemoveAll(true); });
    // activated is emitted only for a choice the user makes, not for setCurrentIndex, so filling
    // the boxes in code never reaches the change handlers. valueChanged on the spin box does fire
    // for setValue, which is why FollowSelection blocks it.
    connect(cbFormat, &QComboBox::activated, this, &TOrderControls::cbFormatChange);
    connect(ComboBox1, &QComboBox::activated, this, &TOrderControls::ComboBox1Change);
    connect(CopiesEdt, &QSpinBox::valueChanged, this, &TOrderControls::CopiesEdtChange);
    // Every change of the list brings the controls back in line with the selection.
    connect(&List, &TOrderList::Changed, this, &TOrderControls::FollowSelection);

    // The boxes must hold entries before FollowSelection can select the item's format in them.
    FillFormats();
    FollowSelection();
}

// Rebuilds the format box from the catalogue's ChoiceList, with a tooltip for each entry that has
// a format. The catalogue's SelectedChoice is chosen, unless the list's CurrentFormatKey names a
// known format; then that format's choice index wins. The sub-format box is then refilled for that
// entry.
void TOrderControls::FillFormats()
{
    // Signals are blocked and Updating is raised, so the clear and the refill do not count as user
    // choices.
    ++Updating;
    const QSignalBlocker blocker(cbFormat);
    cbFormat->clear();
    const TCatalogue& catalogue = Catalogue();
    for (const TChoiceEntry& entry : catalogue.ChoiceList) {
        cbFormat->addItem(entry.Label);
        if (entry.Format)
            cbFormat->setItemData(cbFormat->count() - 1, FormatHint(*entry.Format),
                                  Qt::ToolTipRole);
    }
    int current = catalogue.SelectedChoice;
    if (const TFormatSpecification* format = catalogue.FindFormat(List.CurrentFormatKey))
        current = catalogue.ChoiceIndexOf(*format);
    cbFormat->setCurrentIndex(current);
    const TFormatSpecification* format = catalogue.FindFormat(List.CurrentFormatKey);
    FillSubFormats(current, format ? format->Category2 : QString());
    --Updating;
}

// Fills ComboBox1 with the sub-category names of the entry's format and selects current. When
// current is missing (indexOf gives -1) the first name is selected. The box is hidden when there
// are no names, and a hidden box no longer takes part in ChosenFormatKey.
void TOrderControls::FillSubFormats(int entry, const QString& current)
{
    const QSignalBlocker blocker(ComboBox1);
    ComboBox1->clear();
    const TFormatSpecification* format = Catalogue().FormatForChoice(entry, QString());
    const QStringList names = format ? Catalogue().SubcategoryNames(*format) : QStringList();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(std::max<int>(int(names.indexOf(current)), 0));
    ComboBox1->setVisible(!names.isEmpty());
}

// Resolves the two boxes to a format key, or an empty string when no format matches. The
// sub-format text counts only while ComboBox1 is shown within this panel. isVisibleTo keeps that
// true even while the panel itself is hidden.
QString TOrderControls::ChosenFormatKey() const
{
    const TFormatSpecification* format = Catalogue().FormatForChoice(
        cbFormat->currentIndex(),
        ComboBox1->isVisibleTo(this) ? ComboBox1->currentText() : QString());
    return format ? format->Key : QString();
}

// Does nothing while the list is busy. The editing controls are enabled only with a selection, and
// "delete all" only when the list has items. The first selected item's format, copies and cropping
// type are then written into the controls.
void TOrderControls::FollowSelection()
{
    if (List.Busy)
        return;
    ++Updating;
    const bool selected = !List.Selected.isEmpty();
    for (QWidget* control :
         std::initializer_list<QWidget*>{cbFormat, ComboBox1, CopiesEdt, NewPrintBtn, DelBtn})
        control->setEnabled(selected);
    RestartBtn->setEnabled(List.Count() > 0);
    CopiesEdt->setMaximum(List.MaximumCopies());
    const TNodeStructure* item = selected ? &List.Item(List.Selected.first()) : nullptr;
    const TFormatSpecification* format = item ? item->Format() : nullptr;
    if (format) {
        // New pictures take the format the box shows.
        List.CurrentFormatKey = format->Key;
        const int entry = Catalogue().ChoiceIndexOf(*format);
        {
            const QSignalBlocker blocker(cbFormat);
            cbFormat->setCurrentIndex(entry);
        }
        FillSubFormats(entry, format->Category2);
        cbFormat->setToolTip(FormatHint(*format));
    }
    if (item) {
        const QSignalBlocker blocker(CopiesEdt);
        CopiesEdt->setValue(item->Copies);
    }
    // Box index 0–3 stands for cropping type 1–4. A box is checked only for the item's own type.
    // It is enabled only when AllowsCroppingType permits that type for the item's format, so with
    // no format all four are disabled.
    for (size_t box = 0; box < cbCroppingType.size(); ++box) {
        const quint8 type = quint8(box + 1);
        cbCroppingType[box]->setChecked(item && item->CroppingType == type);
        cbCroppingType[box]->setEnabled(format && TOrderList::AllowsCroppingType(*format, type));
    }
    ShowQuality();
    --Updating;
}

// Colours ImgInfo by the first selected item's QualityColour. With no selection the quality is
// White, which hides the label and clears it.
void TOrderControls::ShowQuality()
{
    const TNodeStructure* item =
        List.Selected.isEmpty() ? nullptr : &List.Item(List.Selected.first());
    const TQuality quality = item ? QualityColour(*item) : TQuality::White;
    struct TLook {
        int TextNumber;
        QColor Background, Foreground;
    };
    std::optional<TLook> look; // text numbers 51-53
    // Shades dark enough for white text to stay readable.
    switch (quality) {
    case TQuality::Green:
        look = TLook{51, QColor(0x2e, 0x7d, 0x32), Qt::white};
        break;
    case TQuality::Yellow:
        look = TLook{52, QColor(0xfb, 0xc0, 0x2d), Qt::black};
        break;
    case TQuality::Red:
        look = TLook{53, QColor(0xc6, 0x28, 0x28), Qt::white};
        break;
    case TQuality::White:
        break;
    }
    // With ShowsQuality off, the label stays hidden but still gets its text and colours below.
    ImgInfo->setVisible(look.has_value() && ShowsQuality);
    if (!look) {
        ImgInfo->clear();
        return;
    }
    ImgInfo->setText(DisplayText(Text(look->TextNumber)));
    QPalette palette = ImgInfo->palette();
    palette.setColor(QPalette::Window, look->Background);
    palette.setColor(QPalette::WindowText, look->Foreground);
    ImgInfo->setPalette(palette);
}

// Handles a format entry the user picked. With no selection, only the key for new pictures
// changes. With a selection, the list is asked to change the format. FollowSelection then runs
// after Updating drops.
void TOrderControls::cbFormatChange()
{
    if (Updating || List.Busy)
        return;
    ++Updating;
    // ComboBox1's current text is passed along so a sub-format of the same name stays chosen under
    // the new entry.
    FillSubFormats(cbFormat->currentIndex(), ComboBox1->currentText());
    const QString key = ChosenFormatKey();
    if (const TFormatSpecification* format = Catalogue().FindFormat(key))
        cbFormat->setToolTip(FormatHint(*format));
    // A refused change shows the item's format again.
    if (List.Selected.isEmpty())
        List.CurrentFormatKey = key;
    else
        List.ChangeFormat(key, true);
    --Updating;
    FollowSelection();
}

// Ignores keys the catalogue does not know, formats outside the choice list, and calls made while
// updating or busy. The box is set quietly and then takes the same path as a user's pick.
// FillSubFormats has already selected format->Category2, so cbFormatChange keeps that sub-format.
void TOrderControls::SelectFormat(const QString& key)
{
    const TFormatSpecification* format = Catalogue().FindFormat(key);
    if (!format || Updating || List.Busy)
        return;
    const int entry = Catalogue().ChoiceIndexOf(*format);
    if (entry < 0)
        return;
    {
        const QSignalBlocker blocker(cbFormat);
        cbFormat->setCurrentIndex(entry);
    }
    FillSubFormats(entry, format->Category2);
    cbFormatChange();
}

// Handles a sub-format the user picked. With a selection, the order is marked changed, but the
// format is applied only when CanUseFormat accepts the key. When it does not, the closing
// FollowSelection puts the item's own sub-format back in the box.
void TOrderControls::ComboBox1Change()
{
    if (Updating || List.Busy)
        return;
    ++Updating;
    const QString key = ChosenFormatKey();
    if (List.Selected.isEmpty()) {
        List.CurrentFormatKey = key;
    } else {
        List.OrderChanged = true;
        if (List.CanUseFormat(key, false, true)) {
            List.CurrentFormatKey = key;
            List.ApplyFormat(key, -1, false);
        }
    }
    --Updating;
    FollowSelection();
}

// A value the user enters goes to every selected item. Values set by FollowSelection never get
// here, because that setValue runs under a signal blocker.
void TOrderControls::CopiesEdtChange(int copies)
{
    if (Updating || List.Busy)
        return;
    List.SetCopiesOfSelected(copies);
}

// Makes the four boxes act like radio buttons. For example, clicking box 3 unchecks types 1, 2 and
// 4, keeps 3 checked even when the click had just unchecked it, and gives type 3 to the selected
// items.
void TOrderControls::cbCroppingTypeClick(int box)
{
    if (Updating || List.Busy)
        return;
    for (size_t other = 0; other < cbCroppingType.size(); ++other)
        cbCroppingType[other]->setChecked(int(other) + 1 == box);
    List.SetCroppingTypeOfSelected(quint8(box));
}

// With the TWAIN dealer flag the source menu opens at the button's top-right corner; without it
// the file dialog opens directly.
void TOrderControls::addBtnClick()
{
    if (Individualization().Flag(QStringLiteral("CS_SUPPORTTWAININTERFACE")))
        AddMenu->popup(addBtn->mapToGlobal(QPoint(addBtn->width(), 0)));
    else
        MenuItem1Click();
}

// The dialog opens in the folder remembered in the settings. After a choice, that setting becomes
// the folder of the first chosen file. A cancel changes nothing and emits nothing.
void TOrderControls::MenuItem1Click()
{
    const QString filter = LoadableFilter(Text(620), Text(621));
    const QStringList files =
        ChooseFiles(window(), PicturesStartFolder(Settings.Start.StdAppDir), filter);
    if (files.isEmpty())
        return;
    Settings.Start.StdAppDir = QFileInfo(files.first()).absolutePath();
    Q_EMIT PicturesChosen(files);
}

// A failed search for sources is treated like finding none, and the user is told. Cancelling the
// choice keeps the previous ScanSource.
void TOrderControls::TWAINAuswahl1Click()
{
    std::vector<TScanSource> sources;
    try {
        sources = ScanSources();
    } catch (const TScanException&) {
        sources.clear();
    }
    if (sources.empty()) {
        ShowMessageDialog(
            TextOr(26161, QStringLiteral("Es wurde kein Scanner und keine Kamera gefunden.")),
            mkInformation, mbOK);
        return;
    }
    if (const auto source = ChooseSource(window(), sources))
        ScanSource = *source;
}

// On first use the user is asked for a source first, and nothing happens if there is still none.
// During the scan the callback pumps events so the wait window stays usable. Its returning true,
// once the window reports Aborted, stops the scan.
void TOrderControls::MenuItem2Click()
{
    if (ScanSource.isEmpty())
        TWAINAuswahl1Click();
    if (ScanSource.isEmpty())
        return;
    TWaitWindow& wait = WaitWindowMode(TWaitWindow::PlainMode);
    wait.Show();
    const TScanResult result = Acquire(ScanSource, {}, [&wait] {
        QCoreApplication::processEvents();
        return wait.Aborted();
    });
    wait.Hide();
    if (!result.Error.isEmpty())
        ShowMessageDialog(TextOr(26162, QStringLiteral("Das Scannen ist fehlgeschlagen:"))
                              + QLatin1Char('\n') + result.Error,
                          mkError, mbOK);
    // Pages scanned before a cancel or an error are the user's; they are added.
    if (!result.Files.isEmpty())
        Q_EMIT PicturesChosen(result.Files);
}

} // namespace ovo
