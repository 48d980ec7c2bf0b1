/*
 * Tests for reading, formatting and storing addresses. A fixture copies the German language file
 * into the program directory and installs a country lookup that knows only ids 276 and 40.
 * Addresses are read from parsed XML elements, from a store front answer given as text or as a
 * file, and from a settings tree. Most comparisons go through Fields, which joins the sixteen
 * shared fields into one string. Template and the store front ids are compared on their own
 * because Fields leaves them out.
 */
#include "environment/USettings.h"
#include "foundation/PXmlModel.h"
#include "ordering/UAddress.h"

#include "TempEnvironment.h"

#include <QFile>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

class AddressTest : public OvoTest {
protected:
    AddressTest()
    {
        QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
        // The lookup gives each known id a name, a zip length of 5 or 4, the value 1 and a
        // template. Only 276 has a template, so Austria can show that an empty template leaves the
        // address's default in place. Any other id gets std::nullopt, which is the unknown-country
        // case tested with 999.
        SetCountryLookup([](int id) -> std::optional<TAddressCountry> {
            if (id == 276)
                return TAddressCountry{276, QStringLiteral("Deutschland"), 5, 1,
                                       QStringLiteral("$TITLE\\n$FIRSTNAME $NAME\\n$ZIP $CITY")};
            if (id == 40)
                return TAddressCountry{40, QStringLiteral("Österreich"), 4, 1, QString()};
            return std::nullopt;
        });
    }
    // Installs an empty lookup again so the two test countries are not seen by tests outside this
    // fixture.
    ~AddressTest() override { SetCountryLookup({}); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. On a parse failure the parser is still returned, and the caller's NodeAt
    // lookup then fails its own check.
    static std::unique_ptr<TPXmlParser> Parse(const QByteArray& text)
    {
        auto parser = std::make_unique<TPXmlParser>();
        EXPECT_TRUE(parser->ParseString(text)) << text.toStdString();
        return parser;
    }

    // Joins with '|' so a field that moved or went empty changes the string at a visible spot.
    // Land and State are numbers and go in as their decimal text. Template, VendorId, PickupId and
    // StoreFrontId are not part of it.
    static QString Fields(const TAddress& a)
    {
        return QStringList{a.Title,
                           a.FirstName,
                           a.Name,
                           a.AddressLine1,
                           a.AddressLine2,
                           a.AddressLine3,
                           a.Zip,
                           a.City,
                           QString::number(a.Land),
                           a.LandText,
                           QString::number(a.State),
                           a.StateText,
                           a.Phone,
                           a.Fax,
                           a.EMail,
                           a.Info}
            .join(QLatin1Char('|'));
    }
};

// Every field has a value except ADDRESSLINE3. That empty element shows up as the '||' between
// "Eingang B" and "12345" in the expected string. LAND 40 is the country with no template, and
// LANDTEXT "AT" is the text that the lookup's name is expected to replace.
const QByteArray ShopElement = "<SHOP><TITLE>Fotohaus</TITLE><FIRSTNAME>Anna</FIRSTNAME>"
                               "<NAME>Berg</NAME><ADDRESSLINE1>Markt 1</ADDRESSLINE1>"
                               "<ADDRESSLINE2>Eingang B</ADDRESSLINE2><ADDRESSLINE3/>"
                               "<ZIP>12345</ZIP><CITY>Lindenberg</CITY><LAND>40</LAND>"
                               "<LANDTEXT>AT</LANDTEXT><STATE>9</STATE>"
                               "<STATETEXT>Tirol</STATETEXT><PHONE>0800 1</PHONE>"
                               "<FAX>0800 2</FAX><EMAIL>shop@example.org</EMAIL>"
                               "<INFO>Mo-Fr</INFO></SHOP>";

} // namespace

TEST_F(AddressTest, ReadsAnElementAndTakesTheCountrysNameAndTemplate)
{
    const auto parser = Parse(ShopElement);
    const TPXmlNode* element = parser->Document->NodeAt(QStringLiteral("/SHOP"));
    ASSERT_TRUE(element);
    const TShop shop(*element);
    // Austria has no template of its own: the default stays; its name replaces the text read.
    EXPECT_EQ(Fields(shop), QStringLiteral("Fotohaus|Anna|Berg|Markt 1|Eingang B||12345|"
                                           "Lindenberg|40|Österreich|9|Tirol|0800 1|0800 2|"
                                           "shop@example.org|Mo-Fr"));
    // Compared with a default-built TAddress rather than a literal, so the test does not depend on
    // what the default template says.
    EXPECT_EQ(shop.Template, TAddress().Template);

    // Only the country id changes, so any difference from the Austrian case comes from the
    // lookup's answer for 276.
    const auto german = Parse(QByteArray(ShopElement).replace("<LAND>40", "<LAND>276"));
    const TPickupAddress pickup(*german->Document->NodeAt(QStringLiteral("/SHOP")));
    EXPECT_EQ(pickup.LandText, QStringLiteral("Deutschland"));
    // The template written with "\\n" holds a backslash and an n, not a newline. AsText(false) is
    // expected to turn each of those into "\r". The template has no address lines, so Markt 1 and
    // Eingang B are not in the result.
    EXPECT_EQ(pickup.AsText(false), QStringLiteral("Fotohaus\rAnna Berg\r12345 Lindenberg"));

    // A country the lists do not know leaves name and template as read.
    const auto unknown = Parse(QByteArray(ShopElement).replace("<LAND>40", "<LAND>999"));
    const TAddress address(*unknown->Document->NodeAt(QStringLiteral("/SHOP")));
    EXPECT_EQ(address.LandText, QStringLiteral("AT"));
    EXPECT_EQ(address.Land, 999);
}

// An id that is missing or no number keeps its value; the fields after it are still read.
TEST_F(AddressTest, AGarbledIdDoesNotLoseTheFieldsAfterIt)
{
    // Mixed-case tags EMail and Info sit after the bad LAND value. They show that a failed number
    // does not stop the read and that these tag names are matched as written here.
    const auto parser = Parse("<S><NAME>Berg</NAME><LAND>x1</LAND><PHONE>0800</PHONE>"
                              "<EMail>a@b.c</EMail><Info>Mo-Fr</Info></S>");
    TAddress address;
    address.Land = 7;
    address.ReadElement(*parser->Document->NodeAt(QStringLiteral("/S")));
    EXPECT_EQ(address.Land, 7);
    // State is not in the element, so it keeps its default of 0, just as Land keeps the 7 set
    // before the read.
    EXPECT_EQ(address.State, 0);
    EXPECT_EQ(address.Phone, QStringLiteral("0800"));
    EXPECT_EQ(address.EMail, QStringLiteral("a@b.c"));
    EXPECT_EQ(address.InfoText(), QStringLiteral("Mo-Fr"));
    // With the German language file loaded, the test expects the %343 marker to be replaced by a
    // text from that file, while the rest of the Info text stays as it is.
    address.Info = QStringLiteral("%343: 2 EUR");
    EXPECT_EQ(address.InfoText(), QStringLiteral("Bearbeitungspauschale: 2 EUR"));
}

TEST_F(AddressTest, StoreFrontAnswerAsTextOrFile)
{
    // TITLE has a value that must not arrive, the name is form-encoded, and LAND 276 brings both
    // the country name and the template from the lookup.
    const QByteArray answer = "<?xml version=\"1.0\"?><DATA><STOREFRONT><TITLE>ignored</TITLE>"
                              "<NAME>Foto%20Nord</NAME><CITY>Kiel</CITY><LAND>276</LAND>"
                              "<ZIP>24103</ZIP></STOREFRONT></DATA>";
    TStoreFrontAddress fromText;
    ASSERT_TRUE(fromText.ReadStoreFrontText(answer));
    EXPECT_EQ(fromText.Name, QStringLiteral("Foto Nord")) << "values are form-decoded";
    EXPECT_EQ(fromText.Title, QString()) << "a store front has no title";
    EXPECT_EQ(fromText.LandText, QStringLiteral("Deutschland"));
    EXPECT_EQ(fromText.Template, QStringLiteral("$TITLE\\n$FIRSTNAME $NAME\\n$ZIP $CITY"));

    TStoreFrontAddress fromFile;
    // The same answer is written to a file, so reading text and reading a file must give identical
    // fields.
    ASSERT_TRUE(fromFile.ReadStoreFrontFile(Env.WriteFile(QStringLiteral("sf.xml"), answer)));
    EXPECT_EQ(Fields(fromFile), Fields(fromText));

    // Neither a broken answer nor a file name given as text is read; the fields stay.
    const struct {
        const char* What;
        std::function<bool(TStoreFrontAddress&)> Read;
    } failures[] = {
        {"malformed", [](TStoreFrontAddress& a) { return a.ReadStoreFrontText("<DATA><STORE"); }},
        {"no store front",
         [](TStoreFrontAddress& a) { return a.ReadStoreFrontText("<DATA><X/></DATA>"); }},
        {"a path is no answer",
         [&](TStoreFrontAddress& a) {
             // The reference capture is needed for Env. The text handed in is the file's path,
             // which is not an XML answer, so the read must fail even though the file exists.
             return a.ReadStoreFrontText(Env.WriteFile(QStringLiteral("sf2.xml"), answer).toUtf8());
         }},
        {"missing file",
         [&](TStoreFrontAddress& a) {
             return a.ReadStoreFrontFile(Env.Root() + QStringLiteral("/none.xml"));
         }},
    };
    for (const auto& f : failures) {
        TStoreFrontAddress address;
        // Name is set first so each failing read can be checked for leaving earlier values
        // untouched, not just for returning false.
        address.Name = QStringLiteral("before");
        EXPECT_FALSE(f.Read(address)) << f.What;
        EXPECT_EQ(address.Name, QStringLiteral("before")) << f.What;
    }
}

TEST_F(AddressTest, FormatTextFillsEveryPlaceholderOnce)
{
    TPickupAddress address;
    address.Title = QStringLiteral("Fotohaus");
    address.FirstName = QStringLiteral("Anna");
    address.Name = QStringLiteral("Berg $CITY"); // a field's own text is never a placeholder
    address.AddressLine1 = QStringLiteral("Markt 1");
    address.AddressLine2 = QStringLiteral("B");
    address.AddressLine3 = QStringLiteral("C");
    address.Zip = QStringLiteral("12345");
    address.City = QStringLiteral("Lindenberg");
    address.StateText = QStringLiteral("Bayern");
    address.Phone = QStringLiteral("0800");
    address.EMail = QStringLiteral("shop@example.org");
    // A copy as the base type. Each template is formatted once through TPickupAddress and once
    // through TAddress, and the two columns of the table below differ only in $TITLE.
    TAddress plain = address;

    // The rows expect that placeholders match in any case ($name, $Zip) and that a placeholder
    // followed by letters ($NAMES) is filled with the letters kept. $TITLE is filled only by the
    // pickup address. [$EMAIL][$url] ends up as empty brackets even though EMail is set, and
    // "$$FAX 5$" comes back unchanged.
    const struct {
        const char* Template;
        const char* Pickup;
        const char* Plain;
    } cases[] = {
        {"$NAME $FIRSTNAME\\n$ADDRESSLINE1\\n$ZIP $CITY",
         "Berg $CITY Anna\\nMarkt 1\\n12345 Lindenberg",
         "Berg $CITY Anna\\nMarkt 1\\n12345 Lindenberg"},
        {"$name/$Zip/$zip", "Berg $CITY/12345/12345", "Berg $CITY/12345/12345"},
        {"$ADDRESSLINE1,$ADDRESSLINE2,$ADDRESSLINE3,$STATE,$PHONE", "Markt 1,B,C,Bayern,0800",
         "Markt 1,B,C,Bayern,0800"},
        {"[$EMAIL][$url]", "[][]", "[][]"},
        {"$TITLE: $NAMES", "Fotohaus: Berg $CITYS", "$TITLE: Berg $CITYS"},
        {"$$FAX 5$", "$$FAX 5$", "$$FAX 5$"},
    };
    for (const auto& c : cases) {
        address.Template = QString::fromUtf8(c.Template);
        plain.Template = address.Template;
        EXPECT_EQ(address.FormatText(), QString::fromUtf8(c.Pickup)) << c.Template;
        EXPECT_EQ(plain.FormatText(), QString::fromUtf8(c.Plain)) << c.Template;
    }

    address.Template = QStringLiteral("$TITLE\\n$NAME\\n$CITY");
    // The name holds markup characters and a literal backslash-n. In both outputs only the
    // template's \n becomes a break, "\r" or "<BR>". The name's markup is escaped only when AsText
    // is given true.
    address.Name = QStringLiteral("<b>Berg</b> & \\n Söhne");
    EXPECT_EQ(address.AsText(false),
              QStringLiteral("Fotohaus\r<b>Berg</b> & \\n Söhne\rLindenberg"));
    EXPECT_EQ(address.AsText(true), QStringLiteral("Fotohaus<BR>&lt;b&gt;Berg&lt;/b&gt; &amp; "
                                                   "\\n Söhne<BR>Lindenberg"));
}

TEST_F(AddressTest, StoreFrontKeptInTheSettingsTree)
{
    TStoreFrontAddress stored;
    stored.Info = QStringLiteral("Mo-Fr");
    stored.Template = QStringLiteral("$TITLE\\n$NAME");
    stored.VendorId = QStringLiteral("4711-9");
    stored.Title = QStringLiteral("Fotohaus");
    stored.Name = QStringLiteral("Berg");
    stored.FirstName = QStringLiteral("Anna");
    stored.AddressLine1 = QStringLiteral("Markt 1");
    stored.AddressLine2 = QStringLiteral("B");
    stored.AddressLine3 = QStringLiteral("C");
    stored.LandText = QStringLiteral("Deutschland");
    stored.StateText = QStringLiteral("Bayern");
    stored.Zip = QStringLiteral("12345");
    stored.City = QStringLiteral("Lindenberg");
    stored.Phone = QStringLiteral("0800 1");
    stored.Fax = QStringLiteral("0800 2");
    stored.EMail = QStringLiteral("shop@example.org");
    stored.PickupId = QStringLiteral("31");
    stored.StoreFrontId = QStringLiteral("SF7");
    stored.Land = 276;
    stored.State = 9;
    {
        TSettingsTree tree;
        stored.SaveToSettings(tree, QStringLiteral("StoreFront"), QStringLiteral("SF_"));
        tree.Sync();
    }

    TSettingsTree tree;
    // Shows the stored key names rather than the member names. LandText and StateText go under
    // SF_LAND and SF_STATE, the numeric ids go under SF_LANID and SF_STATEID, e-mail is spelled
    // SF_Email, and StoreFrontId is SF_SFID.
    const std::pair<const char*, const char*> keys[] = {
        {"SF_INFO", "Mo-Fr"},
        {"SF_VENDORID", "4711-9"},
        {"SF_LAND", "Deutschland"},
        {"SF_STATE", "Bayern"},
        {"SF_Email", "shop@example.org"},
        {"SF_PICKUPID", "31"},
        {"SF_SFID", "SF7"},
        {"SF_LANID", "276"},
        {"SF_STATEID", "9"},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(tree.ReadString(QStringLiteral("StoreFront"), QLatin1String(key), QString()),
                  QLatin1String(value))
            << key;

    TStoreFrontAddress loaded;
    loaded.LoadFromSettings(tree, QStringLiteral("StoreFront"), QStringLiteral("SF_"));
    EXPECT_EQ(Fields(loaded), Fields(stored));
    EXPECT_EQ(loaded.Template, stored.Template);
    EXPECT_EQ(loaded.VendorId, stored.VendorId);
    EXPECT_EQ(loaded.PickupId, stored.PickupId);
    EXPECT_EQ(loaded.StoreFrontId, stored.StoreFrontId);

    // Another prefix finds nothing and leaves the defaults.
    TStoreFrontAddress other;
    // Same section with prefix "X_": no key matches, so every field and the template must equal
    // those of freshly built objects.
    other.LoadFromSettings(tree, QStringLiteral("StoreFront"), QStringLiteral("X_"));
    EXPECT_EQ(Fields(other), Fields(TStoreFrontAddress()));
    EXPECT_EQ(other.Template, TAddress().Template);
}
