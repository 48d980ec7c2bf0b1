/*
 * Holds the store front locator's state and reads the lab's XML answers, fetched through
 * QX4Manager. LoadCountries fills Countries from a cached land.xml, and LoadStoreFrontCountries
 * fills StoreFrontCountries once per instance. OfferedCountries intersects the two lists. Search
 * passes the lab's answer to ReadStoreFronts, which looks up address layout and country name in
 * Countries, so LoadCountries should run first. A single instance lives behind SFLManager until
 * ResetSFLManager drops it.
 */
#include "USFLManager.h"

#include "foundation/PXmlModel.h"
#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"
#include "transmission/UQX4.h"
#include "transmission/UQX4Exchange.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

namespace ovo {

namespace {

std::vector<TPXmlNode*> Elements(const TPXmlParser& parser, const QString& path,
                                 const QString& name)
{
    // The list is empty when nothing was parsed or the path does not exist.
    std::vector<TPXmlNode*> list;
    if (parser.Document)
        if (const TPXmlNode* node = parser.Document->NodeAt(path))
            node->FindChildren(name, list);
    return list;
}

TStoreFrontAddress ReadAddress(const TPXmlNode& element, const QString& vendor)
{
    TStoreFrontAddress address(element);
    // PickupId comes from the element's ID; the other address fields come from the
    // TStoreFrontAddress constructor.
    address.PickupId = element.ValueByPath(QStringLiteral("ID")).trimmed();
    address.VendorId = vendor;
    return address;
}

std::unique_ptr<TSFLManager> Instance;

} // namespace

void TSFLManager::LoadStoreFrontCountries()
{
    if (StoreFrontCountriesLoaded)
        return;
    // The flag is set before the request, so a failed or throwing request is not tried again on
    // later calls. The list then stays empty and OfferedCountries offers every country.
    StoreFrontCountriesLoaded = true;
    StoreFrontCountries.clear();
    QString text;
    try {
        text = QX4Manager().GetAvailableCountriesOfStorefronts();
    } catch (const std::exception&) {
        return;
    }
    // The raw answer is saved before parsing, even when parsing then fails.
    WriteWholeFile(qx4::TmpFile(QStringLiteral("sf-land.xml")), text.toUtf8());
    TPXmlParser parser;
    if (!parser.ParseString(text.toUtf8()))
        return;
    for (const TPXmlNode* element :
         Elements(parser, QStringLiteral("/DATA/STOREFRONTS"), QStringLiteral("STOREFRONT"))) {
        TLand land;
        land.Id = element->ValueByPath(QStringLiteral("LAND")).trimmed().toInt();
        land.Name = element->ValueByPath(QStringLiteral("LANDTEXT")).trimmed();
        // A missing or non-numeric LAND gives toInt 0, so such entries are dropped.
        if (land.Id > 0)
            StoreFrontCountries.append(land);
    }
}

bool TSFLManager::LoadCountries()
{
    const QString file =
        QDir(DataFolder(QStringLiteral("net"))).filePath(QStringLiteral("land.xml"));
    // The lab is asked only when no file exists; a present file that fails to parse returns false
    // without a new download.
    if (!QFile::exists(file)) {
        try {
            QX4Manager().GetAvailCountries(file);
        } catch (const std::exception&) {
            return false;
        }
    }
    TPXmlParser parser;
    if (!parser.ParseFile(file))
        return false;
    // Countries is cleared only after a successful parse, so a failed load keeps the previous
    // list.
    Countries.clear();
    for (const TPXmlNode* element :
         Elements(parser, QStringLiteral("/DATA/COUNTRIES"), QStringLiteral("COUNTRY"))) {
        TLand land;
        land.Id = element->ValueByPath(QStringLiteral("ID")).trimmed().toInt();
        land.Iso2 = element->ValueByPath(QStringLiteral("COUNTRYISO2")).trimmed();
        land.Name = element->ValueByPath(QStringLiteral("NAME")).trimmed();
        land.AddressLayout = element->ValueByPath(QStringLiteral("ADDRESSLAYOUT"));
        Countries.append(land);
    }
    return !Countries.isEmpty();
}

QList<TLand> TSFLManager::OfferedCountries() const
{
    if (StoreFrontCountries.isEmpty())
        return Countries;
    QList<TLand> offered;
    // The result follows the order of Countries.
    for (const TLand& land : Countries)
        if (FindLand(StoreFrontCountries, land.Id))
            offered.append(land);
    return offered;
}

bool TSFLManager::Search(int retrieval, int country, const QString& city, const QString& zip)
{
    Retrieval = retrieval;
    // Cleared before the request, so a failed search leaves no stale store fronts.
    StoreFronts.clear();
    try {
        ReadStoreFronts(QX4Manager().GetStorefronts(retrieval, country, city, zip).toUtf8());
    } catch (const std::exception&) {
        return false;
    }
    return !StoreFronts.isEmpty();
}

void TSFLManager::ReadStoreFronts(const QByteArray& answer)
{
    StoreFronts.clear();
    TPXmlParser parser;
    if (!parser.ParseString(answer) || !parser.Document)
        return;
    // When RESULTTYPE is "1", each front's PICKUPS/PICKUP children become entries carrying the
    // front's vendor; otherwise each front is itself an entry.
    const bool pickups = parser.Document->ValueAt(QStringLiteral("/DATA/RESULTTYPE")).trimmed()
                         == QStringLiteral("1");
    for (const TPXmlNode* front :
         Elements(parser, QStringLiteral("/DATA/STOREFRONTS"), QStringLiteral("STOREFRONT"))) {
        const QString vendor = front->ValueByPath(QStringLiteral("VENDORID")).trimmed();
        // A front without VENDORID is skipped together with all its pickup points.
        if (vendor.isEmpty())
            continue;
        if (!pickups) {
            StoreFronts.append(ReadAddress(*front, vendor));
            continue;
        }
        std::vector<TPXmlNode*> points;
        if (const TPXmlNode* list = front->FindChild(QStringLiteral("PICKUPS")))
            list->FindChildren(QStringLiteral("PICKUP"), points);
        for (const TPXmlNode* point : points)
            StoreFronts.append(ReadAddress(*point, vendor));
    }
    for (TStoreFrontAddress& address : StoreFronts) {
        // The layout is replaced only when the country has one, but LandText is set for every
        // country found.
        if (const TLand* land = FindLand(Countries, address.Land)) {
            if (!land->AddressLayout.isEmpty())
                address.Template = land->AddressLayout;
            address.LandText = land->Name;
        }
    }
    // stable_sort keeps the lab's order among equal names. QString comparison uses UTF-16 code
    // units, so upper case sorts before lower case.
    std::stable_sort(
        StoreFronts.begin(), StoreFronts.end(),
        [](const TStoreFrontAddress& a, const TStoreFrontAddress& b) { return a.Name < b.Name; });
}

bool TSFLManager::Choose(int index)
{
    if (index < 0 || index >= StoreFronts.size())
        return false;
    // A copy is taken, so a later Search does not change the chosen store front.
    ChosenStoreFront = StoreFronts[index];
    VendorId = ChosenStoreFront.VendorId;
    Chosen = true;
    Cancelled = false;
    return true;
}

TSFLManager& SFLManager()
{
    if (!Instance)
        Instance = std::make_unique<TSFLManager>();
    return *Instance;
}

void ResetSFLManager()
{
    Instance.reset();
}

} // namespace ovo
