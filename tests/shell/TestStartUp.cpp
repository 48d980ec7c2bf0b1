/*
 * Runs the client binary as a first instance and checks what a second start with arguments passes
 * on to it. The first process gets a command log path through the environment and the offscreen
 * platform. The fixture waits for its "ready" line before each test. Tests then read the whole log
 * repeatedly and match exact lines, such as "add" followed by tab-separated paths. Each second
 * start must end by itself with exit code 0, and the first must keep running.
 */
#include "platform/USingleInstance.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Starts the real client with a command log and watches what reaches its queue.
class StartUp : public OvoTest {
protected:
    void SetUp() override
    {
        ovo::test::InstallQuietDemo(Env);
        LogFile = Env.Root() + QStringLiteral("/commands.log");
        // Set before the start so the child inherits it; TearDown removes it again.
        qputenv("OVO_COMMAND_LOG", LogFile.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        First.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        First.start(QStringLiteral(OVO_EXECUTABLE), {});
        ASSERT_TRUE(First.waitForStarted(5000));
        ASSERT_TRUE(WaitForLine(QStringLiteral("ready")));
    }

    void TearDown() override
    {
        First.kill();
        First.waitForFinished(5000);
        qunsetenv("OVO_COMMAND_LOG");
    }

    // Reads the whole file anew on each call; a file that can't be opened yields an empty list.
    QStringList Log() const
    {
        QFile file(LogFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Polls every 50 ms for up to 10 s until at least count exact copies of line are logged.
    bool WaitForLine(const QString& line, int count = 1) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (Log().count(line) >= count)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // A later start: it must end at once, without a window of its own.
    void StartAgain(const QStringList& arguments)
    {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(OVO_EXECUTABLE), arguments);
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    QString LogFile;
    QProcess First;
};

} // namespace

TEST_F(StartUp, SecondStartHandsItsPicturesToTheFirst)
{
    StartAgain({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    const QString batch = QStringLiteral("add\ta.jpg\tb.jpg\tc.jpg");
    ASSERT_TRUE(WaitForLine(batch));
    const QStringList log = Log();
    EXPECT_EQ(log.count(QStringLiteral("ready")), 1) << "the second start showed no window";
    EXPECT_EQ(log.count(batch), 1) << "one batch, in order";
    // The lines after the first, up to the batch's index, must include "front", so the raise is
    // logged before the pictures arrive.
    EXPECT_TRUE(log.mid(1, log.indexOf(batch)).contains(QStringLiteral("front")))
        << "the running instance came to front";
    EXPECT_EQ(First.state(), QProcess::Running);
}

TEST_F(StartUp, ClearIsWorkedOffBeforeThePicturesAndLongPathsArrive)
{
    const QString longPath =
        QStringLiteral("/pictures/") + QStringLiteral("x").repeated(300) + QStringLiteral(".jpg");
    // "/clear" sits between two pictures but stays out of the batch: the log holds "clear" first,
    // then one add line with only x.jpg and the 300-character path, unshortened.
    StartAgain({QStringLiteral("x.jpg"), QStringLiteral("/clear"), longPath});
    const QString batch = QStringLiteral("add\tx.jpg\t") + longPath;
    ASSERT_TRUE(WaitForLine(batch));
    const QStringList log = Log();
    ASSERT_TRUE(log.contains(QStringLiteral("clear")));
    EXPECT_LT(log.indexOf(QStringLiteral("clear")), log.indexOf(batch));
}
