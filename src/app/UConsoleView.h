#pragma once

#include "transmission/UTransmissionView.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdio>

namespace ovo {

// A transmission on a terminal: two bars (pictures, then bytes of the current upload) and the
// estimate redrawn in place, the log above them. Elsewhere (a pipe, a log file) plain lines.
class TConsoleView : public TTransmissionView {
public:
    // Set from the interrupt handler; the next ProcessEvents cancels the transmission.
    static std::atomic<bool> Interrupted;

    TConsoleView(std::FILE* out, bool terminal);

    void Log(const QString& line) override;
    void SetOverall(int position, int maximum) override;
    void SetFile(qint64 position, qint64 maximum) override;
    void SetEta(const QString& text) override;
    void SetButtonsEnabled(bool) override {}
    void ProcessEvents() override;

    // Ends the bars' line so that what follows starts on its own.
    void Finish();

    // "[#####-----] 12/200" in `width` characters of bar.
    static QString Bar(qint64 position, qint64 maximum, int width);

private:
    void Draw(bool force);

    std::FILE* Out;
    const bool Terminal;
    int Pictures = 0, PicturesMax = 0;
    qint64 Blocks = 0, BlocksMax = 0;
    QString Eta;
    bool BarsShown = false;
    QElapsedTimer LastDraw;
};

} // namespace ovo
