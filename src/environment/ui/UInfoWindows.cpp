/*
 * Builds the program's information dialogs: the terms window with printing, the help viewer, the
 * crop explanation, the welcome dialog, the introduction and the about box. Each dialog stores an
 * integer "Tag" property and calls TranslateForm, mostly from showEvent, so its title and tagged
 * children take the current language's texts at every showing. The two dialogs that take TSettings
 * read it when shown and write it back only when they close: TDExplanation on accept, TSplash2Dlg
 * on every way out. TDHTMLHelp::FindPage is also used by TSplashDlg to find its "howto" page.
 */
#include "UInfoWindows.h"

#include "UTranslate.h"
#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace ovo {

namespace {

// Right-aligns the given buttons behind a stretch; the caller adds the returned layout to its own,
// which then owns it.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDAGBWindow::TDAGBWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DAGBWindow"));
    // TranslateForm reads this Tag and, when the language tables hold a text for it, replaces the
    // German title set next.
    setProperty("Tag", 27040);
    setWindowTitle(QStringLiteral("AGB"));
    resize(640, 560);

    WebBrowser = Tagged(new QTextBrowser, "WebBrowser");
    // Links in the terms open outside the program instead of replacing the shown page.
    WebBrowser->setOpenExternalLinks(true);
    btnPrint = Tagged(new QPushButton(QStringLiteral("Drucken")), "btnPrint", 27041);
    btnOK = Tagged(new QPushButton(QString::fromUtf8("Fenster schließen")), "btnOK", 27042);
    // Enter closes the window rather than starting a print.
    btnOK->setDefault(true);
    connect(btnPrint, &QPushButton::clicked, this, &TDAGBWindow::Print);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the browser all extra height when the window grows.
    layout->addWidget(WebBrowser, 1);
    layout->addLayout(ButtonRow({btnPrint, btnOK}));
}

QString TDAGBWindow::TermsFile()
{
    // showEvent treats an empty result as "no terms present" and shows a notice instead.
    return PageInLanguage(DataFolder(QStringLiteral("text")) + QStringLiteral("agb.html"));
}

void TDAGBWindow::showEvent(QShowEvent* event)
{
    // Translated and reloaded at each showing, so a language change between two showings takes
    // effect.
    TranslateForm(this);
    const QString file = TermsFile();
    if (!file.isEmpty())
        WebBrowser->setSource(QUrl::fromLocalFile(file));
    else // the update brings them
        WebBrowser->setPlainText(TextOr(
            26173,
            QStringLiteral("Die Geschäftsbedingungen kommen mit der nächsten Aktualisierung.")));
    QDialog::showEvent(event);
}

void TDAGBWindow::Print()
{
    QPrinter printer;
    // Printing happens only when the print dialog is accepted; a cancelled dialog prints nothing.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void TDAGBWindow::PrintTo(QPrinter& printer) const
{
    // A document without a page size gets page numbers at every page's foot; with one it
    // prints as laid out. The size is the printable area in the document's pixels.
    std::unique_ptr<QTextDocument> document(WebBrowser->document()->clone());
    // screen() may be null; then 96 dpi is used for the screen's resolution.
    const QScreen* where = screen();
    const qreal dpi = where ? where->logicalDotsPerInchX() : 96.0;
    const QSizeF points = printer.pageLayout().paintRectPoints().size();
    // Points are 1/72 inch, so a printable area of 523 × 770 points at 96 dpi becomes a page of
    // about 697 × 1027 document pixels.
    document->setPageSize(points * dpi / 72.0);
    // The clone is printed, so the page size set on it leaves the browser's own document as shown.
    document->print(&printer);
}

// ---------------------------------------------------------------------------------------------

TDHTMLHelp::TDHTMLHelp(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DHTMLHelp"));
    setProperty("Tag", 2260);
    setWindowTitle(QStringLiteral("Hilfe"));
    resize(720, 560);

    WebBrowser = Tagged(new QTextBrowser, "WebBrowser");
    WebBrowser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the browser fill the whole dialog.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser);
    // Translated once here; ShowPage translates again before each page is shown.
    TranslateForm(this);
}

QString TDHTMLHelp::FindPage(const QString& name)
{
    // Page names come from catalogue data; none may reach outside the help folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return {};
    // For the name "index" this tries helpfiles/index.html, then index.htm, then index.mht, and
    // returns the first path for which PageInLanguage gives a non-empty result.
    const QString base = DataFolder(QStringLiteral("files")) + QStringLiteral("helpfiles/") + name;
    for (const char* extension : {".html", ".htm", ".mht"}) {
        const QString file = PageInLanguage(base + QLatin1String(extension));
        if (!file.isEmpty())
            return file;
    }
    return {};
}

bool TDHTMLHelp::ShowPage(const QString& name)
{
    const QString file = FindPage(name);
    // A ".mht" is a MIME archive the browser cannot show; it is skipped like a missing page,
    // so that context help still falls back to the index.
    if (file.isEmpty() || file.endsWith(QLatin1String(".mht"), Qt::CaseInsensitive))
        return false;
    // Retranslated each time, since the window is not modal and can stay open across a language
    // change.
    TranslateForm(this);
    WebBrowser->setSource(QUrl::fromLocalFile(file));
    // Shown without blocking; raise and activate bring a window that is already open, perhaps
    // behind others, to the front.
    show();
    raise();
    activateWindow();
    return true;
}

bool TDHTMLHelp::ShowIndex()
{
    // False when no index page exists or only index.mht does.
    return ShowPage(QStringLiteral("index"));
}

// Returns the index's result, so it fails exactly when ShowIndex does.
bool TDHTMLHelp::ShowContextHelp()
{
    // The format preselection's and the product pool's article pages join here with them.
    return ShowIndex();
}

// ---------------------------------------------------------------------------------------------

TDExplanation::TDExplanation(TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , Settings(settings)
{
    setObjectName(QStringLiteral("DExplanation"));
    setProperty("Tag", 20006);
    setWindowTitle(QStringLiteral("Bildausschnitt"));
    // Stays above other windows so the explanation is not hidden behind the main window.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setMinimumWidth(420);

    Label1 = WrappedLabel(
        QString::fromUtf8("Passt das Seitenverhältnis eines Bildes nicht zum Format, wird es "
                          "entweder ganz mit weißem Rand oder formatfüllend beschnitten "
                          "ausbelichtet. Wählen Sie, was für neue Bilder gelten soll:"),
        "Label1", 27043);
    // Both radio buttons end up in the same parent, so Qt makes them exclusive: checking one
    // unchecks the other.
    Option1 = Tagged(new QRadioButton(QString::fromUtf8("Ganzes Bild mit weißem Rand")), "Option1",
                     27044);
    option2 =
        Tagged(new QRadioButton(QStringLiteral("Formatfüllend beschneiden")), "option2", 27045);
    CheckBox1 = Tagged(new QCheckBox(QStringLiteral("Diesen Dialog nicht mehr anzeigen")),
                       "CheckBox1", 27046);
    btnOK = Tagged(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    // Connects to the override below, so OK stores the choice before closing.
    connect(btnOK, &QPushButton::clicked, this, &TDExplanation::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Option1);
    layout->addWidget(option2);
    layout->addSpacing(8);
    layout->addWidget(CheckBox1);
    layout->addLayout(ButtonRow({btnOK}));
}

void TDExplanation::showEvent(QShowEvent* event)
{
    TranslateForm(this);
    // Loaded at each showing with both buttons set explicitly, so exactly one is checked and it
    // matches the stored default.
    Option1->setChecked(Settings.Start.FullImgStd);
    option2->setChecked(!Settings.Start.FullImgStd);
    QDialog::showEvent(event);
}

void TDExplanation::accept()
{
    // A checked box means "do not show again", so Explanation1 is stored as its negation: checked
    // gives false.
    Settings.Start.FullImgStd = Option1->isChecked();
    Settings.POPUPS.Explanation1 = !CheckBox1->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TSplash2Dlg::TSplash2Dlg(TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , Settings(settings)
{
    setObjectName(QStringLiteral("Splash2Dlg"));
    setProperty("Tag", 1300);
    setWindowTitle(QStringLiteral("Willkommen"));
    setMinimumWidth(420);

    Label1 = WrappedLabel(QString::fromUtf8("Willkommen! Hier bestellen Sie Abzüge und "
                                            "Fotoprodukte direkt bei Ihrem Fotolabor."),
                          "Label1", 27047);
    Button1 = Tagged(new QPushButton(QString::fromUtf8("So funktioniert's")), "Button1", 27002);
    Button2 = Tagged(new QPushButton(QStringLiteral("Preise und Artikel")), "Button2", 27001);
    // The price list dialog is not there yet.
    Button2->hide();
    CheckBox1 = Tagged(new QCheckBox(QStringLiteral("Diesen Dialog nicht mehr anzeigen")),
                       "CheckBox1", 27046);
    BitBtn1 = Tagged(new QPushButton(QStringLiteral("OK")), "BitBtn1");
    BitBtn1->setDefault(true);
    // Without autoDefault a focused Button1 or Button2 does not take over Enter, which stays with
    // BitBtn1.
    for (QPushButton* button : {Button1, Button2})
        button->setAutoDefault(false);

    // The introduction runs modally on the stack with this dialog as parent and is destroyed when
    // the lambda returns.
    connect(Button1, &QPushButton::clicked, this, [this] {
        TSplashDlg introduction(this);
        introduction.exec();
    });
    // Forwards the click as the dialog's own signal; the dialog itself does nothing else with it.
    connect(Button2, &QPushButton::clicked, this, &TSplash2Dlg::PriceListRequested);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* choices = new QHBoxLayout;
    choices->addWidget(Button1);
    choices->addWidget(Button2);
    choices->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(choices);
    layout->addSpacing(8);
    layout->addWidget(CheckBox1);
    layout->addLayout(ButtonRow({BitBtn1}));
}

void TSplash2Dlg::showEvent(QShowEvent* event)
{
    TranslateForm(this);
    // The box shows the inverse of ShowSplash2: checked when the welcome dialog is switched off.
    CheckBox1->setChecked(!Settings.Start.ShowSplash2);
    QDialog::showEvent(event);
}

void TSplash2Dlg::done(int result)
{
    // Inverse of showEvent: a checked box stores ShowSplash2 as false.
    Settings.Start.ShowSplash2 = !CheckBox1->isChecked();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------

TSplashDlg::TSplashDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SplashDlg"));
    setProperty("Tag", 1200);
    setWindowTitle(QString::fromUtf8("So funktioniert's"));

    Image1 = Tagged(new QLabel, "Image1");
    Image1->setCursor(Qt::PointingHandCursor);
    // The label has no click signal; the filter below turns a left click on it into accept.
    Image1->installEventFilter(this);
    PASpeedButton1 = Tagged(new QPushButton(QStringLiteral("weiter")), "PASpeedButton1", 32);
    PASpeedButton1->setDefault(true);
    connect(PASpeedButton1, &QPushButton::clicked, this, &QDialog::accept);

    // The skin puts the picture there; without it the dialog shows the help's "howto" page.
    Page = Tagged(new QTextBrowser, "Page");
    Page->setOpenExternalLinks(true);
    Page->setMinimumSize(560, 420);
    // A missing or unreadable file gives a null pixmap, which selects the help page branch below.
    QPixmap picture(PictureFile());
    if (!picture.isNull()) {
        const QScreen* where = screen();
        // The limit is 80% of the available screen, or 800 × 600 without a screen. Example: 1920 ×
        // 1040 available gives 1536 × 832; a 2000 × 1500 picture is scaled by the smaller ratio,
        // 832/1500, to about 1109 × 832.
        const QSize room = where ? where->availableGeometry().size() * 0.8 : QSize(800, 600);
        // Only larger pictures shrink; a smaller one keeps its size.
        if (picture.width() > room.width() || picture.height() > room.height())
            picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Image1->setPixmap(picture);
        Page->hide();
    } else {
        Image1->hide();
        const QString howto = TDHTMLHelp::FindPage(QStringLiteral("howto"));
        // With neither picture nor help page both are hidden and only the button remains.
        if (howto.isEmpty())
            Page->hide();
        else
            Page->setSource(QUrl::fromLocalFile(howto));
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
    layout->addWidget(Page, 1);
    layout->addLayout(ButtonRow({PASpeedButton1}));
}

QString TSplashDlg::PictureFile()
{
    // The picture's fixed place: sp1.jpg in the data folder "tmp".
    return DataFolder(QStringLiteral("tmp")) + QStringLiteral("sp1.jpg");
}

void TSplashDlg::showEvent(QShowEvent* event)
{
    TranslateForm(this);
    QDialog::showEvent(event);
}

bool TSplashDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left button release on the picture closes, and that event is consumed; everything
    // else goes on to QDialog's own filtering.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TDAbout::TDAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DAbout"));
    setProperty("Tag", 1);
    setWindowTitle(QStringLiteral("Ovo"));

    ProgramName = Tagged(new QLabel(QStringLiteral("Ovo")), "ProgramName", 1);
    QFont big = ProgramName->font();
    // 1.6 times the default size, bold: a 9-point font becomes 14.4 points.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProgramName->setFont(big);
    ProgramName->setAlignment(Qt::AlignCenter);
    VersionLabel = Tagged(new QLabel(VersionText()), "VersionLabel");
    VersionLabel->setAlignment(Qt::AlignCenter);
    // Selectable so the version can be copied.
    VersionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OKBtn = Tagged(new QPushButton(QStringLiteral("OK")), "OKBtn", 22025);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->setSpacing(10);
    layout->addWidget(ProgramName);
    layout->addWidget(VersionLabel);
    layout->addSpacing(8);
    layout->addWidget(OKBtn, 0, Qt::AlignHCenter);
}

void TDAbout::showEvent(QShowEvent* event)
{
    // Translated at each showing, as the other dialogs here are.
    TranslateForm(this);
    QDialog::showEvent(event);
}

} // namespace ovo
