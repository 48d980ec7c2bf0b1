#include "LabTest.h"

#include <QFile>

using namespace ovo::test;

namespace {

// The largest resident size the process has had, in bytes (0 when unknown).
qint64 PeakMemory(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

constexpr qint64 MiB = 1024 * 1024;

TWireRequest Lis()
{
    return ClientRequest(QStringLiteral("updates/getLIS"),
                         Document({El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}));
}

class RequestLimits : public LabTest {
protected:
    // The peak after one ordinary request, which every later one is measured against.
    qint64 WarmPeak()
    {
        EXPECT_EQ(StatusCode(Post(Lis())), 0);
        return PeakMemory(Lab->ProcessId());
    }
};

// Nesting cost memory by the square of its depth (112 KB of it took half a gigabyte).
TEST_F(RequestLimits, DeeplyNestedDocumentIsRefusedWithoutGrowingMemory)
{
    StartLab();
    const qint64 before = WarmPeak();
    ASSERT_GT(before, 0);
    const int depth = 12000;
    const QString nested =
        QStringLiteral("<A>").repeated(depth) + QStringLiteral("</A>").repeated(depth);
    const THttpAnswer answer = Post(
        ClientRequest(QStringLiteral("order/addExtraInfos"),
                      Document({El(QStringLiteral("VENDORID"), QStringLiteral("4711")), nested})));
    EXPECT_NE(StatusCode(answer), 0);
    EXPECT_LT(PeakMemory(Lab->ProcessId()) - before, 32 * MiB);
}

// A large body was held more than ten times over.
TEST_F(RequestLimits, LargeAcceptedBodyIsHeldAboutOnce)
{
    StartLab();
    const qint64 before = WarmPeak();
    ASSERT_GT(before, 0);
    const qint64 size = 48 * MiB;
    TWireRequest request = Lis();
    request.Parts.insert(request.Parts.size() - 1,
                         {"uploadfile_0", QByteArray(size, '\x5A'), "1-picture.jpg"});
    const THttpAnswer answer = Post(request, 60000);
    EXPECT_EQ(StatusCode(answer), 0) << answer.Status;
    EXPECT_LT(PeakMemory(Lab->ProcessId()) - before, 2 * size);
}

// A body larger than any order needs is refused from its announced length, before it is read.
TEST_F(RequestLimits, BodyAboveTheLimitIsRefusedBeforeItIsSent)
{
    StartLab();
    TRawConnection connection(Lab->Port());
    ASSERT_TRUE(connection.Send("POST //updates/getLIS.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: multipart/form-data; boundary=x\r\n"
                                "Content-Length: 268435456\r\n\r\n"));
    EXPECT_EQ(connection.Answer(10000).Status, 413);
}

} // namespace
