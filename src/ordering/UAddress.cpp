/*
 * Holds an address read from an XML element or a store front answer, completes it from a
 * process-wide country lookup, and prints it through a placeholder template. Reading always runs
 * ReadFields before ApplyCountry, because the country is looked up by the Land id just read.
 * Printing takes the virtual Placeholders list, so TPickupAddress adds $TITLE, and Fill replaces
 * the tokens in one left-to-right pass. TStoreFrontAddress also saves and loads its fields through
 * a settings tree under prefixed keys.
 */
#include "UAddress.h"

#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "foundation/PXmlModel.h"

namespace ovo {

namespace {

// Function-local static, created on first use and shared by SetCountryLookup and
// FindAddressCountry; it stays empty until a lookup is set.
TCountryLookup& CountryLookup()
{
    static TCountryLookup lookup;
    return lookup;
}

// The two characters backslash and n as written in templates, not a newline character.
const QString LineMark = QStringLiteral("\\n");

} // namespace

void SetCountryLookup(TCountryLookup lookup)
{
    // Replaces any earlier lookup; an empty function makes every later FindAddressCountry return
    // nothing.
    CountryLookup() = std::move(lookup);
}

std::optional<TAddressCountry> FindAddressCountry(int id)
{
    const TCountryLookup& lookup = CountryLookup();
    // Without a lookup no country is found, so ApplyCountry leaves Template and LandText as they
    // are.
    if (!lookup)
        return std::nullopt;
    // A throwing lookup counts as an unknown country, so reading an address does not fail because
    // of it.
    try {
        return lookup(id);
    } catch (...) {
        return std::nullopt;
    }
}

TAddress::TAddress(const TPXmlNode& element)
{
    ReadElement(element);
}

void TAddress::ReadElement(const TPXmlNode& element)
{
    // Only plain elements carry a TITLE; store front answers are read without it.
    ReadFields(element, true);
    ApplyCountry();
}

bool TAddress::ReadStoreFrontFile(const QString& path)
{
    TPXmlParser parser;
    // The && short-circuits: a file or text that fails to parse never reaches ReadStore, so the
    // fields stay unchanged.
    return parser.ParseFile(path) && ReadStoreFront(parser);
}

bool TAddress::ReadStoreFrontText(const QByteArray& text)
{
    TPXmlParser parser;
    return parser.ParseString(text) && ReadStoreFront(parser);
}

bool TAddress::ReadStoreFront(const TPXmlParser& parser)
{
    // Without a STOREFRONT node under /DATA nothing is read and the fields keep their values.
    const TPXmlNode* storeFront = parser.Document->NodeAt(QStringLiteral("/DATA/STOREFRONT"));
    if (!storeFront)
        return false;
    // Title is not read here, so it keeps whatever it held before.
    ReadFields(*storeFront, false);
    ApplyCountry();
    return true;
}

void TAddress::ReadFields(const TPXmlNode& element, bool withTitle)
{
    const auto text = [&](const char* name, QString& field) {
        try {
            field = element.ValueByPath(QLatin1String(name));
        } catch (...) {
            // The field keeps what it had; the others are still read.
        }
    };
    // A missing or garbled id keeps its value instead of ending the reading: a store front
    // without state would otherwise lose its phone and e-mail.
    const auto number = [&](const char* name, int& field) {
        bool ok = false;
        // Trimming lets " 49 " give 49; empty or non-numeric text leaves ok false and the field
        // unchanged.
        const int value = element.ValueByPath(QLatin1String(name)).trimmed().toInt(&ok);
        if (ok)
            field = value;
    };
    if (withTitle)
        text("TITLE", Title);
    text("FIRSTNAME", FirstName);
    text("NAME", Name);
    text("ADDRESSLINE1", AddressLine1);
    text("ADDRESSLINE2", AddressLine2);
    text("ADDRESSLINE3", AddressLine3);
    text("ZIP", Zip);
    text("CITY", City);
    number("LAND", Land);
    // LANDTEXT from the element is overwritten by ApplyCountry whenever the lookup finds the Land
    // id.
    text("LANDTEXT", LandText);
    number("STATE", State);
    text("STATETEXT", StateText);
    text("PHONE", Phone);
    text("FAX", Fax);
    // The keys are matched as written, including the mixed case of "EMail" and "Info".
    text("EMail", EMail);
    text("Info", Info);
}

void TAddress::ApplyCountry()
{
    const std::optional<TAddressCountry> country = FindAddressCountry(Land);
    if (!country)
        return;
    // An empty country layout keeps the current template, for example the default one.
    if (!country->AddressLayout.isEmpty())
        Template = country->AddressLayout;
    // The country's name replaces LandText even when the element supplied its own.
    LandText = country->Name;
}

std::vector<TAddress::TPlaceholder> TAddress::Placeholders() const
{
    // $STATE takes the state's text, not its id; $EMAIL and $URL map to empty values, so those
    // tokens vanish from the output.
    return {
        {QStringLiteral("$ADDRESSLINE1"), AddressLine1},
        {QStringLiteral("$ADDRESSLINE2"), AddressLine2},
        {QStringLiteral("$ADDRESSLINE3"), AddressLine3},
        {QStringLiteral("$FIRSTNAME"), FirstName},
        {QStringLiteral("$NAME"), Name},
        {QStringLiteral("$PHONE"), Phone},
        {QStringLiteral("$STATE"), StateText},
        {QStringLiteral("$CITY"), City},
        {QStringLiteral("$ZIP"), Zip},
        {QStringLiteral("$EMAIL"), QString()},
        {QStringLiteral("$URL"), QString()},
    };
}

QString TAddress::Fill(const QString& text, const std::vector<TPlaceholder>& placeholders)
{
    QString out;
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        // Example: for "$ZIP $CITY" with Zip "12345" and City "Ulm", the first match copies
        // "12345", the text between is copied, then "$CITY" gives "Ulm".
        const qsizetype dollar = text.indexOf(QLatin1Char('$'), i);
        if (dollar < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, dollar - i);
        const TPlaceholder* match = nullptr;
        for (const TPlaceholder& placeholder : placeholders) {
            // Tokens match regardless of case, so "$zip" also works; when several tokens match at
            // the same "$", the longest one wins, so a token that is a prefix of another cannot
            // cut it short.
            if (QStringView(text).mid(dollar).startsWith(placeholder.Token, Qt::CaseInsensitive)
                && (!match || placeholder.Token.size() > match->Token.size()))
                match = &placeholder;
        }
        if (match) {
            out += match->Value;
            // Scanning resumes after the token in the template, so a value such as a name
            // containing "$CITY" is copied and never replaced.
            i = dollar + match->Token.size();
        } else {
            // A "$" that starts no token, such as in "$5", is copied as is, and the scan resumes
            // at the next character.
            out += QLatin1Char('$');
            i = dollar + 1;
        }
    }
    return out;
}

QString TAddress::FormatText() const
{
    // The line marks stay as backslash-n here; only AsText turns them into breaks.
    return Fill(Template, Placeholders());
}

QString TAddress::AsText(bool forHtml) const
{
    // Only the template's line marks count: a field's own text stays as typed.
    std::vector<TPlaceholder> placeholders = Placeholders();
    if (forHtml) {
        // The page is HTML: a field must not bring markup of its own.
        for (TPlaceholder& placeholder : placeholders)
            placeholder.Value = placeholder.Value.toHtmlEscaped();
    }
    QString text = Template;
    // The marks are replaced before Fill, so a backslash-n typed inside a field is not turned into
    // a break.
    text.replace(LineMark, forHtml ? QStringLiteral("<BR>") : QStringLiteral("\r"));
    return Fill(text, placeholders);
}

QString TAddress::InfoText() const
{
    return DefaultManager().Expand(Info);
}

std::vector<TAddress::TPlaceholder> TPickupAddress::Placeholders() const
{
    std::vector<TPlaceholder> placeholders = TAddress::Placeholders();
    placeholders.push_back({QStringLiteral("$TITLE"), Title});
    return placeholders;
}

void TStoreFrontAddress::SaveToSettings(TSettingsTree& tree, const QString& section,
                                        const QString& prefix) const
{
    const auto write = [&](const char* key, const QString& value) {
        // Each key is the prefix followed by the name: with prefix "SF_" the name goes under
        // "SF_NAME".
        tree.WriteString(section, prefix + QLatin1String(key), value);
    };
    write("INFO", Info);
    write("TEMPLATE", Template);
    write("VENDORID", VendorId);
    write("TITLE", Title);
    write("NAME", Name);
    write("FIRSTNAME", FirstName);
    write("ADDRESSLINE1", AddressLine1);
    write("ADDRESSLINE2", AddressLine2);
    write("ADDRESSLINE3", AddressLine3);
    // The LAND and STATE keys hold the names; the ids are stored under LANID and STATEID.
    write("LAND", LandText);
    write("STATE", StateText);
    write("ZIP", Zip);
    write("CITY", City);
    write("PHONE", Phone);
    write("FAX", Fax);
    write("Email", EMail);
    write("PICKUPID", PickupId);
    write("SFID", StoreFrontId);
    tree.WriteInteger(section, prefix + QStringLiteral("LANID"), Land);
    tree.WriteInteger(section, prefix + QStringLiteral("STATEID"), State);
}

void TStoreFrontAddress::LoadFromSettings(const TSettingsTree& tree, const QString& section,
                                          const QString& prefix)
{
    const auto read = [&](const char* key, QString& field) {
        // The current value is the default, so a missing key leaves its field unchanged. Unlike
        // the XML readers, loading does not apply the country lookup.
        field = tree.ReadString(section, prefix + QLatin1String(key), field);
    };
    read("INFO", Info);
    read("TEMPLATE", Template);
    read("VENDORID", VendorId);
    read("TITLE", Title);
    read("NAME", Name);
    read("FIRSTNAME", FirstName);
    read("ADDRESSLINE1", AddressLine1);
    read("ADDRESSLINE2", AddressLine2);
    read("ADDRESSLINE3", AddressLine3);
    read("LAND", LandText);
    read("STATE", StateText);
    read("ZIP", Zip);
    read("CITY", City);
    read("PHONE", Phone);
    read("FAX", Fax);
    read("Email", EMail);
    read("PICKUPID", PickupId);
    read("SFID", StoreFrontId);
    // As with the strings, a missing key keeps the current id.
    Land = tree.ReadInteger(section, prefix + QStringLiteral("LANID"), Land);
    State = tree.ReadInteger(section, prefix + QStringLiteral("STATEID"), State);
}

} // namespace ovo
