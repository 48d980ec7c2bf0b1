/*
 * Shows transmission progress on a console. Log lines are printed as they arrive, and on a
 * terminal a single line of bars for pictures, the current file's blocks and the remaining time is
 * redrawn in place. Each setter stores its value and redraws at most once every RedrawMs, while
 * Log forces a redraw after printing. Finish ends the bar line, and ProcessEvents turns the
 * Interrupted flag into a cancel of the transmission.
 */
#include "UConsoleView.h"

#include "transmission/UTransmissionController.h"

#include <QCoreApplication>

#include <algorithm>

namespace ovo {

// Atomic, so it can be set outside the thread that reads it here.
std::atomic<bool> TConsoleView::Interrupted{false};

namespace {

constexpr int BarWidth = 30;
constexpr int RedrawMs = 100; // a terminal is not redrawn more often than this

void Write(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

} // namespace

TConsoleView::TConsoleView(std::FILE* out, bool terminal)
    : Out(out)
    , Terminal(terminal)
{
}

QString TConsoleView::Bar(qint64 position, qint64 maximum, int width)
{
    // The product is taken in 64 bits and clamped to the width: 45 of 60 at width 15 gives 675/60
    // = 11 marks and 4 dashes. A maximum of 0 or less draws an empty bar.
    const qint64 done = maximum > 0 ? std::clamp<qint64>(position * width / maximum, 0, width) : 0;
    return QLatin1Char('[') + QString(int(done), QLatin1Char('#'))
           + QString(int(width - done), QLatin1Char('-')) + QLatin1Char(']');
}

void TConsoleView::Log(const QString& line)
{
    if (line.isEmpty())
        return;
    // \r returns to the start of the line and ESC [K erases it, so the log line replaces the bars
    // instead of following them.
    if (Terminal && BarsShown)
        Write(Out, QStringLiteral("\r\033[K")); // the bars' line gives way to the log
    Write(Out, line + QLatin1Char('\n'));
    BarsShown = false;
    // Forced, so the bars reappear right away below the new log line.
    Draw(true);
}

void TConsoleView::SetOverall(int position, int maximum)
{
    Pictures = position;
    PicturesMax = maximum;
    Draw(false);
}

void TConsoleView::SetFile(qint64 position, qint64 maximum)
{
    Blocks = position;
    BlocksMax = maximum;
    Draw(false);
}

void TConsoleView::SetEta(const QString& text)
{
    Eta = text;
    Draw(false);
}

void TConsoleView::ProcessEvents()
{
    QCoreApplication::processEvents();
    if (!Interrupted.load())
        return;
    // As the window's cancel: the flag for the controller, the stop for a running upload.
    TTransmissionController& controller = Transmission();
    // Both steps are needed: the flag stops the controller between steps, and StopUpload ends a
    // transfer already running.
    controller.AbortFlag = true;
    if (controller.Uploader)
        controller.Uploader->StopUpload();
}

void TConsoleView::Draw(bool force)
{
    // Nothing is drawn for a pipe or a file, or before any maximum is known.
    if (!Terminal || (PicturesMax <= 0 && BlocksMax <= 0))
        return;
    // LastDraw is invalid before the first draw, so the first call always draws.
    if (!force && LastDraw.isValid() && LastDraw.elapsed() < RedrawMs)
        return;
    LastDraw.start();
    QString line = QStringLiteral("\r\033[K") + Bar(Pictures, PicturesMax, BarWidth / 2)
                   + QStringLiteral(" %1/%2").arg(Pictures).arg(PicturesMax);
    if (BlocksMax > 0)
        line += QLatin1Char(' ') + Bar(Blocks, BlocksMax, BarWidth)
                + QStringLiteral(" %1/%2 KB").arg(Blocks).arg(BlocksMax);
    if (!Eta.isEmpty())
        line += QLatin1Char(' ') + Eta;
    // No newline is written, so the next draw overwrites this line.
    Write(Out, line);
    std::fflush(Out);
    BarsShown = true;
}

void TConsoleView::Finish()
{
    // Moves past the bar line so that later output starts on a line of its own.
    if (Terminal && BarsShown)
        Write(Out, QStringLiteral("\n"));
    BarsShown = false;
    std::fflush(Out);
}

} // namespace ovo
