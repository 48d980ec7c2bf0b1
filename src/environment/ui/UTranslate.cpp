/*
 * Replaces the designed texts of widgets, menus and actions with texts from the language tables,
 * looked up by each object's integer "Tag" property. TranslateForm titles the window from its own
 * tag, then hands every descendant to TranslateComponent, which chooses the setter for the
 * object's type in Apply. An object without a positive tag, or whose tag has an empty text, keeps
 * what it shows.
 */
#include "UTranslate.h"

#include "environment/LanguageManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace ovo {

namespace {

int TagOf(const QObject* object)
{
    // A missing or non-numeric Tag gives 0, which every caller skips.
    return object->property("Tag").toInt();
}

// A page of a tab widget is captioned by its tab.
bool SetTabCaption(QWidget* page, const QString& text)
{
    // A tab page's parent is the tab widget's internal stack, whose parent is the QTabWidget.
    QWidget* stack = page->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return false;
    const int index = tabs->indexOf(page);
    if (index < 0)
        return false;
    tabs->setTabText(index, text);
    return true;
}

void Apply(QObject* component, const QString& raw)
{
    const QString text = DisplayText(raw);
    if (auto* label = qobject_cast<QLabel*>(component)) {
        // Labels drop the hotkey markers; buttons, group boxes and actions keep them.
        label->setText(StripHotkey(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
        const int index = combo->currentIndex();
        combo->clear();
        // Example: "Ja,Nein" gives two items; a selection at index 3 is clamped to 1, and -1 on an
        // empty box stays -1.
        combo->addItems(text.split(QLatin1Char(',')));
        combo->setCurrentIndex(std::min(index, combo->count() - 1));
    } else if (auto* action = qobject_cast<QAction*>(component)) {
        action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(component)) {
        menu->setTitle(text);
    } else if (auto* widget = qobject_cast<QWidget*>(component)) {
        // A tab page takes the text as its tab's caption; any other widget only as a window title,
        // and only when it is a window.
        if (!SetTabCaption(widget, text) && widget->isWindow())
            widget->setWindowTitle(text);
    }
}

} // namespace

QLabel* WrappedLabel(const QString& text, const char* name, int tag)
{
    QLabel* label = Tagged(new QLabel(text), name, tag);
    label->setWordWrap(true);
    return label;
}

QString DisplayText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString StripHotkey(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // Example: "&&Datei" becomes "&Datei", "&Datei" becomes "Datei"; a trailing "&" is
            // dropped.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

void TranslateComponent(QObject* component, bool staticOnly)
{
    if (!component)
        return;
    try {
        if (auto* menu = qobject_cast<QMenu*>(component)) {
            // A menu of the menu bar is captioned by its own Tag, its items by theirs.
            if (const int tag = TagOf(menu); tag > 0 && !Text(tag).isEmpty())
                menu->setTitle(DisplayText(Text(tag)));
            TranslatePopup(menu);
            return;
        }
        const int tag = TagOf(component);
        // staticOnly skips every tag from FirstDynamicNumber upward.
        if (tag <= 0 || (staticOnly && tag >= TLanguageManager::FirstDynamicNumber))
            return;
        const QString text = Text(tag);
        if (!text.isEmpty())
            Apply(component, text);
    } catch (...) {
        // One control that fails keeps its designed text; the rest is still translated.
    }
}

void TranslateChildren(QObject* component, bool staticOnly)
{
    if (!component)
        return;
    // findChildren searches recursively, so every descendant, not only direct children, is
    // reached.
    for (QObject* child : component->findChildren<QObject*>())
        TranslateComponent(child, staticOnly);
}

void TranslatePopup(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const int tag = TagOf(action);
        // Actions without a positive tag keep their text.
        if (tag <= 0)
            continue;
        const QString text = Text(tag);
        if (!text.isEmpty())
            action->setText(DisplayText(text));
    }
}

void TranslateForm(QWidget* form)
{
    if (!form)
        return;
    const int tag = TagOf(form);
    if (tag > 0) {
        const QString text = Text(tag);
        if (!text.isEmpty())
            form->setWindowTitle(DisplayText(text));
    }
    TranslateChildren(form, false);
}

} // namespace ovo
