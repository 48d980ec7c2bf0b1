#pragma once

#include "UHTTPPost.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <stdexcept>

namespace ovo {

class TPXmlNode;
struct TSettings;

class TQX4Exception : public std::runtime_error {
public:
    explicit TQX4Exception(int code);
    int Code;
};

// The lab says its service is down for a while; no message text.
class EServiceTemporaryUnavailableException : public std::runtime_error {
public:
    EServiceTemporaryUnavailableException();
};

// Values of the main window the requests name; the shell installs them, the defaults come
// from the settings and the dealer configuration.
struct TQX4Context {
    TSettings* Settings = nullptr; // the user's: language, e-mail, download digests
    std::function<QString()> Language;
    std::function<QString()> Currency;
    std::function<QString()> CustomerEmail; // the customer form's field, empty when unknown
    std::function<QString()> CurrentVendor;
};
void SetQX4Context(const TQX4Context& context);

// How the exchanges run; tests shorten the waits.
struct TQX4Transport {
    long TimeoutSeconds = 300;
    QString CaFile;                   // trust anchors instead of the system's, PEM
    std::function<void(int ms)> Wait; // between payment retries; default sleeps
};
TQX4Transport& QX4Transport();

// One card or account of AddPaymentInfos.
struct TPaymentData {
    QString Id;
    QString Name;
    QString FeeId; // no FEE element when empty
    QString FeeName;
    QString FeeProdId;
    double FeeValue = 0.0;
    QString CardHolder;
    QString CardNumber; // a CARD element and a secure post when not empty
    QString CardCsc;
    QString CardInstitute;
    QString CardType;
    QString CardValidFrom;
    QString CardValidTill;
    QString AccountHolder;
    QString AccountNumber; // a DEBIT element when not empty
    QString BankInstitute;
    QString BankCode;
};

struct TPickupData {
    QString Title, Id, Name, AddressLine1, AddressLine2, AddressLine3, City, Land;
    int LandId = 0;
    QString Zip, State;
    int StateId = 0;
    QString Phone, Fax, Email;
};

// The product side of a cloned picture.
struct TCloneProduct {
    QString ProductId; // "0" or empty: no known format
    int Count = 0;
    QString Name;
    double UnitPrice = 0.0;
    QString Currency;
};

// The voucher as reported to the lab.
struct TVoucherReport {
    int Type = 0;       // 5: a lab voucher checked by the lab
    bool Report = true; // a type-5 voucher is sent only when marked
    int ProductId = 0;  // other types: sent when above 0
    int UsedPrints = 0; // sent when the caller says the voucher counts prints
    double SinglePrice = 0.0;
    int FreePrints = 0; // type 5
    double ProductValue = 0.0;
    double OrderValue = 0.0;
};

// Key lookups into the order information (keys without regard to case).
using TOrderValues = std::function<QString(const QString& key)>;

class TQX4Manager {
public:
    // Transport
    static QString BuildUrl(const QString& path, const QString& xml, const QString& vendor);
    static QString CommonQuery();
    // The e-mail value as the service expects it in the query.
    static QByteArray EncodeEmail(const QString& email);
    // result: the answer, "<Error>" after a failure, empty when the answer went to saveFile.
    // A failure is a failed exchange or a saveFile that cannot be written; an old saveFile then
    // stays as it was. inMemory keeps the request out of the staging files (payment data).
    // With messageDue the failure message is not shown but noted there (set to true), for a
    // caller whose repeated requests are one step for the user.
    static void ServerRequest(const QString& url, const QString& saveFile, QByteArray& result,
                              QByteArray* stream = nullptr, bool secure = false,
                              const QString& xmlText = QString(), bool inMemory = false,
                              bool* messageDue = nullptr);
    static int StatusOf(const QByteArray& text);
    static int StatusOfFile(const QString& fileName);

    // Order requests
    void GetTan(const QString& target, QString& tan, QString& orderId);
    void OpenOrder(const QString& tan, const QString& orderId, int filesToSend,
                   const QString& vendor, const QString& clientType, const QString& currency,
                   const QString& lang, const QString& version, const QString& email);
    void AddExtraInfos(const QString& tan, const QString& orderId, const QString& extraInfos);
    void AddCustomerInfos(const QString& tan, const QString& orderId, const TOrderValues& info);
    void AddDeliveryInfos(const QString& tan, const QString& orderId, const TOrderValues& info);
    void AddPickupInfos(const QString& tan, const QString& orderId, const TPickupData& pickup);
    void AddShippingInfos(const QString& tan, const QString& orderId, double fee,
                          const QString& feeName, const QString& feeProdId, const QString& feeId,
                          const QString& name, const QString& id);
    void AddPaymentInfos(const QString& tan, const QString& orderId, const TPaymentData& payment);
    void AddFeeInfos(const QString& tan, const QString& orderId, double value, int count,
                     const QString& prodId, const QString& name, const QString& id);
    void AddOptionInfos(const QString& tan, const QString& orderId, int imageNr,
                        const QString& value, const QString& name, const QString& id);
    void AddVoucherInfos(const QString& tan, const QString& orderId, const QString& customerId,
                         const QString& pin, const TVoucherReport* voucher,
                         const QString& description, bool usePrints, const QString& vendor,
                         const QString& voucherId);
    QString DecryptZMVoucher(const QString& voucherId, const QString& vendor,
                             const QString& resultFile, const QString& pin,
                             const QString& customerId, const QString& orderVendor);
    void ConfirmOrder(const QString& tan, const QString& orderId);
    void CancelOrder(const QString& tan, const QString& orderId, int reasonId,
                     const QString& reason);
    void FailureOrder(const QString& tan, const QString& orderId, int reasonId,
                      const QString& reason);
    bool CanResume(const QString& tan);
    bool IsFileOnServer(const QString& tan, const QString& md5, int lfdnr);
    void Clone(const TCloneProduct& item, const QString& tan, const QString& folder,
               const QString& origName, const QString& fileName, const QString& vendor,
               const QString& imageId, int lfdnr);
    void Calc(const QByteArray& manifest, const QString& tan, const QString& vendor, int type,
              const QString& answerFile);
    QString CallContingent(const QString& orderId, const QString& tan, const QString& vendor,
                           const QString& productLine, const QString& contingentId, int amount,
                           bool dryRun, const QString& customerId);

    // Update and data requests
    void GetProducts(const QString& file, const QString& pickupId, const QString& vendor,
                     const QString& productLine);
    // The digest GetProducts kept for that file; empty without settings or record.
    static QString StoredFileMd5(const QString& path);
    void GetProductListVersion(const QString& file, const QString& pickupId, const QString& vendor,
                               const QString& productLine);
    QString GetProductlines(const QString& pickupId, const QString& customerId,
                            const QString& vendor, const QString& voucherCode);
    void GetPickups(const QString& file, const QString& vendor);
    void GetPickupListVersion(const QString& file, const QString& vendor);
    QString GetStorefronts(int kind, int countryId, const QString& city, const QString& zip);
    QString GetStorefrontInfos(const QString& vendor, const QString& pickupId);
    void GetStorefrontSettings(const QString& vendor, const QString& file);
    QString GetAvailableCountriesOfStorefronts();
    QString GetAvailCountries(const QString& file);
    QString GetDeliveryCountries(const QString& file, const QString& sourceCountry,
                                 const QString& vendor);
    QString GetPaymentCountries(const QString& file, const QString& vendor);
    QString GetDeliveryMethods(const QString& source, const QString& dest, const QString& vendor,
                               double weight, double productTotal);
    QString GetPaymentMethods(const QString& source, const QString& dest, const QString& vendor,
                              const QString& deliveryMethod);
    QString GetFees(const QString& vendor, const QString& file);
    void GetLayoutList(const QString& vendor, const QString& file);
    void GetLayout(const QString& vendor, const QString& file, const QString& requestList);
    void GetAdditionalFiles(const QString& file, int fileId, const QString& vendor);
    void GetTermsAndConditions(const QString& file, const QString& lang, const QString& vendor);
    void GetTextTemplate(const QString& file, const QString& lang, const QString& deliveryId,
                         const QString& typeId, const QString& vendor);
    void GetLangDef(const QString& file, const QString& lang, const QString& vendor);
    void GetLanguages(const QString& file);
    void GetLocaleInf(const QString& file);
    void GetDealerLogo(const QString& file, const QString& logoType, const QString& vendor);
    void GetClientVersionInfo(const QString& file, const QString& clientType);
    void IsValidVersion(const QString& file, const QString& version, const QString& clientType);
    // osVersion: platform, version, info and kernel; empty when unknown.
    void RegisterClient(const QStringList& osVersion);
    QString GetLis();

    // The line-built and document-built request texts (tests read them).
    static QString LineRequest(const QStringList& elements, bool declaration = true);
    static QString ClientBlockLines();
    // "<NAME>value</NAME>" with the value escaped once, so that no text a customer types can
    // break the document.
    static QString Element(const QString& name, const QString& value);
};

TQX4Manager& QX4Manager();
void ResetQX4Manager();

} // namespace ovo
