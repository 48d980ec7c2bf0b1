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

// A picture post as the client's uploader writes it: to image server `lis` with its manifest
// (the request's document), or to the upload server (lis 0) without.
QString BrokenUploadRule(const TReceived& request, int lis);

struct TScript;
// A script of the older protocol as the client reaches it.
struct TScriptReceived {
    const httplib::Request& Request;
    QByteArray ContentType;
    const TFormBody& Form;
    bool FormParsed;
    const TScript& Script;
    bool Secure;
};
QString BrokenScriptRule(const TScriptReceived& request);

// Rules the checks share.
QByteArray ClientBoundary();
QString ContentTypeFault(const QByteArray& contentType);
QString MultipartFault(const TFormBody& form, bool parsed);
// The client's e-mail encoding: the bytes it escapes arrive as "%" and two upper-case digits.
QString EmailFault(QByteArrayView value);
// The request document: declaration, element order, CLIENT block, escaping.
QString DocumentRules(const TReceived& request);

} // namespace ovo::labd
