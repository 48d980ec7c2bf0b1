// In English the program shows no German: every window and dialog is opened offscreen, every
// text a user could see is collected, and none may hold a German text of the language file
// that the English file says differently.
#include "catalogue/ui/UBasicPriceDlg.h"
#include "catalogue/ui/UFormatPreselection.h"
#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "environment/UShopList.h"
#include "environment/ui/UChooseShopForm.h"
#include "environment/ui/UCustomMessageDlg.h"
#include "environment/ui/UDWaitWindow.h"
#include "environment/ui/UInfoWindows.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"
#include "foundation/UTools.h"
#include "ordering/ui/UDOWAGBConfirmation.h"
#include "ordering/ui/UDOWCustomer.h"
#include "ordering/ui/UDOWDelivery.h"
#include "ordering/ui/UDOWPayment.h"
#include "ordering/ui/UDOWShipping.h"
#include "ordering/ui/UDOWTransmission.h"
#include "ordering/ui/UDOWTransmissionChoice.h"
#include "ordering/ui/UDSFLSelection.h"
#include "ordering/ui/UDSFLSimpleStart.h"
#include "shell/ui/UBasicMainWindow.h"
#include "shell/ui/UOptionsDlg.h"
#include "shell/ui/UOrderControls.h"
#include "shell/ui/UOvoListView.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>

#include <map>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Each "number=text" line is split at its first '='. Everything after it stays, even further '='
// signs. Lines that don't start with a number are skipped, and a repeated number keeps its last
// text.
std::map<int, QString> LanguageFile(const char* language)
{
    std::map<int, QString> texts;
    const QString path = QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.") + language;
    for (const QString& line : ReadTextFile(path).split(QStringLiteral("\r\n"))) {
        bool ok = false;
        const int number = line.section(QLatin1Char('='), 0, 0).toInt(&ok);
        if (ok)
            texts[number] = line.section(QLatin1Char('='), 1);
    }
    return texts;
}

// A piece of a text that a window could show: texts are split at line breaks and
// placeholders, without accelerators; short pieces ("PLZ", "Ort") are matched whole only.
struct TPiece {
    QString Text;
    bool Whole;
};

// The pieces of the texts of one language that the shown language says differently.
QList<TPiece> ForeignPieces(const char* shown, const char* other)
{
    // Splits a text at written escapes such as \n, at numbered or printf-style placeholders, at
    // $words and at real line ends. For example, "A %1 B\nC" gives "A ", " B" and "C".
    static const QRegularExpression seams(QStringLiteral(R"(\\n|\\r|\\p|%\d+|%[sd]|\$\w+|[\r\n])"));
    // Despite the name, this holds whichever language is passed as shown.
    const std::map<int, QString> english = LanguageFile(shown); // the shown language
    QList<TPiece> pieces;
    for (const auto& [number, text] : LanguageFile(other)) {
        const auto said = english.find(number);
        // Texts missing from the shown language, or said the same way there, can't reveal the
        // other language.
        if (said == english.end() || said->second == text)
            continue;
        const QStringList englishPieces = StripHotkey(said->second).split(seams);
        for (QString piece : StripHotkey(text).split(seams)) {
            piece = piece.trimmed();
            // Pieces under 3 characters are too short to search. A piece that also appears in the
            // shown text of the same number, such as a name, proves nothing.
            if (piece.size() < 3 || englishPieces.contains(piece))
                continue;
            // Pieces of 3 to 7 characters must equal a whole seen text. Longer ones may be found
            // inside one.
            pieces.append({piece, piece.size() < 8});
        }
    }
    return pieces;
}

// Everything of a window a user can read: captions, labels, buttons, tabs, menus, headers,
// hints, place-holders. Pages of a stack count even while another page shows.
class TTextCollector {
public:
    void Window(QWidget* window, const QString& where)
    {
        // The title is read from every window, whether or not the window itself was hidden.
        Add(window->windowTitle(), where + QStringLiteral(" title"));
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!Shown(widget, window))
                continue;
            const QString name = where + QLatin1Char('/') + widget->objectName();
            Add(widget->toolTip(), name + QStringLiteral(" tip"));
            // Rich text is turned into plain text first, so tags neither hide a piece nor match
            // one.
            if (auto* label = qobject_cast<QLabel*>(widget))
                Add(Qt::mightBeRichText(label->text())
                        ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                        : label->text(),
                    name);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                Add(button->text(), name);
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                Add(group->title(), name);
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                Add(edit->placeholderText(), name);
            // Tabs, table items and headers are read apart from the chain above, since these
            // widgets may also be buttons or labels.
            if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    // A hidden tab is not readable, so its text is skipped.
                    if (tabs->isTabVisible(tab))
                        Add(tabs->tabText(tab), name);
                }
            }
            if (auto* table = qobject_cast<QTableWidget*>(widget)) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    for (int column = 0; column < table->columnCount(); ++column) {
                        if (const QTableWidgetItem* item = table->item(row, column))
                            Add(item->text(), name);
                    }
                }
            }
            // A header without a model has no section texts to read.
            if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
                for (int section = 0; section < header->count(); ++section)
                    Add(header->model()->headerData(section, header->orientation()).toString(),
                        name);
            }
        }
        // Menus are read without the shown test, since they only appear when opened.
        for (QMenu* menu : window->findChildren<QMenu*>())
            Menu(menu, where);
        if (auto* bar = window->findChild<QMenuBar*>()) {
            for (QAction* action : bar->actions())
                Add(action->text(), where + QStringLiteral(" menu bar"));
        }
    }

    void Menu(QMenu* menu, const QString& where)
    {
        Add(menu->title(), where + QLatin1Char('/') + menu->objectName());
        for (QAction* action : menu->actions())
            Add(action->text(), where + QLatin1Char('/') + menu->objectName());
    }

    // Every piece of the other language found, with where it was seen.
    QStringList Foreign(const char* shown, const char* other) const
    {
        const QList<TPiece> pieces = ForeignPieces(shown, other);
        QStringList found;
        // Seen is sorted by text, so the report lists findings alphabetically. Only the first
        // matching piece is reported for each sighting.
        for (const auto& [text, where] : Seen) {
            for (const TPiece& piece : pieces) {
                const bool hit =
                    piece.Whole ? text == piece.Text : text.contains(piece.Text, Qt::CaseSensitive);
                if (hit) {
                    found << where + QStringLiteral(": \"") + text + QStringLiteral("\"");
                    break;
                }
            }
        }
        return found;
    }

    int Count() const { return int(Seen.size()); }

private:
    // The widget and each ancestor below the window count as shown unless explicitly hidden. The
    // exception is a direct page of a stacked widget, which the stack hides while another page is
    // current.
    static bool Shown(const QWidget* widget, const QWidget* window)
    {
        for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
            const bool page = qobject_cast<const QStackedWidget*>(at->parentWidget()) != nullptr;
            if (at->isHidden() && !page)
                return false;
        }
        return true;
    }

    void Add(const QString& raw, const QString& where)
    {
        // Accelerator marks and surrounding spaces would stop a piece from matching a whole text,
        // so they go first. Empty texts are dropped, and repeats are kept with each place seen.
        const QString text = StripHotkey(raw).trimmed();
        if (!text.isEmpty())
            Seen.emplace(text, where);
    }

    std::multimap<QString, QString> Seen; // text -> where it was seen
};

class EnglishTest : public OvoTest {
protected:
    void SetUp() override
    {
        ovo::test::InstallQuietDemo(Env);
        QFile english(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.EN"));
        ASSERT_TRUE(english.open(QIODevice::ReadOnly));
        // The English file goes among the user's files. The check on Text(27000) then confirms
        // that the loaded texts come from it.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/lang.def"),
                      english.readAll());
        Manager("DEF", true);
        ASSERT_EQ(Text(27000), "Order") << "the English file is in use";
        TSettingsTree tree;
        // LANG=EN is written in the Options section of the settings tree.
        tree.WriteString(QStringLiteral("Options"), QStringLiteral("LANG"), QStringLiteral("EN"));
    }
};

} // namespace

TEST_F(EnglishTest, EveryWindowAndDialogSpeaksEnglish)
{
    TTextCollector texts;
    // Dialogs run modally from the window's commands; each is read while it shows.
    SetModalRunner([&texts](QDialog& dialog) {
        dialog.show();
        texts.Window(&dialog, dialog.objectName());
        dialog.hide();
        return int(QDialog::Rejected);
    });
    struct TRestore {
        // The runner captures texts, which lives on the stack. The destructor puts back a plain
        // rejecting runner when the test ends, even after a failed ASSERT.
        ~TRestore()
        {
            SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        }
    } restore;

    TDMainWindow window(QStringList{});
    window.show();
    texts.Window(&window, QStringLiteral("main window"));
    texts.Menu(window.TaskBarPop, QStringLiteral("tray"));
    texts.Menu(window.OrderControls->AddMenu, QStringLiteral("add"));
    // The detail view is read again, because its columns bring their own header texts.
    window.ListView1->SetView(TOvoListView::TViewStyle::Details);
    texts.Window(&window, QStringLiteral("details"));

    // Each command opens its dialogs through the runner, which reads them.
    window.SettingsBtnClick();
    window.OrderControls->MenuItem1Click();
    window.PriceBtnClick();
    window.HowToBtnClick();
    window.AGBsBtnClick();
    window.InfoClick();
    window.ConnectionDialog();
    {
        TSplash2Dlg welcome(window.Settings, &window);
        // Shown explicitly so the collector does not skip its caption as hidden.
        welcome.Button2->show();
        ExecModal(welcome);
        TDExplanation explanation(window.Settings, &window);
        ExecModal(explanation);
        TDFormatPreselection preselection(&window);
        ExecModal(preselection);
        TChooseShopForm shops(
            ReadShopList(QStringLiteral(OVO_SOURCE_DIR "/data/lab/net/Haendler.inf")), &window);
        ExecModal(shops);
        TDHTMLHelp help(&window);
        help.show();
        texts.Window(&help, help.objectName());
    }
    {
        // The order wizard's pages and the store front locator, every panel shown.
        TOrderWizardData data;
        // All wizard pages share one data object and host. Panels hidden by default are shown so
        // their texts are read too.
        TWizardHost host;
        TDOWCustomer customer(data, host, &window);
        TDOWDelivery delivery(data, host, &window);
        TDOWShipping shipping(data, host, &window);
        shipping.PropEdDealer->show();
        TDOWPayment payment(data, host, &window);
        payment.PropEdCC->show();
        payment.PropEdLastSchrift->show();
        TDOWTransmissionChoice choice(data, host, &window);
        TDOWAGBConfirmation terms(data, host, &window);
        TDOWTransmission transmission(data, host, &window);
        TDSFLSimpleStart start(&window);
        TDSFLSelection selection(&window);
        for (QDialog* page :
             std::initializer_list<QDialog*>{&customer, &delivery, &shipping, &payment, &choice,
                                             &terms, &transmission, &start, &selection})
            ExecModal(*page);
    }
    for (int kind : {mkWarning, mkError, mkInformation, mkQuestion}) {
        TDCustomMessageDlg message;
        // Every kind of message is prepared with every button, so all captions appear once.
        message.Prepare(QStringLiteral("-"), kind,
                        mbYes | mbNo | mbCancel | mbRetry | mbIgnore | mbOK, true);
        message.show();
        texts.Window(&message, message.objectName());
    }
    TDWaitWindow wait;
    wait.Show();
    texts.Window(&wait, wait.objectName());
    wait.Hide();

    // An empty collection would pass the German check, so a lower bound proves the windows were
    // actually read.
    EXPECT_GT(texts.Count(), 150) << "the windows were read";
    // German pieces that English says differently must appear nowhere.
    const QStringList german = texts.Foreign("EN", "DE");
    EXPECT_TRUE(german.isEmpty()) << german.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EnglishTest, SwitchingBackToGermanLeavesNothingEnglish)
{
    QFile languages(QStringLiteral(OVO_SOURCE_DIR "/data/lab/langs.xml"));
    ASSERT_TRUE(languages.open(QIODevice::ReadOnly));
    // Copied among the user's files, where the options dialog can offer the language list.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/langs.xml"), languages.readAll());
    ovo::test::TScriptedAnswerer answerer; // "switch the language?" yes
    TDMainWindow window(QStringList{});
    window.HiddenOptions.GetOption(9)->SetValue(true); // the white border's fee line
    window.show();
    const QString picture = Env.Root() + QStringLiteral("/sideways.jpg");
    // A real picture is added and selected, so the order controls fill their quality line in the
    // current language.
    ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB32).save(picture));
    window.OrderList->AddPictures({picture});
    window.OrderList->SelectAll();
    window.OrderControls->FollowSelection();
    ASSERT_FALSE(window.OrderControls->ImgInfo->text().isEmpty()) << "the quality line shows";

    // Only the options dialog is answered: it picks the German entry and accepts. Other dialogs
    // return their result unchanged.
    SetModalRunner([](QDialog& dialog) {
        if (auto* options = qobject_cast<TOptionsDlg*>(&dialog)) {
            options->cbLangSelect->setCurrentIndex(options->cbLangSelect->findText("Deutsch"));
            options->accept();
        }
        return dialog.result();
    });
    struct TRestore {
        ~TRestore()
        {
            SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        }
    } restore;
    // After the switch, the German file must be the one in use.
    window.SettingsBtnClick();
    ASSERT_EQ(Text(27000), "Bestellen") << "the German file is in use";

    TTextCollector texts;
    texts.Window(&window, QStringLiteral("main window"));
    texts.Menu(window.TaskBarPop, QStringLiteral("tray"));
    texts.Menu(window.OrderControls->AddMenu, QStringLiteral("add"));
    window.ListView1->SetView(TOvoListView::TViewStyle::Details);
    texts.Window(&window, QStringLiteral("details"));
    // Qt's own dialogs follow: the picture dialog as the program opens it.
    SetModalRunner([&texts](QDialog& dialog) {
        dialog.show();
        texts.Window(&dialog, dialog.objectName());
        return int(QDialog::Rejected);
    });
    window.OrderControls->MenuItem1Click();
    // This is the reverse check: English pieces that German says differently must appear nowhere.
    const QStringList english = texts.Foreign("DE", "EN");
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
}
