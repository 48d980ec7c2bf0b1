#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ovo {

class TPXmlNode;
class TPXmlParser;
class TSettingsTree;

// What addresses and their checks need of a country of the lab's lists.
struct TAddressCountry {
    int Id = 0;
    QString Name;
    int ZipLength = 5;     // 0: any length but not empty; negative: no check
    quint8 ZipType = 2;    // 1: digits only
    QString AddressLayout; // the country's address template; empty: none
};

// The country lists answer by id; without a lookup no country is found.
using TCountryLookup = std::function<std::optional<TAddressCountry>(int id)>;
void SetCountryLookup(TCountryLookup lookup);
std::optional<TAddressCountry> FindAddressCountry(int id);

// An address of a shop, pickup point or store front that prints itself through a template.
class TAddress {
public:
    TAddress() = default;
    // Reads the children TITLE, FIRSTNAME, NAME, ADDRESSLINE1..3, ZIP, CITY, LAND, LANDTEXT,
    // STATE, STATETEXT, PHONE, FAX, EMail and Info.
    explicit TAddress(const TPXmlNode& element);
    virtual ~TAddress() = default;
    TAddress(const TAddress&) = default;
    TAddress& operator=(const TAddress&) = default;

    void ReadElement(const TPXmlNode& element);
    // A store front answer (/DATA/STOREFRONT), as a file or as the answer's text. False when it
    // cannot be parsed or has no store front; the fields then stay as they were.
    bool ReadStoreFrontFile(const QString& path);
    bool ReadStoreFrontText(const QByteArray& text);

    // The template with the fields put in; placeholders inside the fields stay as they are.
    virtual QString FormatText() const;
    // Line marks of the template become carriage returns, or "<BR>" with the fields
    // HTML-escaped.
    QString AsText(bool forHtml) const;
    QString InfoText() const;

    QString Info;
    QString FirstName;
    QString Name;
    QString AddressLine1;
    QString AddressLine2;
    QString AddressLine3;
    QString LandText; // country name
    int Land = 0;     // country id
    QString StateText;
    int State = 0; // state id
    QString Zip;
    QString City;
    QString Phone;
    QString Fax;
    QString EMail;
    // "\n" (backslash, n) marks a line.
    QString Template = QStringLiteral("$NAME $FIRSTNAME\\n$ADDRESSLINE1\\n$ZIP $CITY");
    QString Title;

protected:
    struct TPlaceholder {
        QString Token; // upper case, with "$"
        QString Value;
    };
    // What the template's placeholders become; an empty value removes the placeholder.
    virtual std::vector<TPlaceholder> Placeholders() const;
    // Replaces the placeholders in one pass, ignoring case, so that a field's own text is never
    // taken for a placeholder.
    static QString Fill(const QString& text, const std::vector<TPlaceholder>& placeholders);

private:
    bool ReadStoreFront(const TPXmlParser& parser);
    void ReadFields(const TPXmlNode& element, bool withTitle);
    void ApplyCountry();
};

class TPickupAddress : public TAddress {
public:
    using TAddress::TAddress;

    QString PickupId; // an integer as text

protected:
    std::vector<TPlaceholder> Placeholders() const override; // with "$TITLE"
};

class TStoreFrontAddress : public TPickupAddress {
public:
    using TPickupAddress::TPickupAddress;

    // Keys prefix + INFO, TEMPLATE, VENDORID, TITLE, NAME, ... in the given section.
    void SaveToSettings(TSettingsTree& tree, const QString& section, const QString& prefix) const;
    void LoadFromSettings(const TSettingsTree& tree, const QString& section, const QString& prefix);

    QString VendorId;
    QString StoreFrontId;
};

class TShop : public TPickupAddress {
public:
    using TPickupAddress::TPickupAddress;
};

} // namespace ovo
