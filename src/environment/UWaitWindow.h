#pragma once

#include <QString>

namespace ovo {

// The one wait window of the program as long operations see it; the user interface installs
// the window, and without one (tests, command line) progress goes nowhere and nothing aborts.
class TWaitWindow {
public:
    enum TMode { ProgressMode = 1, PlainMode = 2, AlternativeMode = 3 };

    virtual ~TWaitWindow() = default;
    // Shows the window in the current mode, clears the abort flag and processes pending events.
    virtual void Show() = 0;
    // Hides the window; the mode returns to plain for the next caller.
    virtual void Hide() = 0;
    virtual void SetRange(int maximum) = 0;
    // Shows the bar at that position.
    virtual void SetProgress(int position) = 0;
    virtual void Step() = 0;
    virtual bool Aborted() const = 0;
    virtual void SetMode(TMode mode) = 0;
};

void SetWaitWindow(TWaitWindow* window);
TWaitWindow& WaitWindow();
// The window with that mode set.
TWaitWindow& WaitWindowMode(TWaitWindow::TMode mode);

// The wait window in that mode, shown for as long as this lives; hidden on every way out.
class TWaitShown {
public:
    explicit TWaitShown(TWaitWindow::TMode mode = TWaitWindow::PlainMode)
        : Window(WaitWindowMode(mode))
    {
        Window.Show();
    }
    ~TWaitShown() { Window.Hide(); }
    TWaitShown(const TWaitShown&) = delete;
    TWaitShown& operator=(const TWaitShown&) = delete;

    TWaitWindow& Window;
};

} // namespace ovo
