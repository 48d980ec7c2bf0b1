/*
 * Tests the message dialog and its service, the wait window, the help and terms viewers, the
 * explanation, splash and about dialogs, driving each one as a user would. Modal dialogs are
 * driven by TModalDriver: its zero-delay timer acts on the active modal widget once the dialog's
 * loop runs, and a five-second guard rejects a dialog left open. DialogTest's Language writes a
 * language definition and reloads the manager, so texts come from it. TearDown clears the global
 * message service, the wait window and the language manager, so no test's state reaches the next.
 * Layout checks use Right and Bottom, the far edges of a widget in its parent's coordinates.
 */
#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "environment/UWaitWindow.h"
#include "environment/ui/UCustomMessageDlg.h"
#include "environment/ui/UDWaitWindow.h"
#include "environment/ui/UInfoWindows.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::UnicodeFile;

namespace {

// Acts on the modal dialog once its loop runs; one that is still open after a few seconds is
// rejected, so that a fault fails the test instead of hanging it.
class TModalDriver {
public:
    // The action runs only if a modal widget is active when the timer fires, and Reached records
    // that it ran, so a test can tell that a dialog appeared at all. Both timers are members, so
    // they stop when the driver leaves scope.
    explicit TModalDriver(std::function<void(QWidget*)> action)
    {
        Act.setSingleShot(true);
        // A zero-delay timer fires on the next pass of any event loop, which for a blocking exec()
        // is the dialog's own loop. The lambda captures this, so the driver must outlive the call
        // that opens the dialog.
        QObject::connect(&Act, &QTimer::timeout, [this, action] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Reached = true;
                action(modal);
            }
        });
        Act.start(0);
        Guard.setSingleShot(true);
        // Only a QDialog is rejected, and it is whichever modal dialog is active five seconds
        // after construction.
        QObject::connect(&Guard, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        Guard.start(5000);
    }
    bool Reached = false;

private:
    QTimer Act;
    QTimer Guard;
};

// QDialog handles Return in its key press handler by clicking the default button, so a press
// alone, with no release, is enough.
void PressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class DialogTest : public OvoTest {
protected:
    void TearDown() override
    {
        SetMessageDialogs(nullptr);
        SetWaitWindow(nullptr);
        ResetLanguageManager();
    }
    // Writes the lines as program/lang.def and has Manager load the DEF language, so later texts
    // in the test come from these lines.
    void Language(const QString& lines)
    {
        Env.WriteFile(QStringLiteral("program/lang.def"), UnicodeFile(lines));
        Manager("DEF", true);
    }
};

// The first pixel column past the widget: x 20 and width 80 give 100.
int Right(const QWidget* widget)
{
    return widget->x() + widget->width();
}

// The first pixel row below the widget: y 10 and height 30 give 40.
int Bottom(const QWidget* widget)
{
    return widget->y() + widget->height();
}

} // namespace

// For a yes/no question the button row sits 30 pixels below the text, its buttons are 15 apart,
// and the row with its trailing 15 pixels is centred on the text.
TEST_F(DialogTest, MessageDialogCentresYesAndNoUnderTheText)
{
    TDCustomMessageDlg dialog;
    dialog.Prepare(QStringLiteral("Möchten Sie die Bestellung jetzt an das Labor senden?"),
                   mkQuestion, mbYes | mbNo);
    const QLabel* text = dialog.MessageText;
    const QPushButton* yes = dialog.YESBtn;
    const QPushButton* no = dialog.noBTN;

    EXPECT_FALSE(yes->isHidden());
    EXPECT_FALSE(no->isHidden());
    for (const QPushButton* other :
         {dialog.okBTN, dialog.cancelBtn, dialog.AbortBTN, dialog.retryBTN, dialog.ignoreBTN})
        EXPECT_TRUE(other->isHidden()) << other->objectName().toStdString();
    EXPECT_TRUE(dialog.cbDontShowAgain->isHidden());

    // Yes at x 100 and width 80 puts No at 195.
    EXPECT_EQ(no->x(), Right(yes) + 15) << "yes on the left, 15 pixels apart";
    EXPECT_EQ(yes->y(), Bottom(text) + 30);
    EXPECT_EQ(no->y(), yes->y());
    // The row counts 15 pixels after each button; its middle is the text's middle.
    const int rowEnd = Right(no) + 15;
    // With yes at 100 and no at 195 with width 80, rowEnd is 290 and the row's middle is 195,
    // which must be within one pixel of the text's middle.
    EXPECT_NEAR((yes->x() + rowEnd) / 2.0, text->x() + text->width() / 2.0, 1.0);
    EXPECT_GT(text->x(), Right(dialog.aImage)) << "the text starts right of the icon";

    // The width follows whichever reaches further right, the text or the row, plus a 15-pixel
    // margin; the height leaves 40 pixels below the buttons.
    EXPECT_EQ(dialog.width(), std::max(Right(text) + 15, rowEnd) + 15);
    EXPECT_EQ(dialog.height(), yes->height() + yes->y() + 40);
    const QRect screen = dialog.screen()->geometry();
    EXPECT_NEAR(dialog.geometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(dialog.geometry().center().y(), screen.center().y(), 1);
    EXPECT_EQ(dialog.windowTitle(), "Frage") << "the German design caption without a text";
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

// All bits at once check the order from left to right; then one bit per dialog checks each
// button's result code.
TEST_F(DialogTest, MessageDialogPlacesEveryButtonInItsOrderAndAnswersItsCode)
{
    const struct {
        int Bit;
        const char* Name;
        int Result;
    } buttons[] = {
        // The row's order, left to right.
        {mbYes, "YESBtn", mrYes},
        {mbNo, "noBTN", mrNo},
        {mbOK, "okBTN", mrOk},
        {mbIgnore, "ignoreBTN", mrIgnore},
        {mbRetry, "retryBTN", mrRetry},
        {mbAbort, "AbortBTN", mrAbort},
        {mbCancel, "cancelBtn", mrCancel},
    };
    // ORs every bit into one mask, so the dialog shows all seven buttons.
    int all = 0;
    for (const auto& b : buttons)
        all |= b.Bit;
    TDCustomMessageDlg row;
    row.Prepare(QStringLiteral("Alle Knöpfe"), mkWarning, all);
    // Starts left of any x, so the first button passes; each later button must lie strictly right
    // of the one before.
    int left = -1;
    for (const auto& b : buttons) {
        const auto* button = row.findChild<QPushButton*>(QLatin1String(b.Name));
        ASSERT_TRUE(button) << b.Name;
        EXPECT_FALSE(button->isHidden()) << b.Name;
        EXPECT_GT(button->x(), left) << b.Name << " comes after the one before";
        left = button->x();
    }
    // Seven buttons make the row wider than the short text, so the dialog must widen to fit the
    // row with 15 pixels on each side.
    EXPECT_GE(row.cancelBtn->x(), 15) << "a row wider than the text stays inside the dialog";
    EXPECT_LE(Right(row.cancelBtn) + 15, row.width());
    // An empty text is lower than the icon, so the row's place must also follow the icon's bottom.
    TDCustomMessageDlg blank;
    blank.Prepare(QString(), mkWarning, all);
    EXPECT_GT(blank.YESBtn->y(), Bottom(blank.aImage)) << "the row stays below the icon";

    for (const auto& b : buttons) {
        TDCustomMessageDlg dialog;
        dialog.Prepare(QStringLiteral("Frage"), mkQuestion, b.Bit);
        // A click closes the dialog with that button's code as its result.
        dialog.findChild<QPushButton*>(QLatin1String(b.Name))->click();
        EXPECT_EQ(dialog.result(), b.Result) << b.Name;
    }

    TDCustomMessageDlg escaped;
    escaped.Prepare(QStringLiteral("Frage"), mkQuestion, mbYes | mbNo);
    // reject() is the path that Escape and the window frame take; it yields mrCancel even though
    // no cancel button is shown.
    escaped.reject();
    EXPECT_EQ(escaped.result(), mrCancel) << "Escape and the frame answer cancel";

    // A zero mask still shows OK, so the message can be closed.
    TDCustomMessageDlg none;
    none.Prepare(QStringLiteral("Hinweis"), mkInformation, 0);
    EXPECT_FALSE(none.okBTN->isHidden()) << "a message without buttons still gets OK";
}

// A one-word message is set against 60 repeated words, which must wrap within MaxTextWidth, half
// the screen width.
TEST_F(DialogTest, MessageDialogWrapsLongTextsAtHalfTheScreen)
{
    TDCustomMessageDlg brief;
    brief.Prepare(QStringLiteral("Fertig."), mkInformation, mbOK);
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("Bildbearbeitung ");
    TDCustomMessageDlg lengthy;
    lengthy.Prepare(words, mkInformation, mbOK);

    // For a 1920-pixel screen, half is 960, so the text box must lie between 721 and 960 pixels
    // wide.
    const int half = lengthy.screen()->geometry().width() / 2;
    EXPECT_EQ(lengthy.MaxTextWidth(), half);
    EXPECT_LE(lengthy.MessageText->width(), half);
    EXPECT_GT(lengthy.MessageText->width(), half * 3 / 4) << "lines fill the box before wrapping";
    // The brief text is one line, so its height serves as the height of a line.
    const int line = brief.MessageText->height();
    EXPECT_GE(lengthy.MessageText->height(), 4 * line);
    // Equal differences mean that the dialog's other parts keep their sizes and only the extra
    // lines of text add height.
    EXPECT_EQ(lengthy.height() - brief.height(), lengthy.MessageText->height() - line)
        << "the dialog grows by the text, nothing else";
    EXPECT_EQ(lengthy.okBTN->y(), Bottom(lengthy.MessageText) + 30);

    // The language file breaks lines with CR; tabs are expanded, not shown as one blank.
    TDCustomMessageDlg broken;
    // A lone CR and a CR LF both become LF in the label, giving three lines.
    broken.Prepare(QStringLiteral("eins\rzwei\r\ndrei"), mkError, mbOK);
    EXPECT_EQ(broken.MessageText->text(), "eins\nzwei\ndrei");
    EXPECT_GE(broken.MessageText->height(), 3 * line);
    TDCustomMessageDlg tabbed;
    tabbed.Prepare(QStringLiteral("a\tb"), mkError, mbOK);
    // An expanded tab is wider than a blank, so "a", a tab and "b" must take more than twice the
    // width of "a b".
    EXPECT_GT(tabbed.MessageText->width(),
              tabbed.MessageText->fontMetrics().horizontalAdvance(QStringLiteral("a b")) * 2);
}

// Each named kind takes its caption from the language file; mkNone and the unknown kind 17 fall
// back to the text under id 1 and show no icon.
TEST_F(DialogTest, MessageDialogCaptionsAndIconsByKindTranslated)
{
    Language(QStringLiteral("1=Ovo Print\r\n22010=Warning\r\n22011=Error\r\n22012=Information\r\n"
                            "22013=Question\r\n22021=Yes\r\n22022=No\r\n1303=Never again\r\n"));
    const struct {
        int Kind;
        const char* Caption;
        bool Icon;
    } kinds[] = {
        {mkWarning, "Warning", true},         {mkError, "Error", true},
        {mkInformation, "Information", true}, {mkQuestion, "Question", true},
        {mkNone, "Ovo Print", false},         {17, "Ovo Print", false},
    };
    for (const auto& k : kinds) {
        TDCustomMessageDlg dialog;
        dialog.Prepare(QStringLiteral("Text"), k.Kind, mbYes | mbNo, true);
        EXPECT_EQ(dialog.windowTitle(), k.Caption) << k.Kind;
        // A null pixmap means no icon.
        EXPECT_EQ(!dialog.aImage->pixmap().isNull(), k.Icon) << k.Kind;
        EXPECT_EQ(dialog.YESBtn->text(), "Yes");
        EXPECT_EQ(dialog.noBTN->text(), "No");
        EXPECT_EQ(dialog.cbDontShowAgain->text(), "Never again");
    }
}

// ShowMessageDialog passes no place for the box's state, so the box stays hidden; Show with a bool
// pointer shows the box and returns its state. AskOnce keeps a ticked answer in a settings tree.
TEST_F(DialogTest, MessageServiceShowsTheBoxOnlyWhenAskedAndReturnsIt)
{
    TMessageDialogService service;
    SetMessageDialogs(&service);

    bool boxShown = true;
    // Clicking No must make ShowMessageDialog return mrNo.
    TModalDriver plain([&](QWidget* modal) {
        auto* dialog = qobject_cast<TDCustomMessageDlg*>(modal);
        ASSERT_TRUE(dialog);
        boxShown = !dialog->cbDontShowAgain->isHidden();
        dialog->noBTN->click();
    });
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Löschen?"), mkQuestion, mbYes | mbNo), mrNo);
    EXPECT_TRUE(plain.Reached);
    EXPECT_FALSE(boxShown);

    // Built in a scope of its own, so this reference dialog is destroyed before the check that no
    // message dialog remains among the top-level windows.
    int heightWithBox = 0;
    int heightWithout = 0;
    {
        TDCustomMessageDlg without;
        without.Prepare(QStringLiteral("Gespeichert."), mkInformation, mbOK);
        heightWithout = without.height();
    }
    bool remember = false;
    TModalDriver ticked([&](QWidget* modal) {
        auto* dialog = qobject_cast<TDCustomMessageDlg*>(modal);
        ASSERT_TRUE(dialog);
        boxShown = !dialog->cbDontShowAgain->isHidden();
        // Taking away the box's height allows a comparison with the same message shown without the
        // box.
        heightWithBox = dialog->height() - dialog->cbDontShowAgain->height();
        EXPECT_GE(dialog->cbDontShowAgain->y(), Bottom(dialog->okBTN));
        EXPECT_LE(Bottom(dialog->cbDontShowAgain), dialog->height());
        dialog->cbDontShowAgain->setChecked(true);
        dialog->okBTN->click();
    });
    // Passing &remember makes the box appear, and it receives the box's checked state after the
    // click.
    EXPECT_EQ(service.Show(QStringLiteral("Gespeichert."), mkInformation, mbOK, &remember), mrOk);
    EXPECT_TRUE(ticked.Reached);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(remember) << "the box's state goes back to the caller";
    EXPECT_EQ(heightWithBox, heightWithout) << "the box adds its own height, nothing else";

    // The service must free each dialog after its answer.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TDCustomMessageDlg*>(window)) << "freed after each question";

    // A remembered answer comes back without a dialog.
    TSettingsTree tree;
    // The first AskOnce shows the dialog; ticking the box and answering Yes stores that answer in
    // tree.
    TModalDriver first([](QWidget* modal) {
        auto* dialog = qobject_cast<TDCustomMessageDlg*>(modal);
        dialog->cbDontShowAgain->setChecked(true);
        dialog->YESBtn->click();
    });
    const QString question = QStringLiteral("Alle Bilder entfernen?");
    EXPECT_EQ(AskOnce(tree, question, mkQuestion, mbYes | mbNo, -1, -1), mrYes);
    // This driver would reject any dialog that opened, which would set its Reached.
    TModalDriver second([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(AskOnce(tree, question, mkQuestion, mbYes | mbNo, -1, -1), mrYes);
    // Fires the driver's pending timer before Reached is checked; with no modal widget active, the
    // action does not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.Reached) << "no dialog for a remembered answer";
}

// WaitWindowMode switches the one window set with SetWaitWindow and returns it; each mode shows
// its own message, and Hide resets the mode, the bar's position and its range.
TEST_F(DialogTest, WaitWindowModesShowTheirTextAndHideReturnsToPlain)
{
    Language(QString::fromUtf8("24082=Einen Moment bitte\r\n24301=Bilder werden übertragen\r\n"
                               "24302=Das kann dauern\r\n24083=Ovo arbeitet\r\n"));
    TDWaitWindow window;
    SetWaitWindow(&window);
    const struct {
        TWaitWindow::TMode Mode;
        QString Text;
    } modes[] = {
        {TWaitWindow::PlainMode, QStringLiteral("Einen Moment bitte")},
        {TWaitWindow::ProgressMode, QString::fromUtf8("Bilder werden übertragen")},
        {TWaitWindow::AlternativeMode, QStringLiteral("Das kann dauern")},
    };
    for (const auto& m : modes) {
        TWaitWindow& shown = WaitWindowMode(m.Mode);
        EXPECT_EQ(&shown, &window);
        // SetRange sets the bar's maximum. The bar stays hidden until SetProgress gives it a
        // position, and then Step adds one, so 20 becomes 21.
        shown.SetRange(50);
        shown.Show();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowTitle(), "Ovo arbeitet");
        EXPECT_EQ(window.MsgLabel->text(), m.Text);
        EXPECT_TRUE(window.ProgressBar->isHidden()) << "the bar waits for its first position";
        shown.SetProgress(20);
        shown.Step();
        EXPECT_FALSE(window.ProgressBar->isHidden());
        EXPECT_EQ(window.ProgressBar->value(), 21);
        EXPECT_EQ(window.ProgressBar->maximum(), 50);
        // After Hide the window is back in PlainMode with a hidden bar, value 0 and maximum 100.
        shown.Hide();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.CurrentMode(), TWaitWindow::PlainMode) << "for the next caller";
        EXPECT_TRUE(window.ProgressBar->isHidden());
        EXPECT_EQ(window.ProgressBar->value(), 0);
        EXPECT_EQ(window.ProgressBar->maximum(), 100);
    }
}

// Step must process pending events so that the queued abort click is seen; the limit of 100 steps
// ends a loop that never sees it.
TEST_F(DialogTest, WaitWindowAbortReachesARunningLoopAndShowClearsIt)
{
    TDWaitWindow window;
    SetWaitWindow(&window);
    TWaitWindow& wait = WaitWindowMode(TWaitWindow::ProgressMode);
    wait.Show();
    // The click is queued as a user's would be; Step must let it in.
    QTimer::singleShot(0, window.btnAbort, &QPushButton::click);
    int steps = 0;
    while (!wait.Aborted() && steps < 100) {
        wait.Step();
        ++steps;
    }
    EXPECT_TRUE(wait.Aborted());
    EXPECT_LT(steps, 100);
    // Show clears the abort flag. Closing by the frame sets it again but leaves hiding to the
    // caller.
    wait.Show();
    EXPECT_FALSE(wait.Aborted()) << "the next operation starts unaborted";
    window.close();
    EXPECT_TRUE(wait.Aborted()) << "closing by the frame aborts";
    EXPECT_TRUE(window.isVisible()) << "the caller hides it";
    wait.Hide();

    // Timer1 shows the window once when it fires; Hide before it fires keeps it away.
    window.Timer1->start(1);
    // Processes events in 10 ms slices for up to two seconds, waiting for Timer1 to show the
    // window.
    QElapsedTimer clock;
    clock.start();
    while (!window.isVisible() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(window.isVisible());
    // Timer1 stops after firing once.
    EXPECT_FALSE(window.Timer1->isActive());
    wait.Hide();
    // Restarts the timer and hides at once: Hide must stop the timer, so that the window does not
    // appear later.
    window.Timer1->start(1);
    wait.Hide();
    EXPECT_FALSE(window.Timer1->isActive());
}

// FindPage tries .html, then .htm, then .mht for a name, as pages a and b show. Page c is found as
// .mht yet ShowPage refuses it, and d is not found at all.
TEST_F(DialogTest, HelpPagesAreLookedUpInOrderAndStayInTheirFolder)
{
    // write creates any subfolder it needs and a page whose text is its own file name, so the
    // viewer's text shows which file was loaded.
    const QString help = DataFolder(QStringLiteral("files")) + QStringLiteral("helpfiles/");
    const auto write = [&](const QString& name) {
        QFile file(help + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>" + name.toUtf8() + "</p></body></html>");
    };
    for (const char* name : {"a.html", "a.htm", "a.mht", "b.htm", "b.mht", "c.mht"})
        write(QLatin1String(name));
    const struct {
        const char* Page;
        const char* Found;
        bool Shown;
    } pages[] = {
        {"a", "a.html", true}, {"b", "b.htm", true}, {"c", "c.mht", false}, {"d", "", false}};
    for (const auto& p : pages) {
        TDHTMLHelp window;
        const QString found = TDHTMLHelp::FindPage(QLatin1String(p.Page));
        EXPECT_EQ(found, *p.Found ? help + QLatin1String(p.Found) : QString()) << p.Page;
        EXPECT_EQ(window.ShowPage(QLatin1String(p.Page)), p.Shown) << p.Page;
        EXPECT_EQ(window.isVisible(), p.Shown) << p.Page;
        if (p.Shown) {
            EXPECT_EQ(window.WebBrowser->source().toLocalFile(), found);
            EXPECT_TRUE(window.WebBrowser->toPlainText().contains(QLatin1String(p.Found)));
        }
    }

    TDHTMLHelp nothing;
    // Context help opens index.htm; without that file no window appears.
    EXPECT_FALSE(nothing.ShowContextHelp()) << "no index, no window";
    EXPECT_FALSE(nothing.isVisible());
    write(QStringLiteral("index.htm"));
    TDHTMLHelp context;
    EXPECT_TRUE(context.ShowContextHelp());
    EXPECT_EQ(context.WebBrowser->source().toLocalFile(), help + "index.htm");

    // Names come from catalogue data: none may reach beside or below the help folder.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/files/secret.html"), "secret");
    write(QStringLiteral("sub/page.html"));
    // Each name would reach outside the help folder or into a subfolder, or is empty; all must be
    // refused even though secret.html and sub/page.html exist.
    for (const char* name : {"../secret", "..\\secret", "sub/page", "/etc/passwd", "..", ""}) {
        TDHTMLHelp window;
        EXPECT_TRUE(TDHTMLHelp::FindPage(QLatin1String(name)).isEmpty()) << name;
        EXPECT_FALSE(window.ShowPage(QLatin1String(name))) << name;
        EXPECT_FALSE(window.isVisible()) << name;
    }
}

// With no terms file the window shows a fallback text. With agb.html in the text data folder it
// loads that file and prints it to PDF over several pages without page numbers.
TEST_F(DialogTest, AgbWindowShowsTheTermsAndPrintsThemToPdf)
{
    TDAGBWindow empty;
    empty.show();
    EXPECT_TRUE(TDAGBWindow::TermsFile().isEmpty());
    EXPECT_EQ(empty.WebBrowser->toPlainText(),
              TextOr(26173, QStringLiteral("Die Geschäftsbedingungen kommen mit der nächsten "
                                           "Aktualisierung.")))
        << "no terms file: the window says where they come from";
    empty.hide();

    QByteArray html = "<html><body><h1>Allgemeine Gesch\xc3\xa4\x66tsbedingungen</h1>";
    // No digit in the text: any in the printed file's character map is a page number.
    for (int i = 1; i <= 150; ++i)
        html += "<p>Lieferung erfolgt nach Zahlungseingang.</p>";
    html += "</body></html>";
    QFile file(DataFolder(QStringLiteral("text")) + QStringLiteral("agb.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    file.close();
    // The text data folder must lie under UserDataFolder.
    EXPECT_TRUE(file.fileName().startsWith(UserDataFolder() + "text/"));

    TDAGBWindow window;
    window.show();
    EXPECT_EQ(window.WebBrowser->source().toLocalFile(), TDAGBWindow::TermsFile());
    EXPECT_TRUE(window.WebBrowser->toPlainText().contains(
        QString::fromUtf8("Allgemeine Geschäftsbedingungen")));
    EXPECT_EQ(window.windowTitle(), "AGB");

    const QString pdf = Env.Root() + QStringLiteral("/agb.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    window.PrintTo(printer);
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects; the \b after Page keeps /Pages from matching.
    const qsizetype pages =
        QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b")));
    EXPECT_GT(pages, 1) << "150 paragraphs take several pages";
    EXPECT_LT(pages, 20) << "laid out on the printer's page, not on a tiny one";
    // Checks each digit from '0' to '9' in turn; the terms hold no digit, so any match would be a
    // printed page number.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_FALSE(bytes.contains(QByteArray("<003") + digit + '>')) << "no footer: " << digit;

    // OK hides the window.
    window.btnOK->click();
    EXPECT_FALSE(window.isVisible());
}

// The radio buttons show Start.FullImgStd. OK or Enter stores the choice, and stores the box's
// state negated in POPUPS.Explanation1; reject stores nothing.
TEST_F(DialogTest, ExplanationStoresTheCropChoiceOnOkOnly)
{
    // The cases cover each choice from either starting setting, closed by a click or by Enter.
    const struct {
        bool FullImgStd;
        bool ChooseFull;
        bool DontShowAgain;
        bool ByEnter;
    } cases[] = {
        {false, true, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        TSettings settings;
        settings.Start.FullImgStd = c.FullImgStd;
        TDExplanation dialog(settings);
        dialog.show();
        EXPECT_EQ(dialog.Option1->isChecked(), c.FullImgStd) << "shows the setting";
        EXPECT_EQ(dialog.option2->isChecked(), !c.FullImgStd);
        (c.ChooseFull ? dialog.Option1 : dialog.option2)->setChecked(true);
        dialog.CheckBox1->setChecked(c.DontShowAgain);
        if (c.ByEnter)
            PressEnter(&dialog);
        else
            dialog.btnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings.Start.FullImgStd, c.ChooseFull);
        // A ticked box means the explanation is not shown again, so Explanation1 is its negation.
        EXPECT_EQ(settings.POPUPS.Explanation1, !c.DontShowAgain);
    }

    TSettings settings;
    TDExplanation dialog(settings);
    dialog.show();
    dialog.Option1->setChecked(true);
    dialog.CheckBox1->setChecked(true);
    dialog.reject();
    EXPECT_FALSE(settings.Start.FullImgStd) << "closed by the frame: nothing stored";
    EXPECT_TRUE(settings.POPUPS.Explanation1);
}

// TSplash2Dlg stores its box negated in ShowSplash2 on accept and on reject alike, and Button1
// opens the TSplashDlg introduction modally.
TEST_F(DialogTest, SplashDialogsStoreShowSplash2AndOpenTheIntroduction)
{
    TSettings settings;
    TSplash2Dlg welcome(settings);
    welcome.show();
    EXPECT_FALSE(welcome.CheckBox1->isChecked());
    EXPECT_TRUE(welcome.Button2->isHidden()) << "no price list yet";

    bool introduced = false;
    TModalDriver intro([&](QWidget* modal) {
        auto* splash = qobject_cast<TSplashDlg*>(modal);
        ASSERT_TRUE(splash);
        introduced = true;
        PressEnter(splash);
    });
    // The click blocks in the introduction's loop until the driver presses Enter there.
    welcome.Button1->click();
    EXPECT_TRUE(introduced);

    welcome.CheckBox1->setChecked(true);
    PressEnter(&welcome);
    EXPECT_EQ(welcome.result(), QDialog::Accepted) << "Enter closes through BitBtn1";
    EXPECT_FALSE(settings.Start.ShowSplash2);

    TSplash2Dlg again(settings);
    again.show();
    EXPECT_TRUE(again.CheckBox1->isChecked()) << "shows the setting";
    again.CheckBox1->setChecked(false);
    again.reject();
    EXPECT_TRUE(settings.Start.ShowSplash2) << "closing by the frame stores it too";

    // The introduction's picture comes from the skin; a click on it closes.
    TSplashDlg plain;
    EXPECT_TRUE(plain.Image1->isHidden());
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The picture is saved at PictureFile(), so only a dialog built after the save shows it, at
    // its full size.
    ASSERT_TRUE(picture.save(TSplashDlg::PictureFile(), "JPG"));
    TSplashDlg pictured;
    pictured.show();
    EXPECT_FALSE(pictured.Image1->isHidden());
    EXPECT_EQ(pictured.Image1->pixmap().size(), QSize(320, 200));
    // A left-button release on the image accepts the dialog and closes it.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pictured.Image1, &click);
    EXPECT_EQ(pictured.result(), QDialog::Accepted);
    EXPECT_FALSE(pictured.isVisible());
}

// With no language file the name is "Ovo"; then entry 1 replaces both the name and the caption,
// and the OK button takes its text from the file.
TEST_F(DialogTest, AboutShowsTheProgramNameAndVersion)
{
    TDAbout plain;
    plain.show();
    EXPECT_EQ(plain.ProgramName->text(), "Ovo");
    EXPECT_EQ(plain.VersionLabel->text(), VersionText());

    Language(QStringLiteral("1=Fotoservice Muster\r\n22025=Okay\r\n"));
    TDAbout named;
    named.show();
    EXPECT_EQ(named.ProgramName->text(), "Fotoservice Muster");
    EXPECT_EQ(named.windowTitle(), "Fotoservice Muster");
    EXPECT_EQ(named.OKBtn->text(), "Okay");
}
