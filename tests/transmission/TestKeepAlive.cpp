#include "UploadFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <mutex>

using namespace ovo;
using ovo::test::TLabServer;
using ovo::test::UploadTest;

namespace {

// Beats with seconds of a millisecond each, their waits recorded.
class HeartbeatTest : public UploadTest {
protected:
    QString Address() const
    {
        return Lab->Url()
               + QStringLiteral("heartBeat.php?kind=730&vendor=Demo&lab=Lab&orderid=1&tan=%1"
                                "&email=m%40example.org&sid=1.0")
                     .arg(Tan);
    }

    void Record(TKeepAliveThread& beat)
    {
        beat.OnWait = [this](qint64 seconds) {
            std::lock_guard lock(Mutex);
            Waits << seconds;
        };
    }

    QList<qint64> WaitsWhenThereAre(qsizetype count)
    {
        // A guard against a hang, not a measure of speed.
        QDeadlineTimer guard(60000);
        for (;;) {
            {
                std::lock_guard lock(Mutex);
                if (Waits.size() >= count || guard.hasExpired())
                    return Waits;
            }
            QThread::msleep(5);
        }
    }

    std::mutex Mutex;
    QList<qint64> Waits; // seconds
};

} // namespace

// The lab's answer is the next interval in units of six seconds; an unreadable answer gives
// the start value, and one of zero or less keeps the beats coming.
TEST(KeepAlive, IntervalFollowsTheAnswer)
{
    const struct {
        QByteArray Answer;
        int Interval;
    } cases[] = {
        {"12", 12}, {" 7\r\n", 7}, {"x", 5}, {"", 5}, {"3.5", 5}, {"0", 1}, {"-4", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKeepAliveThread::IntervalOf(c.Answer), c.Interval) << c.Answer.toStdString();
}

// "12" from the lab: the next beat after 72 seconds; "x": after 30, the start value.
TEST_F(HeartbeatTest, NextBeatFollowsTheLabsAnswer)
{
    const struct {
        const char* Answer;
        QList<qint64> Waits;
    } cases[] = {{"12", {30, 72, 72}}, {"x", {30, 30, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        TLabServer::TOptions options;
        options.HeartbeatAnswer = QLatin1String(c.Answer);
        StartUploadLab(options);
        OpenOrder(1);
        Waits.clear();
        TKeepAliveThread beat(Address());
        beat.SecondMs = 1;
        Record(beat);
        beat.Resume();
        const QList<qint64> waits = WaitsWhenThereAre(3);
        beat.Terminate();
        ASSERT_GE(waits.size(), 3);
        EXPECT_EQ(waits.mid(0, 3), c.Waits);
        EXPECT_GE(Lab->Order(Tan).Beats, 2);
    }
}

// The end of a transmission does not wait out the heartbeat's interval.
TEST_F(HeartbeatTest, TerminateEndsTheWaitAtOnce)
{
    StartUploadLab();
    OpenOrder(1);
    TKeepAliveThread beat(Address());
    Record(beat);
    beat.Resume();
    ASSERT_EQ(WaitsWhenThereAre(1), QList<qint64>{30});

    beat.Terminate();

    EXPECT_EQ(Lab->Order(Tan).Beats, 0);
}

TEST_F(HeartbeatTest, NothingIsFetchedBeforeResume)
{
    StartUploadLab();
    OpenOrder(1);
    {
        TKeepAliveThread beat(Address());
        beat.SecondMs = 0;
        Record(beat);
    }
    EXPECT_TRUE(Waits.isEmpty());
    EXPECT_EQ(Lab->Order(Tan).Beats, 0);
}
