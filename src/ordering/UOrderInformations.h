#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ovo {

class TCostMethod;
class TFeeList;
class TFormatSpecification;
class THiddenOptionList;
class TNodeStructure;
class TPXmlDocument;
class TPriceVoucher;

// What the order document says about the active voucher; the voucher dialog fills it.
struct TOrderVoucher {
    int Kind = 0; // 0 none, else the voucher dialog's kind (1 to 5)
    bool Valid = false;
    bool Used = false; // class 5: this order uses it
    QString Code;      // as entered
    QString Pin;
    // class 5
    int Id = 0;
    QString Description; // the voucher's text
    int UsedFreePrints = 0;
    double UsedProductValue = 0;
    double UsedOrderValue = 0;
    // kinds 1, 2 and 4
    int Event = 0;
    int ProductId = 0; // kind 4: the product number
    int Value = 0;     // the value field of the code
    int Serial = 0;
    int Count = 0; // kinds 2 and 4: prints used by this order
    // kind 4
    QString DescriptionText; // language text of the voucher
    int FreePrints = 0;
    double ProductPercent = 0; // fraction
    double ProductValue = 0;
    double OrderPercent = 0; // fraction
    double OrderValue = 0;
};

// A chosen delivery or payment method as the fees of the order document bill it.
struct TOrderMethod {
    const TCostMethod* Method = nullptr; // none: no fee is written for it
    QString Name;
};

// What the order document takes from the main window and the wizard besides the keys. None of
// it is owned.
struct TOrderDocumentSources {
    const TFeeList* Fees = nullptr;
    const THiddenOptionList* Options = nullptr;
    TOrderMethod Payment;
    TOrderMethod Delivery;
    TPriceVoucher* PriceVoucher = nullptr; // grants free shipping
    const TOrderVoucher* Voucher = nullptr;
    // The layout's description of a layout product's item.
    std::function<QString(const TNodeStructure&)> LayoutDescription;
    QDateTime Now;                          // invalid: the time of writing
    QLocale TimeLocale = QLocale::system(); // whose time format "Time" takes
};

// The order's named values (names without regard to case) and the order document written from
// them and the order items. The card keys ("ccName", "ccNumber", ...) live only in memory and
// never reach the document.
class TOrderInformations {
public:
    TOrderInformations() = default;
    // Overwrites the card values before they are freed.
    ~TOrderInformations();
    TOrderInformations(const TOrderInformations&) = delete;
    TOrderInformations& operator=(const TOrderInformations&) = delete;

    QString Get(const QString& key) const; // empty when absent
    void Set(const QString& key, const QString& value);
    void SetInteger(const QString& key, qint64 n);
    bool Contains(const QString& key) const;
    void Remove(const QString& key);
    // Removes every card value, overwriting it first.
    void ClearCardData();
    static bool IsCardKey(const QString& key);

    // Neither is owned; both must outlive the writing of the document.
    void AttachOrder(const QList<const TNodeStructure*>& items,
                     const QList<TFormatSpecification*>& formats);
    // The smallest product group of the items' formats; 2147483647 without items.
    int MinimumProductGroup() const;

    // Writes the document to "qx4-2.xml" in the temporary folder and copies it to path with the
    // UTF-8 byte order mark; the staging file is removed. False when either cannot be written.
    bool WriteOrderDocument(const QString& path) const;
    std::unique_ptr<TPXmlDocument> BuildOrderDocument() const;

    TOrderDocumentSources Sources;

private:
    std::vector<std::pair<QString, QString>> Values; // lower-case names, in order of setting
    QList<const TNodeStructure*> Items;
    QList<TFormatSpecification*> Formats;
};

} // namespace ovo
