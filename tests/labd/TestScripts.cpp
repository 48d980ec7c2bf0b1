#include "LabTest.h"
#include "UploadWire.h"

using namespace ovo::test;

namespace {

class Heartbeat : public LabTest {
protected:
    THttpAnswer Beat(const QString& tan)
    {
        TWireRequest request;
        request.Method = "GET";
        request.Target = "/heartBeat.php?kind=730&vendor=Ovo%20Demo&lab=Ovo%20Lab&orderid=1&tan="
                         + tan.toUtf8() + "&email=a%40b.de&sid=0.1.0.0";
        request.Headers = {"Host: 127.0.0.1", "Cache-Control: max-age=0"};
        const QByteArray bytes = request.Bytes();
        // A GET has no body: the head alone.
        return Exchange(Lab->Port(), bytes.left(bytes.indexOf("Content-Length")) + "\r\n");
    }
};

// The answer is the next interval; each beat is counted with its order, an unknown TAN still
// gets its answer.
TEST_F(Heartbeat, AnswersTheIntervalAndCountsTheBeats)
{
    TLabServer::TOptions options;
    options.Strict = true;
    options.HeartbeatAnswer = QStringLiteral("12");
    StartLab(options);
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.Tan.isEmpty());
    for (int i = 0; i < 2; ++i) {
        const THttpAnswer answer = Beat(order.Tan);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, "12");
    }
    EXPECT_EQ(Beat(QStringLiteral("0BADC0DE")).Body, "12");
    EXPECT_EQ(Lab->Order(order.Tan).Beats, 2);
}

} // namespace
