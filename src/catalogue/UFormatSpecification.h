#pragma once

#include "foundation/PXmlModel.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <climits>
#include <memory>
#include <vector>

namespace ovo {

class TTnTCustomIniFile;

// One print product of the catalogue. Lengths are in centimetres (the file gives millimetres).
class TFormatSpecification {
public:
    static constexpr int NeverLimit = INT_MAX;       // a tier that never starts
    static constexpr double ErrorPrice = 9999.99;    // what a failed price operation gives
    static constexpr double ErrorTierPrice = 9999.9; // what a failed TierUnitPrice gives

    QString Name;          // translated; a registered format takes its Category1
    QString CatalogueName; // translated catalogue name, kept through registration
    double Price = 0;      // tier 0
    double Price1 = 0, Price2 = 0, Price3 = 0, Price4 = 0;
    int Limit1 = 100000, Limit2 = 100000, Limit3 = 100000, Limit4 = 100000;
    QString ArticleId;
    QString LayoutId;
    QString Key; // ArticleId, for a layout product ArticleId + "S" + LayoutId
    QString ArticleId1 = QStringLiteral("0"), ArticleId2 = QStringLiteral("0"),
            ArticleId3 = QStringLiteral("0"), ArticleId4 = QStringLiteral("0");
    quint8 WidthFormat = 1; // 1 whole centimetres, 2 one decimal
    double Width = 0;       // cm
    double Height = 0;      // cm
    double Height2 = 0;     // cm; equals Height unless the format is variable
    int QualityPixels1 = 600000, QualityPixels2 = 240000;
    int QualityPercent1 = 40, QualityPercent2 = 20; // good above 1, acceptable above 2
    int OrderedCount = 0;
    QString ProductType = QStringLiteral("standard");
    QString Category1, Category2, Category3, Category4;
    int ProductGroup = 0;
    int PixelWidth = 0, PixelHeight = 0; // 0: from size and resolution
    double MaxSize = 65535;              // cm
    double Weight = 0;
    int MinimumCount = -1, MaximumCount = -1; // -1 or 0: no bound
    quint8 TierMode = 0;                      // 0 whole quantity at one tier, else progressive
    int DotsPerCm = 120;
    int SortNumber = 0;                  // catalogue section
    double MinHeight = 0, MaxHeight = 0; // cm
    int Group = 0;
    quint8 Surface = 0; // 0: any
    int LayoutKind = 0; // 0 format, 1 layout product, 2 fixed product, 3 layout family
    int PackageNumber = -1;
    int LayoutListId = -1; // -1 none, -2 unreadable
    QString LayoutLocation;
    QString PackageFile;
    std::shared_ptr<TPXmlDocument> Definition; // product definition of a layout product

    int RequiredPixelWidth() const;
    int RequiredPixelHeight() const;
    int RequiredShortSide() const;
    QString DisplayLabel() const;
    bool IsVariable() const;
    void SetHeight2(double height);
    void SetOrderedCount(int count);
    // The start of a layout product: the catalogue fields, without range, group, surface,
    // definition and package.
    std::unique_ptr<TFormatSpecification> CopyForLayout() const;

    // Scale prices. Tier k (1 to 4) starts at TierStart(k): its limit, or the start of a later
    // tier when that comes first, so that tiers never overlap (a tier without price has no
    // limit and would otherwise swallow the tiers after it). The operations never raise;
    // a failure (a price that is no number, a count outside the quantity) gives the error
    // amount.
    int TierStart(int k) const;
    double UnitPrice(int quantity) const;
    // k 1 to 4: the price of the last quantity before tier k; 5: of the largest quantity.
    double TierUnitPrice(int k) const;
    double TotalPrice(int quantity) const;
    // Progressive tiers; the free prints are taken from the lowest tiers first.
    double ProgressivePrice(int quantity, int free) const;
    // The price of count prints when total prints of this format are in the order.
    double SharePrice(int total, int count) const;
    // How TotalPrice comes about: prints and unit price per tier billed, lowest first (one
    // part unless the tiers are progressive).
    struct TPricePart {
        int Count;
        double UnitPrice;
    };
    QList<TPricePart> PriceParts(int quantity) const;
    // The article billed for a quantity, never with the layout suffix.
    QString ArticleIdFor(int quantity) const;
    QString TierArticleId(int k) const;
};

// Names with an object each: the category index (Category1 → its sub-categories) and, one
// level down, Category2 → the first format of that pair.
class TCathegoryList {
public:
    explicit TCathegoryList(TFormatSpecification* format = nullptr)
        : Format(format)
    {
    }

    int IndexOf(const QString& name) const { return int(Names.indexOf(name)); }
    TCathegoryList* Add(const QString& name, TFormatSpecification* format);

    QStringList Names;
    std::vector<std::unique_ptr<TCathegoryList>> Objects;
    TFormatSpecification* Format; // the format that created the entry
};

// One entry of the format box: a format, or the first format of a category.
struct TChoiceEntry {
    QString Label;
    TFormatSpecification* Format = nullptr;
};

// Section INFO of the catalogue: the dealer's shop data.
struct TCatalogueInfo {
    QString shopname;
    double pricetransfer = 0; // flat fee per order
    double priceshipping = 0;
    int maxtrfs = 20; // JPEG quality factor while sending optimised
    int version = 0;
    int default_ = 1; // 1-based choice entry selected at start ("default")
    QString currency;
    int uncompressed = 0;
    double startshippingcosts = 0;
    double startpaymentcosts = 0;
    bool mailorder = true;
    bool fetching = true;
    bool picupprices = false;
    bool orderoncd = false;
    bool kelvo = false;
    QString url;
};

// Section DISABLE: the lab can suspend ordering (2) or the program (3) with a message.
struct TServiceState {
    int DISABLED = 0;
    int DISABLEDTAG = 0; // the message's text number
    QString DISABLEDURL;
};

// The loaded catalogue: every format by key, the layout families, the categories and the
// entries the format box offers.
class TCatalogue {
public:
    TCatalogue();
    ~TCatalogue();

    static QString FileName(); // "Formate.inf" in the data folder "net"

    // Reads the catalogue; surface 0 offers every surface. Returns false when there is no
    // catalogue to read (missing or expired): an update is then required.
    bool LoadCatalogue(quint8 surface = 0, bool formatsOnly = false);

    TFormatSpecification* FindFormat(const QString& key) const;
    TFormatSpecification* FindFormatByArticle(const QString& article) const;
    bool FormatExists(const QString& key) const { return FindFormat(key) != nullptr; }
    bool HasSubcategory(const QString& article) const;
    TFormatSpecification* FindOrderedTwin(const QString& key) const;
    // Every format's ordered count from the order's items (format key and copies each).
    void RecountOrderedPrints(const QList<QPair<QString, int>>& items);
    bool IsCompatible(int groupA, int groupB) const;
    QStringList SubcategoryNames(const TFormatSpecification& format) const;
    // The format box: the format behind a choice entry and, for a category, the sub-box's
    // name (the category's first format when the name is unknown); and back, the entry that
    // shows a format (-1 none).
    TFormatSpecification* FormatForChoice(int entry, const QString& subcategory) const;
    int ChoiceIndexOf(const TFormatSpecification& format) const;

    // Adds a read format to the index, the category index and the choice list.
    void Register(TFormatSpecification* format);

    // The formats in index order.
    QList<TFormatSpecification*> Formats() const { return Index.values(); }

    QList<TChoiceEntry> ChoiceList;
    int SelectedChoice = -1;
    TCathegoryList Categories;
    QMap<QString, TFormatSpecification*> LayoutFamilies;
    TCatalogueInfo Info;
    TServiceState Service;
    QStringList CdAddress;
    int DealerFileVersion = -1;
    bool UpdateRequired = false;

private:
    void Clear();
    bool Expired(const TTnTCustomIniFile& ini);
    std::unique_ptr<TFormatSpecification> ReadSection(const TTnTCustomIniFile& ini, int section);
    void ReadInfo(const TTnTCustomIniFile& ini);
    void ReadCompat(const TTnTCustomIniFile& ini);
    void Adopt(std::unique_ptr<TFormatSpecification> format, quint8 surface);

    std::vector<std::unique_ptr<TFormatSpecification>> Owned;
    QMap<QString, TFormatSpecification*> Index;
    QSet<QString> Compat;
    bool DeletedExpired = false; // an expired catalogue is deleted once per run
};

// The process-wide catalogue, empty until loaded.
TCatalogue& Catalogue();
void ResetCatalogue();

} // namespace ovo
