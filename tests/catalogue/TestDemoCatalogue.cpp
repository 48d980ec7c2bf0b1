// The demo lab's catalogue in data/lab must load as a lab would mean it: a slip in the file
// (a comma price, a lost section, a clashing article number) silently drops products.
#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <set>
#include <stdexcept>
#include <string>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

const QString LabFolder = QStringLiteral(OVO_SOURCE_DIR "/data/lab/");

bool CopyInto(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(source, target);
}

class DemoCatalogueTest : public OvoTest {
protected:
    void SetUp() override
    {
        const QString net = DataFolder(QStringLiteral("net"));
        for (const char* name : {"Formate.inf", "Haendler.inf"})
            ASSERT_TRUE(CopyInto(LabFolder + QStringLiteral("net/") + QLatin1String(name),
                                 net + QLatin1String(name)))
                << name;
        const QString layouts = LabFolder + QStringLiteral("layouts/");
        QDirIterator it(layouts, QDir::Files, QDirIterator::Subdirectories);
        int copied = 0;
        while (it.hasNext()) {
            const QString file = it.next();
            ASSERT_TRUE(CopyInto(file, LayoutsFolder() + file.mid(layouts.size())))
                << file.toStdString();
            ++copied;
        }
        // The photo books (info.xml and two packages), the calendar and the card families.
        ASSERT_EQ(copied, 7) << "run data/lab/make-layouts.py";
    }

    static const TFormatSpecification& Find(const char* key)
    {
        const TFormatSpecification* format = Catalogue().FindFormat(QLatin1String(key));
        if (!format)
            throw std::runtime_error(std::string("no format ") + key);
        return *format;
    }

    static QStringList Labels()
    {
        QStringList labels;
        for (const TChoiceEntry& entry : Catalogue().ChoiceList)
            labels << entry.Label;
        return labels;
    }
};

} // namespace

TEST_F(DemoCatalogueTest, EveryProductFamilyAndShopSettingArrives)
{
    TCatalogue& catalogue = Catalogue();
    ASSERT_TRUE(catalogue.LoadCatalogue());
    EXPECT_FALSE(catalogue.UpdateRequired);

    // 19 sections with a price and the two photo books of the family section.
    const QList<TFormatSpecification*> formats = catalogue.Formats();
    EXPECT_EQ(formats.size(), 21);
    std::set<int> tierModes;
    for (const TFormatSpecification* f : formats) {
        tierModes.insert(f->TierMode);
        // Tiers must start one after another; a tier price whose limit was lost never applies.
        const double prices[] = {f->Price1, f->Price2, f->Price3, f->Price4};
        const int limits[] = {f->Limit1, f->Limit2, f->Limit3, f->Limit4};
        const QString articles[] = {f->ArticleId1, f->ArticleId2, f->ArticleId3, f->ArticleId4};
        int previous = 1;
        for (int k = 0; k < 4; ++k) {
            if (prices[k] <= 0)
                continue;
            EXPECT_GT(limits[k], previous) << f->Key.toStdString() << " tier " << k + 1;
            EXPECT_LT(limits[k], TFormatSpecification::NeverLimit) << f->Key.toStdString();
            EXPECT_LT(prices[k], f->Price) << f->Key.toStdString() << " tier " << k + 1;
            previous = limits[k];
            // A tier's article number that is another format's key bills the wrong product.
            const TFormatSpecification* billed = catalogue.FindFormat(articles[k]);
            EXPECT_EQ(billed ? billed->Key.toStdString() : std::string(), f->Key.toStdString())
                << articles[k].toStdString();
        }
    }
    EXPECT_EQ(tierModes, std::set<int>({0, 1}));

    const TFormatSpecification& print = Find("104");
    EXPECT_EQ(print.Name, QStringLiteral("10 x 15 cm gl\u00e4nzend")) << "read as Windows-1252";
    EXPECT_DOUBLE_EQ(print.Width, 10.2);
    EXPECT_DOUBLE_EQ(print.Price4, 0.13);
    EXPECT_EQ(print.Limit4, 500);
    EXPECT_EQ(Find("101").MinimumCount, 5);
    EXPECT_EQ(Find("112").MaximumCount, 50);

    const TFormatSpecification& panorama = Find("301");
    EXPECT_TRUE(panorama.IsVariable());
    EXPECT_LE(panorama.MinHeight, panorama.Height);
    EXPECT_GT(panorama.Height2, panorama.Height);
    EXPECT_GE(panorama.MaxHeight, panorama.Height2);

    ASSERT_TRUE(catalogue.LayoutFamilies.contains(QStringLiteral("501")));
    const struct {
        const char* Key;
        const char* Subcategory;
        int Listed;
    } books[] = {{"501S1", "A4 Hochformat", 1}, {"501S2", "Quadratisch 20 x 20", 2}};
    for (const auto& book : books) {
        const TFormatSpecification& product = Find(book.Key);
        EXPECT_EQ(product.LayoutKind, 1) << book.Key;
        EXPECT_EQ(product.Category1, QStringLiteral("Fotobuch")) << book.Key;
        EXPECT_EQ(product.Category2, QLatin1String(book.Subcategory)) << book.Key;
        EXPECT_EQ(product.ArticleId1, QStringLiteral("5011S") + product.LayoutId) << book.Key;
        EXPECT_EQ(product.LayoutListId, book.Listed) << "the package's entry in info.xml";
    }

    EXPECT_EQ(catalogue.Categories.Names, QStringList({"Poster", "Fotogeschenke", "Fotobuch"}));
    EXPECT_EQ(catalogue.SubcategoryNames(Find("203")),
              QStringList({"40 x 60 cm", "50 x 70 cm", "60 x 90 cm"}));
    EXPECT_EQ(catalogue.SubcategoryNames(Find("401")),
              QStringList({"Fototasse", "Wandkalender A4", "Mauspad"}));
    // Twelve prints, the panorama and one entry per category.
    EXPECT_EQ(catalogue.ChoiceList.size(), 16);
    EXPECT_EQ(catalogue.SelectedChoice, 0);

    EXPECT_TRUE(catalogue.IsCompatible(2, 1));
    EXPECT_TRUE(catalogue.IsCompatible(1, 3));
    EXPECT_TRUE(catalogue.IsCompatible(3, 2)) << "the second COMPAT line";
    EXPECT_FALSE(catalogue.IsCompatible(1, 4)) << "photo books are ordered on their own";

    EXPECT_EQ(catalogue.Info.shopname, QStringLiteral("Fotohaus Lindenberg"));
    EXPECT_EQ(catalogue.Info.currency, QStringLiteral("EUR"));
    EXPECT_DOUBLE_EQ(catalogue.Info.pricetransfer, 1.5);
    EXPECT_DOUBLE_EQ(catalogue.Info.priceshipping, 4.95);
    EXPECT_TRUE(catalogue.Info.mailorder);
    EXPECT_TRUE(catalogue.Info.fetching);
    EXPECT_TRUE(catalogue.Info.url.endsWith(QStringLiteral(".example/")));
    EXPECT_EQ(catalogue.CdAddress.size(), 4);
    EXPECT_EQ(catalogue.DealerFileVersion, 1);
}

TEST_F(DemoCatalogueTest, MattFilterHidesTheGlossyTwinsButFindsThem)
{
    TCatalogue& catalogue = Catalogue();
    ASSERT_TRUE(catalogue.LoadCatalogue(1));

    std::set<int> mattGroups;
    std::set<int> glossyGroups;
    for (const TFormatSpecification* f : catalogue.Formats()) {
        if (f->Surface == 1)
            mattGroups.insert(f->Group);
        else if (f->Surface == 2)
            glossyGroups.insert(f->Group);
    }
    EXPECT_EQ(mattGroups.size(), 6u);
    EXPECT_EQ(mattGroups, glossyGroups) << "every print comes in both surfaces";

    for (const TChoiceEntry& entry : catalogue.ChoiceList)
        EXPECT_NE(entry.Format->Surface, 2) << entry.Label.toStdString();
    EXPECT_EQ(Labels().size(), 10) << Labels().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(Labels().contains(QStringLiteral("Panorama 10 cm"))) << "any surface";
    const TFormatSpecification& glossy = Find("110");
    EXPECT_EQ(glossy.Surface, 2);
    EXPECT_EQ(glossy.Group, Find("109").Group);
}
