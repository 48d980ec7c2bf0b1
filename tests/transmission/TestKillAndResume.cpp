// Orders broken off at a random point, by a killed client or a restarted lab, and finished by
// the next run of the client from its resume record: the lab's confirmed order holds every
// picture exactly once, with its bytes. Seeded; bench/soak-resume repeats it many times.
#include "QX4Fixture.h"

#include "CameraJpeg.h"
#include "transmission/UResumeRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <vips/vips8>

#include <cstdio>

using namespace ovo;
using namespace ovo::test;

namespace {

constexpr int PictureCount = 20;
constexpr int Attempts = 5; // runs of the client until the order is through
constexpr int DriverTimeoutMs = 120000;

enum class TInterruption { KillClient, RestartLab };

// The suite runs a few seeds; OVO_RESUME_SEED and OVO_RESUME_RUNS let bench/soak-resume run
// many from a seed of its own.
struct TSeeds {
    quint32 First;
    int Runs;
};
TSeeds Seeds()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("OVO_RESUME_SEED").toUInt(&given);
    bool counted = false;
    const int runs = qEnvironmentVariableIntValue("OVO_RESUME_RUNS", &counted);
    return {given ? seed : 20240611u, counted && runs > 0 ? runs : 2};
}

// One start of the client; its output kept for the report.
struct TDriverRun {
    int Exit = -1;
    bool Finished = false;
    QString Output;
    QString Tan; // of the order the lab confirmed
};

} // namespace

class KillAndResumeTest : public QX4Test {
protected:
    void SetUp() override
    {
        Lab = std::make_unique<TLabServer>(LabOptions(0));
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        Configure(Lab->Url());
        // Distinct pictures of a few hundred KB: noise does not compress.
        QStringList paths;
        for (int i = 0; i < PictureCount; ++i) {
            std::vector<vips::VImage> bands;
            for (int band = 0; band < 3; ++band)
                bands.push_back(
                    vips::VImage::gaussnoise(480, 360, vips::VImage::option()->set("sigma", 60.0)));
            const vips::VImage noise = vips::VImage::bandjoin(bands).cast(VIPS_FORMAT_UCHAR);
            const QString path =
                Env.WriteFile(QStringLiteral("pictures/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                              JpegBytes(noise, 95));
            Sources.append(Md5OfFile(path));
            paths.append(path);
        }
        PictureList = Env.WriteFile(QStringLiteral("pictures.txt"), paths.join('\n').toUtf8());
    }

    // Strict, two image servers; on the given port after a restart (0: any free one).
    static TLabServer::TOptions LabOptions(int port)
    {
        TLabServer::TOptions options;
        options.Strict = true;
        options.ImageServers = 2;
        if (port > 0)
            options.Arguments = {QStringLiteral("--port"), QString::number(port)};
        return options;
    }

    void Start(QProcess& driver) const
    {
        driver.setProcessChannelMode(QProcess::MergedChannels);
        driver.start(QStringLiteral(OVO_TRANSMIT_PROGRAM), {QLatin1Char('@') + PictureList});
    }

    static TDriverRun Finish(QProcess& driver)
    {
        TDriverRun run;
        run.Finished =
            driver.state() == QProcess::NotRunning || driver.waitForFinished(DriverTimeoutMs);
        if (!run.Finished) {
            driver.kill();
            driver.waitForFinished(5000);
        }
        run.Output = QString::fromUtf8(driver.readAll());
        run.Exit = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
        static const QRegularExpression confirmed(QStringLiteral("^ORDER TAN=(\\S+) "),
                                                  QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = confirmed.match(run.Output);
        if (run.Exit == 0 && match.hasMatch())
            run.Tan = match.captured(1);
        return run;
    }

    // The TAN of the order the running client works on, once it noted its resume record.
    static QString NotedTan()
    {
        const auto record = FindResumeRecord();
        return record ? record->Tan : QString();
    }

    // The TANs of the lab's confirmed orders.
    QSet<QString> ConfirmedTans() const
    {
        QSet<QString> confirmed;
        for (const QString& name : Lab->InboxFiles()) {
            if (name.count(QLatin1Char('/')) != 1 || !name.endsWith(QStringLiteral("/order.txt")))
                continue;
            QFile state(QDir(Lab->Inbox()).filePath(name));
            if (!state.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> lines = state.readAll().split('\n');
            if (!lines.contains(QByteArray("STATE=confirmed")))
                continue;
            for (const QByteArray& line : lines)
                if (line.startsWith("TAN="))
                    confirmed.insert(QString::fromLatin1(line.mid(4)).trimmed());
        }
        return confirmed;
    }

    // Every picture once, by running number, with its source's bytes.
    ::testing::AssertionResult HoldsEveryPictureOnce(const QString& tan) const
    {
        const TLabServer::TOrderRecord order = Lab->Order(tan);
        if (order.State != QStringLiteral("confirmed"))
            return ::testing::AssertionFailure()
                   << "order " << tan.toStdString() << " is " << order.State.toStdString();
        QList<int> seen(PictureCount, 0);
        for (const TLabServer::TStoredFile& file : order.Files) {
            bool number = false;
            const int lfdnr = file.Lfdnr.toInt(&number);
            if (!number || lfdnr < 0 || lfdnr >= PictureCount)
                return ::testing::AssertionFailure()
                       << "running number " << file.Lfdnr.toStdString();
            if (++seen[lfdnr] > 1)
                return ::testing::AssertionFailure() << "picture " << lfdnr << " twice";
            if (file.Md5 != Sources.at(lfdnr))
                return ::testing::AssertionFailure() << "picture " << lfdnr << " has other bytes";
        }
        if (order.Files.size() != PictureCount)
            return ::testing::AssertionFailure()
                   << order.Files.size() << " of " << PictureCount << " pictures";
        return ::testing::AssertionSuccess();
    }

    // One order, broken off at the seed's point and sent again until the lab confirmed it.
    ::testing::AssertionResult BreakOffAndResume(quint32 seed, TInterruption interruption)
    {
        RemoveResumeRecord();
        QRandomGenerator random(seed);
        // A quarter of the runs break off after a time, before the client may even have a TAN;
        // the others once the lab holds k pictures, a little later, to land inside a post.
        const bool timed = random.bounded(4) == 0;
        const int delayMs = random.bounded(700);
        const int held = random.bounded(PictureCount + 1);
        const int laterMs = random.bounded(40);
        const char* kind = interruption == TInterruption::KillClient ? "kill" : "restart";
        QString point = timed ? QStringLiteral("after %1 ms").arg(delayMs)
                              : QStringLiteral("at %1 pictures + %2 ms").arg(held).arg(laterMs);
        const QSet<QString> confirmedBefore = ConfirmedTans();

        QString transcript;
        QProcess driver;
        Start(driver);
        if (!driver.waitForStarted(10000))
            return ::testing::AssertionFailure() << "the client did not start";
        QElapsedTimer clock;
        clock.start();
        QString brokenTan;
        bool interrupted = false;
        while (!driver.waitForFinished(5)) {
            if (clock.elapsed() > DriverTimeoutMs)
                break;
            const QString tan = NotedTan();
            const bool due = timed ? clock.elapsed() >= delayMs
                                   : !tan.isEmpty() && Lab->Order(tan).Files.size() >= held;
            if (!due)
                continue;
            QThread::msleep(timed ? 0 : laterMs);
            // The client may have finished meanwhile and forgotten its record.
            brokenTan = NotedTan().isEmpty() ? tan : NotedTan();
            interrupted = true;
            if (interruption == TInterruption::KillClient) {
                driver.kill();
                driver.waitForFinished(5000);
            } else if (!Lab->Restart(LabOptions(Lab->Port()))) {
                // The port was taken meanwhile: the lab comes back elsewhere, as after a move.
                if (!Lab->Restart(LabOptions(0)))
                    return ::testing::AssertionFailure() << "the lab did not come back";
                Configure(Lab->Url());
                point += QStringLiteral(" (new port)");
            }
            break;
        }
        TDriverRun run = Finish(driver);
        transcript += run.Output;
        int runs = 1;
        bool closedBeforeTheBreak = false;
        while (run.Tan.isEmpty() && runs < Attempts) {
            if (!run.Finished)
                return ::testing::AssertionFailure() << "the client hung:\n"
                                                     << transcript.toStdString();
            // Broken off once the lab had closed the order: no record is left and nothing is
            // offered again; the customer finds the order confirmed, as the lab tells them.
            const QSet<QString> closed = ConfirmedTans() - confirmedBefore;
            if (!FindResumeRecord() && closed.size() == 1) {
                run.Tan = *closed.begin();
                closedBeforeTheBreak = true;
                break;
            }
            QProcess again;
            Start(again);
            run = Finish(again);
            transcript += QStringLiteral("---- run %1\n").arg(++runs) + run.Output;
        }

        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        const char* outcome = "";
        if (run.Tan.isEmpty()) {
            result = ::testing::AssertionFailure() << "not through after " << runs << " runs";
        } else {
            outcome = closedBeforeTheBreak                  ? "closed before the break"
                      : runs == 1                           ? "through in the first run"
                      : !interrupted || brokenTan.isEmpty() ? "new order (none to resume)"
                      : brokenTan == run.Tan                ? "resumed"
                                                            : "new order";
            result = HoldsEveryPictureOnce(run.Tan);
            const qsizetype confirmed = (ConfirmedTans() - confirmedBefore).size();
            if (result && confirmed != 1)
                result = ::testing::AssertionFailure()
                         << "the pictures are in " << confirmed << " confirmed orders";
        }
        std::printf("[ resume   ] seed %u, %s %s, %d runs: %s%s%s\n", seed, kind,
                    point.toUtf8().constData(), runs, result ? "ok, " : "FAILED", outcome,
                    interrupted ? "" : " (finished before the interruption)");
        std::fflush(stdout);
        if (!result)
            result << "\nseed " << seed << ", " << kind << " " << point.toStdString() << "\n"
                   << transcript.toStdString();
        return result;
    }

    QStringList Sources; // MD5 of each picture, by running number
    QString PictureList;
};

TEST_F(KillAndResumeTest, ClientKilledAtARandomPointSendsEveryPictureOnceInTheConfirmedOrder)
{
    const TSeeds seeds = Seeds();
    for (int k = 0; k < seeds.Runs; ++k)
        EXPECT_TRUE(BreakOffAndResume(seeds.First + quint32(k), TInterruption::KillClient));
}

TEST_F(KillAndResumeTest, LabRestartedAtARandomPointSendsEveryPictureOnceInTheConfirmedOrder)
{
    const TSeeds seeds = Seeds();
    for (int k = 0; k < seeds.Runs; ++k)
        EXPECT_TRUE(BreakOffAndResume(seeds.First + quint32(k), TInterruption::RestartLab));
}
