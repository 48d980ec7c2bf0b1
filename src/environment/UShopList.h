#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ovo {

// A dealer's shop where prints can be picked up.
struct TShop {
    int Id = 0;
    QString Name;
    QString Street;
    QString Zip;
    QString City;
    QString Phone;
};

// The shops of "Haendler.inf", sorted by zip, then city. Lines that are not "key=value" of a
// shop section are passed over, so garbage costs no good shop.
QList<TShop> ReadShopList(const QString& fileName);
QString ShopListFile(); // "Haendler.inf" in the data folder "net"

std::optional<TShop> ShopById(const QList<TShop>& shops, int id);

// The rows [first, last) whose zip begins with the digit; "-" gives every row.
struct TRowRange {
    int First = 0;
    int Last = 0;
};
TRowRange ZipBlock(const QList<TShop>& shops, const QString& digit);

// From the given row to the end of the block, then from the block's
// start, the first shop whose city begins with the text (ignoring case); -1 when none.
int FindShopByCity(const QList<TShop>& shops, TRowRange block, int from, const QString& text);

} // namespace ovo
