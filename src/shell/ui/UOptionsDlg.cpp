/*
 * Builds the settings dialog from six tab sheets, each made by its own Make function in the
 * constructor, and maps TSettings onto their controls in both directions. Load must be called
 * before the dialog is shown: it translates the form, fills every control from the settings, hides
 * the sheets the dealer does not offer and sets the enabling. accept writes the controls back,
 * switches the language if another one was picked, writes the settings, applies the proxy and the
 * shell integration, and only then closes. UpdateEnabling keeps the inputs of unchecked options
 * disabled and runs whenever one of the checkboxes that drive it is toggled.
 */
#include "UOptionsDlg.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"
#include "foundation/UTools.h"
#include "platform/UShell.h"
#include "shell/UShellIntegration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace ovo {

namespace {

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

QCheckBox* CheckBox(const QString& caption, const char* name, int tag = 0)
{
    return Tagged(new QCheckBox(caption), name, tag);
}

// The validator allows only 0..65535. The width is eight zero digits plus 16 pixels, which leaves
// room for five digits with the frame.
QLineEdit* PortEdit(const char* name)
{
    QLineEdit* edit = Tagged(new QLineEdit, name);
    edit->setValidator(new QIntValidator(0, 65535, edit));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
    return edit;
}

// A negative port means "from the environment"; the edit stays empty for it.
QString PortText(int port)
{
    // For example, -1 gives an empty edit, while 0 and 8080 are shown as "0" and "8080".
    return port < 0 ? QString() : QString::number(port);
}

// An empty edit keeps following the environment, unless the proxy is switched on: then the
// choice must survive the next start, as a host without port (0).
int PortValue(const QLineEdit* edit, bool proxyOn)
{
    // Traced through: " 3128 " is trimmed to 3128; an empty edit gives 0 with the proxy on and -1
    // with it off.
    bool ok = false;
    const int port = edit->text().trimmed().toInt(&ok);
    if (ok)
        return port;
    return proxyOn ? 0 : -1;
}

QString WithTrailingSlash(const QString& folder)
{
    // An empty folder stays empty, so "no folder" never becomes "/"; "C:/Bilder" becomes
    // "C:/Bilder/", and a value that already ends in '/' is left as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

TOptionsDlg::TOptionsDlg(TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , Settings(settings)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setProperty("Tag", 27003);
    setWindowTitle(QStringLiteral("Einstellungen"));
    // The folder chooser is a replaceable function; ChoosePictureFolder treats an unset one like a
    // cancelled dialog. It starts in the folder that is currently in the edit.
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(
            this, TextOr(27051, QStringLiteral("Bilderordner wählen")), start);
    };

    PageControl = Tagged(new QTabWidget, "PageControl");
    // The dialog widens to show every tab the dealer offers, rather than hiding some.
    PageControl->setUsesScrollButtons(false);
    // Each Make function also creates the member controls that Load, accept and UpdateEnabling
    // read, so all six must run here, before any of those is called.
    AktivierungSheet = MakeAktivierungSheet();
    InternetSheet = MakeInternetSheet();
    ImageOptSheet = MakeImageOptSheet();
    TransOptSheet = MakeTransOptSheet();
    LanguageSheet = MakeLanguageSheet();
    HilfeSheet = MakeHilfeSheet();
    PageControl->addTab(AktivierungSheet, QStringLiteral("Aktivierung"));
    PageControl->addTab(InternetSheet, QStringLiteral("Internet"));
    PageControl->addTab(ImageOptSheet, QStringLiteral("Bildoptimierung"));
    PageControl->addTab(TransOptSheet, QStringLiteral("Übertragungsoptimierung"));
    PageControl->addTab(LanguageSheet, QStringLiteral("Sprache"));
    PageControl->addTab(HilfeSheet, QStringLiteral("Hilfe"));

    // OK leads to the overridden accept, which stores the controls in the settings before the
    // dialog closes; Cancel leaves the settings as they were.
    OKBtn = Tagged(new QPushButton(QStringLiteral("OK")), "OKBtn", 731);
    CancelBtn = Tagged(new QPushButton(QStringLiteral("Abbrechen")), "CancelBtn", 732);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TOptionsDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TOptionsDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
}

QWidget* TOptionsDlg::MakeAktivierungSheet()
{
    QWidget* sheet = Tagged(new QWidget, "AktivierungSheet", 701);

    // Each of these checkboxes matches one flag of Settings.Start, both in Load and in accept.
    StartMenChk = CheckBox(QStringLiteral("Eintrag im Startmenü"), "StartMenChk", 27052);
    DesktopChk = CheckBox(QStringLiteral("Verknüpfung auf dem Desktop"), "DesktopChk", 27053);
    StartupChk = CheckBox(QStringLiteral("Beim Anmelden automatisch starten"), "StartupChk", 27054);
    SysTrayChk = CheckBox(QStringLiteral("Symbol im Infobereich anzeigen"), "SysTrayChk", 27055);
    KontextChk =
        CheckBox(QStringLiteral("Im Kontextmenü von Bildern anbieten"), "KontextChk", 27056);
    SendToChk = CheckBox(QStringLiteral("Unter „Öffnen mit“ anbieten"), "SendToChk", 27057);
    QuickLaunchChk =
        CheckBox(QStringLiteral("Symbol in der Schnellstartleiste"), "QuickLaunchChk", 27058);
    // Kept in the settings only; there is no quick-launch bar to put it in.
    QuickLaunchChk->setVisible(false);
    // Two columns of three rows; the hidden quick-launch box takes a fourth row of its own.
    auto* shell = Tagged(new QGroupBox(QStringLiteral("Programmstart und Verknüpfungen")),
                         "ShellGroup", 27059);
    auto* shellGrid = new QGridLayout(shell);
    shellGrid->addWidget(StartMenChk, 0, 0);
    shellGrid->addWidget(DesktopChk, 1, 0);
    shellGrid->addWidget(StartupChk, 2, 0);
    shellGrid->addWidget(SysTrayChk, 0, 1);
    shellGrid->addWidget(KontextChk, 1, 1);
    shellGrid->addWidget(SendToChk, 2, 1);
    shellGrid->addWidget(QuickLaunchChk, 3, 0);

    PicDirChk = CheckBox(QStringLiteral("Bilderordner überwachen:"), "PicDirChk", 27060);
    PicDirEdt = Tagged(new QLineEdit, "PicDirEdt");
    PicDirBtn = Tagged(new QPushButton(QStringLiteral("Durchsuchen…")), "PicDirBtn", 27061);
    // Toggling the folder check runs UpdateEnabling, so the edit and the browse button follow it.
    connect(PicDirChk, &QCheckBox::toggled, this, &TOptionsDlg::UpdateEnabling);
    // When editing ends, a typed folder gets the same trailing slash as a folder picked with the
    // browse button and the value that is saved.
    connect(PicDirEdt, &QLineEdit::editingFinished, this,
            [this] { PicDirEdt->setText(WithTrailingSlash(PicDirEdt->text())); });
    connect(PicDirBtn, &QPushButton::clicked, this, &TOptionsDlg::ChoosePictureFolder);
    AddDlgChk = CheckBox(QStringLiteral("Beim Hinzufügen von Bildern nach dem Format fragen"),
                         "AddDlgChk", 27062);
    FullImgStdChk = CheckBox(QStringLiteral("Ganzes Bild mit weißem Rand als Standard"),
                             "FullImgStdChk", 27063);
    cbDirectLoadToBasket = CheckBox(QStringLiteral("Bilder direkt in die Bestellung übernehmen"),
                                    "cbDirectLoadToBasket", 27064);
    // Only meaningful beside the picture tray.
    cbDirectLoadToBasket->setVisible(
        Individualization().Flag(QStringLiteral("CS_SHOWLAYOUTPOOLS")));
    auto* pictures = Tagged(new QGroupBox(QStringLiteral("Bilder")), "PicturesGroup", 27065);
    auto* picturesLayout = new QVBoxLayout(pictures);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(PicDirChk);
    folderRow->addWidget(PicDirEdt, 1);
    folderRow->addWidget(PicDirBtn);
    picturesLayout->addLayout(folderRow);
    picturesLayout->addWidget(AddDlgChk);
    picturesLayout->addWidget(FullImgStdChk);
    picturesLayout->addWidget(cbDirectLoadToBasket);

    auto* afterOrder = Tagged(new QGroupBox(QStringLiteral("Nach einer erfolgreichen Bestellung")),
                              "AfterOrderGroup", 27066);
    auto* afterOrderLayout = new QVBoxLayout(afterOrder);
    // The three buttons sit in the same group box, so they exclude one another only. Button n
    // stands for AfterOrderOption n.
    cbAfterOrder1 = Tagged(new QRadioButton(QStringLiteral("Bilder in der Liste behalten")),
                           "cbAfterOrder1", 27067);
    cbAfterOrder2 = Tagged(new QRadioButton(QStringLiteral("Bilder aus der Liste entfernen")),
                           "cbAfterOrder2", 27068);
    cbAfterOrder3 =
        Tagged(new QRadioButton(QStringLiteral("Jedes Mal nachfragen")), "cbAfterOrder3", 27069);
    for (QRadioButton* button : {cbAfterOrder1, cbAfterOrder2, cbAfterOrder3})
        afterOrderLayout->addWidget(button);
    afterOrderLayout->addStretch();

    auto* crop =
        Tagged(new QGroupBox(QStringLiteral("Automatischer Bildausschnitt")), "CropGroup", 27070);
    auto* cropLayout = new QVBoxLayout(crop);
    // The index of each caption is the value kept in IntelligentAlwaysCrop, from 0 to 4.
    const QString cropCaptions[5] = {
        QStringLiteral("Automatisch nach Seitenverhältnis"),
        QStringLiteral("Analoges Format (3:2)"),
        QStringLiteral("Digitales Format (4:3)"),
        QStringLiteral("Freie Höhe"),
        QStringLiteral("Völlig frei"),
    };
    // The crop buttons become children of their own group box, so they are exclusive among
    // themselves and separate from the after-order buttons.
    for (int i = 0; i < 5; ++i) {
        rbAutoCropOpt[i] = new QRadioButton(cropCaptions[i]);
        rbAutoCropOpt[i]->setObjectName(QStringLiteral("rbAutoCropOpt%1").arg(i));
        rbAutoCropOpt[i]->setProperty("Tag", 27071 + i); // text numbers 27071-27075
        cropLayout->addWidget(rbAutoCropOpt[i]);
    }

    auto* choices = new QHBoxLayout;
    choices->addWidget(afterOrder, 1);
    choices->addWidget(crop, 1);

    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(shell);
    layout->addWidget(pictures);
    layout->addLayout(choices);
    layout->addStretch();
    return sheet;
}

QWidget* TOptionsDlg::MakeInternetSheet()
{
    QWidget* sheet = Tagged(new QWidget, "InternetSheet", 702);

    // This box is kept in Settings.Start, although it sits on the Internet sheet.
    DisConChk = CheckBox(QStringLiteral("Modemverbindung automatisch beenden"), "DisConChk", 716);

    IPProxyChk = CheckBox(QStringLiteral("Proxyserver verwenden"), "IPProxyChk", 717);
    IPProxyNameEdt = Tagged(new QLineEdit, "IPProxyNameEdt");
    IPProxyPortEdt = PortEdit("IPProxyPortEdt");
    IPProxyNameLbl = Tagged(new QLabel(QStringLiteral("Adresse:")), "IPProxyNameLbl", 718);
    IPProxyPortLbl = Tagged(new QLabel(QStringLiteral("Anschluss:")), "IPProxyPortLbl", 719);
    ProxyLoginChk = CheckBox(QStringLiteral("Firewall-Authentifizierung"), "ProxyLoginChk", 726);
    ProxyUserEdt = Tagged(new QLineEdit, "ProxyUserEdt");
    ProxyPasswordEdt = Tagged(new QLineEdit, "ProxyPasswordEdt");
    ProxyPasswordEdt->setEchoMode(QLineEdit::Password);
    ProxyUserLbl = Tagged(new QLabel(QStringLiteral("Firewall-UserID:")), "ProxyUserLbl", 727);
    ProxyPasswordLbl =
        Tagged(new QLabel(QStringLiteral("Firewall-Password:")), "ProxyPasswordLbl", 728);
    // The check rows span all four columns; column 1 stretches, so the address edits take the
    // spare width beside the narrow port edits.
    auto* http = Tagged(new QGroupBox(QStringLiteral("HTTP-Verbindung")), "HttpGroup", 27076);
    auto* httpLayout = new QGridLayout(http);
    httpLayout->addWidget(IPProxyChk, 0, 0, 1, 4);
    httpLayout->addWidget(IPProxyNameLbl, 1, 0);
    httpLayout->addWidget(IPProxyNameEdt, 1, 1);
    httpLayout->addWidget(IPProxyPortLbl, 1, 2);
    httpLayout->addWidget(IPProxyPortEdt, 1, 3);
    httpLayout->addWidget(ProxyLoginChk, 2, 0, 1, 4);
    httpLayout->addWidget(ProxyUserLbl, 3, 0);
    httpLayout->addWidget(ProxyUserEdt, 3, 1, 1, 3);
    httpLayout->addWidget(ProxyPasswordLbl, 4, 0);
    httpLayout->addWidget(ProxyPasswordEdt, 4, 1, 1, 3);
    httpLayout->setColumnStretch(1, 1);

    FTPProxyChk = CheckBox(QStringLiteral("FTP-Proxyserver verwenden"), "FTPProxyChk", 27077);
    FTPProxyNameEdt = Tagged(new QLineEdit, "FTPProxyNameEdt");
    FTPProxyPortEdt = PortEdit("FTPProxyPortEdt");
    FTPProxyNameLbl = Tagged(new QLabel(QStringLiteral("Adresse:")), "FTPProxyNameLbl", 718);
    FTPProxyPortLbl = Tagged(new QLabel(QStringLiteral("Anschluss:")), "FTPProxyPortLbl", 719);
    FTPPassivChk = CheckBox(QStringLiteral("Passiven FTP-Modus verwenden"), "FTPPassivChk", 27078);
    auto* ftp = Tagged(new QGroupBox(QStringLiteral("FTP-Übertragung")), "FtpGroup", 27079);
    auto* ftpLayout = new QGridLayout(ftp);
    ftpLayout->addWidget(FTPProxyChk, 0, 0, 1, 4);
    ftpLayout->addWidget(FTPProxyNameLbl, 1, 0);
    ftpLayout->addWidget(FTPProxyNameEdt, 1, 1);
    ftpLayout->addWidget(FTPProxyPortLbl, 1, 2);
    ftpLayout->addWidget(FTPProxyPortEdt, 1, 3);
    ftpLayout->addWidget(FTPPassivChk, 2, 0, 1, 4);
    ftpLayout->setColumnStretch(1, 1);
    // One label column for both groups, so that their edits line up.
    int labelWidth = 0;
    // Only the column-0 labels are measured; the port labels sit in column 2 and need no
    // alignment.
    for (const QLabel* label : {IPProxyNameLbl, ProxyUserLbl, ProxyPasswordLbl, FTPProxyNameLbl})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    httpLayout->setColumnMinimumWidth(0, labelWidth);
    ftpLayout->setColumnMinimumWidth(0, labelWidth);

    // Both pages stay in the stack, so the sheet keeps its size when the group appears.
    FTPOptionsBtn =
        Tagged(new QPushButton(QStringLiteral("Zusatzoptionen für die FTP-Übertragung")),
               "FTPOptionsBtn", 27080);
    // Page 0 is the button alone at the top left; page 1 is the FTP group.
    auto* buttonPage = new QWidget;
    auto* buttonLayout = new QVBoxLayout(buttonPage);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(FTPOptionsBtn, 0, Qt::AlignLeft);
    buttonLayout->addStretch();
    // The button switches to page 1, and only Load switches back to 0, so the FTP options are
    // folded away each time the dialog is loaded.
    FTPPanel = Tagged(new QStackedWidget, "FTPPanel");
    FTPPanel->addWidget(buttonPage);
    FTPPanel->addWidget(ftp);
    connect(FTPOptionsBtn, &QPushButton::clicked, this, [this] { FTPPanel->setCurrentIndex(1); });

    // The three proxy boxes drive UpdateEnabling just as the picture-folder box does.
    for (QCheckBox* box : {IPProxyChk, FTPProxyChk, ProxyLoginChk})
        connect(box, &QCheckBox::toggled, this, &TOptionsDlg::UpdateEnabling);

    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(DisConChk);
    layout->addWidget(http);
    layout->addWidget(FTPPanel);
    layout->addStretch();
    return sheet;
}

QWidget* TOptionsDlg::MakeImageOptSheet()
{
    QWidget* sheet = Tagged(new QWidget, "ImageOptSheet", 24000);
    cbOptImage = CheckBox(QStringLiteral("Bildoptimierung verwenden"), "cbOptImage", 27081);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(WrappedLabel(
        QStringLiteral(
            "Das Labor verbessert Helligkeit, Kontrast und Farben Ihrer Bilder automatisch."),
        "ImageOptLbl", 27082));
    layout->addWidget(cbOptImage);
    layout->addStretch();
    return sheet;
}

QWidget* TOptionsDlg::MakeTransOptSheet()
{
    QWidget* sheet = Tagged(new QWidget, "TransOptSheet", 24010);
    cbOptTransmission =
        CheckBox(QStringLiteral("Übertragungsoptimierung verwenden"), "cbOptTransmission", 27083);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(WrappedLabel(
        QStringLiteral("Die Übertragungsoptimierung verkürzt das Senden Ihrer Bilder."),
        "TransOptLbl", 27084));
    layout->addWidget(cbOptTransmission);
    layout->addStretch();
    return sheet;
}

QWidget* TOptionsDlg::MakeLanguageSheet()
{
    QWidget* sheet = Tagged(new QWidget, "LanguageSheet", 11003);
    cbLangSelect = Tagged(new QComboBox, "cbLangSelect");
    auto* layout = new QFormLayout(sheet);
    layout->addRow(Tagged(new QLabel(QStringLiteral("Sprache:")), "LangLbl", 27085), cbLangSelect);
    return sheet;
}

QWidget* TOptionsDlg::MakeHilfeSheet()
{
    QWidget* sheet = Tagged(new QWidget, "HilfeSheet", 703);
    VersionLbl = Tagged(new QLabel, "VersionLbl");
    DealerNR = Tagged(new QLabel, "DealerNR");
    DealerNR->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Button1 = Tagged(new QPushButton, "Button1");
    // Load sets this button's caption to the dealer's support address, so a click opens a mail to
    // that address.
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunProgram(QStringLiteral("mailto:") + Button1->text()); });
    Button2 = Tagged(new QPushButton(QStringLiteral("Startbildschirm wieder anzeigen")), "Button2",
                     27086);
    // The reset takes effect at once, without waiting for OK.
    connect(Button2, &QPushButton::clicked, this, &TOptionsDlg::ShowAllDialogsAgain);

    auto* support = new QHBoxLayout;
    support->addWidget(
        Tagged(new QLabel(QStringLiteral("Fragen und Hilfe:")), "SupportLbl", 27087));
    support->addWidget(Button1);
    support->addStretch();
    auto* reset = new QHBoxLayout;
    reset->addWidget(Button2);
    reset->addStretch();

    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(VersionLbl);
    layout->addWidget(DealerNR);
    layout->addSpacing(12);
    layout->addLayout(support);
    layout->addSpacing(12);
    layout->addWidget(WrappedLabel(
        QStringLiteral(
            "Zeigt den Startbildschirm und alle Hinweise wieder an, die Sie ausgeblendet haben."),
        "ResetLbl", 27088));
    layout->addLayout(reset);
    layout->addStretch();
    return sheet;
}

void TOptionsDlg::Load()
{
    // Translation runs on every Load, so the form follows the language chosen at any earlier time.
    TranslateForm(this);
    const TIndividualization& dealer = Individualization();
    const auto& start = Settings.Start;
    StartMenChk->setChecked(start.Startmen);
    SysTrayChk->setChecked(start.Systray);
    KontextChk->setChecked(start.KontextMenu);
    DesktopChk->setChecked(start.Desktop);
    SendToChk->setChecked(start.SendTo);
    StartupChk->setChecked(start.StartUp);
    QuickLaunchChk->setChecked(start.QuickLaunch);
    PicDirChk->setChecked(start.PictureFolder);
    PicDirEdt->setText(start.PictureFolderPath);
    AddDlgChk->setChecked(start.ShowAppDlg);
    FullImgStdChk->setChecked(start.FullImgStd);
    cbDirectLoadToBasket->setChecked(start.DirectLoad);
    // Only 2 and 3 choose other buttons; 1, or any value out of range, checks the first button.
    QRadioButton* afterOrder = cbAfterOrder1;
    if (start.AfterOrderOption == 2)
        afterOrder = cbAfterOrder2;
    else if (start.AfterOrderOption == 3)
        afterOrder = cbAfterOrder3;
    afterOrder->setChecked(true);
    // A value outside 0..4 falls back to 0; for example, 7 checks "Automatisch nach
    // Seitenverhältnis".
    const int crop = start.IntelligentAlwaysCrop;
    rbAutoCropOpt[crop >= 0 && crop < 5 ? crop : 0]->setChecked(true);

    DisConChk->setChecked(start.DisConOpt);
    IPProxyChk->setChecked(Settings.IP.ProxyOpt);
    IPProxyNameEdt->setText(Settings.IP.ProxyName);
    IPProxyPortEdt->setText(PortText(Settings.IP.ProxyPort));
    FTPProxyChk->setChecked(Settings.FTP.ProxyOpt);
    FTPProxyNameEdt->setText(Settings.FTP.ProxyName);
    FTPProxyPortEdt->setText(PortText(Settings.FTP.ProxyPort));
    FTPPassivChk->setChecked(Settings.FtpPassiv);
    ProxyLoginChk->setChecked(Settings.FW.ProxyLogin);
    ProxyUserEdt->setText(Settings.FW.ProxyUser);
    ProxyPasswordEdt->setText(Settings.FW.ProxyPassword);
    // The FTP group is folded back behind its button.
    FTPPanel->setCurrentIndex(0);

    // Without IMGOPT the sheet is hidden and the box is checked, so accept stores true. When the
    // sheet is offered, the box shows the saved value.
    const bool imageOptimizerOffered = dealer.Flag(QStringLiteral("IMGOPT"));
    SetSheetVisible(ImageOptSheet, imageOptimizerOffered);
    cbOptImage->setChecked(!imageOptimizerOffered || Settings.Options.useImageOptimizer);
    // The catalogue decides whether the customer may switch this off; until there is one it
    // stays on.
    SetSheetVisible(TransOptSheet, false);
    // Since the sheet is hidden and the box is checked here, accept always stores true for the
    // transmission optimizer.
    cbOptTransmission->setChecked(true);
    TLanguageMaintainer& languages = Maintainer();
    // The languages are loaded only once, with the saved language, when the maintainer has none
    // yet.
    if (languages.Count() == 0)
        languages.Load(Settings.Options.LANG);
    cbLangSelect->clear();
    for (const TLanguage& language : languages.Languages)
        cbLangSelect->addItem(language.DESCR);
    cbLangSelect->setCurrentIndex(languages.CurrentIndex());
    // LoadedLanguage keeps the index that was shown, so accept switches only when another language
    // was picked. The sheet also needs a dealer on protocol version 4.
    LoadedLanguage = cbLangSelect->currentIndex();
    // With fewer than two languages there is nothing to choose.
    SetSheetVisible(LanguageSheet, dealer.ProtocolVersion() == 4 && cbLangSelect->count() >= 2);

    VersionLbl->setText(QStringLiteral("Version ") + VersionText());
    // The line reads "Codebasis: GID.LABID", followed by " / SID" when a SID exists; GID 12, LABID
    // 3 and SID "A" give "Codebasis: 12.3 / A".
    QString codeBase = TextOr(27089, QStringLiteral("Codebasis:"))
                       + QStringLiteral(" %1.%2")
                             .arg(dealer.Number(QStringLiteral("GID")))
                             .arg(dealer.Number(QStringLiteral("LABID")));
    const QString sid = dealer.Value(QStringLiteral("SID"));
    if (!sid.isEmpty())
        codeBase += QStringLiteral(" / ") + sid;
    DealerNR->setText(codeBase);
    const QString supportEmail = dealer.Value(QStringLiteral("SupportEmail")).trimmed();
    Button1->setText(supportEmail);
    // Without a support address the mail button is hidden.
    Button1->setVisible(!supportEmail.isEmpty());

    // The dialog always opens on the first tab, whichever tab was open last time.
    PageControl->setCurrentWidget(AktivierungSheet);
    UpdateEnabling();
}

void TOptionsDlg::accept()
{
    auto& start = Settings.Start;
    start.Startmen = StartMenChk->isChecked();
    start.Systray = SysTrayChk->isChecked();
    start.KontextMenu = KontextChk->isChecked();
    start.Desktop = DesktopChk->isChecked();
    start.SendTo = SendToChk->isChecked();
    start.StartUp = StartupChk->isChecked();
    start.QuickLaunch = QuickLaunchChk->isChecked();
    start.PictureFolder = PicDirChk->isChecked();
    start.PictureFolderPath = WithTrailingSlash(PicDirEdt->text());
    start.ShowAppDlg = AddDlgChk->isChecked();
    start.FullImgStd = FullImgStdChk->isChecked();
    start.DirectLoad = cbDirectLoadToBasket->isChecked();
    // Option 1 is the default, replaced when the second or third button is checked.
    start.AfterOrderOption = 1;
    if (cbAfterOrder2->isChecked())
        start.AfterOrderOption = 2;
    if (cbAfterOrder3->isChecked())
        start.AfterOrderOption = 3;
    // Zero is the default; since the buttons are exclusive, at most one index is found.
    start.IntelligentAlwaysCrop = 0;
    for (int i = 0; i < 5; ++i) {
        if (rbAutoCropOpt[i]->isChecked())
            start.IntelligentAlwaysCrop = i;
    }

    start.DisConOpt = DisConChk->isChecked();
    Settings.IP.ProxyOpt = IPProxyChk->isChecked();
    // Proxy names are trimmed, but the user and password are stored exactly as typed.
    Settings.IP.ProxyName = IPProxyNameEdt->text().trimmed();
    // The port is read after ProxyOpt is set, because an empty edit gives 0 or -1 depending on the
    // new proxy state.
    Settings.IP.ProxyPort = PortValue(IPProxyPortEdt, Settings.IP.ProxyOpt);
    Settings.FTP.ProxyOpt = FTPProxyChk->isChecked();
    Settings.FTP.ProxyName = FTPProxyNameEdt->text().trimmed();
    Settings.FTP.ProxyPort = PortValue(FTPProxyPortEdt, Settings.FTP.ProxyOpt);
    Settings.FtpPassiv = FTPPassivChk->isChecked();
    Settings.FW.ProxyLogin = ProxyLoginChk->isChecked();
    Settings.FW.ProxyUser = ProxyUserEdt->text();
    Settings.FW.ProxyPassword = ProxyPasswordEdt->text();

    Settings.Options.useImageOptimizer = cbOptImage->isChecked();
    Settings.Options.useTransmissionOptimizer = cbOptTransmission->isChecked();

    // SwitchTo runs only for a changed index. Only when it succeeds is the form translated again
    // and LanguageChanged set, so the caller can react to it.
    if (cbLangSelect->currentIndex() != LoadedLanguage
        && Maintainer().SwitchTo(cbLangSelect->currentIndex(), Settings)) {
        TranslateForm(this);
        LanguageChanged = true;
    }
    {
        // The settings are written into a tree that lives only in this block; it is gone before
        // the proxy and the shell integration are applied.
        TSettingsTree tree;
        Settings.Write(tree);
    }
    // The proxy and the shell entries follow the new settings before the dialog closes.
    Settings.ApplyProxy();
    ApplyShellIntegration(Settings, TShellFolders::Current());
    QDialog::accept();
}

void TOptionsDlg::UpdateEnabling()
{
    // The folder edit and its browse button follow the folder check.
    const bool pictureFolder = PicDirChk->isChecked();
    PicDirEdt->setEnabled(pictureFolder);
    PicDirBtn->setEnabled(pictureFolder);

    const bool httpProxy = IPProxyChk->isChecked();
    SetEnabled({IPProxyNameLbl, IPProxyNameEdt, IPProxyPortLbl, IPProxyPortEdt, ProxyLoginChk},
               httpProxy);
    // The login belongs to the proxy: without one there is nothing to log in to.
    const bool login = httpProxy && ProxyLoginChk->isChecked();
    SetEnabled({ProxyUserLbl, ProxyUserEdt, ProxyPasswordLbl, ProxyPasswordEdt}, login);

    // Passive FTP does not depend on the FTP proxy and stays enabled at all times.
    const bool ftpProxy = FTPProxyChk->isChecked();
    SetEnabled({FTPProxyNameLbl, FTPProxyNameEdt, FTPProxyPortLbl, FTPProxyPortEdt}, ftpProxy);
}

void TOptionsDlg::ChoosePictureFolder()
{
    // An unset chooser or a cancelled dialog gives an empty folder, and the edit is then left
    // unchanged.
    const QString folder = ChooseFolder ? ChooseFolder(PicDirEdt->text()) : QString();
    if (!folder.isEmpty())
        PicDirEdt->setText(WithTrailingSlash(folder));
}

void TOptionsDlg::ShowAllDialogsAgain()
{
    // The DisabledDialogs section is cleared and synced at once. The three flags below change only
    // in Settings in memory, and they stay changed even if the dialog is then cancelled.
    TSettingsTree tree;
    tree.EraseSection(QStringLiteral("DisabledDialogs"));
    tree.Sync();
    Settings.Start.ShowSplash2 = true;
    Settings.POPUPS.FrameHelp = true;
    Settings.POPUPS.Explanation1 = true;
}

void TOptionsDlg::SetSheetVisible(QWidget* sheet, bool visible)
{
    // The tab is hidden, not removed, so its index and widget remain and a later Load can show it
    // again.
    PageControl->setTabVisible(PageControl->indexOf(sheet), visible);
}

} // namespace ovo
