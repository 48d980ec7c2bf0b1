/*
 * Builds the lab's XML order document and writes it to disk. TOrderInformations stores order
 * values as key/value pairs with lower-cased keys, so lookups ignore case. It zeroes card-data
 * values when they are replaced or removed, and clears them when it is destroyed. AttachOrder must
 * run before BuildOrderDocument, because the product group and the images both read the attached
 * items and formats. TDocumentBuilder then appends the sections under DATA in a fixed order, and
 * every text passes through XmlSafe. WriteOrderDocument saves through a staging file, reads the
 * bytes back, deletes the staging copy and writes the target in one call.
 */
#include "UOrderInformations.h"

#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

// text numbers: 343

namespace ovo {

namespace {

// Keys whose values count as card data. Set zeroes the old value before replacing it, and
// ClearCardData removes these pairs. Matching is case-insensitive through IsCardKey.
const char* const CardKeys[] = {"ccname", "ccnumber", "ccvalid", "cctype", "ccinstitute", "cccsc"};

// XML 1.0 cannot carry most control characters, unpaired surrogates or U+FFFE and U+FFFF:
// controls are dropped, the others become "?". Everything else, emoji included, is kept.
QString XmlSafe(const QString& text)
{
    // A UTF-16 unit is unsafe if it is a control other than tab, newline or carriage return,
    // U+FFFE or U+FFFF, or any surrogate. Valid surrogate pairs are kept by the loop below, so
    // only unpaired surrogates end up replaced.
    const auto unsafe = [](char16_t c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF
               || QChar::isSurrogate(c);
    };
    // Fast path: text with no unsafe unit is returned as it is, without building a new string.
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return unsafe(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    // Walks the UTF-16 units one by one. For example, "a\x01b" becomes "ab", a lone high surrogate
    // followed by 'x' becomes "?x", and an emoji's surrogate pair is copied whole.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The pair test must come before the unsafe test, because unsafe() flags every surrogate.
        // The extra increment consumes the low half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (!unsafe(c)) {
            out += QChar(c);
        } else if (c >= 0x20) {
            out += QLatin1Char('?');
        }
    }
    return out;
}

// Applies XmlEscape after XmlSafe. Element and Attribute still run XmlSafe again on whatever they
// are given.
QString Escaped(const QString& text)
{
    return XmlEscape(XmlSafe(text));
}

// Creates the child with XmlSafe'd text, hands ownership to the parent, and returns a reference so
// callers can nest Element calls or add attributes to the new node.
TPXmlNode& Element(TPXmlNode& parent, const char* name, const QString& text = QString())
{
    auto node = std::make_unique<TPXmlNode>(QLatin1String(name), XmlSafe(text));
    TPXmlNode& raw = *node;
    parent.AddChild(std::move(node));
    return raw;
}

void Attribute(TPXmlNode& node, const char* name, const QString& value)
{
    node.AddAttributeValue(QLatin1String(name), XmlSafe(value));
}

// printf "%2.2f" gives two decimals and a width of at least two characters. For example, 3.5 gives
// "3.50" and 0 gives "0.00".
QString Amount2(double value)
{
    return QString::asprintf("%2.2f", value);
}

// Converts an amount to whole hundredths, rounded to the nearest integer. For example, 1.5 gives
// "150" and 0.25 gives "25".
QString Hundredths(double value)
{
    return QString::number(qRound64(value * 100));
}

// The system's time format without the time zone.
QString TimeText(const QTime& time, const QLocale& locale)
{
    // Matches a run of 't' (the zone letter in Qt time formats) that has no letter or quote beside
    // it, together with any whitespace before it. For example, "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z'])t+(?![A-Za-z'])"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    // Trimming is needed because the pattern only takes whitespace before the zone. For example,
    // "t HH:mm" would otherwise leave " HH:mm".
    return locale.toString(time, format.trimmed());
}

// An empty key or "0" marks an item with no format. MinimumProductGroup skips such items.
bool IsNoFormat(const QString& key)
{
    return key.isEmpty() || key == QLatin1String("0");
}

// Holds references only, so it must not outlive the TOrderInformations, its sources or the item
// list. BuildOrderDocument constructs it and calls Build at once.
class TDocumentBuilder {
public:
    TDocumentBuilder(const TOrderInformations& info, const QList<const TNodeStructure*>& items,
                     int minimumProductGroup)
        : Info(info)
        , Sources(info.Sources)
        , Items(items)
        , MinimumProductGroup(minimumProductGroup)
    {
    }

    // The sections are appended under DATA in this fixed order. Vouchers appear only when a
    // voucher source is set and Voucher accepts its kind and state.
    std::unique_ptr<TPXmlDocument> Build()
    {
        auto document = std::make_unique<TPXmlDocument>();
        document->Root = std::make_unique<TPXmlNode>();
        TPXmlNode& data = Element(*document->Root, "DATA");
        Creator(data);
        Dealer(data);
        Order(data);
        Customer(data);
        Attribute(Element(data, "Price"), "Cur", Get("Currency"));
        TPXmlNode& lab = Element(data, "Lab");
        Attribute(lab, "ID", QStringLiteral("0"));
        // SubLab carries MinimumProductGroup's result. That is INT_MAX when no item resolves to a
        // format.
        Attribute(lab, "SubLab", QString::number(MinimumProductGroup));
        Images(data);
        Attribute(Element(data, "CreditCard"), "available", QStringLiteral("0"));
        Element(data, "ExtraInfo");
        if (Sources.Voucher)
            Voucher(data, *Sources.Voucher);
        Delivery(data);
        Element(data, "Payment");
        Element(data, "Shipping");
        Fees(data);
        NonPrintDefaults(data);
        Accounting(data);
        return document;
    }

private:
    // Every lookup goes through TOrderInformations::Get, which ignores case and returns an empty
    // string for a missing key.
    QString Get(const char* key) const { return Info.Get(QLatin1String(key)); }

    void Creator(TPXmlNode& data) const
    {
        const TIndividualization& dealer = Individualization();
        TPXmlNode& creator = Element(data, "Creator");
        Attribute(creator, "Name", QString());
        Attribute(creator, "ID", QString());
        Attribute(creator, "SID", QString());
        Attribute(creator, "GID", QString());
        Attribute(creator, "AppKind", QStringLiteral("1"));
        Attribute(creator, "COOPID", QString());
        Attribute(creator, "CLIENTTYPE", QStringLiteral("1"));
        Attribute(creator, "LABID", QString());
        // VERSION1 joins two parts of the program version with a space.
        Attribute(creator, "VERSION1",
                  QStringLiteral("%1 %2").arg(VersionPart(1)).arg(VersionPart(2)));
        Attribute(creator, "VERSION2", dealer.Value(QStringLiteral("VERSION2")));
        Attribute(creator, "Land", QString());
        Attribute(creator, "LANG", Get("Lang"));
    }

    void Dealer(TPXmlNode& data) const
    {
        TPXmlNode& dealer = Element(data, "Dealer");
        Attribute(dealer, "GroupID", QString());
        Attribute(dealer, "ID", Get("ShopNR"));
        Attribute(dealer, "Title", Get("ShopTitle"));
        Attribute(dealer, "Name", Get("ShopName"));
        // The shop's own first name: the delivery recipient's has no place in the dealer's data.
        Attribute(dealer, "FirstName", Get("ShopFirstName"));
        Attribute(dealer, "AddressLine1", Get("ShopAddressLine1"));
        Attribute(dealer, "AddressLine2", Get("ShopAddressLine2"));
        Attribute(dealer, "AdderssLine3", Get("ShopAddressLine3"));
        Attribute(dealer, "Zip", Get("ShopZip"));
        Attribute(dealer, "City", Get("ShopCity"));
        Attribute(dealer, "Country", Get("ShopLand"));
        Attribute(dealer, "LANDID", Get("ShopLandID"));
        Attribute(dealer, "State", Get("ShopState"));
        Attribute(dealer, "Phone", Get("ShopPhone"));
        Attribute(dealer, "EMail", Get("ShopEmail"));
        Attribute(dealer, "StateText", Get("ShopState"));
        Attribute(dealer, "StateID", Get("ShopStateID"));
    }

    void Order(TPXmlNode& data) const
    {
        // A valid Sources.Now fixes the clock, so the date, time and both timestamps come from one
        // instant. Otherwise the current time is read once.
        const QDateTime now = Sources.Now.isValid() ? Sources.Now : QDateTime::currentDateTime();
        TPXmlNode& order = Element(data, "Order");
        Attribute(order, "ID", Get("ORDERID"));
        Attribute(order, "TAN", Get("TAN"));
        Attribute(order, "Date", now.date().toString(QStringLiteral("dd.MM.yyyy")));
        Attribute(order, "Time", TimeText(now.time(), Sources.TimeLocale));
        Attribute(order, "TimeStamp", QStringLiteral("0"));
        // Local wall-clock seconds: seconds since the epoch plus the UTC offset. For example,
        // 1,000,000 seconds at UTC+2 gives 1007200.
        Attribute(order, "LocalTimeStamp",
                  QString::number(now.toSecsSinceEpoch() + now.offsetFromUtc()));
        Element(order, "OrderInfo");
        // Each key serves both as the element name and as the lookup key.
        for (const char* key : {"ShippingMethod", "ShippingKind", "PaymentMethod", "PaymentKind"})
            Element(order, key, Get(key));
        Element(order, "VENDORID", Escaped(Get("VENDORID")));
        Element(order, "PARENTVENDORID", Escaped(Get("PARENTVENDORID")));
    }

    void Customer(TPXmlNode& data) const
    {
        TPXmlNode& customer = Element(data, "Customer");
        // Pairs of attribute name and lookup key. A null key writes an empty attribute, and State
        // and StateText read the same key.
        const std::pair<const char*, const char*> fields[] = {
            {"ID", nullptr},
            {"Company", "CustCompany"},
            {"Salut", "CustGender"},
            {"Name", "CustName"},
            {"FirstName", "CustFirstName"},
            {"AddressLine1", "CustStreet"},
            {"AddressLine2", "CustAddress2"},
            {"AdderssLine3", "CustAddress3"},
            {"Zip", "CustZipPure"},
            {"City", "CustCity"},
            {"Country", "CustLand"},
            {"LANDID", "CustLandID"},
            {"State", "CustState"},
            {"Phone", "CustPhone"},
            {"EMail", "CustEmail"},
            {"StateText", "CustState"},
            {"StateID", "CustStateID"},
        };
        // Customer values are passed through XmlEscape as well, which the Dealer attributes are
        // not.
        for (const auto& [name, key] : fields)
            Attribute(customer, name, key ? Escaped(Get(key)) : QString());
    }

    void Images(TPXmlNode& data) const
    {
        TPXmlNode& images = Element(data, "Images");
        Attribute(images, "Count", QStringLiteral("0"));
        Attribute(images, "BaseURL", QStringLiteral("0"));
        const bool categoryLabels = Individualization().Flag(QStringLiteral("CS_NAMECAT"));
        // Items are split at tiers first, so one item can yield several Image elements. n counts
        // the split parts, so IDs start at 1 and LFDNR starts at 0.
        const std::vector<std::unique_ptr<TNodeStructure>> parts = SplitAtTiers(Items);
        int n = 0;
        for (const auto& part : parts) {
            // n advances even when a part throws, so the parts after it keep their numbers.
            try {
                Image(images, *part, n, categoryLabels);
            } catch (...) {
                // The item is left out; the document stays whole.
            }
            ++n;
        }
    }

    void Image(TPXmlNode& images, const TNodeStructure& item, int n, bool categoryLabels) const
    {
        const TFormatSpecification* format = item.Format();
        TPXmlNode& image = Element(images, "Image");
        Attribute(image, "ID", QString::number(n + 1));
        Attribute(image, "Copies", QString::number(item.Copies));
        Attribute(image, "Backprint", QString());
        Attribute(image, "LFDNR", QString::number(n));
        Element(image, "URL");

        TPXmlNode& picture = Element(image, "Picture");
        // Layout kind 1 sends a Layout.xml entry described by the LayoutDescription callback, or
        // an empty description when none is set. Other items send their picture file.
        if (format && format->LayoutKind == 1) {
            Attribute(picture, "Filename", QStringLiteral("Layout.xml"));
            Attribute(picture, "OrigName", QStringLiteral("Layout.xml"));
            Attribute(picture, "Layout",
                      Sources.LayoutDescription ? Sources.LayoutDescription(item) : QString());
            Attribute(picture, "Type", QStringLiteral("xml/xml"));
        } else {
            // The 1-based prefix keeps names distinct when two pictures share a file name. For
            // example, n=2 with "/a/beach.jpg" gives "3-beach.jpg".
            const QString name =
                QString::number(n + 1) + QLatin1Char('-') + QFileInfo(item.PicturePath).fileName();
            // The file name travels in the lab's code page, URL-encoded.
            Attribute(picture, "Filename", QString::fromLatin1(UrlEncode(ToAnsi(name))));
            // OrigName uses the source path and falls back to the picture path when no source path
            // is recorded.
            const QString original = item.SourcePath.isEmpty() ? item.PicturePath : item.SourcePath;
            Attribute(picture, "OrigName", QFileInfo(original).fileName());
            Attribute(picture, "Type", QString());
            Attribute(picture, "Layout", QString());
        }
        Attribute(picture, "ImageID", QString());

        double single = 0;
        QString article = QStringLiteral("0");
        QString sizeName;
        if (format) {
            // A tiered format prices by the split part's number. Other formats price by an ordered
            // count, taken from the catalogue's ordered twin for this key when one exists,
            // otherwise from the format itself.
            if (format->TierMode != 0) {
                single = format->TierUnitPrice(item.PartNumber);
                article = format->TierArticleId(item.PartNumber);
            } else {
                const TFormatSpecification* twin = Catalogue().FindOrderedTwin(item.FormatKey);
                const int ordered = (twin ? twin : format)->OrderedCount;
                single = format->UnitPrice(ordered);
                article = format->ArticleIdFor(ordered);
            }
            // With the CS_NAMECAT flag the display label is sent, otherwise the format's name. An
            // item without a format gets price 0, article "0" and an empty size name.
            sizeName = categoryLabels ? format->DisplayLabel() : format->Name;
        }
        TPXmlNode& price = Element(image, "Price");
        // Single is the unit price and Total multiplies it by the copies. For example, 0.40 with 3
        // copies gives "1.20".
        Attribute(price, "Single", Amount2(single));
        // The item's own share: a format's whole total on every one of its items would bill it
        // once per item.
        Attribute(price, "Total", Amount2(single * item.Copies));

        TPXmlNode& size = Element(image, "Size");
        Attribute(size, "ID", article);
        Attribute(size, "Name", sizeName);

        TPXmlNode& fileInfo = Element(image, "FileInfo");
        Attribute(fileInfo, "MD5", QString());
        Attribute(fileInfo, "Units", QStringLiteral("Bytes"));
        Attribute(fileInfo, "Size", QStringLiteral("0"));

        TPXmlNode& crop = Element(image, "Crop");
        // Crop coordinates are sent only when the item's effective crop is active. Otherwise
        // Option and all four edges are 0.
        const bool cropped = item.EffectiveCropActive();
        const TCropRect& rect = item.CropRect;
        Attribute(crop, "Option", QLatin1String(cropped ? "1" : "0"));
        Attribute(crop, "Left", QString::number(cropped ? rect.Left : 0));
        Attribute(crop, "Top", QString::number(cropped ? rect.Top : 0));
        Attribute(crop, "Right", QString::number(cropped ? rect.Right : 0));
        Attribute(crop, "Bottom", QString::number(cropped ? rect.Bottom : 0));

        Element(image, "NonPrint");
    }

    // Each handled kind (5, 1, 2, 4) has its own shape, and any other kind writes nothing. Every
    // kind requires Valid, and kind 5 also requires Used. Kinds 5 and 4 nest under a Vouchers
    // element, while 1 and 2 sit directly under DATA.
    static void Voucher(TPXmlNode& data, const TOrderVoucher& voucher)
    {
        switch (voucher.Kind) {
        case 5: {
            if (!voucher.Used || !voucher.Valid)
                return;
            TPXmlNode& element = Element(Element(data, "Vouchers"), "Voucher");
            Attribute(element, "CLASS", QStringLiteral("5"));
            Element(element, "TEXT", voucher.Code);
            Element(element, "ID", QString::number(voucher.Id));
            Element(element, "DESCRIPTION", voucher.Description);
            Element(element, "PIN", voucher.Pin);
            TPXmlNode& productUse = Element(Element(element, "PRODUCT"), "USE");
            Element(productUse, "FREEPRINTS", QString::number(voucher.UsedFreePrints));
            // Kind 5 sends amounts with two fixed decimals, whereas kind 4 sends whole hundredths.
            Element(productUse, "VALUE", QString::number(voucher.UsedProductValue, 'f', 2));
            TPXmlNode& orderUse = Element(Element(element, "ORDER"), "USE");
            Element(orderUse, "VALUE", QString::number(voucher.UsedOrderValue, 'f', 2));
            return;
        }
        case 1:
        case 2: {
            if (!voucher.Valid)
                return;
            TPXmlNode& element = Element(data, "Voucher");
            Attribute(element, "ID", voucher.Code);
            Attribute(element, "Event", QString::number(voucher.Event));
            Attribute(element, "ProductID", QString::number(voucher.ProductId));
            Attribute(element, "Value", QString::number(voucher.Value));
            Attribute(element, "Serial", QString::number(voucher.Serial));
            // Only kind 2 adds Count.
            if (voucher.Kind == 2)
                Attribute(element, "Count", QString::number(voucher.Count));
            return;
        }
        case 4: {
            if (!voucher.Valid)
                return;
            TPXmlNode& element = Element(Element(data, "Vouchers"), "Voucher");
            Attribute(element, "Class", QStringLiteral("4"));
            Attribute(element, "Event", QString::number(voucher.Event));
            Attribute(element, "ID", voucher.Code);
            Attribute(element, "From", QString());
            Attribute(element, "Till", QString());
            Attribute(element, "Serial", QString());
            Attribute(element, "Description", voucher.DescriptionText);
            Attribute(element, "Expired", QStringLiteral("0"));
            TPXmlNode& product = Element(element, "Product");
            Attribute(product, "ID", QString::number(voucher.ProductId));
            Attribute(product, "Count", QString::number(voucher.Count));
            Attribute(product, "FreePrints", QString::number(voucher.FreePrints));
            // Percent and value are sent as whole hundredths. For example, 12.5 becomes "1250".
            Attribute(product, "Percent", Hundredths(voucher.ProductPercent));
            Attribute(product, "Value", Hundredths(voucher.ProductValue));
            Attribute(product, "BasePrice", QString());
            TPXmlNode& order = Element(element, "Order");
            Attribute(order, "Percent", Hundredths(voucher.OrderPercent));
            Attribute(order, "Value", Hundredths(voucher.OrderValue));
            return;
        }
        default:
            return;
        }
    }

    // Alternate delivery counts as off when the value is empty or "0". In that case only Use="0"
    // is written and no address fields follow.
    void Delivery(TPXmlNode& data) const
    {
        TPXmlNode& delivery = Element(data, "Delivery");
        const QString alternate = Get("alternateDelivery");
        if (alternate.isEmpty() || alternate == QLatin1String("0")) {
            Attribute(delivery, "Use", QStringLiteral("0"));
            return;
        }
        const std::pair<const char*, const char*> fields[] = {
            {"ID", nullptr},
            {"Company", "DelCompany"},
            {"Salut", "DelGender"},
            {"Name", "DelName"},
            {"FirstName", "DelFirstName"},
            {"AddressLine1", "DelStreet"},
            {"AddressLine2", "DelAddress2"},
            {"AddressLine3", "DelAddress3"},
            {"Zip", "DelZipPure"},
            {"City", "DelCity"},
            {"Country", "DelLand"},
            {"LANDID", "DelLandID"},
            {"State", "DelState"},
            {"Phone", "DelPhone"},
            {"EMail", "DelEmail"},
            {"StateText", "DelState"},
            {"StateID", "DelStateID"},
        };
        Attribute(delivery, "Use", QStringLiteral("1"));
        for (const auto& [name, key] : fields)
            Attribute(delivery, name, key ? Escaped(Get(key)) : QString());
    }

    // Writes one Fee element. The price is formatted by FormatMoney3 and count is always 1.
    static void Fee(TPXmlNode& fees, const QString& type, const QString& name,
                    const QString& product, double price)
    {
        TPXmlNode& fee = Element(fees, "Fee");
        Attribute(fee, "type", type);
        Attribute(fee, "name", Escaped(name));
        Attribute(fee, "prodid", Escaped(product));
        Attribute(fee, "price", FormatMoney3(price, true));
        Attribute(fee, "count", QStringLiteral("1"));
    }

    void Fees(TPXmlNode& data) const
    {
        TPXmlNode& fees = Element(data, "Fees");
        const TFeeList noFees;
        // With no fee list set, lookups run against an empty list and find nothing.
        const TFeeList& list = Sources.Fees ? *Sources.Fees : noFees;
        if (Sources.Options) {
            // Each option that is non-null and set adds the fee filed under its number, but only
            // when that fee exists and costs more than zero.
            for (const auto& [number, option] : Sources.Options->Options()) {
                if (!option || !option->Value())
                    continue;
                const TFee* fee = list.FindFee(number);
                if (fee && fee->Price > 0)
                    Fee(fees, QString::number(fee->Id), fee->Name, fee->ProductId, fee->Price);
            }
        }
        // A positive Transfer value adds a type-12 fee named by text 343. Its product id comes
        // from fee 12 in the list, or "0" when the list has no such fee.
        const double transfer = ParseAnyDecimal(Get("Transfer"));
        if (transfer > 0) {
            const TFee* flat = list.FindFee(12);
            Fee(fees, QStringLiteral("12"), Text(343), flat ? flat->ProductId : QStringLiteral("0"),
                transfer);
        }
        // Payment and delivery costs come from PaymentCharge and DeliveryCharge, and the delivery
        // cost also takes Sources.PriceVoucher. A cost of zero or less writes no fee.
        if (Sources.Payment.Method) {
            const TMethodCost cost = PaymentCharge(*Sources.Payment.Method, list);
            if (cost.Amount > 0)
                Fee(fees, QStringLiteral("10"), Sources.Payment.Name, cost.ProductId, cost.Amount);
        }
        if (Sources.Delivery.Method) {
            const TMethodCost cost =
                DeliveryCharge(*Sources.Delivery.Method, list, Sources.PriceVoucher);
            if (cost.Amount > 0)
                Fee(fees, QStringLiteral("11"), Sources.Delivery.Name, cost.ProductId, cost.Amount);
        }
    }

    void NonPrintDefaults(TPXmlNode& data) const
    {
        // Lists each set option by its number, with value 1.
        TPXmlNode& options = Element(data, "NonPrintDefaults");
        if (Sources.Options) {
            for (const auto& [number, option] : Sources.Options->Options()) {
                if (!option || !option->Value())
                    continue;
                TPXmlNode& element = Element(options, "Option");
                Attribute(element, "type", QString::number(number));
                Attribute(element, "value", QStringLiteral("1"));
            }
        }
        // A second NonPrintDefaults element holds option 7 only when optimage is "1". The element
        // itself is added even when it stays empty.
        TPXmlNode& optimisation = Element(data, "NonPrintDefaults");
        if (Get("optimage") == QLatin1String("1")) {
            TPXmlNode& element = Element(optimisation, "Option");
            Attribute(element, "type", QStringLiteral("7"));
            Attribute(element, "value", QStringLiteral("1"));
        }
    }

    // Writes the accounting skeleton: the tax model ID and the totals are empty elements.
    static void Accounting(TPXmlNode& data)
    {
        TPXmlNode& accounting = Element(data, "ACCOUNTING");
        Element(Element(Element(accounting, "TAXES"), "TAXEMODEL"), "ID");
        TPXmlNode& total = Element(Element(accounting, "SUMS"), "TOTAL");
        for (const char* name : {"TAXESINCLUDED", "TAXESEXCLUDED", "TAXES", "DISCOUNT"})
            Element(total, name);
    }

    // References only, so the builder reads its inputs without copying them.
    const TOrderInformations& Info;
    const TOrderDocumentSources& Sources;
    const QList<const TNodeStructure*>& Items;
    const int MinimumProductGroup;
};

// Zeroes every character before clearing. Used on card values when they are replaced or removed,
// and on any removed value.
void Overwrite(QString& value)
{
    value.fill(QChar(u'\0'));
    value.clear();
}

} // namespace

// Card values are zeroed and removed when the object is destroyed.
TOrderInformations::~TOrderInformations()
{
    ClearCardData();
}

// Linear search over the stored pairs. Keys are stored lower-cased, so lookup ignores case, and a
// missing key returns an empty string.
QString TOrderInformations::Get(const QString& key) const
{
    const QString name = key.toLower();
    for (const auto& [stored, value] : Values)
        if (stored == name)
            return value;
    return QString();
}

// Replaces an existing value in place, keeping its position, or appends a new pair, so Set never
// creates a duplicate key. For a card key the old value is zeroed first.
void TOrderInformations::Set(const QString& key, const QString& value)
{
    const QString name = key.toLower();
    for (auto& [stored, storedValue] : Values) {
        if (stored == name) {
            if (IsCardKey(name))
                Overwrite(storedValue);
            storedValue = value;
            return;
        }
    }
    Values.emplace_back(name, value);
}

void TOrderInformations::SetInteger(const QString& key, qint64 n)
{
    Set(key, QString::number(n));
}

// Uses the same case-insensitive match as Get.
bool TOrderInformations::Contains(const QString& key) const
{
    const QString name = key.toLower();
    return std::any_of(Values.begin(), Values.end(),
                       [&](const auto& pair) { return pair.first == name; });
}

// Removes every pair with this key and zeroes each value first, whether or not the key is a card
// key.
void TOrderInformations::Remove(const QString& key)
{
    const QString name = key.toLower();
    std::erase_if(Values, [&](auto& pair) {
        if (pair.first != name)
            return false;
        Overwrite(pair.second);
        return true;
    });
}

// Static. For example, "CCNumber" matches, because the key is lower-cased before comparing.
bool TOrderInformations::IsCardKey(const QString& key)
{
    const QString name = key.toLower();
    return std::any_of(std::begin(CardKeys), std::end(CardKeys),
                       [&](const char* card) { return name == QLatin1String(card); });
}

// Removes only the card-key pairs, zeroing each one; all other values stay.
void TOrderInformations::ClearCardData()
{
    std::erase_if(Values, [](auto& pair) {
        if (!IsCardKey(pair.first))
            return false;
        Overwrite(pair.second);
        return true;
    });
}

// Must run before BuildOrderDocument or WriteOrderDocument, which read Items and Formats. Only the
// pointers are stored.
void TOrderInformations::AttachOrder(const QList<const TNodeStructure*>& items,
                                     const QList<TFormatSpecification*>& formats)
{
    Items = items;
    Formats = formats;
}

// For each item with a format key, looks the format up first among the attached formats by key,
// then through the item's Format(). Items with neither are skipped, and INT_MAX means none
// qualified. For example, groups 3, 1 and 5 give 1, and a group of 0 ends the scan early.
int TOrderInformations::MinimumProductGroup() const
{
    int smallest = INT_MAX;
    for (const TNodeStructure* item : Items) {
        if (!item || IsNoFormat(item->FormatKey))
            continue;
        const TFormatSpecification* format = nullptr;
        for (const TFormatSpecification* candidate : Formats) {
            if (candidate && candidate->Key == item->FormatKey) {
                format = candidate;
                break;
            }
        }
        if (!format)
            format = item->Format();
        if (!format)
            continue;
        smallest = std::min(smallest, format->ProductGroup);
        if (smallest == 0)
            break;
    }
    return smallest;
}

// Builds a fresh document on each call from the currently attached items.
std::unique_ptr<TPXmlDocument> TOrderInformations::BuildOrderDocument() const
{
    return TDocumentBuilder(*this, Items, MinimumProductGroup()).Build();
}

bool TOrderInformations::WriteOrderDocument(const QString& path) const
{
    // The document is saved to a fixed staging file in the data folder's tmp directory, then read
    // back as bytes.
    const QString staging = DataFolder(QStringLiteral("tmp")) + QStringLiteral("qx4-2.xml");
    // When the target is the staging file itself, the staging copy is kept, because the final
    // write goes to that same path.
    const bool sameFile =
        QFileInfo(path).absoluteFilePath() == QFileInfo(staging).absoluteFilePath();
    QByteArray bytes;
    {
        const std::unique_ptr<TPXmlDocument> document = BuildOrderDocument();
        TPXmlParser writer;
        const bool saved = writer.SaveDocument(document.get(), staging, false);
        QFile file(staging);
        if (saved && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        // The staging copy holds the customer's data: it never outlives the call.
        if (!sameFile)
            QFile::remove(staging);
        // Fails when saving failed, the read-back failed or the bytes are empty. By then the
        // staging copy is already removed, unless it is the target.
        if (!saved || bytes.isEmpty())
            return false;
    }
    // The target receives the UTF-8 byte order mark followed by the saved bytes, written through
    // WriteWholeFile, whose result is returned.
    return WriteWholeFile(path, QByteArray("\xEF\xBB\xBF") + bytes);
}

} // namespace ovo
