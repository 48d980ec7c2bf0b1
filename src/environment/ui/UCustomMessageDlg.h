#pragma once

#include "environment/UMessageDialog.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ovo {

// The one message box of the program: translatable captions, a box for "do not show again",
// and a layout that follows the text instead of the platform's look.
class TDCustomMessageDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDCustomMessageDlg(QWidget* parent = nullptr);

    // Translates, then lays the dialog out for one message and centres it on the screen.
    void Prepare(const QString& text, int kind, int buttons, bool withDontShowAgain = false);

    // The box of the measured text may not be wider than this.
    int MaxTextWidth() const;

    QLabel* aImage;
    QLabel* MessageText;
    QPushButton* YESBtn;
    QPushButton* noBTN;
    QPushButton* okBTN;
    QPushButton* cancelBtn;
    QPushButton* AbortBTN;
    QPushButton* retryBTN;
    QPushButton* ignoreBTN;
    QCheckBox* cbDontShowAgain;

public Q_SLOTS:
    // Escape and the window frame answer cancel, as the seam does without a dialog.
    void reject() override;

private:
    QPushButton* AddButton(const char* name, int tag, const QString& caption, int result);
};

// Asks through TDCustomMessageDlg; the program installs it with SetMessageDialogs at start.
class TMessageDialogService : public TMessageDialogs {
public:
    int Show(const QString& text, int kind, int buttons, bool* dontShowAgain) override;
};

} // namespace ovo
