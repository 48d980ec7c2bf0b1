#include "UShopList.h"

#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <algorithm>

namespace ovo {

QList<TShop> ReadShopList(const QString& fileName)
{
    QList<TShop> shops;
    std::optional<TShop> current;
    const auto finish = [&] {
        if (current)
            shops.append(*current);
        current.reset();
    };
    QString text = ReadTextFile(fileName);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.size() < 2)
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            finish();
            if (line.toLower() != QLatin1String("[infos]"))
                current = TShop();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0)
            continue;
        const QString key = line.left(equals).toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("id")) {
            bool ok = false;
            const int id = value.toInt(&ok);
            current->Id = ok ? id : 0;
        } else if (key == QLatin1String("name")) {
            current->Name = value;
        } else if (key == QLatin1String("street")) {
            current->Street = value;
        } else if (key == QLatin1String("zip")) {
            current->Zip = value;
        } else if (key == QLatin1String("city")) {
            current->City = value;
        } else if (key == QLatin1String("phone")) {
            current->Phone = value;
        }
    }
    finish();
    std::stable_sort(shops.begin(), shops.end(), [](const TShop& a, const TShop& b) {
        const int zip = QString::compare(a.Zip, b.Zip, Qt::CaseSensitive);
        return zip != 0 ? zip < 0 : QString::compare(a.City, b.City, Qt::CaseSensitive) < 0;
    });
    return shops;
}

QString ShopListFile()
{
    return DataFolder(QStringLiteral("net")) + QStringLiteral("Haendler.inf");
}

std::optional<TShop> ShopById(const QList<TShop>& shops, int id)
{
    for (const TShop& shop : shops)
        if (shop.Id == id)
            return shop;
    return std::nullopt;
}

TRowRange ZipBlock(const QList<TShop>& shops, const QString& digit)
{
    if (digit == QLatin1String("-"))
        return {0, int(shops.size())};
    int first = -1;
    int last = -1;
    for (int row = 0; row < shops.size(); ++row) {
        if (!shops.at(row).Zip.startsWith(digit))
            continue;
        if (first < 0)
            first = row;
        last = row + 1;
    }
    return first < 0 ? TRowRange{0, 0} : TRowRange{first, last};
}

int FindShopByCity(const QList<TShop>& shops, TRowRange block, int from, const QString& text)
{
    if (block.First >= block.Last)
        return -1;
    from = std::clamp(from, block.First, block.Last - 1);
    const auto matches = [&](int row) {
        return shops.at(row).City.startsWith(text, Qt::CaseInsensitive);
    };
    for (int row = from; row < block.Last; ++row)
        if (matches(row))
            return row;
    for (int row = block.First; row < from; ++row)
        if (matches(row))
            return row;
    return -1;
}

} // namespace ovo
