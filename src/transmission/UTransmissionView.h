#pragma once

#include <QString>

namespace ovo {

// What a transmission shows while it runs: the wizard's transmission page, a command line or a
// test. Called on the thread that runs the transmission.
class TTransmissionView {
public:
    virtual ~TTransmissionView() = default;
    virtual void Log(const QString& line) = 0;
    // Pictures or files done.
    virtual void SetOverall(int position, int maximum) = 0;
    // Blocks of the current upload.
    virtual void SetFile(qint64 position, qint64 maximum) = 0;
    // "Eta: " and a time of day; empty clears it.
    virtual void SetEta(const QString& text) = 0;
    // The page's abort, next and back buttons: off while the transmission runs.
    virtual void SetButtonsEnabled(bool enabled) = 0;
    // A window handles its events here, so that its cancel button can set the abort flag.
    virtual void ProcessEvents() = 0;
};

} // namespace ovo
