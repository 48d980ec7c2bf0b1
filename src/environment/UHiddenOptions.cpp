/*
 * Keeps numbered on/off options, each shown in any number of bound controls through their
 * "checked" property, and stores them in the settings section HiddenOptions. THiddenOptionList
 * owns the options, creates each from its stored value and forwards both signals of every option
 * as its own. Its destructor writes all values back.
 */
#include "UHiddenOptions.h"

#include "USettings.h"

#include <QVariant>

namespace ovo {

namespace {

const QString Section = QStringLiteral("HiddenOptions");

} // namespace

void THiddenOption::SetValue(bool value)
{
    // Computed before FValue changes, so InitRequested fires only for option 12 and only on a real
    // change, while Changed fires on every call.
    const bool announce = value != FValue && Number == 12;
    FValue = value;
    for (const QPointer<QObject>& control : Controls)
        if (control)
            control->setProperty("checked", value);
    Q_EMIT Changed(Number);
    if (announce)
        Q_EMIT InitRequested();
}

void THiddenOption::BindControl(QObject* control)
{
    if (!control)
        return;
    // Rebinding a box does not add it twice but still sets it to the current value.
    if (!IsBound(control))
        Controls.append(control);
    control->setProperty("checked", FValue);
}

bool THiddenOption::IsBound(const QObject* control) const
{
    for (const QPointer<QObject>& bound : Controls)
        if (bound == control)
            return true;
    return false;
}

THiddenOptionList::~THiddenOptionList()
{
    try {
        TSettingsTree tree;
        for (const auto& [number, option] : List)
            tree.WriteBool(Section, QString::number(number), option->Value());
    } catch (...) {
        // Closing goes on without them.
    }
}

THiddenOption* THiddenOptionList::AddOption(int number, bool fallback)
{
    // An existing option keeps its value; fallback and the stored setting are then ignored.
    if (THiddenOption* existing = GetOption(number))
        return existing;
    const bool value = TSettingsTree().ReadBool(Section, QString::number(number), fallback);
    auto option = std::make_unique<THiddenOption>(number, value);
    connect(option.get(), &THiddenOption::Changed, this, &THiddenOptionList::Changed);
    connect(option.get(), &THiddenOption::InitRequested, this, &THiddenOptionList::InitRequested);
    // Taken before the move, which leaves option empty.
    THiddenOption* raw = option.get();
    List.emplace(number, std::move(option));
    return raw;
}

THiddenOption* THiddenOptionList::GetOption(int number) const
{
    const auto found = List.find(number);
    return found == List.end() ? nullptr : found->second.get();
}

THiddenOption* THiddenOptionList::FindByControl(const QObject* control) const
{
    for (const auto& [number, option] : List)
        if (option->IsBound(control))
            return option.get();
    return nullptr;
}

} // namespace ovo
