/*
 * Keeps one current paper surface and a set of registered controls, checkable buttons and surface
 * drop-down boxes, that all display it. A user click goes through RouteClick into ControlClicked.
 * That reads the surface the control now shows and calls SetCurrent, which updates every
 * registered control, and then calls the change callback with the new and old surface. While the
 * selector sets controls itself, TUpdateScope raises Updating, so ControlClicked ignores any call
 * arriving meanwhile. Entries whose control has been destroyed are dropped in SetCurrent, and
 * their keys may be registered again.
 */
#include "USurfaceSelector.h"

#include <QAbstractButton>
#include <QLoggingCategory>

#include <exception>
#include <memory>

namespace ovo {

namespace {

Q_LOGGING_CATEGORY(SurfaceLog, "ovo.surface")

constexpr int SurfaceRole = Qt::UserRole;

// Holds the counter up while the selector changes controls itself.
class TUpdateScope {
public:
    // The destructor lowers the counter again, even when the guarded code throws, so nested scopes
    // leave Updating as they found it.
    explicit TUpdateScope(int& counter)
        : Counter(counter)
    {
        ++Counter;
    }
    ~TUpdateScope() { --Counter; }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    int& Counter;
};

// A failing callback must not unwind through Qt's signal delivery.
void RouteClick(TSurfaceSelector* selector, QWidget* control)
{
    // Exceptions derived from std::exception are logged and dropped here; other exceptions are not
    // caught.
    try {
        selector->ControlClicked(control);
    } catch (const std::exception& error) {
        qCWarning(SurfaceLog) << "surface change failed:" << error.what();
    }
}

std::unique_ptr<TSurfaceSelector>& Instance()
{
    // Empty until SurfaceSelector creates it; ResetSurfaceSelector destroys it.
    static std::unique_ptr<TSurfaceSelector> instance;
    return instance;
}

} // namespace

TSurfaceSelectionDropDownBox::TSurfaceSelectionDropDownBox(QWidget* parent)
    : QComboBox(parent)
{
}

void TSurfaceSelectionDropDownBox::AddSurface(const QString& text, quint8 surface)
{
    // The surface is stored as an int under Qt::UserRole, which is the role IndexOfSurface and
    // CurrentSurface read.
    addItem(text, int(surface));
}

int TSurfaceSelectionDropDownBox::IndexOfSurface(quint8 surface) const
{
    return findData(int(surface), SurfaceRole);
}

std::optional<quint8> TSurfaceSelectionDropDownBox::CurrentSurface() const
{
    const QVariant data = currentData(SurfaceRole);
    bool ok = false;
    const int surface = data.toInt(&ok);
    // An entry added without data, such as a heading, or one holding a value outside 0..255, gives
    // no surface.
    if (!data.isValid() || !ok || surface < 0 || surface > 255)
        return std::nullopt;
    return quint8(surface);
}

void TSurfaceSelector::SetCurrent(quint8 surface)
{
    // The value is stored before the controls are updated.
    CurrentSurface = surface;
    const TUpdateScope scope(Updating);
    // A copy: a control's own handlers may register controls while it changes.
    const QList<TSurfaceSelectorEntry> entries = Entries.values();
    for (const TSurfaceSelectorEntry& entry : entries)
        ShowSurface(entry, surface);
    // Controls destroyed since registration are removed here, after the loop over the copy.
    for (auto it = Entries.begin(); it != Entries.end();)
        it = it->Control ? std::next(it) : Entries.erase(it);
}

void TSurfaceSelector::SetChangeCallback(TChangeCallback callback)
{
    ChangeCallback = std::move(callback);
}

bool TSurfaceSelector::RegisterControl(quint8 surface, QWidget* control)
{
    auto* button = qobject_cast<QAbstractButton*>(control);
    auto* box = qobject_cast<TSurfaceSelectionDropDownBox*>(control);
    // Rejects controls of any other type, and any control already registered under some key.
    if ((!button && !box) || Find(control))
        return false;
    const QString owner = control->parent() ? control->parent()->objectName() : QString();
    // An empty parent name or control name still forms a key, so unnamed controls can share one.
    const QString key = owner + control->objectName();
    const auto present = Entries.constFind(key);
    // The key of a destroyed control is free: a form built anew brings the same names.
    if (present != Entries.cend() && present->Control)
        return false;
    // A button must be checkable to show whether its surface is current.
    if (button)
        button->setCheckable(true);
    // insert replaces any entry whose control is gone.
    Entries.insert(key, {control, surface});
    {
        // A control that joins later shows the surface already chosen.
        const TUpdateScope scope(Updating);
        ShowSurface(Entries.value(key), CurrentSurface);
    }
    if (button) {
        // The selector is the connection's context, so these connections end when the selector is
        // destroyed.
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { RouteClick(this, button); });
    } else {
        connect(box, &QComboBox::activated, this, [this, box] { RouteClick(this, box); });
    }
    return true;
}

void TSurfaceSelector::ControlClicked(QWidget* control)
{
    // Ignored while the selector is changing controls itself, and for a null control.
    if (Updating > 0 || !control)
        return;
    const TSurfaceSelectorEntry* found = Find(control);
    if (!found)
        return;
    const TSurfaceSelectorEntry entry = *found; // the map may change under the controls' handlers
    const std::optional<quint8> clicked = CheckedSurface(entry);
    // A button clicked off, or a box set to no surface, is switched back to the current surface
    // instead of selecting none.
    if (!clicked) {
        // One control of the group is always on.
        const TUpdateScope scope(Updating);
        ShowSurface(entry, CurrentSurface);
        return;
    }
    const quint8 old = CurrentSurface;
    // SetCurrent runs before the callback, so the callback sees the controls already updated. The
    // callback is called even when the clicked surface equals the old one.
    SetCurrent(*clicked);
    if (ChangeCallback)
        ChangeCallback(*clicked, old);
}

const TSurfaceSelectorEntry* TSurfaceSelector::Find(const QWidget* control) const
{
    for (const TSurfaceSelectorEntry& entry : Entries) {
        // A linear scan; a null control never matches.
        if (control && entry.Control == control)
            return &entry;
    }
    return nullptr;
}

std::optional<quint8> TSurfaceSelector::CheckedSurface(const TSurfaceSelectorEntry& entry) const
{
    // A button stands for its registered surface only while it is checked; a box stands for the
    // surface of its chosen entry.
    if (auto* button = qobject_cast<QAbstractButton*>(entry.Control.data()))
        return button->isChecked() ? std::optional<quint8>(entry.Surface) : std::nullopt;
    if (auto* box = qobject_cast<TSurfaceSelectionDropDownBox*>(entry.Control.data()))
        return box->CurrentSurface();
    return std::nullopt;
}

void TSurfaceSelector::ShowSurface(const TSurfaceSelectorEntry& entry, quint8 surface)
{
    // A destroyed control is skipped. A box whose list lacks the surface ends with no entry
    // chosen.
    if (auto* button = qobject_cast<QAbstractButton*>(entry.Control.data()))
        button->setChecked(entry.Surface == surface);
    else if (auto* box = qobject_cast<TSurfaceSelectionDropDownBox*>(entry.Control.data()))
        box->setCurrentIndex(box->IndexOfSurface(surface));
}

TSurfaceSelector& SurfaceSelector()
{
    std::unique_ptr<TSurfaceSelector>& instance = Instance();
    // Created lazily on the first call.
    if (!instance)
        instance = std::make_unique<TSurfaceSelector>();
    return *instance;
}

void ResetSurfaceSelector()
{
    // The next SurfaceSelector call creates a fresh selector with surface 0, no registrations and
    // no callback.
    Instance().reset();
}

} // namespace ovo
