/*
 * Answers message dialogs on a console. Construction registers the object through
 * SetMessageDialogs and destruction unregisters it, so it must outlive every question asked in
 * between. Show prints each message. A plain notice goes into Told; a question is answered by the
 * policy, then by the user, and failing both it is declined and noted in Unanswered.
 */
#include "UConsoleQuestions.h"

namespace ovo {

namespace {

// Language texts break lines with CR, LF or both.
QString Plain(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is replaced first, so that it becomes one line break rather than two.
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

} // namespace

TConsoleQuestions::TConsoleQuestions(TPolicy policy, bool interactive, std::FILE* in,
                                     std::FILE* out)
    : Policy(policy)
    , Interactive(interactive)
    , In(in)
    , Out(out)
{
    SetMessageDialogs(this);
}

TConsoleQuestions::~TConsoleQuestions()
{
    SetMessageDialogs(nullptr);
}

int TConsoleQuestions::Agree(int buttons)
{
    // The first button found in this order wins: with Yes and OK both offered the result is mrYes,
    // and with none of them it is mrOk.
    for (const auto& [button, result] :
         {std::pair{mbYes, mrYes}, {mbOK, mrOk}, {mbRetry, mrRetry}, {mbIgnore, mrIgnore}})
        if (buttons & button)
            return result;
    return mrOk;
}

int TConsoleQuestions::Decline(int buttons)
{
    // The same search for the refusing buttons; with neither No, Cancel nor Abort offered the
    // result is mrCancel.
    for (const auto& [button, result] :
         {std::pair{mbNo, mrNo}, {mbCancel, mrCancel}, {mbAbort, mrAbort}})
        if (buttons & button)
            return result;
    return mrCancel;
}

int TConsoleQuestions::Show(const QString& text, int kind, int buttons, bool* dontShowAgain)
{
    Q_UNUSED(kind);
    Q_UNUSED(dontShowAgain);
    const QString message = Plain(text).trimmed();
    // Any button besides OK makes the message a question; OK alone, or no buttons at all, makes it
    // a plain notice.
    const bool choice = (buttons & ~mbOK) != 0;
    std::fprintf(Out, "%s\n", message.toUtf8().constData());
    if (!choice) {
        Told.append(message);
        return mrOk;
    }
    switch (Policy) {
    case AlwaysYes:
        std::fprintf(Out, "  -> yes (--yes)\n");
        return Agree(buttons);
    case AlwaysNo:
        std::fprintf(Out, "  -> no (--no)\n");
        return Decline(buttons);
    case Ask:
        break;
    }
    // Without a terminal nobody can be asked, so the question is declined and noted for the
    // caller.
    if (!Interactive) {
        Unanswered.append(message);
        return Decline(buttons);
    }
    // Answers are trimmed and lower-cased, so "Yes" counts too. Any other answer asks again, and
    // end of input declines as in the non-interactive case.
    for (;;) {
        std::fprintf(Out, "  [y]es / [n]o? ");
        std::fflush(Out);
        char line[64] = {};
        if (!std::fgets(line, sizeof line, In)) {
            Unanswered.append(message);
            return Decline(buttons);
        }
        const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return Agree(buttons);
        if (answer == QLatin1String("n") || answer == QLatin1String("no"))
            return Decline(buttons);
    }
}

} // namespace ovo
