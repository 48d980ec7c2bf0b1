/*
 * Starts a lab with a certificate and key and checks three things. One port answers both plain
 * HTTP and TLS posts. A TLS-only lab leaves plain posts unanswered. A strict lab refuses card data
 * over plain HTTP but takes it over TLS. Plain posts go through the fixture's Post, and TLS posts
 * go through PostTls, which drives libcurl with the lab's certificate as its CA file. Schemes
 * reads the request traces the lab leaves in its inbox to learn which scheme each request came in
 * on.
 */
#include "LabTest.h"

#include <QDir>
#include <QFile>

#include <curl/curl.h>

using namespace ovo::test;

namespace {

// The lab serves this certificate, and PostTls also hands it to curl as the CA file, so
// verification succeeds only against this certificate.
const QString Certificate = QStringLiteral(OVO_TLS_DATA "/lab-cert.pem");
const QString Key = QStringLiteral(OVO_TLS_DATA "/lab-key.pem");

// libcurl write callback: it appends each received chunk to the QByteArray given as WRITEDATA and
// returns the full byte count. A smaller return value makes curl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// The request over TLS, the lab's certificate the only trust anchor, the peer verified.
THttpAnswer PostTls(int port, const TWireRequest& request)
{
    THttpAnswer answer;
    CURL* curl = curl_easy_init();
    // An empty "Expect:" header keeps libcurl from adding "Expect: 100-continue" to the POST, so
    // the body follows the headers at once.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    // Host is left out because curl writes its own from the URL.
    for (const QByteArray& header : request.Headers)
        if (!header.startsWith("Host:"))
            headers = curl_slist_append(headers, header.constData());
    // The target, query included, is appended unchanged to the loopback address and port.
    const QByteArray url = "https://127.0.0.1:" + QByteArray::number(port) + request.Target;
    const QByteArray body = request.Body();
    const QByteArray ca = QFile::encodeName(Certificate);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    // Status is set only when the transfer completes. On a failed handshake or the ten-second
    // timeout it keeps THttpAnswer's default, and Body holds whatever arrived.
    if (curl_easy_perform(curl) == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.Status = int(status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

TWireRequest Lis()
{
    return ClientRequest(QStringLiteral("updates/getLIS"),
                         Document({El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}));
}

// For each trace under "requests/" in the inbox, takes the file's second line, which the tests
// expect to read "SCHEME=http" or "SCHEME=https". Traces that cannot be opened are skipped, and
// the order follows InboxFiles.
QStringList Schemes(const TLabServer& lab)
{
    QStringList schemes;
    for (const QString& name : lab.InboxFiles().filter(QStringLiteral("requests/"))) {
        QFile trace(QDir(lab.Inbox()).filePath(name));
        if (trace.open(QIODevice::ReadOnly))
            schemes.append(QString::fromUtf8(trace.readAll()).section(QLatin1Char('\n'), 1, 1));
    }
    return schemes;
}

class SharedPort : public LabTest {
protected:
    // plainToo lets the same port also take plain HTTP. strict turns on the strict lab, whose
    // refusals this file checks for card data.
    TLabServer& StartTlsLab(bool plainToo, bool strict = false)
    {
        TLabServer::TOptions options;
        options.Certificate = Certificate;
        options.Key = Key;
        options.PlainToo = plainToo;
        options.Strict = strict;
        return StartLab(options);
    }
};

// The client asks for https on the address it uses with http: one port serves both.
TEST_F(SharedPort, OnePortAnswersPlainAndTls)
{
    StartTlsLab(true);
    const THttpAnswer plain = Post(Lis());
    EXPECT_EQ(plain.Status, 200);
    EXPECT_EQ(StatusCode(plain), 0);
    const THttpAnswer tls = PostTls(Lab->Port(), Lis());
    EXPECT_EQ(tls.Status, 200);
    EXPECT_EQ(StatusCode(tls), 0) << tls.Body.toStdString();
    // The plain post was sent first, so its trace is expected first.
    EXPECT_EQ(Schemes(*Lab),
              QStringList({QStringLiteral("SCHEME=http"), QStringLiteral("SCHEME=https")}));
}

TEST_F(SharedPort, TlsOnlyLabLeavesPlainRequestsUnanswered)
{
    StartTlsLab(false);
    // With plain HTTP off, the plain post gets no HTTP answer at all, while the TLS post on the
    // same port still succeeds.
    EXPECT_EQ(Post(Lis()).Status, 0);
    EXPECT_EQ(StatusCode(PostTls(Lab->Port(), Lis())), 0);
}

// Card data never travels in the clear: the strict lab takes a card payment over TLS only.
TEST_F(SharedPort, StrictLabRefusesCardDataOverPlainHttp)
{
    StartTlsLab(true, true);
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.Tan.isEmpty());
    const QStringList card = Block(
        QStringLiteral("CARD"), {El(QStringLiteral("NAMEONCARD"), QStringLiteral("M Muster")),
                                 El(QStringLiteral("NUMBER"), QStringLiteral("4111111111111111")),
                                 El(QStringLiteral("CSC"), QStringLiteral("737")),
                                 El(QStringLiteral("INSTITUTE"), QString()),
                                 El(QStringLiteral("TYPE"), QStringLiteral("2")),
                                 El(QStringLiteral("VALIDFROM"), QString()),
                                 El(QStringLiteral("VALIDTILL"), QStringLiteral("12/30"))});
    const TWireRequest payment =
        ClientRequest(QStringLiteral("order/addPaymentInfos"),
                      Document(OrderHead(order)
                               + Block(QStringLiteral("PAYMENT"),
                                       QStringList{El(QStringLiteral("ID"), QStringLiteral("3")),
                                                   El(QStringLiteral("NAME"), QStringLiteral("K"))}
                                           + card)));
    const THttpAnswer plain = Post(payment);
    // Refused with 400, and the message starts with "https:", pointing the client to the TLS
    // address.
    EXPECT_EQ(plain.Status, 400);
    EXPECT_TRUE(
        AnswerValue(plain, QStringLiteral("/DATA/MESSAGE")).startsWith(QStringLiteral("https:")))
        << plain.Body.toStdString();
    const THttpAnswer tls = PostTls(Lab->Port(), payment);
    EXPECT_EQ(tls.Status, 200);
    EXPECT_EQ(StatusCode(tls), 0) << tls.Body.toStdString();
}

} // namespace
