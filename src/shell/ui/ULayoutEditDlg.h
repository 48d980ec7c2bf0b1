#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace ovo {

class TLayoutInformation;
class TLayoutPreviewer;

// The pages of a template item, one at a time, for the customer to slide pictures in their
// areas (double click), type into texts and turn pictures; OK keeps the changes.
class TLayoutEditDlg : public QDialog {
    Q_OBJECT
public:
    TLayoutEditDlg(TLayoutInformation& layout, QWidget* parent = nullptr);
    ~TLayoutEditDlg() override;

    TLayoutPreviewer* Previewer = nullptr;
    QLabel* PageLabel = nullptr;
    QPushButton* PriorBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* TurnBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void ShowPage(int page);

    // The changes go to the layout when the dialog closes with OK.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePreviewer();

    TLayoutInformation& Layout;
    QWidget* Stage = nullptr;
    bool Detached = false;
};

} // namespace ovo
