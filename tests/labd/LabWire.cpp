/*
 * Speaks HTTP to the lab over plain loopback TCP sockets, as the client would. TWireRequest
 * assembles the multipart form and head from pieces, TRawConnection sends the bytes and reads back
 * just enough of the answer to get its status and body, and StatusCode and AnswerValue read the
 * body as an XML document. The remaining builders write the client's documents: El and Block make
 * lines, Document wraps them in DATA with the CLIENT block, and NewOrder and OrderHead get an
 * order's TAN and use it in later requests.
 */
#include "LabWire.h"

#include "foundation/PXmlModel.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovo::test {

namespace {

const QByteArray CrLf = "\r\n";

// The answer's status and body once the head and Content-Length bytes are in.
bool Complete(const QByteArray& bytes, THttpAnswer& answer)
{
    // The answer counts as incomplete until the blank line ending the head has arrived.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = bytes.left(headEnd);
    qsizetype length = -1;
    for (const QByteArray& line : head.split('\n')) {
        // The header name is matched without regard to case; mid(15) skips "content-length:", and
        // trimmed removes the CR left over from splitting on LF. If the header repeats, the last
        // one wins.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    const QByteArray body = bytes.mid(headEnd + 4);
    // With a length, the answer waits for that many body bytes; without one, whatever has arrived
    // counts as the body.
    if (length >= 0 && body.size() < length)
        return false;
    // The status is read at a fixed offset after "HTTP/1.1 ": in "HTTP/1.1 200 OK", mid(9, 3) is
    // "200".
    answer.Status = head.mid(9, 3).toInt();
    answer.Body = length >= 0 ? body.left(length) : body;
    return true;
}

} // namespace

// Returns -1 both for a body that does not parse and for a missing or non-numeric code.
int StatusCode(const THttpAnswer& answer)
{
    TPXmlParser parser;
    if (!parser.ParseString(answer.Body) || !parser.Document)
        return -1;
    bool ok = false;
    const int code = parser.Document->ValueAt(QStringLiteral("/DATA/STATUS/CODE")).toInt(&ok);
    return ok ? code : -1;
}

QString AnswerValue(const THttpAnswer& answer, const QString& path)
{
    TPXmlParser parser;
    if (!parser.ParseString(answer.Body) || !parser.Document)
        return QString();
    return parser.Document->ValueAt(path);
}

TRawConnection::TRawConnection(int port)
{
    // SOCK_CLOEXEC keeps the socket from passing into programs the test process executes.
    Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves Socket at -1, so Connected is false and Send and Answer do nothing.
    if (Socket >= 0 && ::connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
        ::close(Socket);
        Socket = -1;
    }
}

TRawConnection::~TRawConnection()
{
    if (Socket >= 0)
        ::close(Socket);
}

bool TRawConnection::Send(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (Socket >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE;
        // the loop resends whatever a partial send left.
        const ssize_t n =
            ::send(Socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return Socket >= 0;
}

THttpAnswer TRawConnection::Answer(int timeoutMs)
{
    THttpAnswer answer;
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // The timeout covers the whole read, so each poll waits only for the time left: with 10000 ms
    // and 3000 spent, poll waits at most 7000.
    while (Socket >= 0 && timer.elapsed() < timeoutMs) {
        pollfd wait{Socket, POLLIN, 0};
        if (::poll(&wait, 1, int(timeoutMs - timer.elapsed())) <= 0)
            break;
        char buffer[65536];
        const ssize_t n = ::recv(Socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        // Returns as soon as the head and the announced body are in, without waiting for the lab
        // to close.
        if (Complete(bytes, answer))
            return answer;
    }
    // After a close or a timeout, an answer without Content-Length ends with the bytes received;
    // if the head never arrived, Status stays 0.
    Complete(bytes, answer);
    return answer;
}

bool TRawConnection::ClosedWithin(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A poll timeout means the connection is still open, and the result is false. A recv of zero
    // or an error means it closed. Any data is dropped and the wait goes on.
    while (Socket >= 0 && timer.elapsed() < timeoutMs) {
        pollfd wait{Socket, POLLIN, 0};
        if (::poll(&wait, 1, int(timeoutMs - timer.elapsed())) <= 0)
            return false;
        char buffer[4096];
        if (::recv(Socket, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    // A socket that never connected counts as closed.
    return Socket < 0;
}

THttpAnswer Exchange(int port, const QByteArray& request, int timeoutMs)
{
    TRawConnection connection(port);
    // A send that fails, including when there is no connection, gives an empty answer with Status
    // 0.
    if (!connection.Send(request))
        return THttpAnswer();
    return connection.Answer(timeoutMs);
}

QByteArray TWireRequest::Body() const
{
    QByteArray body;
    for (const TFormPart& part : Parts) {
        // Each part opens with the boundary and its disposition; file parts also get a filename
        // and an octet-stream type.
        body +=
            "--" + Boundary + CrLf + "Content-Disposition: form-data; name=\"" + part.Name + "\"";
        if (!part.FileName.isEmpty())
            body += "; filename=\"" + part.FileName + "\"" + CrLf
                    + "Content-Type: application/octet-stream";
        body += CrLf + CrLf + part.Content + CrLf;
    }
    body += "--" + Boundary + "--" + CrLf;
    // Tamper runs on the finished body before Bytes measures it, so Content-Length matches the
    // changed body.
    if (Tamper)
        Tamper(body);
    return body;
}

QByteArray TWireRequest::Bytes() const
{
    const QByteArray body = Body();
    QByteArray bytes = Method + " " + Target + " HTTP/1.1" + CrLf;
    for (const QByteArray& header : Headers)
        bytes += header + CrLf;
    // Content-Length always comes after the given headers and is never taken from them.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + CrLf + CrLf;
    return bytes + body;
}

QByteArray Utf16Part(const QString& text)
{
    // Each UTF-16 unit after the two mark bytes is written low byte first, so 'A' (0x0041) becomes
    // 0x41, 0x00.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

void EditDocument(TWireRequest& request, const std::function<void(QString&)>& edit)
{
    for (TFormPart& part : request.Parts) {
        // Only the file part named XML is edited; a plain field named XML is left alone.
        if (part.Name != "XML" || part.FileName.isEmpty())
            continue;
        QString text;
        // Decoding starts after the two mark bytes and pairs low and high bytes; a trailing odd
        // byte is dropped.
        for (qsizetype i = 2; i + 1 < part.Content.size(); i += 2)
            text += QChar(char16_t(uchar(part.Content[i]) | uchar(part.Content[i + 1]) << 8));
        edit(text);
        // Re-encoding puts the mark back in front.
        part.Content = Utf16Part(text);
    }
}

TWireRequest ClientRequest(const QString& script, const QString& document, const QByteArray& email)
{
    TWireRequest request;
    // "order/getTAN" becomes the target "//order/getTAN.cgi", with two leading slashes.
    request.Target = "//" + script.toUtf8() + ".cgi";
    request.Boundary = "---------------------------7d11344ea04e2";
    request.Headers = {"Host: 127.0.0.1", "Accept: */*", "Cache-Control: max-age=0",
                       "Content-Type: multipart/form-data; boundary=" + request.Boundary};
    // The fields go out in this order, with vendorid twice, ahead of email, ver2 and the document.
    request.Parts = {{"encoding", "plain"}, {"vendorid", "4711"}, {"vendorid", "4711"},
                     {"coopid", "1"},       {"clienttype", "1"},  {"labid", "730"},
                     {"gid", "0"},          {"lang", "DE"}};
    if (!email.isEmpty())
        request.Parts.append({"email", email});
    request.Parts.append({"ver2", QByteArray()});
    // The document is a file part whose file name is "XML", which is what EditDocument looks for.
    request.Parts.append({"XML", Utf16Part(document), "XML"});
    return request;
}

QString El(const QString& name, const QString& value)
{
    // The value is inserted as is, without escaping, so markup in it goes out raw.
    return QStringLiteral("<%1>%2</%1>").arg(name, value);
}

QStringList Block(const QString& name, const QStringList& inner)
{
    // The open tag, the inner lines and the close tag are separate lines.
    return QStringList{QStringLiteral("<%1>").arg(name)} + inner
           + QStringList{QStringLiteral("</%1>").arg(name)};
}

QStringList ClientBlock()
{
    // CLIENTTYPE is sent empty here.
    return Block(QStringLiteral("CLIENT"),
                 {El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                  El(QStringLiteral("VERSION"), QStringLiteral("0.1.0.0")),
                  El(QStringLiteral("ENGINE"), QStringLiteral("0.1.0.0")),
                  El(QStringLiteral("CLIENTTYPE"), QString()),
                  El(QStringLiteral("LANG"), QStringLiteral("DE")),
                  El(QStringLiteral("CURRENCY"), QStringLiteral("EUR"))});
}

QString Document(const QStringList& lines, bool declaration)
{
    QStringList all;
    if (declaration)
        all.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    all.append(QStringLiteral("<DATA>"));
    all += lines;
    all += ClientBlock();
    all.append(QStringLiteral("</DATA>"));
    // The CLIENT block always comes last before </DATA>.
    return all.join(QStringLiteral("\r\n"));
}

TOrderRef NewOrder(int port)
{
    const QString document = Document({El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                                       El(QStringLiteral("TARGET"), QStringLiteral("home"))},
                                      false);
    // The TAN request is built without an XML declaration.
    const THttpAnswer answer =
        Exchange(port, ClientRequest(QStringLiteral("order/getTAN"), document).Bytes());
    // If the lab refuses, both values come back empty because AnswerValue finds nothing.
    return {AnswerValue(answer, QStringLiteral("/DATA/ORDER/TAN")),
            AnswerValue(answer, QStringLiteral("/DATA/ORDER/ORDERID"))};
}

QStringList OrderHead(const TOrderRef& order, const QStringList& more)
{
    // Gives VENDORID and CLIENTTYPE, then an ORDER block holding TAN, ORDERID and any further
    // lines.
    return QStringList{El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                       El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}
           + Block(QStringLiteral("ORDER"),
                   QStringList{El(QStringLiteral("TAN"), order.Tan),
                               El(QStringLiteral("ORDERID"), order.OrderId)}
                       + more);
}

} // namespace ovo::test
