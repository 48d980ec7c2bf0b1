#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace ovo {

struct TSettings;

// The settings dialog of the "Einstellungen" commands. It edits the settings in memory; OK
// saves all settings and applies the shell integration.
class TOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsDlg(TSettings& settings, QWidget* parent = nullptr);

    // Copies the settings into the controls and decides which tabs the dealer offers.
    void Load();
    // Copies the controls back, saves all settings, applies the shell integration, closes.
    void accept() override;

    // Set by OK when the user switched the language; the window then shows the new texts.
    bool LanguageChanged = false;

    // The folder dialog behind PicDirBtn: start folder in, chosen folder out (empty: none).
    std::function<QString(const QString&)> ChooseFolder;

    QTabWidget* PageControl;
    QWidget* AktivierungSheet;
    QWidget* InternetSheet;
    QWidget* ImageOptSheet;
    QWidget* TransOptSheet;
    QWidget* LanguageSheet;
    QWidget* HilfeSheet;

    // Aktivierung
    QCheckBox* StartMenChk;
    QCheckBox* SysTrayChk;
    QCheckBox* KontextChk;
    QCheckBox* DesktopChk;
    QCheckBox* SendToChk;
    QCheckBox* StartupChk;
    QCheckBox* QuickLaunchChk;
    QCheckBox* PicDirChk;
    QLineEdit* PicDirEdt;
    QPushButton* PicDirBtn;
    QCheckBox* AddDlgChk;
    QCheckBox* FullImgStdChk;
    QCheckBox* cbDirectLoadToBasket;
    QRadioButton* cbAfterOrder1;
    QRadioButton* cbAfterOrder2;
    QRadioButton* cbAfterOrder3;
    QRadioButton* rbAutoCropOpt[5]; // IntelligentAlwaysCrop 0 ... 4

    // Internet
    QCheckBox* DisConChk;
    QCheckBox* IPProxyChk;
    QLabel* IPProxyNameLbl;
    QLineEdit* IPProxyNameEdt;
    QLabel* IPProxyPortLbl;
    QLineEdit* IPProxyPortEdt;
    QPushButton* FTPOptionsBtn;
    QStackedWidget* FTPPanel; // the button until pressed, then the FTP group in its place
    QCheckBox* FTPProxyChk;
    QLabel* FTPProxyNameLbl;
    QLineEdit* FTPProxyNameEdt;
    QLabel* FTPProxyPortLbl;
    QLineEdit* FTPProxyPortEdt;
    QCheckBox* FTPPassivChk;
    QCheckBox* ProxyLoginChk;
    QLabel* ProxyUserLbl;
    QLineEdit* ProxyUserEdt;
    QLabel* ProxyPasswordLbl;
    QLineEdit* ProxyPasswordEdt;

    // Optimisation and language
    QCheckBox* cbOptImage;
    QCheckBox* cbOptTransmission;
    QComboBox* cbLangSelect;

    // Hilfe
    QLabel* VersionLbl;
    QLabel* DealerNR;
    QPushButton* Button1; // support address
    QPushButton* Button2; // show the dialogs again

    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    int LoadedLanguage = -1;
    QWidget* MakeAktivierungSheet();
    QWidget* MakeInternetSheet();
    QWidget* MakeImageOptSheet();
    QWidget* MakeTransOptSheet();
    QWidget* MakeLanguageSheet();
    QWidget* MakeHilfeSheet();
    void UpdateEnabling();
    void ChoosePictureFolder();
    void ShowAllDialogsAgain();
    void SetSheetVisible(QWidget* sheet, bool visible);

    TSettings& Settings;
};

} // namespace ovo
