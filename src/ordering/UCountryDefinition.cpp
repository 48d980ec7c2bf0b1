/*
 * Parses the country lists of server answers into country definitions with their states.
 * ParseAnswer turns text into a document or throws EXMLParseException with the given kind.
 * ReadStates fills the caller's state map from /DATA/CountryStates before the countries are read,
 * so each country read with TCountryDefinition::Read can take its states by id. Both parsers throw
 * kind 5 when no country results. AddressCountry reduces a definition to what addresses and their
 * checks need.
 */
#include "UCountryDefinition.h"

#include "foundation/PXmlModel.h"
#include "ordering/UWizardFailures.h"

#include <vector>

namespace ovo {

namespace {

// The first of the names that the element has.
QString FirstValue(const TPXmlNode& element, std::initializer_list<const char*> names)
{
    // The first name present wins even when its value is empty: an element with both Country and
    // LAND uses Country.
    for (const char* name : names)
        if (element.FindChild(QString::fromLatin1(name)))
            return element.ValueByPath(QString::fromLatin1(name)).trimmed();
    return QString();
}

template <typename Number>
void ReadNumber(const TPXmlNode& element, const char* name, Number& value)
{
    bool ok = false;
    // Unparsable text keeps the default; Number(read) narrows the int to the field's type, such as
    // ZipType's quint8.
    const int read = element.ValueByPath(QString::fromLatin1(name)).trimmed().toInt(&ok);
    if (ok)
        value = Number(read);
}

std::vector<TPXmlNode*> Children(const TPXmlDocument& document, const QString& path,
                                 const QString& name)
{
    std::vector<TPXmlNode*> list;
    // A missing path gives an empty list, which the callers turn into kind 5.
    if (const TPXmlNode* node = document.NodeAt(path))
        node->FindChildren(name, list);
    return list;
}

std::unique_ptr<TPXmlDocument> ParseAnswer(const QByteArray& answer, int kind)
{
    TPXmlParser parser;
    // A failed parse, no document and no root all throw the same kind.
    if (!parser.ParseString(answer) || !parser.Document || !parser.Document->Root)
        throw EXMLParseException(kind);
    return std::move(parser.Document);
}

template <typename Country> Country ReadCountry(const TPXmlNode& element, const TStateMap& states)
{
    Country country;
    country.Read(element);
    // States are keyed by the id as decimal text; a country without an entry gets an empty list.
    country.States = states.value(QString::number(country.Id));
    return country;
}

} // namespace

void TCountryDefinition::Read(const TPXmlNode& element)
{
    ReadNumber(element, "ZipLength", ZipLength);
    ReadNumber(element, "ZipType", ZipType);
    ReadNumber(element, "AddressType", AddressType);
    // Only exactly "1" turns the state field on.
    HasStates = element.ValueByPath(QStringLiteral("StateField")).trimmed() == QStringLiteral("1");
    Iso2 = element.ValueByPath(QStringLiteral("COUNTRYISO2")).trimmed();
    // A missing or non-numeric id becomes 0.
    Id = FirstValue(element, {"Country", "LAND", "ID"}).toInt();
    ReadNumber(element, "RegionCode", RegionCode);
    Name = FirstValue(element, {"TargetName", "LANDTEXT", "NAME"});
    AddressLayout = element.ValueByPath(QStringLiteral("ADDRESSLAYOUT"));
}

TAddressCountry TCountryDefinition::AddressCountry() const
{
    return {Id, Name, ZipLength, ZipType, AddressLayout};
}

void ReadStates(const TPXmlNode* node, TStateMap& states)
{
    if (!node)
        return;
    std::vector<TPXmlNode*> countries;
    node->FindChildren(QStringLiteral("Country"), countries);
    for (const TPXmlNode* country : countries) {
        const QString id = country->ValueByPath(QStringLiteral("ID")).trimmed();
        // A country without an ID is skipped.
        if (id.isEmpty())
            continue;
        std::vector<TPXmlNode*> elements;
        country->FindChildren(QStringLiteral("State"), elements);
        TStateList list;
        for (const TPXmlNode* element : elements) {
            TStateDefinition state{element->ValueByPath(QStringLiteral("ID")).trimmed(),
                                   element->ValueByPath(QStringLiteral("Name")).trimmed()};
            // States that lack an id or a name are dropped.
            if (!state.Id.isEmpty() && !state.Name.isEmpty())
                list.append(state);
        }
        // An existing list for the same id is replaced; entries for other ids stay in the caller's
        // map.
        if (!list.isEmpty())
            states.insert(id, list);
    }
}

QList<TSourceCountry> ParsePaymentCountries(const QByteArray& answer, TStateMap& states)
{
    const auto document = ParseAnswer(answer, 1);
    ReadStates(document->NodeAt(QStringLiteral("/DATA/CountryStates")), states);
    QList<TSourceCountry> countries;
    for (const TPXmlNode* source :
         Children(*document, QStringLiteral("/DATA/DeliveryCountries"), QStringLiteral("Source")))
        countries.append(ReadCountry<TSourceCountry>(*source, states));
    if (countries.isEmpty())
        throw EXMLParseException(5);
    return countries;
}

QList<TDeliveryCountry> ParseDeliveryCountries(const QByteArray& answer, int source,
                                               TStateMap& states)
{
    const auto document = ParseAnswer(answer, 2);
    ReadStates(document->NodeAt(QStringLiteral("/DATA/CountryStates")), states);
    QList<TDeliveryCountry> countries;
    for (const TPXmlNode* element :
         Children(*document, QStringLiteral("/DATA/DeliveryCountries"), QStringLiteral("Source"))) {
        // Only the Dest elements of the first Source whose Country equals source are read.
        if (element->ValueByPath(QStringLiteral("Country")).trimmed().toInt() != source)
            continue;
        std::vector<TPXmlNode*> dests;
        element->FindChildren(QStringLiteral("Dest"), dests);
        for (const TPXmlNode* dest : dests)
            countries.append(ReadCountry<TDeliveryCountry>(*dest, states));
        break;
    }
    if (countries.isEmpty())
        throw EXMLParseException(5);
    return countries;
}

} // namespace ovo
