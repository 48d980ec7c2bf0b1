/*
 * Tests two parts of the catalogue's dialogs. The surface selector keeps check boxes and drop-down
 * boxes on several forms showing one current surface, and reports each change once through a
 * callback as (new, old). The format preselection dialog is filled from a format list, selects a
 * remembered, given or default format, and remembers a choice in its settings only when confirmed.
 * Widgets are built in code. TScriptedPreselection replaces the modal loop with a script that
 * clicks and types on the shown dialog, and one test runs the real modal loop with a timer as its
 * user.
 */
#include "catalogue/UFormatSpecification.h"
#include "catalogue/ui/UFormatPreselection.h"
#include "catalogue/ui/USurfaceSelector.h"
#include "environment/UIndividualization.h"
#include "environment/ui/UCopiesEdit.h"
#include "environment/ui/UModal.h"

#include "TempEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

using TCall = std::pair<int, int>; // new surface, old surface

// Only a key press is sent, and sendEvent delivers it before returning.
void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The main window's surface check boxes, a second matt box on a panel and a drop-down box with
// a heading that stands for no surface.
class SurfaceSelectorTest : public OvoTest {
protected:
    // The selector is reset first so controls of an earlier test are not still registered. Matt
    // and MattToo both stand for surface 1. The box's first entry is a heading without a surface.
    // SetCurrent(1) comes after the callback is set, and the tests check that it reports nothing.
    SurfaceSelectorTest()
    {
        ResetSurfaceSelector();
        Form = std::make_unique<QWidget>();
        Form->setObjectName(QStringLiteral("MainWindow"));
        auto* panel = new QWidget(Form.get());
        panel->setObjectName(QStringLiteral("SurfacePanel"));
        All = Check(Form.get(), "All");
        Matt = Check(Form.get(), "Matt");
        MattToo = Check(panel, "MattToo");
        Gloss = Check(Form.get(), "Gloss");
        Box = new TSurfaceSelectionDropDownBox(Form.get());
        Box->setObjectName(QStringLiteral("Box"));
        Box->addItem(QStringLiteral("Oberfläche:"));
        Box->AddSurface(QStringLiteral("Alle"), 0);
        Box->AddSurface(QStringLiteral("Matt"), 1);
        Box->AddSurface(QStringLiteral("Glanz"), 2);
        Box->AddSurface(QStringLiteral("Seide"), 3);

        TSurfaceSelector& selector = SurfaceSelector();
        EXPECT_TRUE(selector.RegisterControl(0, All));
        EXPECT_TRUE(selector.RegisterControl(1, Matt));
        EXPECT_TRUE(selector.RegisterControl(1, MattToo));
        EXPECT_TRUE(selector.RegisterControl(2, Gloss));
        EXPECT_TRUE(selector.RegisterControl(0, Box));
        selector.SetChangeCallback([this](quint8 to, quint8 from) { Calls.push_back({to, from}); });
        selector.SetCurrent(1);
    }
    // The form and its controls go before the selector is reset.
    ~SurfaceSelectorTest() override
    {
        Form.reset();
        ResetSurfaceSelector();
    }

    static QCheckBox* Check(QWidget* owner, const char* name)
    {
        // The form or panel owns the box; its object name is its text.
        auto* box = new TSurfaceSelectionCheckbox(QString::fromLatin1(name), owner);
        box->setObjectName(QLatin1String(name));
        return box;
    }

    // "Gloss" clicks that check box; "Box:Seide" chooses that entry as the pop-up does.
    void Click(const QString& what)
    {
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as the pop-up
        // would.
        if (what.startsWith(QLatin1String("Box:"))) {
            const int index = Box->findText(what.mid(4));
            ASSERT_GE(index, 0) << what.toStdString();
            Box->setCurrentIndex(index);
            Q_EMIT Box->activated(index);
            return;
        }
        // findChild searches recursively, so MattToo on the panel is found by name.
        auto* box = Form->findChild<QCheckBox*>(what);
        ASSERT_TRUE(box) << what.toStdString();
        box->click();
    }

    // "current: checked boxes | box entry"
    std::string State() const
    {
        QStringList checked;
        // Gloss may already be deleted and set to null by a test.
        for (const QCheckBox* box : {All, Matt, MattToo, Gloss}) {
            if (box && box->isChecked())
                checked << box->objectName();
        }
        // For example "2: Gloss | Glanz"; a surface without a check box leaves the middle empty.
        return QStringLiteral("%1: %2 | %3")
            .arg(SurfaceSelector().Current())
            .arg(checked.join(QLatin1Char(' ')), Box->currentText())
            .toStdString();
    }

    std::unique_ptr<QWidget> Form;
    QCheckBox* All;
    QCheckBox* Matt;
    QCheckBox* MattToo;
    QCheckBox* Gloss;
    TSurfaceSelectionDropDownBox* Box;
    std::vector<TCall> Calls;
};

TEST_F(SurfaceSelectorTest, ClicksKeepExactlyTheCurrentSurfaceCheckedAndReportEachChangeOnce)
{
    EXPECT_EQ(State(), "1: Matt MattToo | Matt");
    EXPECT_TRUE(Calls.empty()) << "setting the surface in code reports no change";

    // Clicking the checked Matt box unchecks it, but the selector checks it again and reports
    // nothing. Silk has no check box, so none stays checked. Choosing the heading keeps surface 3
    // and shows Seide again. Clicking All twice reports only once.
    const struct {
        const char* Click;
        const char* State;
        std::vector<TCall> Calls;
    } steps[] = {
        {"Matt", "1: Matt MattToo | Matt", {}}, // unchecking the current surface is undone
        {"Gloss", "2: Gloss | Glanz", {{2, 1}}},
        {"MattToo", "1: Matt MattToo | Matt", {{1, 2}}}, // every control of the surface
        {"Box:Seide", "3:  | Seide", {{3, 1}}},          // no check box stands for silk
        {"Box:Oberfläche:", "3:  | Seide", {}},          // the heading is no surface
        {"All", "0: All | Alle", {{0, 3}}},
        {"All", "0: All | Alle", {}},
        {"Box:Glanz", "2: Gloss | Glanz", {{2, 0}}},
    };
    for (const auto& step : steps) {
        Calls.clear();
        Click(QString::fromUtf8(step.Click));
        EXPECT_EQ(State(), step.State) << step.Click;
        EXPECT_EQ(Calls, step.Calls) << step.Click;
    }
}

TEST_F(SurfaceSelectorTest, ChangesMadeByTheSelectorAreNotHandledAsClicks)
{
    // Controls that report every change of their state as a click, as some toolkits do.
    for (QCheckBox* box : {All, Matt, MattToo}) {
        QObject::connect(box, &QCheckBox::toggled,
                         [box] { SurfaceSelector().ControlClicked(box); });
    }
    QObject::connect(Box, &QComboBox::currentIndexChanged,
                     [this] { SurfaceSelector().ControlClicked(Box); });

    Click(QStringLiteral("Gloss"));
    // Clicking Gloss unchecks both matt boxes, whose toggles reach ControlClicked. The selector
    // does not take them as clicks, so the surface stays 2 and one change is reported.
    EXPECT_EQ(State(), "2: Gloss | Glanz") << "the unchecked matt boxes were not checked again";
    EXPECT_EQ(Calls, std::vector<TCall>({{2, 1}}));

    // A surface set in code changes the controls but reports no change.
    SurfaceSelector().SetCurrent(3);
    EXPECT_EQ(State(), "3:  | Seide");
    EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(SurfaceSelectorTest, KeysAreOwnerAndNameAndDestroyedControlsAreForgotten)
{
    TSurfaceSelector& selector = SurfaceSelector();
    // Same owner and name as Gloss, so its key is the one Gloss holds; the refused twin does
    // nothing when clicked. A second registration of Gloss and a control that is not a surface
    // control are refused too.
    QCheckBox* twin = Check(Form.get(), "Gloss");
    EXPECT_FALSE(selector.RegisterControl(3, twin)) << "the key MainWindowGloss is taken";
    twin->click();
    EXPECT_EQ(selector.Current(), 1);
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(selector.RegisterControl(2, Gloss)) << "registered once";
    EXPECT_FALSE(selector.RegisterControl(2, new QLabel(Form.get())));

    QWidget options;
    options.setObjectName(QStringLiteral("OptionsDlg"));
    // The owner's object name makes this key differ. The box is not checked, since the current
    // surface is 1.
    QCheckBox* elsewhere = Check(&options, "Gloss");
    EXPECT_TRUE(selector.RegisterControl(2, elsewhere)) << "another form's control";
    EXPECT_FALSE(elsewhere->isChecked());

    // After its deletion Gloss is set to null so State skips it. Setting surface 2 still checks
    // the other form's box.
    delete Gloss;
    Gloss = nullptr;
    selector.SetCurrent(2);
    EXPECT_TRUE(elsewhere->isChecked());
    Click(QStringLiteral("Matt"));
    EXPECT_EQ(State(), "1: Matt MattToo | Matt");

    // The deleted control's key is free again. The twin starts unchecked, and its click sets
    // surface 2 and checks the other form's box.
    EXPECT_TRUE(selector.RegisterControl(2, twin)) << "a form built anew gets the key back";
    EXPECT_FALSE(twin->isChecked()) << "it joins showing the current surface";
    twin->click();
    EXPECT_EQ(selector.Current(), 2);
    EXPECT_TRUE(elsewhere->isChecked());
    EXPECT_FALSE(Matt->isChecked());
    // Only the two clicks were reported: Matt (1 from 2), then the twin (2 from 1).
    EXPECT_EQ(Calls, std::vector<TCall>({{1, 2}, {2, 1}}));
}

// --- format preselection ---------------------------------------------------------------------

// Answers instead of a person: the script acts on the shown dialog, whose result is returned.
class TScriptedPreselection : public TDFormatPreselection {
public:
    // Acts on the dialog while it is shown; its buttons and keys set the result.
    std::function<void(TDFormatPreselection&)> Script;
    int Shown = 0;

protected:
    int ExecDialog() override
    {
        ++Shown;
        // The result starts as Rejected, so a script that does nothing counts as a cancel.
        setResult(QDialog::Rejected);
        show();
        if (Script)
            Script(*this);
        const int answer = result();
        hide();
        return answer;
    }
};

class PreselectionTest : public OvoTest {
protected:
    PreselectionTest()
    {
        ResetSurfaceSelector();
        // key, section, name, category 1 and 2, surface; given out of order
        Add("101", 3, "10x15", "", "", 0);
        Add("102", 1, "9x13", "", "", 1);
        Add("103", 1, "13x18", "", "", 2);
        Add("104", 2, "Poster", "Poster", "a3", 0);
        Add("105", 2, "Poster", "Poster", "A4", 0);
        Add("106", 3, "Leinwand", "", "", 0);
        Add("107", 0, "Probe", "", "", 3);
    }
    ~PreselectionTest() override { ResetSurfaceSelector(); }

    void Add(const char* key, int section, const char* name, const char* category1,
             const char* category2, quint8 surface)
    {
        auto format = std::make_unique<TFormatSpecification>();
        format->Key = format->ArticleId = QString::fromLatin1(key);
        format->SortNumber = section;
        format->Name = QString::fromLatin1(name);
        format->Category1 = QString::fromLatin1(category1);
        format->Category2 = QString::fromLatin1(category2);
        format->Surface = surface;
        // The list holds raw pointers; Owned keeps the formats alive.
        Formats << format.get();
        Owned.push_back(std::move(format));
    }

    static std::vector<std::string> Labels(const TDFormatPreselection& dialog)
    {
        std::vector<std::string> labels;
        // The drop-down's texts in the order offered.
        for (int i = 0; i < dialog.cbFormat->count(); ++i)
            labels.push_back(dialog.cbFormat->itemText(i).toStdString());
        return labels;
    }

    static std::string KeyOf(const TFormatSpecification* format)
    {
        // A null format gives an empty key, which stands for no choice in the cases.
        return format ? format->Key.toStdString() : std::string();
    }

    std::vector<std::unique_ptr<TFormatSpecification>> Owned;
    QList<TFormatSpecification*> Formats;
};

TEST_F(PreselectionTest, FillSortsBySectionThenExactLabelAndOffersWhatFilterAndSurfaceAllow)
{
    const TDFormatPreselection::TFormatFilter noCanvas = [](const TFormatSpecification& f) {
        return f.Name != QLatin1String("Leinwand");
    };
    const TDFormatPreselection::TFormatFilter failsOnPosters = [](const TFormatSpecification& f) {
        if (!f.Category1.isEmpty())
            throw std::runtime_error("no posters");
        return true;
    };
    const struct {
        quint8 Surface;
        TDFormatPreselection::TFormatFilter Filter;
        std::vector<std::string> Labels;
    } cases[] = {
        // "13x18" before "9x13" and "Poster A4" before "Poster a3": text order, case counts
        {0, {}, {"Probe", "13x18", "9x13", "Poster A4", "Poster a3", "10x15", "Leinwand"}},
        {1, {}, {"9x13", "Poster A4", "Poster a3", "10x15", "Leinwand"}},
        {2, noCanvas, {"13x18", "Poster A4", "Poster a3", "10x15"}},
        {3, failsOnPosters, {"Probe", "10x15", "Leinwand"}},
        {9, {}, {"Poster A4", "Poster a3", "10x15", "Leinwand"}},
    };
    TDFormatPreselection dialog;
    // The same dialog is filled again each time; with no settings or key, index 0 is selected.
    for (const auto& c : cases) {
        SurfaceSelector().SetCurrent(c.Surface);
        dialog.Fill(Formats, 0, nullptr, c.Filter, QString());
        EXPECT_EQ(Labels(dialog), c.Labels) << "surface " << int(c.Surface);
        ASSERT_TRUE(dialog.SelectedFormat());
        EXPECT_EQ(dialog.SelectedFormat()->DisplayLabel().toStdString(), c.Labels.front())
            << "each fill starts from an empty list";
    }
}

TEST_F(PreselectionTest, FillSelectsRememberedKeyElseDefaultKeyElseDefaultIndex)
{
    // Offered in the order 107 103 102 105 104 101 106.
    const struct {
        const char* LastKey;
        bool Show;
        const char* DefaultKey;
        int DefaultIndex;
        const char* Selected;
    } cases[] = {
        {"104", true, "101", 6, "104"},
        {"999", false, "101", 6, "106"}, // a remembered key no
                                         // longer offered: not the
                                         // default key
        {"", true, "101", 6, "101"},
        {"", false, "999", 2, "102"},
        {"", true, "", 42, "107"},
        {"", true, "", -1, "107"},
    };
    TDFormatPreselection dialog;
    for (const auto& c : cases) {
        TFormatPreselectionSettings settings{QString::fromLatin1(c.LastKey), c.Show};
        dialog.Fill(Formats, c.DefaultIndex, &settings, {}, QString::fromLatin1(c.DefaultKey));
        EXPECT_EQ(KeyOf(dialog.SelectedFormat()), c.Selected) << c.LastKey << " " << c.DefaultKey;
        EXPECT_EQ(dialog.cbDontShowAgain->isChecked(), !c.Show);
    }

    // An empty list selects nothing, and OK then chooses nothing.
    dialog.Fill({}, 0, nullptr, {}, QStringLiteral("101"));
    EXPECT_EQ(dialog.SelectedFormat(), nullptr);
    TScriptedPreselection empty;
    empty.Fill({}, 0, nullptr, {}, QString());
    empty.Script = [](TDFormatPreselection& d) { d.btnOK->click(); };
    EXPECT_EQ(empty.Choose(QString()), nullptr) << "OK with nothing to choose";
}

TEST_F(PreselectionTest, ChooseAsksUnlessToldNotToAndRemembersOnlyWhatWasConfirmed)
{
    using TScript = std::function<void(TDFormatPreselection&)>;
    const TScript none;
    const TScript ok = [](TDFormatPreselection& d) { d.btnOK->click(); };
    const TScript cancel = [](TDFormatPreselection& d) { d.btnAbort->click(); };
    const TScript escape = [](TDFormatPreselection& d) { PressKey(d.CopiesEdt, Qt::Key_Escape); };
    const TScript enter = [](TDFormatPreselection& d) { PressKey(d.CopiesEdt, Qt::Key_Return); };
    const TScript quietNow = [](TDFormatPreselection& d) {
        d.cbFormat->setCurrentIndex(d.cbFormat->findText(QStringLiteral("10x15")));
        d.cbDontShowAgain->click();
        d.btnOK->click();
    };
    const struct {
        const char* Why;
        const char* LastKey;
        bool Show;
        const char* Key; // given to Choose
        TScript Script;
        int Shown;
        const char* Chosen; // empty: none
        const char* LastKeyAfter;
        bool ShowAfter;
    } cases[] = {
        {"silenced with a remembered key", "102", false, "", none, 0, "102", "102", false},
        {"the key of a sub-category picks it", "102", false, "105", none, 0, "105", "102", false},
        {"silenced but nothing remembered yet", "", false, "", ok, 1, "107", "107", false},
        {"asked", "102", true, "", ok, 1, "102", "102", true},
        {"key without sub-category", "102", true, "106", ok, 1, "102", "102", true},
        {"cancelled", "102", true, "105", cancel, 1, "", "102", true},
        {"escape", "", false, "", escape, 1, "", "", false},
        {"enter means OK", "103", true, "", enter, 1, "103", "103", true},
        {"user silences it", "103", true, "", quietNow, 1, "101", "101", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TFormatPreselectionSettings settings{QString::fromLatin1(c.LastKey), c.Show};
        TScriptedPreselection dialog;
        dialog.Fill(Formats, 0, &settings, {}, QString());
        dialog.Script = c.Script;
        const TFormatSpecification* chosen = dialog.Choose(QString::fromLatin1(c.Key));
        EXPECT_EQ(dialog.Shown, c.Shown);
        EXPECT_EQ(KeyOf(chosen), c.Chosen);
        EXPECT_EQ(settings.LastKey.toStdString(), c.LastKeyAfter);
        EXPECT_EQ(settings.Show, c.ShowAfter);
    }
}

TEST_F(PreselectionTest, ChooseRunsARealModalLoopThatEnterEnds)
{
    // Choose runs a real exec. TRestore puts back a runner that rejects at once when the test
    // ends, even after a failed assertion.
    SetModalRunner([](QDialog& modal) { return modal.exec(); });
    struct TRestore {
        ~TRestore()
        {
            SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        }
    } restore;
    TFormatPreselectionSettings settings;
    TDFormatPreselection dialog;
    // The default key 104 is selected. Settings start empty, so the confirmed 104 is stored.
    dialog.Fill(Formats, 0, &settings, {}, QStringLiteral("104"));
    bool reached = false;
    // The zero timer fires once the modal loop runs and presses Enter on the copies box.
    QTimer::singleShot(0, [&reached] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            reached = true;
            PressKey(modal->findChild<QSpinBox*>(QStringLiteral("CopiesEdt")), Qt::Key_Enter);
        }
    });
    // A dialog still open after a while fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, &QDialog::reject);
    guard.start(5000);

    const TFormatSpecification* chosen = dialog.Choose(QString());
    EXPECT_TRUE(reached);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(KeyOf(chosen), "104");
    EXPECT_EQ(settings.LastKey.toStdString(), "104");
}

TEST_F(PreselectionTest, CopiesStayBetweenOneAndTheDealersMaximum)
{
    // The dealer's locale.inf as UTF-16LE after the FF FE byte-order mark, with CRLF lines,
    // setting a maximum of 50 copies per print. It is written before Fill, which reads the
    // maximum.
    QString locale = QStringLiteral("[SETTINGS]\r\nCS_MAXORDERPERPRINT=50\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(locale.utf16()), locale.size() * 2);
    Env.WriteFile(QStringLiteral("program/locale.inf"), bytes);
    Individualization(true);

    TScriptedPreselection dialog;
    dialog.Fill(Formats, 0, nullptr, {}, QString());
    EXPECT_EQ(dialog.CopiesEdt->maximum(), 50);
    EXPECT_EQ(dialog.Copies(), 1);

    const struct {
        int Value;
        int Copies;
    } set[] = {{7, 7}, {50, 50}, {51, 50}, {999, 50}, {0, 1}, {-4, 1}};
    // setValue clamps to the box's range: 51 and 999 give 50, while 0 and -4 give 1.
    for (const auto& c : set) {
        dialog.CopiesEdt->setValue(c.Value);
        EXPECT_EQ(dialog.Copies(), c.Copies) << c.Value;
    }

    // Typed key by key over the old value 12, then OK or Enter.
    const struct {
        const char* Typed;
        int Key;
        int Copies;
    } typed[] = {{"34", 0, 34},
                 {"0", 0, 1},
                 {"-3", 0, 1},
                 {"60", 0, 50},
                 {"1000", Qt::Key_Return, 50},
                 {"", Qt::Key_Return, 12},
                 {"x", 0, 12}};
    // The dialog is reused, so each round starts again from 12. "0" and "-3" end at 1, "60" and
    // "1000" at 50. An empty or non-numeric entry keeps 12, whether OK or Return ends it.
    for (const auto& c : typed) {
        dialog.CopiesEdt->setValue(12);
        dialog.Script = [&c](TDFormatPreselection& d) {
            auto* edit = d.CopiesEdt->findChild<QLineEdit*>();
            // The old text is selected and deleted before each character is sent as a key press
            // with that text.
            edit->selectAll();
            PressKey(edit, Qt::Key_Delete);
            for (const char typedChar : QByteArray(c.Typed)) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier,
                                QString(QLatin1Char(typedChar)));
                QApplication::sendEvent(edit, &press);
            }
            if (c.Key)
                PressKey(d.CopiesEdt, c.Key);
            else
                d.btnOK->click();
        };
        ASSERT_TRUE(dialog.Choose(QString())) << c.Typed;
        EXPECT_EQ(dialog.Copies(), c.Copies) << '"' << c.Typed << '"';
    }
}

} // namespace
