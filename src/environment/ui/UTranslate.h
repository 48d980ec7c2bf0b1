#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <initializer_list>

class QLabel;
class QMenu;
class QWidget;

namespace ovo {

// Every control with an int property "Tag" above 0 takes the language text of that number;
// an empty text leaves the designed caption. staticOnly leaves the computed numbers (900000
// and up) alone.
void TranslateForm(QWidget* form);
void TranslateComponent(QObject* component, bool staticOnly = false);
void TranslateChildren(QObject* component, bool staticOnly = false);
void TranslatePopup(QMenu* menu);

// Gives a control its design name and, when it has one, its text number.
template <typename TControl> TControl* Tagged(TControl* control, const char* name, int tag = 0)
{
    control->setObjectName(QLatin1String(name));
    if (tag != 0)
        control->setProperty("Tag", tag);
    return control;
}

// A word-wrapping label with its design name and text number.
QLabel* WrappedLabel(const QString& text, const char* name = "", int tag = 0);

// Language texts break lines with CR, LF or both; widgets want LF.
QString DisplayText(const QString& text);
// A caption without its accelerator marks ("&&" stays one "&").
QString StripHotkey(const QString& text);

} // namespace ovo
