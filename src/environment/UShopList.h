#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ovo {

// A dealer's shop where prints can be picked up, as "Haendler.inf" lists it.
struct TShopEntry {
    int Id = 0; // 0: none, or no number
    QString Name;
    QString AddressLine1; // "street" names it too
    QString AddressLine2;
    QString AddressLine3;
    QString Zip;
    QString City;
    QString Phone;
    QString Fax;
    int State = 0;   // state id
    int Country = 0; // country id
    QString StateName;
    QString CountryName;
};

// The lab's file is read up to this size; a line cut there is dropped.
constexpr qint64 MaxShopListBytes = 4 * 1024 * 1024;

// The shops of "Haendler.inf", sorted by zip, then city. Keys ignore case, values are trimmed;
// lines that are not "key=value" of a shop section are passed over, so garbage costs no good
// shop. Pending events are processed every 10 lines.
QList<TShopEntry> ReadShopList(const QString& fileName);
QString ShopListFile(); // "Haendler.inf" in the data folder "net"

std::optional<TShopEntry> ShopById(const QList<TShopEntry>& shops, int id);

// The rows [first, last) whose zip begins with the digit; "-" gives every row.
struct TRowRange {
    int First = 0;
    int Last = 0;
};
TRowRange ZipBlock(const QList<TShopEntry>& shops, const QString& digit);

// From the given row to the end of the block, then from the block's
// start, the first shop whose city begins with the text (ignoring case); -1 when none.
int FindShopByCity(const QList<TShopEntry>& shops, TRowRange block, int from, const QString& text);

} // namespace ovo
