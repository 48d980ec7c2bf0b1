/*
 * Checks that TranslateForm replaces the text of a form, its child widgets, tab labels and menu
 * actions with the language file's text whose number is the object's Tag property, and that
 * StripHotkey removes accelerator marks. The language file is written as Unicode under program/
 * before Manager loads it.
 */
#include "environment/LanguageManager.h"
#include "environment/ui/UTranslate.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::UnicodeFile;

namespace {

class LanguageTest : public OvoTest {};

} // namespace

TEST_F(LanguageTest, TranslatingWidgetsByTag)
{
    // Each line is number=text; 31 holds a comma list for the combo box and 35 an escaped line
    // break.
    Env.WriteFile(
        QStringLiteral("program/lang.def"),
        UnicodeFile(QStringLiteral("1=Ovo\r\n30=&Datei öffnen\r\n31=Matt,Glänzend,Seidenmatt\r\n"
                                   "32=Seite 1\r\n33=Mit &Rahmen\r\n34=Menüpunkt\r\n"
                                   "35=Zeile 1\\nZeile 2\r\n")));
    Manager("DEF", true);
    QDialog form;
    form.setProperty("Tag", 1);
    form.setWindowTitle(QStringLiteral("designed"));
    auto* untouched = new QLabel(QStringLiteral("bleibt"), &form);
    auto* label = new QLabel(&form);
    label->setProperty("Tag", 30);
    auto* combo = new QComboBox(&form);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The selection is set before translating to show that it survives the item texts being
    // replaced.
    combo->setCurrentIndex(2);
    combo->setProperty("Tag", 31);
    auto* tabs = new QTabWidget(&form);
    // The page carries the Tag, and text 32 goes to its tab's label.
    auto* page = new QWidget;
    page->setProperty("Tag", 32);
    tabs->addTab(page, QStringLiteral("page"));
    auto* box = new QCheckBox(&form);
    box->setProperty("Tag", 33);
    auto* missing = new QCheckBox(QStringLiteral("designed"), &form);
    // Tag 777 has no line in the file.
    missing->setProperty("Tag", 777);
    auto* menu = new QMenu(&form);
    QAction* item = menu->addAction(QStringLiteral("item"));
    item->setProperty("Tag", 34);
    auto* lines = new QLabel(&form);
    lines->setProperty("Tag", 35);

    TranslateForm(&form);
    EXPECT_EQ(form.windowTitle(), "Ovo") << "a form with Tag 1 gets text 1";
    EXPECT_EQ(untouched->text(), "bleibt") << "Tag 0 leaves a control alone";
    EXPECT_EQ(label->text(), QString::fromUtf8("Datei öffnen")) << "labels lose the accelerator";
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("Glänzend"));
    EXPECT_EQ(combo->currentIndex(), 2) << "the list keeps its selection";
    EXPECT_EQ(tabs->tabText(0), "Seite 1");
    EXPECT_EQ(box->text(), "Mit &Rahmen") << "buttons keep their accelerator";
    EXPECT_EQ(missing->text(), "designed") << "no text, designed caption stays";
    EXPECT_EQ(item->text(), QString::fromUtf8("Menüpunkt"));
    EXPECT_EQ(lines->text(), "Zeile 1\nZeile 2");
    // A doubled ampersand becomes a literal one; a single one is removed.
    EXPECT_EQ(StripHotkey(QStringLiteral("A&&B &C")), "A&B C");
}
