// Order files of studios and scripts: what is read, what is refused with the field named, and
// how the pictures reach the list.
#include "ordering/UOrderFile.h"

#include "CameraJpeg.h"
#include "OrderListFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vips/vips8>

using namespace ovo;
using ovo::test::TScriptedAnswerer;

namespace {

class OrderFileTest : public ovo::test::OrderListFixture {
protected:
    void SetUp() override
    {
        OrderListFixture::SetUp();
        // The list is built after the base SetUp so that it uses the Settings that SetUp prepared.
        // It starts with format "10" in the format box, and the example test checks that applying
        // an order leaves that choice as it was.
        List = std::make_unique<TOrderList>(Settings, PictureOpener(100));
        List->CurrentFormatKey = QStringLiteral("10");
    }

    // A grey picture of that size as stored, turned by the camera's orientation when given.
    QString Picture(const QString& relative, int width = 1500, int height = 1000,
                    int orientation = 1)
    {
        // A flat mid-grey, three-band picture (black plus 128 in every band). Its default size of
        // 1500 x 1000 is the size that the crop error messages quote.
        const vips::VImage pixels =
            vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 128;
        QByteArray bytes = ovo::test::JpegBytes(pixels);
        // Orientation 1 keeps the plain bytes. Any other value passes the picture through
        // WithStamp together with a small 160 x 120 JPEG and that orientation, which is how the
        // crop test gets a picture that reads as 300 x 400 upright.
        if (orientation != 1) {
            const vips::VImage stamp =
                vips::VImage::black(160, 120, vips::VImage::option()->set("bands", 3)) + 64;
            bytes = ovo::test::WithStamp(bytes, ovo::test::JpegBytes(stamp), orientation);
        }
        // Pictures go below "order/", the same folder as ORDER.json, so relative "file" values
        // such as "a.jpg" resolve to them.
        return Env.WriteFile(QStringLiteral("order/") + relative, bytes);
    }

    QString WriteOrder(const QByteArray& json)
    {
        return Env.WriteFile(QStringLiteral("order/ORDER.json"), json);
    }

    // A customer and these pictures (the inside of the list), plus further top-level fields.
    static QByteArray Order(const QString& pictures, const QString& more = QString())
    {
        // QString::arg with two strings puts the pictures into %1 and the extra text into %2.
        // Because %2 follows the customer object directly, the extra text must begin with a comma
        // to stay valid JSON. Empty pictures give "pictures": [].
        return QStringLiteral(R"({"customer": {"name": "Muster", "country": "DE"}%2,
 "pictures": [%1]})")
            .arg(pictures, more)
            .toUtf8();
    }

    // Every read overwrites the same ORDER.json and then reads it back through its path, so
    // relative picture paths always resolve against "order/".
    TOrderFileReading Read(const QByteArray& json) { return ReadOrderFile(WriteOrder(json)); }

    // A refused file fails the test and prints the error text, but an empty TOrderFile is still
    // returned so that the later assertions report their failures instead of dereferencing an
    // empty result.
    TOrderFile ReadGood(const QByteArray& json)
    {
        TOrderFileReading reading = Read(json);
        EXPECT_TRUE(reading.Order) << qPrintable(reading.Error.Text());
        return reading.Order ? *reading.Order : TOrderFile();
    }
};

// A dealer whose prints take their height from the cropping type and the crop.
class OrderFileAlwaysCropTest : public OrderFileTest {
protected:
    // Overrides the fixture's dealer keys with this single key set to 1, ended by CR LF.
    QString DealerKeys() const override { return QStringLiteral("CS_INTELLIGENTALWAYSCROP=1\r\n"); }
};

} // namespace

TEST_F(OrderFileTest, TheExampleHoldsEveryFieldReadsAndApplies)
{
    // The three pictures named in the example are written before reading, because reading refuses
    // any "file" that does not exist.
    for (const char* name :
         {"pictures/IMG_0001.jpg", "pictures/IMG_0002.jpg", "pictures/IMG_0003.jpg"})
        Picture(QLatin1String(name));
    const QByteArray example = OrderFileExample().toUtf8();

    const QJsonObject root = QJsonDocument::fromJson(example).object();
    // These key counts pin the example's shape: 6 top-level fields, 13 customer fields, 4 account
    // fields and 5 fields on the first picture. A field added to or dropped from the example fails
    // here until the counts are updated.
    EXPECT_EQ(root.keys().size(), 6);
    EXPECT_EQ(root.value(QLatin1String("customer")).toObject().keys().size(), 13);
    EXPECT_EQ(root.value(QLatin1String("account")).toObject().keys().size(), 4);
    const QJsonObject first = root.value(QLatin1String("pictures")).toArray().at(0).toObject();
    EXPECT_EQ(first.keys().size(), 5);

    const TOrderFile order = ReadGood(example);
    EXPECT_EQ(order.Customer.Name, QStringLiteral("Mustermann"));
    EXPECT_EQ(order.Customer.City, QStringLiteral("Köln"));
    EXPECT_EQ(order.Customer.Gender, QStringLiteral("Ms"));
    EXPECT_EQ(order.Customer.Country.Iso2, QStringLiteral("DE"));
    EXPECT_FALSE(order.Customer.Country.Chosen) << "the lab's list decides the country";
    ASSERT_TRUE(order.AlternateDelivery);
    EXPECT_EQ(order.Delivery.Country.Id, 40);
    EXPECT_EQ(order.DeliveryMethod, QStringLiteral("Paketversand"));
    EXPECT_EQ(order.PaymentMethod, QStringLiteral("Lastschrift"));
    ASSERT_TRUE(order.Account);
    EXPECT_EQ(order.Account->BankCode, QStringLiteral("BYLADEM1001"));
    ASSERT_EQ(order.Pictures.size(), 3u);
    EXPECT_EQ(order.Pictures[0].FormatKey, QStringLiteral("10"));
    EXPECT_EQ(order.Pictures[1].FormatKey, QStringLiteral("11")) << "given by its name";

    // The flag is cleared first, so the later check proves that ApplyOrderFile itself set it.
    List->OrderChanged = false;
    const auto applied = ApplyOrderFile(order, *List);
    // ApplyOrderFile returns an empty result on success and an error with Field and Text() on
    // refusal.
    ASSERT_FALSE(applied) << qPrintable(applied->Text());
    ASSERT_EQ(List->Count(), 3);
    EXPECT_EQ(List->Item(0).Copies, 2);
    EXPECT_EQ(List->Item(0).CroppingType, TNodeStructure::Analogue);
    EXPECT_EQ(List->Item(0).CropRect, (TCropRect{0, 0, 1200, 800}));
    EXPECT_EQ(List->Item(1).FormatKey, QStringLiteral("11"));
    EXPECT_EQ(List->Item(2).Copies, 1);
    // This agrees with 2 copies of the first picture plus 1 copy of the third under "10", and the
    // single copy of the second picture under "11".
    EXPECT_EQ(Ordered("10"), 3);
    EXPECT_EQ(Ordered("11"), 1);
    EXPECT_EQ(List->Selected, QList<int>({0, 1, 2}));
    EXPECT_TRUE(List->OrderChanged);
    EXPECT_EQ(List->CurrentFormatKey, QStringLiteral("10")) << "the format box stays";
}

TEST_F(OrderFileTest, BadFilesAreRefusedWithTheFieldNamed)
{
    const QString good = QStringLiteral(R"({"file": "a.jpg", "format": "10"})");
    Picture(QStringLiteral("a.jpg"));
    Env.WriteFile(QStringLiteral("order/notes.jpg"), "not a picture at all");
    // The loop runs for i = 0 through 10000, giving 10001 empty objects, one more than the bound.
    // chop removes the trailing comma. The expected field is "pictures" rather than
    // "pictures[0].file", so the count must be judged before any single entry.
    QString many;
    for (int i = 0; i <= 10000; ++i)
        many += QStringLiteral("{},");
    many.chop(1);
    // Each case holds a trace name, the file's JSON, the expected field path and a fragment of the
    // message. Field is empty for errors about the whole file. Paths use dots and [index], so card
    // fields are reported at any depth, as in account.extra[0].securityCode. Unknown keys are
    // refused rather than skipped. A format name shared by keys 20 and 21 must be given as a key.
    // Crop checks use the default 1500 x 1000 picture.
    const struct {
        const char* Name;
        QByteArray Json;
        const char* Field;
        const char* Says;
    } cases[] = {
        {"malformed", "{\n  \"customer\": {},\n  \"pictures\": [,]\n}", "", "line 3, column 17"},
        {"not an object", "[1, 2]", "", "one object"},
        {"missing picture", Order(R"({"file": "nowhere.jpg", "format": "10"})"), "pictures[0].file",
         "does not exist"},
        {"no picture", Order(R"({"file": "notes.jpg", "format": "10"})"), "pictures[0].file",
         "not a picture"},
        {"a folder", Order(R"({"file": ".", "format": "10"})"), "pictures[0].file", "not a file"},
        {"no file", Order(R"({"format": "10"})"), "pictures[0].file", "missing"},
        {"unknown format", Order(good + QStringLiteral(R"(, {"file": "a.jpg", "format": "99"})")),
         "pictures[1].format", "\"99\" is neither"},
        {"shared name", Order(R"({"file": "a.jpg", "format": "Poster"})"), "pictures[0].format",
         "give one of their keys: 20, 21"},
        {"designed product", Order(R"({"file": "a.jpg", "format": "Fotobuch"})"),
         "pictures[0].format", "designed product"},
        {"no format", Order(R"({"file": "a.jpg"})"), "pictures[0].format", "missing"},
        {"negative copies", Order(R"({"file": "a.jpg", "format": "10", "copies": -2})"),
         "pictures[0].copies", "1 or more"},
        {"no copies", Order(R"({"file": "a.jpg", "format": "10", "copies": 0})"),
         "pictures[0].copies", "1 or more"},
        {"half a copy", Order(R"({"file": "a.jpg", "format": "10", "copies": 2.5})"),
         "pictures[0].copies", "whole number"},
        {"copies as text", Order(R"({"file": "a.jpg", "format": "10", "copies": "3"})"),
         "pictures[0].copies", "whole number"},
        {"card at the top", Order(good, QStringLiteral(R"(, "cardNumber": "4111111111111111")")),
         "cardNumber", "card data is never read"},
        {"card in the customer",
         R"({"customer": {"name": "Muster", "CC_Number": "4111111111111111"}, "pictures": []})",
         "customer.CC_Number", "card data is never read"},
        {"code in a picture", Order(R"({"file": "a.jpg", "format": "10", "cvc": "123"})"),
         "pictures[0].cvc", "card data is never read"},
        {"card deep down",
         Order(good, QStringLiteral(R"(, "account": {"extra": [{"securityCode": 1}]})")),
         "account.extra[0].securityCode", "card data is never read"},
        {"typo at the top", Order(good, QStringLiteral(R"(, "paymentMethd": "3")")), "paymentMethd",
         "unknown field"},
        {"typo in an address",
         R"({"customer": {"frstName": "Erika"}, "pictures": [{"file": "a.jpg", "format": 10}]})",
         "customer.frstName", "unknown field"},
        {"typo in a picture", Order(R"({"file": "a.jpg", "format": "10", "copeis": 2})"),
         "pictures[0].copeis", "unknown field"},
        {"crop outside", Order(R"({"file": "a.jpg", "format": "10",
                   "crop": {"left": 0, "top": 0, "right": 1501, "bottom": 1000}})"),
         "pictures[0].crop", "1500 x 1000"},
        {"crop turned inside out", Order(R"({"file": "a.jpg", "format": "10",
                   "crop": {"left": 500, "top": 0, "right": 100, "bottom": 1000}})"),
         "pictures[0].crop", "right above left"},
        {"crop side missing",
         Order(R"({"file": "a.jpg", "format": "10", "crop": {"left": 0, "top": 0, "right": 10}})"),
         "pictures[0].crop.bottom", "missing"},
        {"crop side negative", Order(R"({"file": "a.jpg", "format": "10",
                   "crop": {"left": -1, "top": 0, "right": 10, "bottom": 10}})"),
         "pictures[0].crop.left", "0 or more"},
        {"cropping unknown", Order(R"({"file": "a.jpg", "format": "10", "cropping": "tight"})"),
         "pictures[0].cropping", "\"analogue\""},
        {"country by name", Order(good).replace("\"DE\"", "\"Germany\""), "customer.country",
         "two-letter"},
        {"account cut short",
         Order(good, QStringLiteral(R"(, "account": {"holder": "E", "number": "1", "bank": "B"})")),
         "account.bankCode", "missing"},
        {"no customer", R"({"pictures": [{"file": "a.jpg", "format": "10"}]})", "customer",
         "missing"},
        {"no pictures", Order(QString()), "pictures", "no picture"},
        {"too many pictures", Order(many), "pictures", "at most 10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOrderFileReading reading = Read(c.Json);
        // ASSERT stops the loop if a case is unexpectedly accepted, since reading.Error would then
        // say nothing useful.
        ASSERT_FALSE(reading.Order);
        EXPECT_EQ(reading.Error.Field, QLatin1String(c.Field));
        // Every message begins with its field path. For whole-file cases the path is empty, so
        // this check always holds for them.
        EXPECT_TRUE(reading.Error.Text().startsWith(QLatin1String(c.Field)));
        EXPECT_TRUE(reading.Error.Text().contains(QLatin1String(c.Says)))
            << qPrintable(reading.Error.Text());
    }
}

TEST_F(OrderFileTest, AFileAboveTheBoundOrMissingIsRefusedAsAWhole)
{
    // The file is one byte over 16 MiB and holds only spaces. Parsing it would give a syntax
    // error, so the expected size message shows that the size is judged before the content. The
    // error then names no field.
    const TOrderFileReading large = Read(QByteArray(16 * 1024 * 1024 + 1, ' '));
    ASSERT_FALSE(large.Order);
    EXPECT_TRUE(large.Error.Field.isEmpty());
    EXPECT_TRUE(large.Error.Message.contains(QLatin1String("larger than 16 MiB")));

    // A path that was never written. Reading it must fail with a message, not with an order.
    const TOrderFileReading missing = ReadOrderFile(Env.Root() + QStringLiteral("/none.json"));
    ASSERT_FALSE(missing.Order);
    EXPECT_TRUE(missing.Error.Message.contains(QLatin1String("cannot be read")));
}

TEST_F(OrderFileTest, WhatTheListRefusesLeavesItAsItWas)
{
    TScriptedAnswerer answers; // the list tells of a picture it cannot open
    // One picture is already listed and selected, with OrderChanged cleared. Every refused case
    // below must leave exactly this state.
    const QString before = Picture(QStringLiteral("before.jpg"));
    ASSERT_EQ(List->AddPictures({before}), 1);
    List->OrderChanged = false;
    List->Selected = {0};
    Picture(QStringLiteral("a.jpg"));
    // Its header reads, its pixels end early.
    const vips::VImage grain = vips::VImage::gaussnoise(400, 300).cast(VIPS_FORMAT_UCHAR);
    const QByteArray noise = ovo::test::JpegBytes(grain.bandjoin(grain).bandjoin(grain));
    Env.WriteFile(QStringLiteral("order/cut.jpg"), noise.left(noise.size() * 2 / 3));

    const QString a = QStringLiteral(R"({"file": "a.jpg", "format": "10"})");
    // The order is read while a.jpg is 1500 x 1000. Its crop is then widened to 1600 after
    // reading, so only the check made when applying to the list can refuse it.
    TOrderFile outside = ReadGood(Order(a));
    outside.Pictures[0].Crop = TCropRect{0, 0, 1600, 1000}; // the picture changed on disk
    // Every order here passes reading. The refusals come from the list: the dealer's copy maximum,
    // a cropping type the format does not offer, formats that cannot share an order, a picture
    // that fails to open, and a crop larger than the opened picture.
    const struct {
        const char* Name;
        TOrderFile Order;
        const char* Field;
        const char* Says;
    } cases[] = {
        {"above the dealer's maximum",
         ReadGood(Order(R"({"file": "a.jpg", "format": "10", "copies": 51})")),
         "pictures[0].copies", "1 to 50"},
        {"cropping the format lacks",
         ReadGood(Order(R"({"file": "a.jpg", "format": "10", "cropping": "digital"})")),
         "pictures[0].cropping", "does not offer \"digital\""},
        {"formats that do not mix",
         ReadGood(Order(a + QStringLiteral(R"(, {"file": "a.jpg", "format": "Tasse"})"))),
         "pictures[1].format", "cannot be ordered together"},
        {"a picture that does not open",
         ReadGood(Order(a + QStringLiteral(R"(, {"file": "cut.jpg", "format": "10"})"))),
         "pictures[1].file", "could not be opened"},
        {"a crop outside the opened picture", outside, "pictures[0].crop", "1500 x 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto refused = ApplyOrderFile(c.Order, *List);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Field, QLatin1String(c.Field));
        EXPECT_TRUE(refused->Text().contains(QLatin1String(c.Says))) << qPrintable(refused->Text());
        // After each refusal the list still has the one earlier item, its path, its selection, its
        // changed flag and its counts, and format "30" still has none.
        ASSERT_EQ(List->Count(), 1);
        EXPECT_EQ(List->Item(0).PicturePath, before);
        EXPECT_EQ(List->Selected, QList<int>({0}));
        EXPECT_FALSE(List->OrderChanged);
        EXPECT_EQ(Ordered("10"), 1);
        EXPECT_EQ(Ordered("30"), 0);
    }
}

TEST_F(OrderFileTest, PathsAreRelativeToTheOrderFileAndFormatsFoundByKeyOrName)
{
    const QString same = Picture(QStringLiteral("a.jpg"));
    // WriteFile creates the folder "shared/". The empty file is then removed, because QFile::copy
    // does not overwrite an existing destination.
    const QString up = Env.WriteFile(QStringLiteral("shared/b.jpg"), QByteArray());
    QFile::remove(up);
    QFile::copy(same, up);
    const QString absolute = Env.WriteFile(QStringLiteral("elsewhere/c.jpg"), QByteArray());
    QFile::remove(absolute);
    QFile::copy(same, absolute);

    // Formats are found by name ("13 x 18 digital" gives "60"), by a JSON number (10) and by a key
    // with surrounding blanks (" 11 " gives "11"). Relative paths are joined to the order file's
    // folder and cleaned, and absolute paths are kept as given.
    const TOrderFile order = ReadGood(Order(QStringLiteral(R"(
        {"file": "a.jpg", "format": "13 x 18 digital"},
        {"file": "../shared/b.jpg", "format": 10},
        {"file": "%1", "format": " 11 "})")
                                                .arg(absolute)));
    ASSERT_EQ(order.Pictures.size(), 3u);
    EXPECT_EQ(order.Pictures[0].Path, same);
    EXPECT_EQ(order.Pictures[0].FormatKey, QStringLiteral("60"));
    // "order/../shared/b.jpg" is expected in its cleaned form, the same form cleanPath gives for
    // the written path.
    EXPECT_EQ(order.Pictures[1].Path, QDir::cleanPath(up));
    EXPECT_EQ(order.Pictures[1].FormatKey, QStringLiteral("10"));
    EXPECT_EQ(order.Pictures[2].Path, absolute);
    EXPECT_EQ(order.Pictures[2].FormatKey, QStringLiteral("11"));

    // The listed items keep the file's order, each with its resolved path and format.
    ASSERT_FALSE(ApplyOrderFile(order, *List));
    ASSERT_EQ(List->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(List->Item(i).PicturePath, order.Pictures[size_t(i)].Path);
        EXPECT_EQ(List->Item(i).FormatKey, order.Pictures[size_t(i)].FormatKey);
    }
}

TEST_F(OrderFileTest, CropsAreInUprightPixelsAndTakeTheFormatsProportions)
{
    Picture(QStringLiteral("wide.jpg"));
    // Stored 400 x 300, turned upright by the camera: 300 x 400.
    Picture(QStringLiteral("turned.jpg"), 400, 300, 6);

    // Crops are measured on the upright 300 x 400 picture, so a right edge of 400 exceeds its
    // width of 300. The message gives the upright size.
    const TOrderFileReading sideways = Read(Order(R"({"file": "turned.jpg", "format": "10",
        "crop": {"left": 0, "top": 0, "right": 400, "bottom": 300}})"));
    ASSERT_FALSE(sideways.Order);
    EXPECT_TRUE(sideways.Error.Text().contains(QLatin1String("300 x 400")));

    // Cropping is accepted as a number (1) and as a name in any case ("ANALOGUE").
    const TOrderFile order = ReadGood(Order(R"(
        {"file": "turned.jpg", "format": "10",
         "crop": {"left": 0, "top": 0, "right": 300, "bottom": 400}},
        {"file": "wide.jpg", "format": "10", "cropping": 1,
         "crop": {"left": 0, "top": 0, "right": 1000, "bottom": 1000}},
        {"file": "wide.jpg", "format": "10", "cropping": "ANALOGUE",
         "crop": {"left": 300, "top": 0, "right": 1500, "bottom": 800}})"));
    ASSERT_FALSE(ApplyOrderFile(order, *List));
    ASSERT_EQ(List->Count(), 3);
    // 3:4 upright on a 2:3 print: narrowed to 2:3 in the middle.
    EXPECT_EQ(List->Item(0).Rotation, 90);
    // The crop keeps the full height of 400 and needs a width of 400 x 2 / 3 = 266.7. That leaves
    // (300 - 266.7) / 2 = 16.7 on each side, giving the edges 16 and 283.
    EXPECT_EQ(List->Item(0).CropRect, (TCropRect{16, 0, 283, 400}));
    // The square crop of 1000 keeps its full width and needs a height of 1000 x 2 / 3 = 666.7.
    // That leaves 166.7 above and below, giving the edges 166 and 833.
    EXPECT_EQ(List->Item(1).CropRect, (TCropRect{0, 166, 1000, 833}));
    // A 1200 x 800 crop already has the 3:2 proportions and is kept as given.
    EXPECT_EQ(List->Item(2).CropRect, (TCropRect{300, 0, 1500, 800}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(List->Item(i).CropActive);
}

TEST_F(OrderFileAlwaysCropTest, CroppingTypesAreSetAndAVariableHeightFollowsTheCrop)
{
    Picture(QStringLiteral("a.jpg"));
    // Cropping types are given by name and by number (3 gives Variable). The fourth entry leaves
    // the choice to the list with "auto".
    const TOrderFile order = ReadGood(Order(R"(
        {"file": "a.jpg", "format": "60", "cropping": "digital"},
        {"file": "a.jpg", "format": "60", "cropping": 3,
         "crop": {"left": 100, "top": 100, "right": 1100, "bottom": 700}},
        {"file": "a.jpg", "format": "60", "cropping": "free", "copies": 4},
        {"file": "a.jpg", "format": "60", "cropping": "auto"})"));
    ASSERT_FALSE(ApplyOrderFile(order, *List));
    ASSERT_EQ(List->Count(), 4);
    const TNodeStructure& digital = List->Item(0);
    EXPECT_EQ(digital.CroppingType, TNodeStructure::Digital);
    EXPECT_NEAR(digital.FormatHeight(), 17.3, 1e-9);
    // 13 : 17.3 laid on its side in a 1500 x 1000 picture.
    EXPECT_EQ(digital.CropRect, (TCropRect{84, 0, 1415, 1000}));
    const TNodeStructure& variable = List->Item(1);
    EXPECT_EQ(variable.CroppingType, TNodeStructure::Variable);
    EXPECT_EQ(variable.CropRect, (TCropRect{100, 100, 1100, 700}));
    // The crop is 1000 x 600, so 13 x 1000 / 600 = 21.67, which lies within 0.5 of 22.
    EXPECT_NEAR(variable.PrintLongSide, 22, 0.5) << "13 cm times 1000 : 600";
    EXPECT_EQ(List->Item(2).CroppingType, TNodeStructure::Free);
    EXPECT_EQ(List->Item(2).Copies, 4);
    EXPECT_NE(List->Item(3).CroppingType, TNodeStructure::Undecided) << "decided as on adding";
    // The four entries ask for 1 + 1 + 4 + 1 = 7 copies of format "60".
    EXPECT_EQ(Ordered("60"), 7);
}
