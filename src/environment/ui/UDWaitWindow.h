#pragma once

#include "environment/UWaitWindow.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ovo {

// The one wait window of the program. Long loops run on the caller's side; every call that
// shows, advances or hides the window processes pending events, so the program stays
// responsive and btnAbort reaches the loop.
class TDWaitWindow : public QWidget, public TWaitWindow {
    Q_OBJECT
public:
    explicit TDWaitWindow(QWidget* parent = nullptr);

    void Show() override;
    void Hide() override;
    void SetRange(int maximum) override;
    void SetProgress(int position) override;
    void Step() override;
    bool Aborted() const override { return AbortFlag; }
    void SetMode(TMode mode) override { Mode = mode; }
    TMode CurrentMode() const { return Mode; }

    QLabel* MsgLabel;
    QPushButton* btnAbort;
    QProgressBar* ProgressBar;
    QTimer* Timer1; // single shot; a caller starts it to show the window after a delay

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TMode Mode = PlainMode;
    bool AbortFlag = false;
};

} // namespace ovo
