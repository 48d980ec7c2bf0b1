// Free text a customer or the lab hands in reaches the lab as written: an "&" or "<" left
// unescaped made a line-built request malformed, and the lab refused the order step; characters
// outside the ANSI code page were sent as "?".
#include "QX4Fixture.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <optional>
#include <ostream>

using namespace ovo;
using ovo::test::QX4Test;

namespace {

// The text of the element at path in the XML part the lab received; none when the part is
// missing or not well-formed, or the element is not there.
std::optional<QString> SentText(const QString& trace, const QString& path)
{
    // "XML:\n" marks the start of the XML part in the trace; its five characters are skipped
    // below.
    const qsizetype start = trace.indexOf(QStringLiteral("XML:\n"));
    // The last "</DATA>" is taken so that the whole root element is kept; its seven characters are
    // added back below.
    const qsizetype end = trace.lastIndexOf(QStringLiteral("</DATA>"));
    // A marker that is missing, or a closing tag before the marker, means there is no XML part to
    // read.
    if (start < 0 || end < start)
        return std::nullopt;
    // With start = 10 and end = 40, mid(15, 32) takes characters 15 to 46, the last of which is
    // the ">" of "</DATA>".
    QString xml = trace.mid(start + 5, end + 7 - start - 5);
    // Decoded already: the declaration names the encoding of the bytes, not of this text.
    xml.remove(QRegularExpression(QStringLiteral("^\\s*<\\?xml[^>]*\\?>")));
    QXmlStreamReader reader(xml);
    // Stack of open element names. Joined with "/" and given a leading "/", it forms paths such as
    // "/DATA/CUSTOMER/EMAIL".
    QStringList at;
    std::optional<QString> found;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            at.append(reader.name().toString());
            // Only the first element with a matching path is taken; later ones with the same path
            // are ignored.
            if (!found && QLatin1Char('/') + at.join(QLatin1Char('/')) == path) {
                // readElementText reads on through the element's end tag, so no EndElement arrives
                // for it, and the name is popped by hand on the next line.
                found = reader.readElementText();
                at.removeLast();
            }
        } else if (reader.isEndElement()) {
            at.removeLast();
        }
    }
    // A parse error anywhere gives none, even when the element was found before the error, so text
    // in a broken document never counts as sent.
    return reader.hasError() ? std::nullopt : found;
}

// A new one is filled for each text, so each text goes into its own order.
struct TOrderRef {
    QString Tan;
    QString OrderId;
    QString Folder;  // for the saved answers
    QString ImageId; // a picture the lab holds for the order
};

// Script names the trace to read, and "clone" also makes the test store an image first; Path is
// the element whose text is compared.
struct TFreeTextCase {
    const char* Name;
    const char* Script;
    const char* Path;
    // Document-built: escaped before the writer escapes, so one parse leaves one escape.
    bool Twice;
    // Makes the call under test with the free text in the one argument the case is about.
    std::function<void(TQX4Manager&, const TOrderRef&, const QString& text)> Send;
    // The value the text goes into, where the lab reads only values of a form of their own.
    QString (*Framed)(const QString& text) = nullptr;
};

void PrintTo(const TFreeTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Joins the order's folder and a file name, for the calls that save the lab's answer to a file.
QString File(const TOrderRef& order, const char* name)
{
    return order.Folder + QLatin1Char('/') + QLatin1String(name);
}

// Only Type is set. The cases expect type 1 to go to the addVoucherInfos script and type 5 to go
// to addZMVoucherInfos.
TVoucherReport Voucher(int type)
{
    TVoucherReport voucher;
    voucher.Type = type;
    return voucher;
}

// Holds nothing to escape or re-encode, so it cannot hide or cause a difference in the value under
// test.
const QString Plain = QStringLiteral("x"); // a plain value beside the one under test

// A package request of one item.
QString LayoutItem(const QString& text)
{
    // The text goes into the PID attribute. In the source, "\\n" stands for a backslash followed
    // by "n", two characters, not a line break.
    return QStringLiteral("<ITEM PID=\"%1\" LID=\"1\"/>\\n").arg(text);
}

class QX4FreeText : public QX4Test, public ::testing::WithParamInterface<TFreeTextCase> {};

TEST_P(QX4FreeText, ReachesTheLabAsWritten)
{
    const TFreeTextCase& c = GetParam();
    // One lab serves both texts; each text gets its own TAN below.
    StartLab();
    // One text with XML markup characters and one with characters from several scripts.
    for (const QString& text : {QStringLiteral("A&B <C>"), QStringLiteral("山田 Müller €")}) {
        SCOPED_TRACE(text.toStdString());
        // Env.Root() is the folder the saved answers go to; the TAN and order id are filled in by
        // GetTan on the next line.
        TOrderRef order{QString(), QString(), Env.Root(), QString()};
        Manager.GetTan(QStringLiteral("ORDER"), order.Tan, order.OrderId);
        // The clone call needs a picture the lab already holds for this order.
        if (QLatin1String(c.Script) == QLatin1String("clone"))
            order.ImageId = StoredImage(order.Tan, order.OrderId);
        EXPECT_NO_THROW(c.Send(Manager, order, text));
        const QString trace = LastTrace(QLatin1String(c.Script));
        const std::optional<QString> sent = SentText(trace, QLatin1String(c.Path));
        // Where the lab reads only values of its own form, the expected text is the whole framed
        // value, e.g. the item line made from the text.
        const QString value = c.Framed ? c.Framed(text) : text;
        // Document-built requests keep one level of escaping after one parse, so "&" is expected
        // to arrive as "&amp;".
        const QString expected = c.Twice ? XmlEscape(value) : value;
        // A missing or broken element (none) never equals the expected string, and the message
        // shows the whole trace to find out why.
        EXPECT_TRUE(sent == expected)
            << "expected: " << expected.toStdString()
            << "\nsent: " << (sent ? sent->toStdString() : std::string("(no well-formed element)"))
            << "\n"
            << trace.toStdString();
    }
    // Neither text may bring up a message for the user.
    EXPECT_TRUE(Answerer.Asked.isEmpty());
}

// Line-built requests, the values the design escapes and those it took as given, then a few
// document-built ones, which stay escaped twice.
INSTANTIATE_TEST_SUITE_P(
    Requests, QX4FreeText,
    ::testing::Values(
        TFreeTextCase{"getTanTarget", "getTAN", "/DATA/TARGET", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          QString tan, orderId;
                          // The free text is the first argument, which this case expects to arrive
                          // in TARGET.
                          m.GetTan(t, tan, orderId);
                      }},
        TFreeTextCase{"openOrderVersion", "openOrder", "/DATA/CLIENT/VERSION", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The four openOrder cases put the text into a different argument each;
                          // together they show which argument arrives in VERSION, LANG, CURRENCY
                          // and EMAIL.
                          m.OpenOrder(o.Tan, o.OrderId, 1, QStringLiteral("4711"),
                                      QStringLiteral("1"), QStringLiteral("EUR"),
                                      QStringLiteral("DE"), t, Plain);
                      }},
        TFreeTextCase{"openOrderLanguage", "openOrder", "/DATA/CLIENT/LANG", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.OpenOrder(o.Tan, o.OrderId, 1, QStringLiteral("4711"),
                                      QStringLiteral("1"), QStringLiteral("EUR"), t,
                                      QStringLiteral("1.0.0.0"), Plain);
                      }},
        TFreeTextCase{"openOrderCurrency", "openOrder", "/DATA/CLIENT/CURRENCY", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.OpenOrder(o.Tan, o.OrderId, 1, QStringLiteral("4711"),
                                      QStringLiteral("1"), t, QStringLiteral("DE"),
                                      QStringLiteral("1.0.0.0"), Plain);
                      }},
        TFreeTextCase{"openOrderEmail", "openOrder", "/DATA/CUSTOMER/EMAIL", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.OpenOrder(o.Tan, o.OrderId, 1, QStringLiteral("4711"),
                                      QStringLiteral("1"), QStringLiteral("EUR"),
                                      QStringLiteral("DE"), QStringLiteral("1.0.0.0"), t);
                      }},
        TFreeTextCase{"extraInfos", "addExtraInfos", "/DATA/ORDER/EXTRAINFOS", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.AddExtraInfos(o.Tan, o.OrderId, t);
                      }},
        TFreeTextCase{"voucherPin", "addVoucherInfos", "/DATA/CUSTOMER/PIN", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // A type 1 voucher, so the text travels through the addVoucherInfos
                          // script as the PIN.
                          const TVoucherReport v = Voucher(1);
                          m.AddVoucherInfos(o.Tan, o.OrderId, Plain, t, &v, Plain, false, QString(),
                                            Plain);
                      }},
        TFreeTextCase{"voucherDescription", "addVoucherInfos", "/DATA/VOUCHER/DESCRIPTION", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          const TVoucherReport v = Voucher(1);
                          m.AddVoucherInfos(o.Tan, o.OrderId, Plain, Plain, &v, t, false, QString(),
                                            Plain);
                      }},
        TFreeTextCase{"labVoucherCustomer", "addZMVoucherInfos", "/DATA/CUSTOMER/ID", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // A type 5 voucher; its request is traced as addZMVoucherInfos, with the
                          // text as the customer id.
                          const TVoucherReport v = Voucher(5);
                          m.AddVoucherInfos(o.Tan, o.OrderId, t, Plain, &v, Plain, false, QString(),
                                            Plain);
                      }},
        TFreeTextCase{"cancelReason", "cancelOrder", "/DATA/ORDER/REASON", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.CancelOrder(o.Tan, o.OrderId, 1, t);
                      }},
        TFreeTextCase{"failureReason", "failureOrder", "/DATA/ORDER/REASON", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.FailureOrder(o.Tan, o.OrderId, 1, t);
                      }},
        TFreeTextCase{"fileOnServer", "isFileOnServer", "/DATA/FILE/MD5", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The text stands in the place of a checksum, in the MD5 element.
                          m.IsFileOnServer(o.Tan, t, 1);
                      }},
        TFreeTextCase{
            "contingentProductLine", "callContingent", "/DATA/CONTINGENT/PRODUCTLINE", false,
            [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                // Only the productline argument carries the text; the others are plain or empty.
                m.CallContingent(o.OrderId, o.Tan, QString(), t, Plain, 1, true, Plain);
            }},
        TFreeTextCase{"productsLine", "getProducts", "/DATA/PRODUCTLINE", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The answer is saved in the order's folder; only the request is
                          // checked.
                          m.GetProducts(File(o, "products.xml"), Plain, QString(), t);
                      }},
        TFreeTextCase{"productListVersionPickup", "getProductListVersion", "/DATA/PICKUPID", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetProductListVersion(File(o, "plv.xml"), t, QString(), Plain);
                      }},
        TFreeTextCase{"productlinesVoucherCode", "getProductlines", "/DATA/VOUCHERCODE", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          m.GetProductlines(Plain, Plain, QString(), t);
                      }},
        TFreeTextCase{"storefrontsCity", "getStorefronts", "/DATA/CUSTOMER/CITY", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          m.GetStorefronts(1, 1, t, Plain);
                      }},
        TFreeTextCase{"storefrontInfosPickup", "getStorefrontInfos", "/DATA/PICKUP/ID", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          m.GetStorefrontInfos(QString(), t);
                      }},
        TFreeTextCase{"deliveryCountriesSource", "getDeliveryCountries", "/DATA/SRCLAND", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetDeliveryCountries(File(o, "dc.xml"), t, QString());
                      }},
        TFreeTextCase{"deliveryMethodsDestination", "getDeliveryMethods", "/DATA/DESTLAND", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          m.GetDeliveryMethods(Plain, t, QString(), 1.0, 1.0);
                      }},
        TFreeTextCase{"paymentMethodsDelivery", "getPaymentMethods", "/DATA/DELIVERYMETHOD", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          m.GetPaymentMethods(Plain, Plain, QString(), t);
                      }},
        TFreeTextCase{"layoutRequestList", "getLayout", "/DATA/REQUESTLIST", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The request list is the framed item line, and Framed is LayoutItem, so
                          // the expected REQUESTLIST text is that same line.
                          m.GetLayout(QString(), File(o, "layout.bin"), LayoutItem(t));
                      },
                      LayoutItem},
        TFreeTextCase{"termsLanguage", "getTermsAndConditions", "/DATA/LANG", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetTermsAndConditions(File(o, "agb.html"), t, QString());
                      }},
        TFreeTextCase{"textTemplateType", "getTextTemplate", "/DATA/TYPEID", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetTextTemplate(File(o, "tt.xml"), Plain, Plain, t, QString());
                      }},
        TFreeTextCase{"langDefLanguage", "getLangDef", "/DATA/LANG", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetLangDef(File(o, "lang.def"), t, QString());
                      }},
        TFreeTextCase{"dealerLogoType", "getDealerLogo", "/DATA/LOGOTYPE", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetDealerLogo(File(o, "logo.png"), t, QString());
                      }},
        TFreeTextCase{"clientVersionInfoType", "getClientVersionInfo", "/DATA/CLIENTTYPE", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.GetClientVersionInfo(File(o, "cvi.xml"), t);
                      }},
        TFreeTextCase{"validVersion", "isValidVersion", "/DATA/VERSION", false,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          m.IsValidVersion(File(o, "ivv.xml"), t, Plain);
                      }},
        TFreeTextCase{"registerClientInfo", "registerClient", "/DATA/OS/INFO", false,
                      [](TQX4Manager& m, const TOrderRef&, const QString& t) {
                          // The third field of the client data is the one expected in OS/INFO.
                          m.RegisterClient({Plain, Plain, t, Plain});
                      }},
        TFreeTextCase{"customerCompany", "addCustomerInfos", "/DATA/CUSTOMER/COMPANY", true,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The callback answers the text only for the CustCompany key and the
                          // plain value for every other key.
                          m.AddCustomerInfos(o.Tan, o.OrderId, [&t](const QString& key) {
                              return key == QStringLiteral("CustCompany") ? t : Plain;
                          });
                      }},
        TFreeTextCase{"shippingName", "addShippingInfos", "/DATA/SHIPPING/NAME", true,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // The seventh argument carries the text into SHIPPING/NAME.
                          m.AddShippingInfos(o.Tan, o.OrderId, 1.0, Plain, Plain, Plain, t, Plain);
                      }},
        TFreeTextCase{"paymentName", "addPaymentInfos", "/DATA/PAYMENT/NAME", true,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // Only Id and Name are set; Name carries the text.
                          TPaymentData payment;
                          payment.Id = Plain;
                          payment.Name = t;
                          m.AddPaymentInfos(o.Tan, o.OrderId, payment);
                      }},
        TFreeTextCase{"cloneOriginalName", "clone", "/DATA/FILE/ORIGNAME", true,
                      [](TQX4Manager& m, const TOrderRef& o, const QString& t) {
                          // o.ImageId is the picture stored earlier for this order; the text is
                          // the original file name.
                          m.Clone(TCloneProduct{Plain, 1, Plain, 1.0, Plain}, o.Tan, Plain, t,
                                  Plain, QString(), o.ImageId, 1);
                      }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
