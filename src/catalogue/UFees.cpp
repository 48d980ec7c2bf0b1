/*
 * Builds the list of fees from two sources and sums the fees of switched-on options. LoadFees
 * clears the list, then adds the catalogue's option fees before the fees file's entries. FindFee
 * returns the first match, so a catalogue fee hides a file entry with the same id. FeeTotal only
 * reads the list, so it charges nothing until a load has run.
 */
#include "UFees.h"

#include "UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UTnTIniFile.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace ovo {

void TFeeList::LoadFees()
{
    LoadFees(TCatalogue::FileName(), FeesFileName());
}

void TFeeList::LoadFees(const QString& catalogueFile, const QString& feesFile)
{
    Clear();
    // Either source may be missing; with neither, the list stays empty.
    if (QFileInfo::exists(catalogueFile))
        ReadCatalogueFees(catalogueFile);
    if (QFileInfo::exists(feesFile))
        ReadFeesFile(feesFile);
}

QString TFeeList::FeesFileName()
{
    return UserDataFolder() + QStringLiteral("net/Fees.xml");
}

void TFeeList::ReadCatalogueFees(const QString& catalogueFile)
{
    const TTnTIniFile ini(catalogueFile);
    const QString missing = QStringLiteral("leer");
    // Sections are read from OPTIONFEE1 upward until one has no price key. A price that is
    // unreadable, zero, negative or infinite skips only that section, so OPTIONFEE3 is still read
    // after a bad OPTIONFEE2.
    for (int n = 1;; ++n) {
        const QString section = QStringLiteral("OPTIONFEE%1").arg(n);
        const QString text = ini.ReadString(section, QStringLiteral("feeprice"), missing).trimmed();
        if (text == missing)
            break;
        const double price = ParsePointDecimal(text, std::numeric_limits<double>::quiet_NaN());
        if (!(price > 0) || !std::isfinite(price))
            continue;
        auto fee = std::make_unique<TFee>();
        fee->Id = ini.ReadInteger(section, QStringLiteral("feeid"), 0);
        // The name is the program text whose number the section gives.
        fee->Name = Text(ini.ReadInteger(section, QStringLiteral("feestringid"), 0));
        fee->Price = price;
        fee->FromCatalogue = 1;
        Add(std::move(fee));
    }
}

void TFeeList::ReadFeesFile(const QString& feesFile)
{
    TPXmlParser parser;
    // A file that cannot be parsed adds nothing, and the catalogue fees already read stay.
    if (!parser.ParseFile(feesFile) || !parser.Document)
        return;
    const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/FEES"));
    if (!list)
        return;
    std::vector<TPXmlNode*> entries;
    list->FindChildren(QStringLiteral("FEE"), entries);
    for (const TPXmlNode* entry : entries) {
        // Each element on its own: one that does not read keeps its default, the fee stays.
        auto fee = std::make_unique<TFee>();
        const auto text = [entry](const char* path) {
            return entry->ValueByPath(QLatin1String(path)).trimmed();
        };
        const auto decimal = [&text](const char* path, double& target) {
            try {
                target = ParseDecimal(text(path));
            } catch (const EConvertError&) {
            }
        };
        bool ok = false;
        // A non-numeric ID leaves the fee at id 0.
        const int id = text("ID").toInt(&ok);
        if (ok)
            fee->Id = id;
        if (const QString product = text("TIER/PRODUCTID"); !product.isEmpty())
            fee->ProductId = product;
        if (const QString product = text("TIER/ANTIPRODUCTID"); !product.isEmpty())
            fee->AntiProductId = product;
        decimal("TIER/PRICE", fee->Price);
        decimal("TIER/ANTIPRICE", fee->AntiPrice);
        fee->FromCatalogue = 0;
        Add(std::move(fee));
    }
}

const TFee* TFeeList::FindFee(int id) const
{
    for (const auto& fee : Fees) {
        if (fee->Id == id)
            return fee.get();
    }
    return nullptr;
}

const TFee* TFeeList::FindFee(const QString& id) const
{
    for (const auto& fee : Fees) {
        // The ids are compared as text, so "07" does not find the fee with id 7.
        if (QString::number(fee->Id) == id)
            return fee.get();
    }
    return nullptr;
}

void TFeeList::Add(std::unique_ptr<TFee> fee)
{
    if (fee)
        Fees.push_back(std::move(fee));
}

double FeeTotal(const THiddenOptionList& options, const TFeeList& fees)
{
    double total = 0;
    // Options that are switched off, that have no fee of their number or whose fee price is not
    // positive add nothing. An exception while handling one option drops only that option's fee.
    for (const auto& [number, option] : options.Options()) {
        try {
            if (!option || !option->Value())
                continue;
            const TFee* fee = fees.FindFee(number);
            if (fee && fee->Price > 0)
                total += fee->Price;
        } catch (...) {
            // A fee that cannot be looked up is not charged; the others are.
        }
    }
    return total;
}

} // namespace ovo
