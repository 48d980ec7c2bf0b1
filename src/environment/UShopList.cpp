#include "UShopList.h"

#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace ovo {

namespace {

// The text of the file's first MaxShopListBytes; a line cut at the limit is dropped.
QString ShopListText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.read(MaxShopListBytes + 1);
    if (bytes.size() > MaxShopListBytes) {
        bytes.truncate(MaxShopListBytes);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    return DecodeText(bytes);
}

int Number(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

void SetField(TShopEntry& shop, const QString& key, const QString& value)
{
    static const QHash<QString, QString TShopEntry::*> texts = {
        {QStringLiteral("name"), &TShopEntry::Name},
        {QStringLiteral("street"), &TShopEntry::AddressLine1},
        {QStringLiteral("addressline1"), &TShopEntry::AddressLine1},
        {QStringLiteral("addressline2"), &TShopEntry::AddressLine2},
        {QStringLiteral("addressline3"), &TShopEntry::AddressLine3},
        {QStringLiteral("zip"), &TShopEntry::Zip},
        {QStringLiteral("city"), &TShopEntry::City},
        {QStringLiteral("phone"), &TShopEntry::Phone},
        {QStringLiteral("fax"), &TShopEntry::Fax},
        {QStringLiteral("statename"), &TShopEntry::StateName},
        {QStringLiteral("countryname"), &TShopEntry::CountryName}};
    static const QHash<QString, int TShopEntry::*> numbers = {
        {QStringLiteral("id"), &TShopEntry::Id},
        {QStringLiteral("state"), &TShopEntry::State},
        {QStringLiteral("country"), &TShopEntry::Country}};
    if (const auto text = texts.constFind(key); text != texts.cend())
        shop.*text.value() = value;
    else if (const auto number = numbers.constFind(key); number != numbers.cend())
        shop.*number.value() = Number(value);
}

// Lets the window paint while a long list is read; the user's input waits.
void KeepWindowAlive()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && application->thread() == QThread::currentThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QList<TShopEntry> ReadShopList(const QString& fileName)
{
    QList<TShopEntry> shops;
    std::optional<TShopEntry> current;
    const auto finish = [&] {
        if (current)
            shops.append(*current);
        current.reset();
    };
    QString text = ShopListText(fileName);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    int lineNumber = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (++lineNumber % 10 == 0)
            KeepWindowAlive();
        if (line.size() < 2)
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            finish();
            if (line.compare(QLatin1String("[infos]"), Qt::CaseInsensitive) != 0)
                current = TShopEntry();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (current && equals >= 0)
            SetField(*current, line.left(equals).trimmed().toString().toLower(),
                     line.mid(equals + 1).trimmed().toString());
    }
    finish();
    std::stable_sort(shops.begin(), shops.end(), [](const TShopEntry& a, const TShopEntry& b) {
        const int zip = QString::compare(a.Zip, b.Zip, Qt::CaseSensitive);
        return zip != 0 ? zip < 0 : QString::compare(a.City, b.City, Qt::CaseSensitive) < 0;
    });
    return shops;
}

QString ShopListFile()
{
    return DataFolder(QStringLiteral("net")) + QStringLiteral("Haendler.inf");
}

std::optional<TShopEntry> ShopById(const QList<TShopEntry>& shops, int id)
{
    for (const TShopEntry& shop : shops)
        if (shop.Id == id)
            return shop;
    return std::nullopt;
}

TRowRange ZipBlock(const QList<TShopEntry>& shops, const QString& digit)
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

int FindShopByCity(const QList<TShopEntry>& shops, TRowRange block, int from, const QString& text)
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
