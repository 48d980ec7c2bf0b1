#include "LabTest.h"

#include <atomic>
#include <thread>

using namespace ovo::test;

namespace {

TWireRequest Lis()
{
    return ClientRequest(QStringLiteral("updates/getLIS"),
                         Document({El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}));
}

// Clients that send a header line now and then, never finishing their request.
class TTricklers {
public:
    TTricklers(int port, int count, int intervalMs)
    {
        for (int i = 0; i < count; ++i) {
            Connections.push_back(std::make_unique<TRawConnection>(port));
            Connections.back()->Send("POST //updates/getLIS.cgi HTTP/1.1\r\n");
        }
        Thread = std::thread([this, intervalMs] {
            for (int line = 0; !Done; ++line) {
                for (auto& connection : Connections)
                    connection->Send("X-Slow-" + QByteArray::number(line) + ": 1\r\n");
                for (int waited = 0; waited < intervalMs && !Done; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~TTricklers()
    {
        Done = true;
        Thread.join();
    }

    std::vector<std::unique_ptr<TRawConnection>> Connections;

private:
    std::atomic_bool Done{false};
    std::thread Thread;
};

class SlowClients : public LabTest {};

// Eight clients sending a header line every two seconds stalled every other client.
TEST_F(SlowClients, SlowAndIdleClientsDoNotStallAnOrdinaryRequest)
{
    StartLab();
    const TTricklers slow(Lab->Port(), 12, 1000);
    std::vector<std::unique_ptr<TRawConnection>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<TRawConnection>(Lab->Port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(StatusCode(Post(Lis(), 10000)), 0) << "an ordinary request waited for slow ones";
}

// The deadline is the request's, not a pause between two bytes.
TEST_F(SlowClients, TricklingClientIsCutAtTheRequestDeadline)
{
    TLabServer::TOptions options;
    options.Arguments = QStringList{QStringLiteral("--request-timeout"), QStringLiteral("2")};
    StartLab(options);
    TTricklers slow(Lab->Port(), 1, 300);
    EXPECT_TRUE(slow.Connections.front()->ClosedWithin(20000));
}

// A TLS handshake that stops after its first byte holds a worker no longer than a request.
TEST_F(SlowClients, StalledTlsHandshakeIsCutAtTheRequestDeadline)
{
    TLabServer::TOptions options;
    options.Certificate = QStringLiteral(OVO_TLS_DATA "/lab-cert.pem");
    options.Key = QStringLiteral(OVO_TLS_DATA "/lab-key.pem");
    options.PlainToo = true;
    options.Arguments = QStringList{QStringLiteral("--request-timeout"), QStringLiteral("2")};
    StartLab(options);
    TRawConnection stalled(Lab->Port());
    ASSERT_TRUE(stalled.Send("\x16\x03\x01"));
    EXPECT_TRUE(stalled.ClosedWithin(20000));
}

struct THeadCase {
    const char* Name;
    int Lines;
    int LineLength;
};

class OversizedHead : public SlowClients, public ::testing::WithParamInterface<THeadCase> {};

// Header lines had no limit in number, so a head could be made as large as memory allows.
TEST_P(OversizedHead, IsRefused)
{
    StartLab();
    TWireRequest request = Lis();
    for (int i = 0; i < GetParam().Lines; ++i)
        request.Headers.append("X-Filler-" + QByteArray::number(i) + ": "
                               + QByteArray(GetParam().LineLength, 'f'));
    const THttpAnswer answer = Post(request);
    EXPECT_NE(answer.Status, 200);
    EXPECT_EQ(StatusCode(Post(Lis())), 0) << "the lab still serves others";
}

INSTANTIATE_TEST_SUITE_P(Heads, OversizedHead,
                         ::testing::Values(THeadCase{"ManyLines", 500, 8},
                                           THeadCase{"LongLines", 12, 6000}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
