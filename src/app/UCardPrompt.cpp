/*
 * Reads card data from a terminal, one answer per line, with echo off for the number and the
 * security code. PromptCard asks its four questions in a fixed order and returns no card as soon
 * as a line cannot be read.
 */
#include "UCardPrompt.h"

#include <QString>

#include <termios.h>
#include <unistd.h>

namespace ovo {

namespace {

std::optional<QString> ReadLine(std::FILE* in, std::FILE* out, const char* question, bool hidden)
{
    std::fprintf(out, "%s", question);
    std::fflush(out);
    termios saved{};
    const int descriptor = fileno(in);
    // Echo is switched off only when asked for and the stream is a terminal; if tcgetattr fails,
    // as for a pipe or file, the line is read unchanged.
    const bool quiet = hidden && tcgetattr(descriptor, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(descriptor, TCSANOW, &silent);
    }
    // fgets takes at most 255 characters; anything longer is left for the next read.
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, in) != nullptr;
    if (quiet) {
        // Echo is restored before any return, and since the typed newline was not shown, one is
        // written here.
        tcsetattr(descriptor, TCSANOW, &saved);
        std::fprintf(out, "\n");
    }
    if (!read)
        return std::nullopt;
    return QString::fromLocal8Bit(line).trimmed();
}

} // namespace

std::optional<TWizardCard> PromptCard(std::FILE* in, std::FILE* out)
{
    TWizardCard card;
    const auto holder = ReadLine(in, out, "Card holder: ", false);
    // Each question is asked only when the one before got an answer, so an early end of input
    // skips the rest.
    const auto number = holder ? ReadLine(in, out, "Card number: ", true) : std::nullopt;
    const auto expiry = number ? ReadLine(in, out, "Valid until (MM/YYYY): ", false) : std::nullopt;
    const auto code = expiry ? ReadLine(in, out, "Security code: ", true) : std::nullopt;
    if (!code)
        return std::nullopt;
    card.Holder = *holder;
    card.Number = *number;
    card.Csc = *code;
    const QStringList parts = expiry->split(QLatin1Char('/'));
    card.ExpiryMonth = parts.value(0).toInt();
    card.ExpiryYear = parts.value(1).toInt();
    // A two-digit year counts as 20xx: "03/27" gives month 3 and year 2027. A missing or
    // non-numeric part becomes 0.
    if (card.ExpiryYear > 0 && card.ExpiryYear < 100)
        card.ExpiryYear += 2000;
    return card;
}

} // namespace ovo
