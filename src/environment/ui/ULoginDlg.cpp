/*
 * Asks for the internet connection settings before the program fetches products and prices: a
 * first panel explains and offers a button to a second panel with the proxy fields.
 * ShowConnectionDialog is the entry point: it copies the settings into the controls with Load,
 * then either answers mrOk unasked or runs the dialog through ExecModal and copies the controls
 * back with Store only on acceptance. showEvent starts each showing on the first panel, and
 * UpdateEnabling ties the proxy and login fields to their check boxes. The login fields stay
 * hidden but are loaded and stored like the others.
 */
#include "ULoginDlg.h"

#include "UModal.h"
#include "UTranslate.h"

#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace ovo {

namespace {

// Sets one enabled state for a whole group of widgets; UpdateEnabling's two groups use it.
void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

} // namespace

TLoginDlg::TLoginDlg(TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , Settings(settings)
{
    setObjectName(QStringLiteral("LoginDlg"));
    setProperty("Tag", 9805);
    setWindowTitle(QStringLiteral("Internetoptionen"));
    setMinimumWidth(460);

    Text9800 = WrappedLabel(QStringLiteral("Vor der Bestellung holt das Programm die aktuellen "
                                           "Produkte und Preise aus dem Internet."),
                            "Text9800", 9800);
    Text9801 = WrappedLabel(QStringLiteral("Ist Ihr Computer direkt mit dem Internet verbunden, "
                                           "klicken Sie einfach auf „OK“."),
                            "Text9801", 9801);
    MoreOptionsBtn = Tagged(new QPushButton(QStringLiteral("Zusatzoptionen für die "
                                                           "Internetverbindung")),
                            "MoreOptionsBtn", 721);
    FirstPanel = new QWidget;
    FirstPanel->setObjectName(QStringLiteral("FirstPanel"));
    auto* first = new QVBoxLayout(FirstPanel);
    first->addWidget(Text9800);
    first->addWidget(Text9801);
    first->addStretch();
    first->addWidget(MoreOptionsBtn, 0, Qt::AlignLeft);

    Text9802 = WrappedLabel(QStringLiteral("Gehen Sie über einen Proxyserver ins Internet, etwa in "
                                           "einem Firmennetz, tragen Sie hier seine Adresse und "
                                           "seinen Anschluss ein."),
                            "Text9802", 9802);
    Text9803 = WrappedLabel(QStringLiteral("Beides erfahren Sie von Ihrem Netzwerkverwalter. "
                                           "Ohne Proxyserver lassen Sie das Feld leer."),
                            "Text9803", 9803);
    DisConChk = Tagged(new QCheckBox(QStringLiteral("Modemverbindung automatisch beenden")),
                       "DisConChk", 716);
    IPProxyChk = Tagged(new QCheckBox(QStringLiteral("Proxyserver verwenden")), "IPProxyChk", 717);
    // Created without a Tag, so TagOf gives 0 and translation never overwrites what the customer
    // typed.
    IPProxyNameEdt = new QLineEdit;
    IPProxyNameEdt->setObjectName(QStringLiteral("IPProxyNameEdt"));
    IPProxyNameLbl = Tagged(new QLabel(QStringLiteral("Adresse:")), "IPProxyNameLbl", 718);
    IPProxyPortEdt = new QLineEdit;
    IPProxyPortEdt->setObjectName(QStringLiteral("IPProxyPortEdt"));
    // Only 0 to 65535 can be typed; an empty edit is still allowed and Store turns it into 0 or
    // -1.
    IPProxyPortEdt->setValidator(new QIntValidator(0, 65535, IPProxyPortEdt));
    // Room for eight digits plus 16 pixels; with a 7-pixel '0' the edit is at most 72 pixels wide.
    IPProxyPortEdt->setMaximumWidth(
        IPProxyPortEdt->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
    IPProxyPortLbl = Tagged(new QLabel(QStringLiteral("Anschluss:")), "IPProxyPortLbl", 719);
    ProxyLoginChk =
        Tagged(new QCheckBox(QStringLiteral("Firewall-Authentifizierung")), "ProxyLoginChk", 726);
    ProxyUserEdt = new QLineEdit;
    ProxyUserEdt->setObjectName(QStringLiteral("ProxyUserEdt"));
    ProxyUserLbl = Tagged(new QLabel(QStringLiteral("Firewall-UserID:")), "ProxyUserLbl", 727);
    ProxyPasswordEdt = new QLineEdit;
    ProxyPasswordEdt->setObjectName(QStringLiteral("ProxyPasswordEdt"));
    ProxyPasswordEdt->setEchoMode(QLineEdit::Password);
    ProxyPasswordLbl =
        Tagged(new QLabel(QStringLiteral("Firewall-Password:")), "ProxyPasswordLbl", 728);
    // No skin shows the login; its values pass through untouched.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ProxyLoginChk, ProxyUserLbl, ProxyUserEdt, ProxyPasswordLbl, ProxyPasswordEdt})
        widget->setVisible(false);
    // Either box toggling re-runs UpdateEnabling, including toggles made by Load.
    for (QCheckBox* box : {IPProxyChk, ProxyLoginChk})
        connect(box, &QCheckBox::toggled, this, &TLoginDlg::UpdateEnabling);

    ProxyGroup = Tagged(new QGroupBox(QStringLiteral("Internetoptionen")), "ProxyGroup", 702);
    auto* proxy = new QGridLayout(ProxyGroup);
    // Rows 0 and 2 span all four columns; the user and password edits span columns 1 to 3, beside
    // their labels.
    proxy->addWidget(IPProxyChk, 0, 0, 1, 4);
    proxy->addWidget(IPProxyNameLbl, 1, 0);
    proxy->addWidget(IPProxyNameEdt, 1, 1);
    proxy->addWidget(IPProxyPortLbl, 1, 2);
    proxy->addWidget(IPProxyPortEdt, 1, 3);
    proxy->addWidget(ProxyLoginChk, 2, 0, 1, 4);
    proxy->addWidget(ProxyUserLbl, 3, 0);
    proxy->addWidget(ProxyUserEdt, 3, 1, 1, 3);
    proxy->addWidget(ProxyPasswordLbl, 4, 0);
    proxy->addWidget(ProxyPasswordEdt, 4, 1, 1, 3);
    // Column 1, holding the address edit, takes the extra width.
    proxy->setColumnStretch(1, 1);

    SecondPanel = new QWidget;
    SecondPanel->setObjectName(QStringLiteral("SecondPanel"));
    auto* second = new QVBoxLayout(SecondPanel);
    second->addWidget(Text9802);
    second->addWidget(Text9803);
    second->addWidget(DisConChk);
    second->addWidget(ProxyGroup);
    second->addStretch();

    // Both panels stay in the stack, so the dialog keeps its size when the second appears.
    Panels = new QStackedWidget;
    Panels->setObjectName(QStringLiteral("Panels"));
    Panels->addWidget(FirstPanel);
    Panels->addWidget(SecondPanel);
    // There is no way back to the first panel; showEvent returns to it at the next showing.
    connect(MoreOptionsBtn, &QPushButton::clicked, this,
            [this] { Panels->setCurrentWidget(SecondPanel); });

    OKBtn = Tagged(new QPushButton(QStringLiteral("OK")), "OKBtn", 731);
    CancelBtn = Tagged(new QPushButton(QStringLiteral("Abbrechen")), "CancelBtn", 732);
    OKBtn->setDefault(true);
    // OK and Cancel map to QDialog's accept and reject; ShowConnectionDialog reads the result.
    connect(OKBtn, &QPushButton::clicked, this, &TLoginDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TLoginDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panels);
    layout->addLayout(buttons);
}

int TLoginDlg::ShowConnectionDialog()
{
    Load();
    // With the flag off nothing is shown and nothing stored; the settings stay as they were.
    if (!Individualization().Flag(QStringLiteral("CS_SHOWCONNECTIONSETTINGS")))
        return mrOk;
    // ExecModal lets a test runner answer instead of the user; any result but Accepted leaves the
    // settings unchanged.
    if (ExecModal(*this) != QDialog::Accepted)
        return mrCancel;
    Store();
    return mrOk;
}

void TLoginDlg::showEvent(QShowEvent* event)
{
    TranslateForm(this);
    // Each showing starts on the first panel, even if the last one ended on the second.
    Panels->setCurrentWidget(FirstPanel);
    // Load's setChecked only emits toggled when the state changes, so the enabling is computed
    // here as well.
    UpdateEnabling();
    QDialog::showEvent(event);
}

void TLoginDlg::Load()
{
    // Copies every setting into its control, the hidden login fields included, so Store writes
    // them back unchanged.
    DisConChk->setChecked(Settings.Start.DisConOpt);
    IPProxyChk->setChecked(Settings.IP.ProxyOpt);
    IPProxyNameEdt->setText(Settings.IP.ProxyName);
    // A negative port means "from the environment"; the edit stays empty for it.
    IPProxyPortEdt->setText(Settings.IP.ProxyPort < 0 ? QString()
                                                      : QString::number(Settings.IP.ProxyPort));
    ProxyLoginChk->setChecked(Settings.FW.ProxyLogin);
    ProxyUserEdt->setText(Settings.FW.ProxyUser);
    ProxyPasswordEdt->setText(Settings.FW.ProxyPassword);
}

void TLoginDlg::Store()
{
    Settings.Start.DisConOpt = DisConChk->isChecked();
    Settings.IP.ProxyOpt = IPProxyChk->isChecked();
    Settings.IP.ProxyName = IPProxyNameEdt->text().trimmed();
    // Empty keeps following the environment, unless the proxy is on: then the choice must
    // survive the next start, as a host without port.
    bool ok = false;
    // Examples: " 8080 " gives 8080; an empty edit fails toInt and gives 0 with the proxy on, -1
    // with it off.
    const int port = IPProxyPortEdt->text().trimmed().toInt(&ok);
    Settings.IP.ProxyPort = ok ? port : (Settings.IP.ProxyOpt ? 0 : -1);
    Settings.FW.ProxyLogin = ProxyLoginChk->isChecked();
    // User and password are stored as typed, without trimming.
    Settings.FW.ProxyUser = ProxyUserEdt->text();
    Settings.FW.ProxyPassword = ProxyPasswordEdt->text();
}

void TLoginDlg::UpdateEnabling()
{
    // Everything in the proxy group depends on IPProxyChk, including the login check box itself.
    const bool proxy = IPProxyChk->isChecked();
    SetEnabled({IPProxyNameLbl, IPProxyNameEdt, IPProxyPortLbl, IPProxyPortEdt, ProxyLoginChk},
               proxy);
    // The login belongs to the proxy: without one there is nothing to log in to.
    const bool login = proxy && ProxyLoginChk->isChecked();
    // Example: proxy off and login on gives login false, so the user and password fields are
    // disabled.
    SetEnabled({ProxyUserLbl, ProxyUserEdt, ProxyPasswordLbl, ProxyPasswordEdt}, login);
}

} // namespace ovo
