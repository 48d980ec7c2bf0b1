#pragma once

#include "pictures/UScanner.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace ovo {

class TCopiesEdit;
class TOrderList;
struct TSettings;

// The controls beside the order list: where pictures come from, and format, copies and
// cropping type of the selected items. They follow the first selected item.
class TOrderControls : public QWidget {
    Q_OBJECT
public:
    // The picture open dialog: chosen files, or none when cancelled.
    using TFileChooser =
        std::function<QStringList(QWidget* parent, const QString& folder, const QString& filter)>;
    // The scanner or camera to use from now on, or none when cancelled.
    using TSourceChooser = std::function<std::optional<QByteArray>(
        QWidget* parent, const std::vector<TScanSource>& sources)>;

    TOrderControls(TOrderList& list, TSettings& settings, QWidget* parent = nullptr);

    // Shows the first selected item's values without changing anything.
    void FollowSelection();
    // The format box's entries from the catalogue (after loading or reloading it).
    void FillFormats();

    // The format as if the user had chosen it in the box.
    void SelectFormat(const QString& key);

    void addBtnClick();
    void MenuItem1Click();     // pictures from files
    void MenuItem2Click();     // pictures from the scanner or camera
    void TWAINAuswahl1Click(); // choose the scanner or camera

    QComboBox* cbFormat;
    QComboBox* ComboBox1; // the category's sub-formats
    TCopiesEdit* CopiesEdt;
    std::array<QCheckBox*, 4> cbCroppingType;
    QLabel* ImgInfo;
    QPushButton* addBtn;
    QPushButton* NewPrintBtn;
    QPushButton* DelBtn;
    QPushButton* RestartBtn;
    QMenu* AddMenu; // "aus Datei" / "aus Kamera oder Scanner" / "TWAIN-Auswahl"

    // Off where a form beside them tells the quality its own way.
    bool ShowsQuality = true;

    TFileChooser ChooseFiles;
    TSourceChooser ChooseSource;
    QByteArray ScanSource; // empty until chosen

Q_SIGNALS:
    // Every picture source of these controls ends here.
    void PicturesChosen(const QStringList& files);

private:
    void cbFormatChange();
    void ComboBox1Change();
    void CopiesEdtChange(int copies);
    void cbCroppingTypeClick(int box);
    void FillSubFormats(int entry, const QString& current);
    QString ChosenFormatKey() const;
    void ShowQuality();

    TOrderList& List;
    TSettings& Settings;
    int Updating = 0; // the controls are being set, not changed by the user
};

} // namespace ovo
