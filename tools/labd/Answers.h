#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

namespace ovo::labd {

// The status codes of the lab's answers; 0 is success.
enum TStatus {
    StatusOk = 0,
    StatusNotFound = 1,      // file not on server, order not resumable
    StatusBadDocument = 100, // no request document or not well-formed
    StatusMissing = 101,     // a required element is missing or empty
    StatusUnknownTan = 102,
    StatusWrongOrder = 103,   // order id does not belong to the TAN
    StatusOrderClosed = 104,  // the order is confirmed, cancelled or failed already
    StatusNotKept = 105,      // the lab could not store the request; nothing of it was kept
    StatusNotOpen = 106,      // pictures come only to an opened order
    StatusFileMismatch = 107, // the picture is not the one its manifest describes
    StatusWrongVendor = 108,  // the manifest and the form name different vendors
    StatusBadName = 109,      // the picture's name is not one plain file name
    StatusWireRule = 110,     // the strict lab: the request is not what the client sends
    StatusNameTaken = 111,    // another picture of the order is kept under that name
};

struct TAnswer {
    QByteArray Body;
    std::string Type = "text/xml";
    int Http = 200;
};

// "<DATA><STATUS><CODE>..." with further elements (lines with CR LF) after the status.
QByteArray StatusAnswer(int code, const QString& inner = QString());
TAnswer Xml(const QByteArray& body);
// The first entry of a zip archive, encrypted when a password is given.
TAnswer ZipAnswer(const QByteArray& content, const QString& entry = QStringLiteral("answer.xml"),
                  const QString& password = QString());
// One entry of a zipped answer.
struct TZipEntry {
    QString Name;
    QByteArray Content;
};
// A zip archive of the entries, in order.
TAnswer ZipAnswer(const QList<TZipEntry>& entries, const QString& password = QString());
// What the strict lab answers to a request that breaks a rule of the wire format: HTTP 400
// and a status document naming the rule.
TAnswer WireRefusal(const QString& rule);

} // namespace ovo::labd
