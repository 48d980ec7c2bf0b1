#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace ovo {

// A numbered on/off switch for an optional service with a fee; any check box can show it.
class THiddenOption : public QObject {
    Q_OBJECT
public:
    THiddenOption(int number, bool value)
        : Number(number)
        , FValue(value)
    {
    }

    bool Value() const { return FValue; }
    // Stores the value and sets every bound box to it.
    void SetValue(bool value);
    // Binds a box (anything with a "checked" property) once and sets it to the value.
    void BindControl(QObject* control);
    bool IsBound(const QObject* control) const;

    const int Number;

Q_SIGNALS:
    // The order list and price panel recompute.
    void Changed(int number);
    // Option 12 changed: the main window adds its pending pictures and comes to front, as for
    // a hand-over. Emitted after every bound box shows the new value.
    void InitRequested();

private:
    bool FValue;
    QList<QPointer<QObject>> Controls; // not owned
};

// The options by number. Each reads its stored value when it is added and writes it back when
// the list goes.
class THiddenOptionList : public QObject {
    Q_OBJECT
public:
    ~THiddenOptionList() override;

    // The existing option, or a new one with its stored value (fallback when none is stored).
    THiddenOption* AddOption(int number, bool fallback);
    THiddenOption* GetOption(int number) const;
    THiddenOption* FindByControl(const QObject* control) const;
    const std::map<int, std::unique_ptr<THiddenOption>>& Options() const { return List; }

Q_SIGNALS:
    void Changed(int number);
    void InitRequested();

private:
    std::map<int, std::unique_ptr<THiddenOption>> List;
};

} // namespace ovo
