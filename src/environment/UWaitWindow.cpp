#include "UWaitWindow.h"

namespace ovo {

namespace {

// Stands in while no window is installed: every step goes on, none is shown.
class TSilentWaitWindow : public TWaitWindow {
public:
    void Show() override {}
    void Hide() override {}
    void SetRange(int) override {}
    void SetProgress(int) override {}
    void Step() override {}
    bool Aborted() const override { return false; }
    void SetMode(TMode) override {}
};

TWaitWindow* Installed = nullptr;

} // namespace

void SetWaitWindow(TWaitWindow* window)
{
    Installed = window;
}

TWaitWindow& WaitWindow()
{
    static TSilentWaitWindow silent;
    return Installed ? *Installed : silent;
}

TWaitWindow& WaitWindowMode(TWaitWindow::TMode mode)
{
    TWaitWindow& window = WaitWindow();
    window.SetMode(mode);
    return window;
}

} // namespace ovo
