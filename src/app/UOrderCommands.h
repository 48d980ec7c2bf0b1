#pragma once

#include "UConsoleQuestions.h"

#include <QString>

namespace ovo {

// What ovo-order answers to the shell.
enum TExitCode {
    ExitDone = 0,
    ExitUsage = 1,         // the command line itself is wrong
    ExitRefused = 2,       // the order file or the order: nothing was sent
    ExitServerFailure = 3, // the lab or the line failed; a broken upload can be resumed
    ExitCancelled = 4,     // Ctrl+C or a question answered no
};

struct TToolOptions {
    bool Json = false;
    TConsoleQuestions::TPolicy Policy = TConsoleQuestions::Ask;
    bool Interactive = false; // a person at a terminal can answer
    bool Once = false;        // watch: the folders there now, then end
    int PollSeconds = 10;
};

int PriceCommand(const QString& orderFile, const TToolOptions& options);
// With resume, the broken transmission of this order is taken up under its TAN.
int SendCommand(const QString& orderFile, const TToolOptions& options, bool resume);
// The order file of the broken transmission, as the last send noted it; empty when none.
QString BrokenOrderFile();
int WatchCommand(const QString& folder, const TToolOptions& options);

} // namespace ovo
