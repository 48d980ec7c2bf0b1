/*
 * Checks how TLisManager::Parse reads a lab's server list answer, how a TLisManager built from
 * parsed entries hands out servers in a ring, and how TLisStoreResponse::Parse decides whether a
 * store was accepted. The parsing tests feed hand-built XML through the LisAnswer helper and check
 * the returned values. The rotation test builds managers directly, so no network is involved.
 */
#include "transmission/ULisManager.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ovo;

namespace {

// Wraps a USE flag and raw SERVER elements in a DATA envelope whose status code is 0, so each test
// varies only the flag and the list.
QByteArray LisAnswer(const QByteArray& use, const QByteArray& servers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA><STATUS><CODE>0</CODE></STATUS>"
           "<LIS><USE>"
           + use + "</USE><LIST>" + servers + "</LIST></LIS></DATA>";
}

} // namespace

// "identify" becomes the upload script, the URL is unescaped and the priority URL-decoded;
// an entry that cannot be read is left out and the rest keep their order.
TEST(LisManager, ServersAreReadInDocumentOrder)
{
    // The entry with priority "x", the entry without a URL and the OTHER element all drop out, so
    // only a and d are left. "%32" must decode to priority 2, and the doubly escaped ampersand
    // must come out as a single '&'.
    const std::vector<TLis> servers = TLisManager::Parse(LisAnswer(
        "1", "<SERVER><URL>http://a.example/isA/identify</URL><PRIORITY>%32</PRIORITY></SERVER>"
             "<SERVER><URL>http://b.example/x?p=1&amp;amp;q=2</URL><PRIORITY>x</PRIORITY>"
             "</SERVER>"
             "<SERVER><PRIORITY>3</PRIORITY></SERVER>"
             "<OTHER><URL>http://c.example/</URL><PRIORITY>1</PRIORITY></OTHER>"
             "<SERVER><URL>http://d.example/up?a=1&amp;amp;b=2</URL><PRIORITY>7</PRIORITY>"
             "</SERVER>"));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].Url, QStringLiteral("http://a.example/isA/upload.cgi"));
    EXPECT_EQ(servers[0].Priority, 2);
    EXPECT_EQ(servers[1].Url, QStringLiteral("http://d.example/up?a=1&b=2"));
    EXPECT_EQ(servers[1].Priority, 7);
}

TEST(LisManager, AnswersThatNameNoServerGiveNone)
{
    const QByteArray one = "<SERVER><URL>http://a/identify</URL><PRIORITY>1</PRIORITY></SERVER>";
    // USE 0 or empty, an empty list, a non-XML error page, no bytes at all and a document cut off
    // mid-list must each give an empty vector without throwing.
    const QByteArray answers[] = {
        LisAnswer("0", one),
        LisAnswer("", one),
        LisAnswer("1", ""),
        "<html><body>502 Bad Gateway</body></html>",
        "",
        "<DATA><LIS><USE>1</USE><LIST>" + one, // torn
    };
    for (const QByteArray& answer : answers)
        EXPECT_TRUE(TLisManager::Parse(answer).empty()) << answer.toStdString();
}

TEST(LisManager, NextServerWrapsAround)
{
    // NextServer moves on before it returns. The first call therefore gives s2, the third wraps
    // back to s1 and the fifth gives s3 again.
    TLisManager three(
        {{QStringLiteral("s1"), 1}, {QStringLiteral("s2"), 1}, {QStringLiteral("s3"), 1}});
    EXPECT_EQ(three.FirstServer(), QStringLiteral("s1"));
    QStringList order;
    for (int i = 0; i < 5; ++i)
        order << three.NextServer();
    EXPECT_EQ(order, QStringList({"s2", "s3", "s1", "s2", "s3"}));
    // FirstServer still gives s1 however far NextServer has moved.
    EXPECT_EQ(three.FirstServer(), QStringLiteral("s1"));

    // An empty list gives empty strings from both calls instead of failing, and it counts as not
    // active.
    TLisManager none(std::vector<TLis>{});
    EXPECT_EQ(none.FirstServer(), QString());
    EXPECT_EQ(none.NextServer(), QString());
    EXPECT_FALSE(none.IsActive());
}

TEST(LisStoreResponse, OkNeedsStatusZeroAndBothIds)
{
    const auto answer = [](const char* code, const char* info) {
        return QByteArray("<DATA><STATUS><CODE>") + code + "</CODE></STATUS>" + info + "</DATA>";
    };
    const char* both = "<LisStorageInfo><LisID>2</LisID><ImageID>img-9</ImageID></LisStorageInfo>";
    // Ok needs status code 0 plus both a LisID and an ImageID. A non-zero or empty code, a missing
    // id, an HTML page or an empty body each give false.
    const struct {
        QByteArray Answer;
        bool Ok;
    } cases[] = {
        {answer("0", both), true},
        {answer("1", both), false},
        {answer("", both), false},
        {answer("0", "<LisStorageInfo><LisID>2</LisID></LisStorageInfo>"), false},
        {answer("0", "<LisStorageInfo><ImageID>img-9</ImageID></LisStorageInfo>"), false},
        {"<html>500</html>", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLisStoreResponse::Parse(c.Answer).Ok, c.Ok) << c.Answer.toStdString();
    // On success both ids come back as the text of their elements.
    const TLisStoreResponse good = TLisStoreResponse::Parse(answer("0", both));
    EXPECT_EQ(good.LisID, QStringLiteral("2"));
    EXPECT_EQ(good.ImageID, QStringLiteral("img-9"));
}
