// Formats made in code and registered with the catalogue, and order items that use them: the
// price arithmetic looks formats up by key just as the order list does.
#pragma once

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QFile>
#include <QLocale>

#include <memory>
#include <utility>
#include <vector>

namespace ovo::test {

// A format as the catalogue reader leaves it: a tier without price or limit never starts.
inline std::unique_ptr<TFormatSpecification>
MakeFormat(const QString& key, double price, const std::vector<std::pair<int, double>>& tiers,
           int tierMode = 0)
{
    auto format = std::make_unique<TFormatSpecification>();
    format->Key = key;
    format->ArticleId = key;
    format->Name = key;
    format->CatalogueName = key;
    format->Price = price;
    format->TierMode = quint8(tierMode);
    int* limits[] = {&format->Limit1, &format->Limit2, &format->Limit3, &format->Limit4};
    double* prices[] = {&format->Price1, &format->Price2, &format->Price3, &format->Price4};
    QString* articles[] = {&format->ArticleId1, &format->ArticleId2, &format->ArticleId3,
                           &format->ArticleId4};
    for (int k = 0; k < 4; ++k) {
        *limits[k] = TFormatSpecification::NeverLimit;
        *prices[k] = 0;
    }
    int k = 0;
    for (const auto& [limit, tierPrice] : tiers) {
        *prices[k] = tierPrice;
        *limits[k] = limit <= 0 || tierPrice == 0 ? TFormatSpecification::NeverLimit : limit;
        *articles[k] = key + QString::number(k + 1);
        ++k;
    }
    return format;
}

// A payment or delivery method as the wizard will hand it over.
class TMethod : public TCostMethod {
public:
    TMethod(double price, int fee, bool free = false)
        : Price(price)
        , Fee(fee)
        , Free(free)
    {
    }
    double OwnPrice() const override { return Price; }
    int FeeId() const override { return Fee; }
    bool IsFree() const override { return Free; }

    double Price;
    int Fee;
    bool Free;
};

class PriceTest : public OvoTest {
protected:
    PriceTest()
        : SavedLocale(QLocale())
    {
        // Amounts are shown in the user's notation; most cases read best with a point.
        QLocale::setDefault(QLocale::c());
        QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
    }

    ~PriceTest() override
    {
        Items.clear(); // before their formats
        QLocale::setDefault(SavedLocale);
    }

    TFormatSpecification* Add(std::unique_ptr<TFormatSpecification> format)
    {
        TFormatSpecification* raw = format.get();
        Formats.push_back(std::move(format));
        Catalogue().Register(raw);
        return raw;
    }

    // An item of the format with its copies counted, as the order list keeps it.
    TNodeStructure* Item(const QString& key, int copies)
    {
        auto item = std::make_unique<TNodeStructure>();
        item->FormatKey = key;
        item->SetCopies(copies);
        Items.push_back(std::move(item));
        return Items.back().get();
    }

    QList<const TNodeStructure*> ItemList() const
    {
        QList<const TNodeStructure*> list;
        for (const auto& item : Items)
            list << item.get();
        return list;
    }

    QList<TFormatSpecification*> FormatList() const
    {
        QList<TFormatSpecification*> list;
        for (const auto& format : Formats)
            list << format.get();
        return list;
    }

    // The dealer's "locale.inf", sections included.
    void DealerWith(const QString& lines)
    {
        Env.WriteFile(QStringLiteral("program/locale.inf"), UnicodeFile(lines));
        Individualization(true);
    }

    QLocale SavedLocale;
    std::vector<std::unique_ptr<TFormatSpecification>> Formats;
    std::vector<std::unique_ptr<TNodeStructure>> Items; // destroyed before the formats
};

} // namespace ovo::test
