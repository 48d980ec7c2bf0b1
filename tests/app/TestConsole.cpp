// What ovo-order shows and asks on a command line.
#include "app/UConsoleQuestions.h"
#include "app/UConsoleView.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ovo;

namespace {

// A FILE* over a temporary file, read back as text.
class TCapture {
public:
    TCapture() { File = std::tmpfile(); }
    ~TCapture() { std::fclose(File); }
    QString Text() const
    {
        std::fflush(File);
        std::rewind(File);
        QByteArray bytes;
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, File)) > 0;)
            bytes.append(block, qsizetype(got));
        return QString::fromUtf8(bytes);
    }
    std::FILE* File;
};

} // namespace

// Bar(position, maximum, width) draws `width` cells between brackets, filling them in proportion
// to position over maximum. With a width of 10, position 5 of 10 fills 5 cells. A position past
// the maximum fills every cell. A maximum of 0 or a negative position leaves every cell empty.
TEST(ConsoleView, BarsFillInProportionAndStayInTheirWidth)
{
    EXPECT_EQ(TConsoleView::Bar(0, 10, 10), QStringLiteral("[----------]"));
    EXPECT_EQ(TConsoleView::Bar(5, 10, 10), QStringLiteral("[#####-----]"));
    EXPECT_EQ(TConsoleView::Bar(15, 10, 10), QStringLiteral("[##########]"));
    EXPECT_EQ(TConsoleView::Bar(3, 0, 4), QStringLiteral("[----]")) << "no maximum yet";
    EXPECT_EQ(TConsoleView::Bar(-1, 10, 4), QStringLiteral("[----]"));
}

// With the terminal flag false, the overall, file and ETA calls write nothing, even after Finish;
// only the logged line reaches the file.
TEST(ConsoleView, ElsewhereThanATerminalOnlyLogLinesAppear)
{
    TCapture out;
    TConsoleView view(out.File, false);
    view.SetOverall(3, 10);
    view.Log(QStringLiteral("Bild 3 von 10"));
    view.SetFile(100, 400);
    view.SetEta(QStringLiteral("Eta: 12:00:00"));
    view.Finish();
    EXPECT_EQ(out.Text(), QStringLiteral("Bild 3 von 10\n"));
}

// On a terminal the logged line is written whole, the bar shows "3/10", and Finish ends the output
// with a newline.
TEST(ConsoleView, OnATerminalTheBarsStayBelowTheLog)
{
    TCapture out;
    TConsoleView view(out.File, true);
    view.SetOverall(3, 10);
    view.Log(QStringLiteral("Bild 3 von 10"));
    view.Finish();
    const QString text = out.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Bild 3 von 10\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3/10"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
}

TEST(ConsoleQuestions, PolicyTerminalAndNobody)
{
    // One row per case: the policy, whether a person can answer, the typed input, the dialog's
    // buttons, the expected result, and whether the question counts as unanswered.
    struct TCase {
        TConsoleQuestions::TPolicy Policy;
        bool Interactive;
        const char* Typed;
        int Buttons;
        int Expected;
        bool Unanswered;
    };
    const TCase cases[] = {
        {TConsoleQuestions::AlwaysYes, false, "", mbYes | mbNo, mrYes, false},
        {TConsoleQuestions::AlwaysNo, false, "", mbYes | mbNo, mrNo, false},
        {TConsoleQuestions::AlwaysYes, false, "", mbOK | mbCancel, mrOk, false},
        {TConsoleQuestions::AlwaysNo, false, "", mbOK | mbCancel, mrCancel, false},
        {TConsoleQuestions::Ask, false, "", mbYes | mbNo, mrNo, true},
        {TConsoleQuestions::Ask, true, "maybe\ny\n", mbYes | mbNo, mrYes, false},
        {TConsoleQuestions::Ask, true, "no\n", mbYes | mbNo, mrNo, false},
        {TConsoleQuestions::Ask, true, "", mbYes | mbNo, mrNo, true}, // input ended
        {TConsoleQuestions::Ask, false, "", mbOK, mrOk, false},       // only told
    };
    for (const TCase& c : cases) {
        TCapture in, out;
        // The typed text is written first and rewound, so the questions read it from the start.
        std::fputs(c.Typed, in.File);
        std::rewind(in.File);
        TConsoleQuestions questions(c.Policy, c.Interactive, in.File, out.File);
        // The questions object is not passed in, yet ShowMessageDialog answers through it and
        // fills its Unanswered list while it exists. Non-interactive Ask answers No and records
        // the question, unless OK is the only button. "maybe" is asked again before "y" answers
        // Yes.
        EXPECT_EQ(
            ShowMessageDialog(QStringLiteral("Weiter?\r\nJa oder nein"), mkQuestion, c.Buttons),
            c.Expected)
            << c.Policy << c.Interactive << c.Typed;
        EXPECT_EQ(questions.Unanswered.size(), c.Unanswered ? 1 : 0) << c.Typed;
        // The "\r\n" of the message is written as "\n".
        EXPECT_TRUE(out.Text().startsWith(QStringLiteral("Weiter?\nJa oder nein")));
    }
}
