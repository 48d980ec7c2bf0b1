#pragma once

#include <QByteArray>
#include <QString>

#include <httplib.h>

namespace ovo::labd {

class TFormBody;
class TRequestDocument;
struct TOperation;

// A request as the strict lab sees it.
struct TReceived {
    const httplib::Request& Request;
    QByteArray ContentType; // as the client sent it
    const TFormBody& Form;
    bool FormParsed;
    const TOperation& Operation;
    const TRequestDocument& Document; // of the "XML" part
    bool Secure;                      // came over TLS
};

// The first rule of the client's wire format that the request breaks, as "rule: detail";
// empty when it keeps every one. A real lab refuses what its client would never send.
QString BrokenWireRule(const TReceived& request);

} // namespace ovo::labd
