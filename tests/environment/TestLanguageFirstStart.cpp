#include "environment/LanguageManager.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace ovo;
using ovo::test::TTempEnvironment;
using ovo::test::UnicodeFile;

namespace {

// Set in the child process that copies until it is killed.
constexpr const char* CopyLoopVariable = "OVO_TEST_FIRST_START_COPY_LOOP";

QString LanguageFile()
{
    return UserDataFolder() + QStringLiteral("net/lang.def");
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Large enough that a kill often lands inside the copy; the bulk is one long text, so that
// reading the file back costs little next to copying it.
QByteArray LargeDeliveredFile()
{
    return UnicodeFile(QStringLiteral("1=Willkommen\r\n2=") + QString(2'000'000, QLatin1Char('x'))
                       + QStringLiteral("\r\n3=Ende\r\n"));
}

[[noreturn]] void CopyUntilKilled()
{
    std::puts("copying");
    std::fflush(stdout);
    for (;;) {
        QFile::remove(LanguageFile());
        TLanguageMaintainer().PrepareFirstStart(nullptr, QLocale::German);
    }
}

} // namespace

// A kill during the first start's copy left a torn language file that every later start kept.
TEST(LanguageFirstStart, AKilledCopyLeavesNoTornFile)
{
    if (qEnvironmentVariableIsSet(CopyLoopVariable))
        CopyUntilKilled();

    TTempEnvironment env;
    const QByteArray delivered = LargeDeliveredFile();
    env.WriteFile(QStringLiteral("program/lang.def.DE"), delivered);
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QLatin1String(CopyLoopVariable), QStringLiteral("1"));
    std::mt19937 random(1505);
    std::uniform_int_distribution<int> pause(0, 30); // ms of copying before the kill
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        child.setProcessEnvironment(childEnvironment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=LanguageFirstStart.AKilledCopyLeavesNoTornFile")});
        QByteArray output;
        while (!output.contains("copying\n") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("copying\n")) << output.constData();
        QThread::msleep(pause(random));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());

        if (QFile::exists(LanguageFile())) {
            EXPECT_TRUE(Contents(LanguageFile()) == delivered) << "round " << round;
        }
        TLanguageMaintainer().PrepareFirstStart(nullptr, QLocale::German);
        EXPECT_TRUE(Contents(LanguageFile()) == delivered) << "round " << round;
    }
    EXPECT_EQ(Text(3).toStdString(), "Ende");
}

// Older versions copied in place; what a kill or a crash left of their copy is no table of
// texts and must give way to a fresh copy.
TEST(LanguageFirstStart, ATornFileFromAnOlderVersionIsReplaced)
{
    TTempEnvironment env;
    const QByteArray delivered =
        UnicodeFile(QStringLiteral("1=Willkommen\r\n2=Bitte warten\r\n3=Ende\r\n"));
    env.WriteFile(QStringLiteral("program/lang.def.DE"), delivered);
    const QByteArray other = UnicodeFile(QStringLiteral("1=Welcome\r\n3=End\r\n"));
    const qsizetype secondLine = delivered.indexOf(QByteArray("2\0=", 3));
    const struct {
        QByteArray Found;
        bool Kept;
        const char* Why;
    } cases[] = {
        {QByteArray(), false, "empty"},
        {delivered.left(2), false, "only the byte order mark"},
        {delivered.left(4), false, "no line with a number and \"=\""},
        {delivered.left(delivered.size() - 1), false, "UTF-16 cut inside a character"},
        {delivered.left(secondLine), false, "cut at the end of a line"},
        {delivered.left(secondLine + 8), false, "cut inside a text"},
        {delivered.left(secondLine) + QByteArray(4096, '\0'), false, "zeros after a crash"},
        {QByteArray(4096, '\0'), false, "nothing but zeros"},
        {other, true, "another language's complete file"},
    };
    for (const auto& c : cases) {
        env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/lang.def"), c.Found);
        TLanguageMaintainer().PrepareFirstStart(nullptr, QLocale::German);
        EXPECT_TRUE(Contents(LanguageFile()) == (c.Kept ? other : delivered)) << c.Why;
        // As the next start reads it.
        EXPECT_EQ(Manager("DEF", true).Text(1).toStdString(), c.Kept ? "Welcome" : "Willkommen")
            << c.Why;
    }
}
