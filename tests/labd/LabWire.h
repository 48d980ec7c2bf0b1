#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ovo::test {

// The lab's answer as read from the socket; Status 0 when none came (closed or timed out).
struct THttpAnswer {
    int Status = 0;
    QByteArray Body;
};

// The document's /DATA/STATUS/CODE, or -1 when the answer holds none.
int StatusCode(const THttpAnswer& answer);
// A value of the answer document ("/DATA/ORDER/TAN"), empty when missing.
QString AnswerValue(const THttpAnswer& answer, const QString& path);

// A connection of the test's own, byte by byte.
class TRawConnection {
public:
    explicit TRawConnection(int port);
    ~TRawConnection();
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

    bool Connected() const { return Socket >= 0; }
    bool Send(const QByteArray& bytes);
    // Reads one answer; waits at most timeoutMs in all.
    THttpAnswer Answer(int timeoutMs);
    // True when the lab ends the connection within timeoutMs; what it sends is dropped.
    bool ClosedWithin(int timeoutMs);

private:
    int Socket = -1;
};

// One request on a fresh connection.
THttpAnswer Exchange(int port, const QByteArray& request, int timeoutMs = 10000);

// A form part: a field, or a file when FileName is set.
struct TFormPart {
    TFormPart(const QByteArray& name, const QByteArray& content,
              const QByteArray& fileName = QByteArray())
        : Name(name)
        , Content(content)
        , FileName(fileName)
    {
    }

    QByteArray Name;
    QByteArray Content;
    QByteArray FileName;
};

// A request as the client writes it, kept in pieces so that a test can change one of them.
struct TWireRequest {
    QByteArray Method = "POST";
    QByteArray Target;
    QList<QByteArray> Headers; // "Name: value", Content-Length is added
    QByteArray Boundary;
    QList<TFormPart> Parts;
    std::function<void(QByteArray& body)> Tamper; // applied to the finished body

    QByteArray Body() const;
    QByteArray Bytes() const;
};

// The multipart form the client's query pairs and document make, posted to "//<script>.cgi"
// ("order/getTAN"); the e-mail field is sent when `email` is not empty.
TWireRequest ClientRequest(const QString& script, const QString& document,
                           const QByteArray& email = QByteArray());
// The document part's bytes: UTF-16 little endian with its byte order mark.
QByteArray Utf16Part(const QString& text);
// Changes the text of the request's "XML" file part.
void EditDocument(TWireRequest& request, const std::function<void(QString&)>& edit);

// "<NAME>value</NAME>", and a block of such lines.
QString El(const QString& name, const QString& value);
QStringList Block(const QString& name, const QStringList& inner);
// DATA with the given lines and the CLIENT block, lines joined with CR LF; with the
// declaration unless `declaration` is false (the TAN request has none).
QString Document(const QStringList& lines, bool declaration = true);
QStringList ClientBlock();

// Issues a TAN over the given port; empty values when the lab refused.
struct TOrderRef {
    QString Tan;
    QString OrderId;
};
TOrderRef NewOrder(int port);
// The lines of ORDER with TAN and ORDERID, after VENDORID and CLIENTTYPE.
QStringList OrderHead(const TOrderRef& order, const QStringList& more = {});

} // namespace ovo::test
