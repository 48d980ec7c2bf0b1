#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ovo {

struct TSettings;

// "Internetoptionen": asked before each catalogue update, so that a customer behind a proxy
// can still reach the lab. Edits the settings in memory only; the main window writes them when
// it closes.
class TLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(TSettings& settings, QWidget* parent = nullptr);

    // mrOk (1) or mrCancel; without CS_SHOWCONNECTIONSETTINGS the answer is mrOk unasked.
    int ShowConnectionDialog();

    QStackedWidget* Panels;
    QWidget* FirstPanel;
    QWidget* SecondPanel;
    QLabel* Text9800;
    QLabel* Text9801;
    QPushButton* MoreOptionsBtn; // shows the second panel
    QLabel* Text9802;
    QLabel* Text9803;
    QCheckBox* DisConChk;
    QGroupBox* ProxyGroup;
    QCheckBox* IPProxyChk;
    QLabel* IPProxyNameLbl;
    QLineEdit* IPProxyNameEdt;
    QLabel* IPProxyPortLbl;
    QLineEdit* IPProxyPortEdt;
    QCheckBox* ProxyLoginChk;
    QLabel* ProxyUserLbl;
    QLineEdit* ProxyUserEdt;
    QLabel* ProxyPasswordLbl;
    QLineEdit* ProxyPasswordEdt;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Load();
    void Store();
    void UpdateEnabling();

    TSettings& Settings;
};

} // namespace ovo
