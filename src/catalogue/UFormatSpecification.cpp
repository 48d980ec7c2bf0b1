/*
 * Reads the format catalogue, an ini file of numbered sections, into format specifications and
 * prices quantities against their tiers. LoadCatalogue clears the catalogue and rejects an expired
 * file. It then turns each priced section into a format with ReadSection and hands it to Adopt,
 * which keeps ownership in Owned and either registers the format for the choice list and category
 * tree or only indexes it by key. FindFormat, FormatForChoice and the other lookups then work on
 * Index, ChoiceList and Categories. Prices use the tier starts from TierStart and charge one unit
 * price for the whole quantity or, with a non-zero TierMode, each tier progressively.
 */
#include "UFormatSpecification.h"

#include "ULayoutPackages.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UTnTIniFile.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

namespace ovo {

namespace {

// Decimals in the catalogue come with either separator; "nan" is no number either.
std::optional<double> Decimal(const QString& text)
{
    bool ok = false;
    // The C locale keeps the user's locale out of parsing; " 12,5 " reads as 12.5.
    const double value = QLocale::c().toDouble(CommaToPoint(text.trimmed()), &ok);
    return ok && !std::isnan(value) ? std::optional<double>(value) : std::nullopt;
}

double Tolerant(const QString& text, double fallback)
{
    return Decimal(text).value_or(fallback);
}

// Converting NaN or a double beyond int is undefined: NaN counts as 0, infinite and huge
// values take the bound.
int ClampedInt(double value)
{
    // Clamping happens in double before the cast, so 3e10 gives INT_MAX.
    return std::isnan(value) ? 0 : int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

int Limit(const TTnTCustomIniFile& ini, const QString& section, const char* key, double price)
{
    // A missing or unreadable limit reads as 100000 before the tests below. Rounding turns "49.6"
    // into 50. A limit of zero or below, a tier without a price, or a value above NeverLimit means
    // the tier never starts.
    const double read = Tolerant(ini.ReadString(section, QLatin1String(key), QString()), 100000);
    const double rounded = std::round(read);
    if (rounded <= 0 || price == 0 || rounded > TFormatSpecification::NeverLimit)
        return TFormatSpecification::NeverLimit;
    return ClampedInt(rounded);
}

bool SortsBefore(const TFormatSpecification* a, const TFormatSpecification* b)
{
    if (a->SortNumber != b->SortNumber)
        return a->SortNumber < b->SortNumber;
    return QString::compare(a->DisplayLabel(), b->DisplayLabel(), Qt::CaseSensitive) < 0;
}

std::unique_ptr<TCatalogue>& Instance()
{
    // This holds the only catalogue; Catalogue() fills it on first use and ResetCatalogue empties
    // it.
    static std::unique_ptr<TCatalogue> instance;
    return instance;
}

} // namespace

int TFormatSpecification::RequiredPixelWidth() const
{
    // An explicit pixel size from the catalogue wins; otherwise width times density is used, e.g.
    // 10 × 120 = 1200 pixels.
    return PixelWidth != 0 ? PixelWidth : ClampedInt(std::round(DotsPerCm * Width));
}

int TFormatSpecification::RequiredPixelHeight() const
{
    return PixelHeight != 0 ? PixelHeight : ClampedInt(std::round(DotsPerCm * Height));
}

int TFormatSpecification::RequiredShortSide() const
{
    return std::min(RequiredPixelWidth(), RequiredPixelHeight());
}

QString TFormatSpecification::DisplayLabel() const
{
    return Category1.isEmpty() ? Name : Category1 + QLatin1Char(' ') + Category2;
}

bool TFormatSpecification::IsVariable() const
{
    // SetHeight2 makes Height2 equal Height when no second height is given, so only a real second
    // height on a plain format (LayoutKind 0) counts as variable.
    return Height2 != Height && LayoutKind == 0;
}

void TFormatSpecification::SetHeight2(double height)
{
    Height2 = height != 0 ? height : Height;
}

void TFormatSpecification::SetOrderedCount(int count)
{
    OrderedCount = std::max(count, 0);
}

// The copy keeps sizes and prices but starts without the original's height range, group, surface,
// package, layout list or ordered count.
std::unique_ptr<TFormatSpecification> TFormatSpecification::CopyForLayout() const
{
    auto copy = std::make_unique<TFormatSpecification>(*this);
    copy->MinHeight = 0;
    copy->MaxHeight = 0;
    copy->Group = 0;
    copy->Surface = 0;
    copy->Definition.reset();
    copy->PackageNumber = -1;
    copy->LayoutListId = -1;
    copy->OrderedCount = 0;
    return copy;
}

namespace {

// The quantity whose price stands for tier mark k (the tier index + 1).
qint64 TierQuantity(const TFormatSpecification& format, int k)
{
    // With limits 10 and 50, k=1 asks for 9 and k=2 for 49, each the last piece before the next
    // tier. For k=5, NeverLimit is always priced with Price4; any other k asks for quantity 0.
    if (k >= 1 && k <= 4)
        return qint64(format.TierStart(k)) - 1;
    return k == 5 ? TFormatSpecification::NeverLimit : 0;
}

double Checked(double value, double error)
{
    // NaN or infinite results become the caller's error value.
    return std::isfinite(value) ? value : error;
}

// The unit price of a quantity, not yet checked for failure.
double RawUnitPrice(const TFormatSpecification& f, qint64 q)
{
    // TierStart makes the starts non-decreasing, so at most one test below matches and tiers
    // starting at NeverLimit stay empty. With limits 10 and 50 and prices 1.0, 0.8 and 0.6, 5
    // pieces cost 1.0 each, 10 cost 0.8 each and 60 cost 0.6 each.
    const qint64 l1 = f.TierStart(1), l2 = f.TierStart(2), l3 = f.TierStart(3), l4 = f.TierStart(4);
    double price = f.Price; // below the first limit
    if (l1 <= q && q < l2)
        price = f.Price1;
    if (l2 <= q && q < l3)
        price = f.Price2;
    if (l3 <= q && q < l4)
        price = f.Price3;
    if (q >= l4)
        price = f.Price4;
    return price;
}

double RawProgressivePrice(const TFormatSpecification& f, qint64 q, qint64 free)
{
    // A negative value gives NaN, which ProgressivePrice turns into ErrorPrice.
    if (q < 0 || free < 0)
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 lower[] = {0, f.TierStart(1), f.TierStart(2), f.TierStart(3), f.TierStart(4)};
    const double prices[] = {f.Price, f.Price1, f.Price2, f.Price3, f.Price4};
    double sum = 0;
    for (int tier = 0; tier < 5; ++tier) {
        const qint64 b = lower[tier];
        if (b == TFormatSpecification::NeverLimit)
            continue;
        // The last tier has no end.
        const qint64 c = tier < 4 ? lower[tier + 1] : std::numeric_limits<qint64>::max();
        // Tier 0 counts from piece 1, so a tier starting at b covers b to c-1. A quantity ending
        // inside the tier counts only up to q, and one below b gives a negative count, which is
        // skipped.
        const qint64 count = q < c ? q - b + (b > 0 ? 1 : 0) : c - b - (b == 0 ? 1 : 0);
        if (count <= 0)
            continue;
        // Free pieces use up the lowest tiers first. With the limits and prices above, 12 pieces
        // cost 9 × 1.0 + 3 × 0.8 = 11.4; with 4 of them free, tier 0 charges only 5 pieces, so the
        // total is 7.4.
        const qint64 paid = std::max<qint64>(count - free, 0);
        free = std::max<qint64>(free - count, 0);
        if (paid > 0)
            sum += double(paid) * prices[tier];
    }
    return sum;
}

} // namespace

int TFormatSpecification::TierStart(int k) const
{
    if (k < 1 || k > 4)
        return NeverLimit;
    // Each start is the smallest positive limit from tier k upward. So Limit1 50 with Limit2 20
    // makes tiers 1 and 2 both start at 20, which leaves tier 1 empty.
    const int limits[] = {Limit1, Limit2, Limit3, Limit4};
    int start = NeverLimit;
    for (int tier = k; tier <= 4; ++tier) {
        if (limits[tier - 1] > 0)
            start = std::min(start, limits[tier - 1]);
    }
    return start;
}

double TFormatSpecification::UnitPrice(int quantity) const
{
    return Checked(RawUnitPrice(*this, quantity), ErrorPrice);
}

double TFormatSpecification::TierUnitPrice(int k) const
{
    return Checked(RawUnitPrice(*this, TierQuantity(*this, k)), ErrorTierPrice);
}

double TFormatSpecification::TotalPrice(int quantity) const
{
    if (quantity < 0)
        return ErrorPrice;
    if (TierMode != 0)
        return ProgressivePrice(quantity, 0);
    // Flat pricing charges the whole quantity at its tier's unit price: 12 pieces in the example
    // above cost 12 × 0.8 = 9.6, against 11.4 progressively.
    return Checked(RawUnitPrice(*this, quantity) * quantity, ErrorPrice);
}

double TFormatSpecification::ProgressivePrice(int quantity, int free) const
{
    return Checked(RawProgressivePrice(*this, quantity, free), ErrorPrice);
}

QList<TFormatSpecification::TPricePart> TFormatSpecification::PriceParts(int quantity) const
{
    if (quantity <= 0)
        return {};
    if (TierMode == 0)
        return {{quantity, RawUnitPrice(*this, quantity)}};
    // The tiers as the progressive sum walks them.
    QList<TPricePart> parts;
    int counted = 0;
    for (int tier = 0; tier < 5 && counted < quantity; ++tier) {
        // A tier runs up to the piece before the next start; when the next start is NeverLimit,
        // the tier takes the rest. For 12 pieces this gives 9 at Price and 3 at Price1, the same
        // split RawProgressivePrice charges.
        const int next = tier < 4 ? TierStart(tier + 1) : NeverLimit;
        const int last = next == NeverLimit ? quantity : std::min(quantity, next - 1);
        if (last > counted) {
            const double prices[] = {Price, Price1, Price2, Price3, Price4};
            parts.append({last - counted, prices[tier]});
            counted = last;
        }
    }
    return parts;
}

double TFormatSpecification::SharePrice(int total, int count) const
{
    if (count < 0 || count > total)
        return ErrorPrice;
    // The other total − count pieces are passed as free, so they use up the lowest tiers and the
    // share pays the upper ones: 3 of 12 cost 3 × 0.8 = 2.4. Flat pricing charges the share at the
    // unit price for the whole total.
    if (TierMode != 0)
        return ProgressivePrice(total, total - count);
    return Checked(RawUnitPrice(*this, total) * count, ErrorPrice);
}

QString TFormatSpecification::ArticleIdFor(int quantity) const
{
    const qint64 q = quantity;
    const qint64 l1 = TierStart(1), l2 = TierStart(2), l3 = TierStart(3), l4 = TierStart(4);
    // The base id stays unless the quantity falls into a tier whose price is positive.
    QString id = ArticleId;
    if (Price > 0 && q < l1)
        id = ArticleId;
    if (Price1 > 0 && l1 <= q && q < l2)
        id = ArticleId1;
    if (Price2 > 0 && l2 <= q && q < l3)
        id = ArticleId2;
    if (Price3 > 0 && l3 <= q && q < l4)
        id = ArticleId3;
    if (Price4 > 0 && q >= l4)
        id = ArticleId4;
    // Only the suffix goes: the layout id's digits may well occur in the article number itself.
    const QString suffix = QLatin1Char('S') + LayoutId;
    // "1234S7" with LayoutId "7" becomes "1234"; an id without that ending is kept whole.
    if (!LayoutId.isEmpty() && id.endsWith(suffix))
        id.chop(suffix.size());
    return id;
}

QString TFormatSpecification::TierArticleId(int k) const
{
    const qint64 q = TierQuantity(*this, k);
    // The quantity is kept within 0 to NeverLimit before it is narrowed to int.
    return ArticleIdFor(int(std::clamp<qint64>(q, 0, NeverLimit)));
}

TCathegoryList* TCathegoryList::Add(const QString& name, TFormatSpecification* format)
{
    // Names and Objects run in parallel: Names[i] names the sublist Objects[i], and IndexOf
    // results index both.
    Names.append(name);
    Objects.push_back(std::make_unique<TCathegoryList>(format));
    return Objects.back().get();
}

TCatalogue::TCatalogue() = default;
TCatalogue::~TCatalogue() = default;

QString TCatalogue::FileName()
{
    return UserDataFolder() + QStringLiteral("net/Formate.inf");
}

void TCatalogue::Clear()
{
    // UpdateRequired, DeletedExpired and DealerFileVersion are not reset here; LoadCatalogue sets
    // them.
    ChoiceList.clear();
    SelectedChoice = -1;
    Categories = TCathegoryList();
    Index.clear();
    LayoutFamilies.clear();
    Compat.clear();
    Owned.clear();
    Info = TCatalogueInfo();
    Service = TServiceState();
    CdAddress.clear();
}

bool TCatalogue::Expired(const TTnTCustomIniFile& ini)
{
    // Today is taken as midnight UTC in seconds, and a week counts 604800 seconds. So with
    // pricefrom T and pricevalid 2, the prices expire once T + 1209600 lies before today. Values
    // of zero or below skip their test.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 from = ini.ReadInteger(QStringLiteral("Info"), QStringLiteral("pricefrom"), -1);
    const qint64 till = ini.ReadInteger(QStringLiteral("Info"), QStringLiteral("pricetill"), -1);
    const qint64 weeks = ini.ReadInteger(QStringLiteral("Info"), QStringLiteral("pricevalid"), -1);
    if (till > 0 && till < today)
        return true;
    return from > 0 && weeks > 0 && from + weeks * 604800 < today;
}

bool TCatalogue::LoadCatalogue(quint8 surface, bool formatsOnly)
{
    const QString file = FileName();
    // A missing file leaves the previous catalogue content in place and only flags an update.
    if (!QFileInfo::exists(file)) {
        UpdateRequired = true;
        return false;
    }
    // Clearing comes before the expiry test, so an expired file leaves the catalogue empty.
    Clear();
    const TTnTIniFile ini(file);
    if (Expired(ini)) {
        // Each catalogue object deletes an expired file at most once.
        if (!DeletedExpired) {
            DeletedExpired = true;
            QFile::remove(file);
        }
        UpdateRequired = true;
        return false;
    }
    UpdateRequired = false;

    // Sections are read until the first one without a positive numeric id. A section that
    // ReadSection rejects is skipped, and reading goes on.
    for (int section = 1;; ++section) {
        const QString name = QString::number(section);
        bool ok = false;
        const int id =
            ini.ReadString(name, QStringLiteral("id"), QStringLiteral("0")).trimmed().toInt(&ok);
        if (!ok || id < 1)
            break;
        std::unique_ptr<TFormatSpecification> format = ReadSection(ini, section);
        if (!format)
            continue;
        // Kind 3 is a package family: its products are adopted in its place. The family itself is
        // only owned and stored in LayoutFamilies, where the first of a key wins, and it gets no
        // choice entry.
        if (format->LayoutKind == 3) {
            std::vector<std::unique_ptr<TFormatSpecification>> products =
                LoadLayoutPackages(*format);
            for (auto& product : products)
                Adopt(std::move(product), surface);
            const QString key = format->Key;
            Owned.push_back(std::move(format));
            if (!LayoutFamilies.contains(key))
                LayoutFamilies.insert(key, Owned.back().get());
            continue;
        }
        Adopt(std::move(format), surface);
    }

    // The sort is stable, so formats with equal sort number and label keep file order.
    std::stable_sort(ChoiceList.begin(), ChoiceList.end(),
                     [](const TChoiceEntry& a, const TChoiceEntry& b) {
                         return SortsBefore(a.Format, b.Format);
                     });
    // With formatsOnly, the addresses, INFO, DISABLE and dealer version keep what Clear set. The
    // compatibility pairs are read either way.
    if (!formatsOnly) {
        for (int line = 1; line <= 10; ++line) {
            const QString text = ini.ReadString(QStringLiteral("CDADDRESS"),
                                                QStringLiteral("Line%1").arg(line), QString());
            if (!text.isEmpty())
                CdAddress.append(text);
        }
        ReadInfo(ini);
        Service.DISABLED =
            ini.ReadInteger(QStringLiteral("DISABLE"), QStringLiteral("DISABLED"), 0);
        Service.DISABLEDTAG =
            ini.ReadInteger(QStringLiteral("DISABLE"), QStringLiteral("DISABLEDTAG"), 0);
        Service.DISABLEDURL =
            ini.ReadString(QStringLiteral("DISABLE"), QStringLiteral("DISABLEDURL"), QString());
        const QString dealerFile = UserDataFolder() + QStringLiteral("net/Haendler.inf");
        DealerFileVersion =
            TIniFile(dealerFile)
                .ReadInteger(QStringLiteral("INFOS"), QStringLiteral("Version"), -1);
        // When the dealer file is missing and the catalogue offers fetching, an update is flagged.
        if (!QFileInfo::exists(dealerFile) && Info.fetching)
            UpdateRequired = true;
    }
    // The file counts the default choice from 1, so default 3 selects index 2. A value outside the
    // list selects the first entry, and an empty list selects -1.
    const int wanted = Info.default_ - 1;
    SelectedChoice = ChoiceList.isEmpty()                          ? -1
                     : (wanted >= 0 && wanted < ChoiceList.size()) ? wanted
                                                                   : 0;
    ReadCompat(ini);
    return true;
}

std::unique_ptr<TFormatSpecification> TCatalogue::ReadSection(const TTnTCustomIniFile& ini,
                                                              int number)
{
    const QString section = QString::number(number);
    const auto text = [&](const char* key, const QString& fallback = QString()) {
        return ini.ReadString(section, QLatin1String(key), fallback);
    };
    const auto decimal = [&](const char* key, double fallback) {
        return Tolerant(text(key), fallback);
    };
    const auto integer = [&](const char* key, int fallback) {
        return ini.ReadInteger(section, QLatin1String(key), fallback);
    };

    // Only a point separates the price's decimals; anything else is no price.
    const double price = ParsePointDecimal(text("price", QStringLiteral("leer")), 0.0);
    // A missing or non-point price gives 0. A price that is zero, negative or NaN yields no format
    // for the section.
    if (!(price > 0))
        return nullptr;

    const TLanguageManager& language = Manager();
    auto format = std::make_unique<TFormatSpecification>();
    TFormatSpecification& f = *format;
    f.SortNumber = number;
    f.Name = language.Expand(text("name"));
    f.CatalogueName = f.Name;
    f.Price = price;
    f.Price1 = decimal("price1", 0);
    f.Price2 = decimal("price2", 0);
    f.Price3 = decimal("price3", 0);
    f.Price4 = decimal("price4", 0);
    // Each limit is read with the price of its own tier, so a tier without a price never starts.
    f.Limit1 = Limit(ini, section, "limit1", f.Price1);
    f.Limit2 = Limit(ini, section, "limit2", f.Price2);
    f.Limit3 = Limit(ini, section, "limit3", f.Price3);
    f.Limit4 = Limit(ini, section, "limit4", f.Price4);
    f.ArticleId = text("id").trimmed();
    f.Key = f.ArticleId;
    f.ArticleId1 = text("id1", QStringLiteral("0")).trimmed();
    f.ArticleId2 = text("id2", QStringLiteral("0")).trimmed();
    f.ArticleId3 = text("id3", QStringLiteral("0")).trimmed();
    f.ArticleId4 = text("id4", QStringLiteral("0")).trimmed();
    f.WidthFormat = quint8(std::clamp(integer("round", 1), 1, 2));
    // Sizes from the file are divided by ten before RequiredPixelWidth multiplies them by
    // DotsPerCm: width 100 at 120 gives 1200 pixels.
    f.Width = decimal("width", 0) / 10;
    f.Height = decimal("height", 0) / 10;
    f.QualityPixels1 = integer("q1", 600000);
    f.QualityPixels2 = integer("q2", 240000);
    f.QualityPercent1 = integer("p1", 40);
    f.QualityPercent2 = integer("p2", 20);
    f.ProductType = text("type", QStringLiteral("standard"));
    f.Category1 = language.Expand(text("kat1"));
    f.Category2 = language.Expand(text("kat2"));
    f.Category3 = language.Expand(text("kat3"));
    f.Category4 = language.Expand(text("kat4"));
    f.ProductGroup = integer("pgroup", 0);
    f.PixelWidth = integer("sizex", 0);
    f.PixelHeight = integer("sizey", 0);
    const double maxSize = decimal("maxsize", -1);
    // A missing or negative maxsize means 65535, which is not divided.
    f.MaxSize = maxSize < 0 ? 65535 : maxSize / 10;
    f.Weight = decimal("weight", 0);
    // With the dealer flag, the catalogue's dpi is turned into dots per centimetre, e.g. 300 /
    // 2.54 rounds to 118; otherwise 120 is used.
    f.DotsPerCm = Individualization().Flag(QStringLiteral("CS_EXTERNALDPI"))
                      ? int(std::lround(integer("dpi", 300) / 2.54))
                      : 120;

    f.TierMode = quint8(integer("tiermode", 0));
    f.MinimumCount = integer("minimum", -1);
    f.MaximumCount = integer("maximum", -1);
    // The range comes from the file only when both values read as numbers, and absent keys read as
    // 0. An unreadable value in either falls back to Height and Height2.
    const std::optional<double> minHeight = Decimal(text("minheight", QStringLiteral("0.0")));
    const std::optional<double> maxHeight = Decimal(text("maxheight", QStringLiteral("0.0")));
    f.Surface = quint8(std::clamp(integer("surface", 0), 0, 255));
    f.Group = integer("group", 0);
    // This runs before the fallback below, so MaxHeight receives Height2 after a zero has already
    // been replaced by Height.
    f.SetHeight2(decimal("height2", 0) / 10);
    if (minHeight && maxHeight) {
        f.MinHeight = *minHeight / 10;
        f.MaxHeight = *maxHeight / 10;
    } else {
        f.MinHeight = f.Height;
        f.MaxHeight = f.Height2;
    }

    f.LayoutKind = integer("layout", 0);
    f.LayoutLocation = text("layoutLocation");
    return format;
}

void TCatalogue::Adopt(std::unique_ptr<TFormatSpecification> format, quint8 surface)
{
    TFormatSpecification* raw = format.get();
    Owned.push_back(std::move(format));
    // A format is offered when no surface is asked for, when it has none, or when its surface (at
    // most 15) is the one asked for. Other formats are only indexed by key, so FindFormat still
    // finds them.
    const bool offered =
        surface == 0 || raw->Surface == 0 || (raw->Surface <= 15 && raw->Surface == surface);
    if (offered) {
        Register(raw);
    } else if (!Index.contains(raw->Key)) {
        Index.insert(raw->Key, raw);
    }
}

void TCatalogue::Register(TFormatSpecification* format)
{
    // The first format of a key stays in Index; later duplicates are not indexed.
    if (!Index.contains(format->Key))
        Index.insert(format->Key, format);
    if (format->Category1.isEmpty()) {
        ChoiceList.append({format->Name, format});
        return;
    }
    // A categorized format takes its category as Name. Only the first format of a category creates
    // the choice entry and the category list; later ones add only a new subcategory, and the first
    // format of each Category2 name wins.
    format->Name = format->Category1;
    int category = Categories.IndexOf(format->Category1);
    if (category < 0) {
        Categories.Add(format->Category1, format);
        ChoiceList.append({format->Category1, format});
        category = int(Categories.Names.size()) - 1;
    }
    TCathegoryList& subcategories = *Categories.Objects[category];
    if (!format->Category2.isEmpty() && subcategories.IndexOf(format->Category2) < 0)
        subcategories.Add(format->Category2, format);
}

void TCatalogue::ReadInfo(const TTnTCustomIniFile& ini)
{
    const QString info = QStringLiteral("INFO");
    const auto decimal = [&](const char* key) {
        return Tolerant(ini.ReadString(info, QLatin1String(key), QString()), 0);
    };
    const TIndividualization& dealer = Individualization();
    Info.shopname = ini.ReadString(info, QStringLiteral("shopname"), QString());
    Info.pricetransfer = decimal("pricetransfer");
    Info.priceshipping = decimal("priceshipping");
    Info.maxtrfs = ini.ReadInteger(info, QStringLiteral("maxtrfs"), 20);
    Info.version = ini.ReadInteger(info, QStringLiteral("version"), 0);
    Info.default_ = ini.ReadInteger(info, QStringLiteral("default"), 1);
    QString currency = dealer.Value(QStringLiteral("name"));
    if (currency.isEmpty())
        currency = QStringLiteral("DM");
    Info.currency = ini.ReadString(info, QStringLiteral("currency"), currency);
    Info.uncompressed = ini.ReadInteger(info, QStringLiteral("uncompressed"), 0);
    Info.startshippingcosts = decimal("startshippingcosts");
    Info.startpaymentcosts = decimal("startpaymentcosts");
    Info.mailorder = ini.ReadBool(info, QStringLiteral("mailorder"), true);
    Info.fetching = ini.ReadBool(info, QStringLiteral("fetching"), true);
    // At least one way of delivery stays on: if both are off, mail order is switched back on.
    if (!Info.mailorder && !Info.fetching)
        Info.mailorder = true;
    Info.picupprices = ini.ReadBool(info, QStringLiteral("picupprices"), false);
    Info.orderoncd = ini.ReadBool(info, QStringLiteral("orderoncd"), false);
    // The dealer can switch external editing on for every catalogue.
    Info.kelvo = dealer.Flag(QStringLiteral("CS_USEKELVO"))
                 || ini.ReadBool(info, QStringLiteral("kelvo"), false);
    Info.url = ini.ReadString(info, QStringLiteral("url"), QString());
}

void TCatalogue::ReadCompat(const TTnTCustomIniFile& ini)
{
    // COMPAT0, COMPAT1 and so on are read until a value has no semicolon, which includes a missing
    // key. A non-numeric first group skips the entry. "3;5,1" stores "3-5" and "1-3", so
    // IsCompatible matches a pair in either order.
    for (int n = 0;; ++n) {
        const QString value =
            ini.ReadString(QStringLiteral("COMPAT"), QStringLiteral("COMPAT%1").arg(n), QString());
        const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            break;
        bool ok = false;
        const int first = value.left(semicolon).trimmed().toInt(&ok);
        if (!ok)
            continue;
        for (const QString& item : value.mid(semicolon + 1).split(QLatin1Char(','))) {
            const int other = item.trimmed().toInt(&ok);
            if (ok)
                Compat.insert(QStringLiteral("%1-%2")
                                  .arg(std::min(first, other))
                                  .arg(std::max(first, other)));
        }
    }
}

TFormatSpecification* TCatalogue::FindFormat(const QString& key) const
{
    // "0" is the default tier article id, so it never finds a format.
    if (key.isEmpty() || key == QLatin1String("0"))
        return nullptr;
    if (TFormatSpecification* exact = Index.value(key))
        return exact;
    // Otherwise the first indexed format whose key or tier article id equals the text is taken, in
    // Index's iteration order.
    return FindFormatByArticle(key);
}

TFormatSpecification* TCatalogue::FindFormatByArticle(const QString& article) const
{
    for (TFormatSpecification* format : Index) {
        if (format->Key == article || format->ArticleId1 == article || format->ArticleId2 == article
            || format->ArticleId3 == article || format->ArticleId4 == article)
            return format;
    }
    return nullptr;
}

bool TCatalogue::HasSubcategory(const QString& article) const
{
    const TFormatSpecification* format = FindFormat(article);
    return format && !format->Category2.isEmpty();
}

TFormatSpecification* TCatalogue::FindOrderedTwin(const QString& key) const
{
    TFormatSpecification* format = FindFormat(key);
    if (!format)
        return nullptr;
    // A categorized format's Name is its category, so a twin there is another indexed format of
    // that category that already has orders. Without one, the format itself is returned.
    for (TFormatSpecification* twin : Index)
        if (twin->Name == format->Name && twin->OrderedCount > 0)
            return twin;
    return format;
}

void TCatalogue::RecountOrderedPrints(const QList<QPair<QString, int>>& items)
{
    // Counts restart from zero, so every ordered item must be passed. Unknown keys are ignored.
    for (TFormatSpecification* format : Index)
        format->SetOrderedCount(0);
    for (const auto& [key, copies] : items)
        if (TFormatSpecification* format = FindFormat(key))
            format->SetOrderedCount(format->OrderedCount + copies);
}

bool TCatalogue::IsCompatible(int groupA, int groupB) const
{
    return Compat.contains(
        QStringLiteral("%1-%2").arg(std::min(groupA, groupB)).arg(std::max(groupA, groupB)));
}

QStringList TCatalogue::SubcategoryNames(const TFormatSpecification& format) const
{
    if (format.Category1.isEmpty())
        return {};
    const int category = Categories.IndexOf(format.Category1);
    if (category < 0)
        return {};
    QStringList names = Categories.Objects[category]->Names;
    // Only layout kind 1 sorts its subcategories; other kinds keep the order in which they were
    // added.
    if (format.LayoutKind == 1)
        names.sort(Qt::CaseSensitive);
    return names;
}

TFormatSpecification* TCatalogue::FormatForChoice(int entry, const QString& subcategory) const
{
    if (entry < 0 || entry >= ChoiceList.size())
        return nullptr;
    TFormatSpecification* format = ChoiceList.at(entry).Format;
    // Uncategorized formats, an empty subcategory and an unknown subcategory all give the choice's
    // own format.
    if (!format || format->Category1.isEmpty() || subcategory.isEmpty())
        return format;
    const int category = Categories.IndexOf(format->Category1);
    if (category < 0)
        return format;
    const TCathegoryList& subcategories = *Categories.Objects[size_t(category)];
    const int sub = subcategories.IndexOf(subcategory);
    return sub < 0 ? format : subcategories.Objects[size_t(sub)]->Format;
}

int TCatalogue::ChoiceIndexOf(const TFormatSpecification& format) const
{
    for (int entry = 0; entry < ChoiceList.size(); ++entry) {
        const TFormatSpecification* shown = ChoiceList.at(entry).Format;
        // Every format of a category maps to that category's entry, since only the first format of
        // a category has one.
        if (shown == &format
            || (!format.Category1.isEmpty() && shown && shown->Category1 == format.Category1))
            return entry;
    }
    return -1;
}

TCatalogue& Catalogue()
{
    std::unique_ptr<TCatalogue>& instance = Instance();
    // After ResetCatalogue, the next call builds an empty catalogue, and references taken before
    // the reset must not be used.
    if (!instance)
        instance = std::make_unique<TCatalogue>();
    return *instance;
}

void ResetCatalogue()
{
    Instance().reset();
}

} // namespace ovo
