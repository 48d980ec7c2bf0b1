#pragma once

// Internal to the order client (UQX4*.cpp): the exchange with the lab and the request builders.

#include "foundation/PXmlModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovo {
struct TSettings;
}

namespace ovo::qx4 {

// The result of ServerRequest after a failed exchange.
inline constexpr char ErrorMarker[] = "<Error>";

// The user's settings the context names; null without.
TSettings* UserSettings();
QString CurrentVendor();    // the main window's, else the dealer's
QString ConfiguredVendor(); // the dealer's
QString ClientTypeText();
QString CurrentCurrency(); // the main window's, else the dealer's
QString VendorOr(const QString& vendor);
// A staging file in the data folder "tmp".
QString TmpFile(const QString& name);

// Raises TQX4Exception(0) unless ok.
void Require(bool ok);

struct TExchange {
    long Status = 0; // HTTP status, 0 when no answer came
    bool Ok = false;
    QString Error;
};
// One multipart post as it stands, no retry, no message.
TExchange PostBody(const QString& address, const QByteArray& body, const QList<QByteArray>& headers,
                   QByteArray& answer);

// The answer of a request (ErrorMarker after a failure); inMemory keeps the request off the disk;
// messageDue as in ServerRequest.
QByteArray Exchange(const QString& path, const QString& vendor, const QString& xml,
                    bool secure = false, bool inMemory = false, bool* messageDue = nullptr);
// The answer saved to file; failed tells whether the exchange or the write failed (the file is
// then the old one, if any).
void SaveAnswer(const QString& path, const QString& vendor, const QString& xml, const QString& file,
                bool* failed = nullptr);
// Message 21355, what the user sees of a failed exchange.
void ShowTransmissionError();
// Raises unless the answer's status is 0.
void CheckStatus(const QByteArray& answer);
// The status of a decoded answer.
int StatusOfText(const QString& text);

// The first entry of a zipped answer ("ZIPPED" 1).
struct TZippedAnswer {
    QString Name;
    QByteArray Bytes; // as stored
    QString Text;     // decoded by DecodeText
};
// Exchanges, stages the answer as "zip.tmp" and reads its first entry with the password;
// raises when the exchange failed or the entry cannot be read.
TZippedAnswer ZippedEntry(const QString& path, const QString& vendor, const QString& xml,
                          const QString& password = QString());
// ZippedEntry, the entry written to saveTo as stored (unless empty), then its status checked.
TZippedAnswer ZippedDocument(const QString& path, const QString& vendor, const QString& xml,
                             const QString& saveTo = QString(),
                             const QString& password = QString());

// A unit price as the lab reads it: four significant digits, written with two decimals.
QString SinglePrice(double price);

// The line-built form; the value is escaped once.
QString El(const QString& name, const QString& value);
QStringList Block(const QString& name, const QStringList& inner);

// A request document built as an XML model; values are escaped before the writer escapes.
class TDocRequest {
public:
    TDocRequest();

    TPXmlNode* Add(TPXmlNode* parent, const QString& name, const QString& value = QString());
    TPXmlNode* Add(const QString& name, const QString& value = QString());
    // VENDORID, CLIENTTYPE and the ORDER block.
    void AddOrder(const QString& vendor, const QString& tan, const QString& orderId);
    // The request text with the CLIENT block; inMemory keeps it off the disk.
    QString Text(bool inMemory);

private:
    TPXmlDocument Document;
    TPXmlNode* Data = nullptr;
};

} // namespace ovo::qx4
