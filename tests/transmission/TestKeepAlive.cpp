#include "transmission/UKeepAliveThread.h"

#include <gtest/gtest.h>

using namespace ovo;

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
