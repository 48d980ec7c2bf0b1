#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace ovo {

// A check box standing for one surface needs nothing a plain check box lacks; the name stays so
// that forms say which kind of control they hold.
using TSurfaceSelectionCheckbox = QCheckBox;

// A drop-down list of surfaces: each entry carries its surface number. Choosing an entry is the
// box's click; the box counts as checked while its chosen entry carries a surface, and it stands
// for that surface (the number given at registration is not used for a box). Unchecking it
// means choosing no entry, or an entry without a surface (a heading).
class TSurfaceSelectionDropDownBox : public QComboBox {
    Q_OBJECT
public:
    explicit TSurfaceSelectionDropDownBox(QWidget* parent = nullptr);

    void AddSurface(const QString& text, quint8 surface);
    int IndexOfSurface(quint8 surface) const; // -1: not listed
    std::optional<quint8> CurrentSurface() const;
};

struct TSurfaceSelectorEntry {
    QPointer<QWidget> Control; // null once the control is destroyed
    quint8 Surface = 0;        // the surface a check box stands for
};

// The paper surface that filters the catalogue, shown by any number of controls on any form:
// the controls of the current surface are checked, all others unchecked.
class TSurfaceSelector : public QObject {
    Q_OBJECT
public:
    using TChangeCallback = std::function<void(quint8 newSurface, quint8 oldSurface)>;

    quint8 Current() const { return CurrentSurface; } // 0: all surfaces
    // Checks the controls of the surface and unchecks the rest; does not call the callback.
    void SetCurrent(quint8 surface);
    void SetChangeCallback(TChangeCallback callback);
    // Key: the name of the control's parent + the control's name, so register a control after it
    // has its parent. The control then shows the current surface. False for a key already taken
    // by a living control and for a control that is neither a button nor a surface drop-down box.
    bool RegisterControl(quint8 surface, QWidget* control);
    // A click on a registered control, after the control has changed its own state.
    void ControlClicked(QWidget* control);

private:
    const TSurfaceSelectorEntry* Find(const QWidget* control) const;
    std::optional<quint8> CheckedSurface(const TSurfaceSelectorEntry& entry) const;
    void ShowSurface(const TSurfaceSelectorEntry& entry, quint8 surface);

    QMap<QString, TSurfaceSelectorEntry> Entries; // by owner name + control name
    quint8 CurrentSurface = 0;
    int Updating = 0; // > 0 while the selector itself changes the controls
    TChangeCallback ChangeCallback;
};

// The process-wide selector, created on first use.
TSurfaceSelector& SurfaceSelector();
// Forgets the selector (tests): registrations, current surface and callback.
void ResetSurfaceSelector();

} // namespace ovo
