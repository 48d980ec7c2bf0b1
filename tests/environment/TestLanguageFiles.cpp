/*
 * Finds every text number the program's sources ask for and checks that the shipped German and
 * English language files define each of them, and that both files define the same set. Sources are
 * scanned with regular expressions, the language files read as "number=text" lines.
 */
#include "foundation/UTools.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace ovo;

namespace {

// Every text number the code asks for: Text(n), Tags, and numbers the code notes as its own.
QSet<int> NumbersInSources()
{
    // Each pattern captures a number or a list in group 1; the last reads comments such as "//
    // text numbers: 220-225, 3".
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bText\((\d+)\))")),
        QRegularExpression(QStringLiteral(R"(\bTextOr\((\d+),)")),
        QRegularExpression(QStringLiteral(R"("Tag",\s*(\d+)\))")),
        // A control's design name followed by its text number: Tagged(edit, "Name", 718).
        QRegularExpression(QStringLiteral(
            R"(\b(?:Tagged|CheckBox|WrappedLabel)\([^;]*?"[A-Za-z]\w*",\s*(\d+)\))")),
        QRegularExpression(QStringLiteral(R"(//\s*text numbers?:?\s*([\d, -]+))")),
    };
    QSet<int> numbers;
    QDirIterator it(QStringLiteral(OVO_SOURCE_DIR "/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = ReadTextFile(it.next());
        for (const QRegularExpression& pattern : patterns) {
            for (const auto& match : pattern.globalMatch(source)) {
                // "220-225" and "3, 7" lists as well as single numbers.
                for (const QString& part : match.captured(1).split(QLatin1Char(','))) {
                    // "220-225" gives 220 to 225 and "3" gives 3 alone; a part that is no number
                    // gives 0, which the n > 0 test drops.
                    const QStringList range = part.trimmed().split(QLatin1Char('-'));
                    const int first = range.first().trimmed().toInt();
                    const int last = range.size() > 1 ? range.last().trimmed().toInt() : first;
                    for (int n = first; n <= last && n > 0; ++n)
                        numbers.insert(n);
                }
            }
        }
    }
    return numbers;
}

QSet<int> NumbersInFile(const QString& path)
{
    QSet<int> numbers;
    for (const QString& line : ReadTextFile(path).split(QLatin1Char('\n'))) {
        bool ok = false;
        // A line without '=' is returned whole by section(), so the contains check keeps a bare
        // number from counting.
        const int number = line.section(QLatin1Char('='), 0, 0).toInt(&ok);
        if (ok && line.contains(QLatin1Char('=')))
            numbers.insert(number);
    }
    return numbers;
}

} // namespace

TEST(LanguageFiles, EveryNumberTheCodeAsksForHasATextInEveryLanguage)
{
    const QSet<int> asked = NumbersInSources();
    // More than 20 numbers are required, so a wrong source path cannot pass with an empty set.
    ASSERT_GT(asked.size(), 20) << "the scan found the sources";
    for (const char* language : {"DE", "EN"}) {
        const QSet<int> present = NumbersInFile(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.")
                                                + QLatin1String(language));
        ASSERT_FALSE(present.isEmpty()) << language;
        QList<int> missing = (asked - present).values();
        std::sort(missing.begin(), missing.end());
        QStringList text;
        // Numbers from 900000 up are left out; the manager tests answer such numbers through
        // TDynamicTexts, not the files.
        for (int number : missing)
            if (number < 900000)
                text << QString::number(number);
        EXPECT_TRUE(text.isEmpty()) << language << " lacks " << text.join(", ").toStdString();
    }
}

TEST(LanguageFiles, BothLanguagesHaveTheSameNumbers)
{
    const QSet<int> german = NumbersInFile(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"));
    const QSet<int> english = NumbersInFile(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.EN"));
    EXPECT_EQ(german, english);
}
