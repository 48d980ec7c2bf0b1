#include "foundation/UHttpClient.h"

#include "TempEnvironment.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ovo;

namespace {

class HttpClientTest : public ovo::test::OvoTest {
protected:
    // The proxy setting outlives each client, so clearing it keeps one test's proxy from reaching
    // the next.
    void TearDown() override { SetHttpProxy({}); }
};

// The parts of a request the tests check; a missing header is an empty string.
struct TSeenRequest {
    std::string Path;
    std::string Target;
    std::string Cookie;
    std::string CacheControl;
    std::string ProxyAuthorization;
};

// An httplib server on a free port of 127.0.0.1. Every request is noted before the routes see
// it; with an answer given, every request gets that answer whatever its target (a proxy).
class TLocalServer {
public:
    explicit TLocalServer(std::string answerAll = {})
        : AnswerAll(std::move(answerAll))
    {
        Http.set_keep_alive_timeout(1);
        Http.set_read_timeout(2);
        // The pre-routing handler runs before any route, so every request is recorded, answered by
        // a route or not.
        Http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            {
                const std::lock_guard lock(Mutex);
                Requests.push_back({req.path, req.target, req.get_header_value("Cookie"),
                                    req.get_header_value("Cache-Control"),
                                    req.get_header_value("Proxy-Authorization")});
            }
            // Without AnswerAll the request goes on to the routes, and a path with no route gets
            // httplib's not-found reply.
            if (AnswerAll.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(AnswerAll, "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
    }
    // Only a server that Start launched is stopped; stop() ends the accept loop the thread runs,
    // so it must come before join().
    ~TLocalServer()
    {
        if (Thread.joinable()) {
            Http.stop();
            Thread.join();
        }
    }
    TLocalServer(const TLocalServer&) = delete;
    TLocalServer& operator=(const TLocalServer&) = delete;

    // Routes are added to Http before this.
    void Start()
    {
        // The system picks the port; a failed bind ends Start through ASSERT_GT before any thread
        // starts.
        Port = Http.bind_to_any_port("127.0.0.1");
        ASSERT_GT(Port, 0);
        Thread = std::thread([this] { Http.listen_after_bind(); });
        // stop() is ignored until the accept loop runs.
        while (!Http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The path is appended right after the port, so it must start with '/' or be empty.
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QLatin1String(path));
    }

    // Returns a copy taken under the lock, since the server thread may be appending.
    std::vector<TSeenRequest> Seen()
    {
        const std::lock_guard lock(Mutex);
        return Requests;
    }

    httplib::Server Http;
    int Port = 0;

private:
    const std::string AnswerAll;
    std::thread Thread;
    std::mutex Mutex;
    std::vector<TSeenRequest> Requests;
};

// A port that is bound but never listens, so a connection is refused at once.
class TClosedPort {
public:
    // Binding port 0 of the loopback address and reading it back with getsockname gives a free
    // port, and without listen() connections to it are refused; Port stays 0 if either call fails.
    TClosedPort()
        : Socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(Socket, reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            Port = ntohs(address.sin_port);
    }
    ~TClosedPort() { ::close(Socket); }
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    int Port = 0;

private:
    int Socket;
};

// Sets or clears environment variables the fixture does not look after.
class TEnvGuard {
public:
    // Saves the old value, or its absence, before changing it; an empty value unsets the variable.
    void Set(const char* name, const QByteArray& value)
    {
        Saved.push_back({name, qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~TEnvGuard()
    {
        // Restored in reverse order, so a variable set twice ends at the value it had before the
        // first Set.
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> Saved;
};

void AddEcho(TLocalServer& server)
{
    server.Http.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("echo", "text/plain");
    });
}

} // namespace

TEST_F(HttpClientTest, CookiesAreSharedByEveryClient)
{
    TLocalServer server;
    server.Http.Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=42; Path=/");
        res.set_content("set", "text/plain");
    });
    AddEcho(server);
    server.Start();

    // Both exist before the cookie arrives: the store is shared, not copied at creation.
    const auto a = NewHttpClient();
    const auto b = NewHttpClient();
    QByteArray body;
    ASSERT_EQ(a->Get(server.Url("/set"), body), 200) << a->LastError.toStdString();
    ASSERT_EQ(b->Get(server.Url("/echo"), body), 200) << b->LastError.toStdString();
    EXPECT_EQ(body, QByteArray("echo"));

    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Path, "/echo");
    // The cookie set in a's response is sent by b.
    EXPECT_NE(seen[1].Cookie.find("sid=42"), std::string::npos) << seen[1].Cookie;
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndEveryRequestAsksForAFreshAnswer)
{
    TLocalServer server;
    server.Http.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/echo", 302);
    });
    AddEcho(server);
    server.Start();

    const auto client = NewHttpClient();
    QByteArray body;
    // The 302 to /echo is followed and the body returned is echo's.
    EXPECT_EQ(client->Get(server.Url("/redirect"), body), 200) << client->LastError.toStdString();
    EXPECT_EQ(body, QByteArray("echo")) << "only the final answer's body";

    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Path, "/redirect");
    EXPECT_EQ(seen[1].Path, "/echo");
    // Both the redirect and the followed request carry max-age=0.
    for (const TSeenRequest& request : seen)
        EXPECT_EQ(request.CacheControl, "max-age=0") << request.Path;
}

TEST_F(HttpClientTest, StatusComesBackAndNoAnswerGivesZero)
{
    TLocalServer server;
    server.Http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/plain");
    });
    server.Start();
    const TClosedPort closed;
    ASSERT_GT(closed.Port, 0);

    const auto client = NewHttpClient();
    // The body starts non-empty to show that a failed request clears it.
    QByteArray body = "stale";
    EXPECT_EQ(client->Get(QStringLiteral("http://127.0.0.1:%1/").arg(closed.Port), body), 0);
    EXPECT_FALSE(client->LastError.isEmpty());
    EXPECT_TRUE(body.isEmpty());

    EXPECT_EQ(client->Get(server.Url("/missing"), body), 404);
    EXPECT_EQ(body, QByteArray("gone"));
    EXPECT_TRUE(client->LastError.isEmpty()) << "an answer clears the previous error";
}

TEST_F(HttpClientTest, RequestsGoThroughTheConfiguredProxyOnly)
{
    TLocalServer server;
    AddEcho(server);
    server.Start();
    TLocalServer proxy("proxied");
    proxy.Start();

    TEnvGuard env;
    // The environment's exceptions must not bypass the proxy the user chose.
    env.Set("no_proxy", "127.0.0.1");
    env.Set("NO_PROXY", "127.0.0.1");

    // With a user, Proxy-Authorization is Basic with user:secret in base64; with none, no header
    // is sent although a password is set.
    const struct {
        const char* User;
        std::string Authorization;
    } users[] = {
        {"user", "Basic " + QByteArray("user:secret").toBase64().toStdString()},
        {"", ""}, // no user, no credentials on the wire
    };
    for (const auto& user : users) {
        SetHttpProxy({QStringLiteral("127.0.0.1"), proxy.Port, QString::fromLatin1(user.User),
                      QStringLiteral("secret")});
        const auto client = NewHttpClient();
        QByteArray body;
        EXPECT_EQ(client->Get(server.Url("/echo"), body), 200) << client->LastError.toStdString();
        EXPECT_EQ(body, QByteArray("proxied"));
        const auto seen = proxy.Seen();
        ASSERT_FALSE(seen.empty());
        const std::string target = server.Url("/echo").toStdString();
        // A proxied request names the absolute URL, which httplib may expose as target or as path,
        // so either is accepted.
        EXPECT_TRUE(seen.back().Target == target || seen.back().Path == target)
            << seen.back().Target << " / " << seen.back().Path;
        EXPECT_EQ(seen.back().ProxyAuthorization, user.Authorization);
    }
    // One request per user reached the proxy and none went straight to the server.
    EXPECT_EQ(proxy.Seen().size(), 2u);
    EXPECT_TRUE(server.Seen().empty());

    // Without a configured host the environment's proxy is ignored as well.
    SetHttpProxy({});
    const QByteArray viaEnvironment = proxy.Url("").toUtf8();
    // Every common proxy variable points at the proxy, yet the request must go straight to the
    // server.
    env.Set("http_proxy", viaEnvironment);
    env.Set("HTTP_PROXY", viaEnvironment);
    env.Set("all_proxy", viaEnvironment);
    const auto client = NewHttpClient();
    QByteArray body;
    EXPECT_EQ(client->Get(server.Url("/echo"), body), 200) << client->LastError.toStdString();
    EXPECT_EQ(body, QByteArray("echo"));
    EXPECT_EQ(server.Seen().size(), 1u);
    // The proxy's count is still the two from the loop above.
    EXPECT_EQ(proxy.Seen().size(), 2u);
}
