#pragma once

#include "environment/UMessageDialog.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace ovo {

// The questions a window would ask, on a command line: answered by a policy given on the
// command line, or typed at a terminal. Without either nothing is guessed: the question is
// noted and answered "no", and the caller fails with it.
class TConsoleQuestions : public TMessageDialogs {
public:
    enum TPolicy { Ask, AlwaysYes, AlwaysNo };

    TConsoleQuestions(TPolicy policy, bool interactive, std::FILE* in, std::FILE* out);
    ~TConsoleQuestions() override;

    int Show(const QString& text, int kind, int buttons, bool* dontShowAgain) override;

    QStringList Unanswered; // questions nobody could answer
    QStringList Told;       // messages without a choice, in order

private:
    static int Agree(int buttons);
    static int Decline(int buttons);

    const TPolicy Policy;
    const bool Interactive;
    std::FILE* In;
    std::FILE* Out;
};

} // namespace ovo
