/*
 * Wraps each update service of the lab's data center. Every method builds a DATA request from El
 * and Block lines, sends it to a path under /updates/, and then saves the answer to a file
 * (SaveAnswer), returns it as text after a status check (Exchange with CheckStatus), or unpacks a
 * zipped answer (ZippedEntry or ZippedDocument). An empty vendor argument falls back to the
 * current vendor in the request body through VendorOr, and to the dealer's vendor in the URL
 * through BuildUrl. Failures raise TQX4Exception(0) wherever a Require or status check stands;
 * plain SaveAnswer calls only report them to the user.
 */
#include "UQX4.h"

#include "UQX4Exchange.h"

#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"

#include <QFile>
#include <QLocale>

namespace ovo {

using namespace qx4;

namespace {

QStringList ProductLines(const QString& vendor, const QString& pickupId, const QString& productLine)
{
    // Order VENDORID, PICKUPID, PRODUCTLINE, CLIENTTYPE, shared by the product list and its
    // version request.
    return {El(QStringLiteral("VENDORID"), VendorOr(vendor)),
            El(QStringLiteral("PICKUPID"), pickupId),
            El(QStringLiteral("PRODUCTLINE"), productLine),
            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())};
}

} // namespace

void TQX4Manager::GetProducts(const QString& file, const QString& pickupId, const QString& vendor,
                              const QString& productLine)
{
    // A failed exchange or write stores "-1" as the file's MD5, as does an empty hash of the saved
    // file; "-1" cannot equal a real hash, so a later StoredFileMd5 comparison fails. Without
    // settings nothing is stored.
    bool failed = false;
    SaveAnswer(QStringLiteral("/updates/getProducts.cgi"), vendor,
               LineRequest(ProductLines(vendor, pickupId, productLine)), file, &failed);
    const QString content = failed ? QString() : Md5OfFile(file);
    if (TSettings* settings = UserSettings())
        settings->RememberFileMd5(file, content.isEmpty() ? QStringLiteral("-1") : content);
}

QString TQX4Manager::StoredFileMd5(const QString& path)
{
    const TSettings* settings = UserSettings();
    // Empty when the context holds no settings.
    return settings ? settings->StoredFileMd5(path) : QString();
}

void TQX4Manager::GetProductListVersion(const QString& file, const QString& pickupId,
                                        const QString& vendor, const QString& productLine)
{
    // A failure is only reported to the user; file may then still hold an earlier version.
    SaveAnswer(QStringLiteral("/updates/getProductListVersion.cgi"), vendor,
               LineRequest(ProductLines(vendor, pickupId, productLine)), file);
}

QString TQX4Manager::GetProductlines(const QString& pickupId, const QString& customerId,
                                     const QString& vendor, const QString& voucherCode)
{
    // Any failure or nonzero status raises in CheckStatus; the answer bytes are then converted as
    // ANSI, not UTF-8.
    const QByteArray answer =
        Exchange(QStringLiteral("/updates/getProductlines.cgi"), vendor,
                 LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                              El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                              El(QStringLiteral("CUSTOMERID"), customerId),
                              El(QStringLiteral("PICKUPID"), pickupId),
                              El(QStringLiteral("VOUCHERCODE"), voucherCode)}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

void TQX4Manager::GetPickups(const QString& file, const QString& vendor)
{
    // The entry's stored bytes are written, not its decoded text, and no status check is made.
    const TZippedAnswer answer =
        ZippedEntry(QStringLiteral("/updates/getPickups.cgi"), vendor,
                    LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                                 El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                                 El(QStringLiteral("ZIPPED"), QStringLiteral("1"))}));
    // The list is the entry named "-"; another entry is no pickup list.
    Require(answer.Name == QStringLiteral("-"));
    Require(WriteWholeFile(file, answer.Bytes));
}

void TQX4Manager::GetPickupListVersion(const QString& file, const QString& vendor)
{
    SaveAnswer(QStringLiteral("/updates/getPickupListVersion.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}),
               file);
}

QString TQX4Manager::GetStorefronts(int kind, int countryId, const QString& city,
                                    const QString& zip)
{
    // kind 2 sends SENDTO Shop and any other value sends Home; with no vendor passed, the URL
    // carries the dealer's vendor.
    QStringList lines{El(QStringLiteral("ZIPPED"), QStringLiteral("1"))};
    lines += Block(QStringLiteral("CUSTOMER"),
                   {El(QStringLiteral("LANDID"), QString::number(countryId)),
                    El(QStringLiteral("ZIP"), zip), El(QStringLiteral("CITY"), city)});
    lines += Block(QStringLiteral("ORDER"),
                   {El(QStringLiteral("SENDTO"),
                       kind == 2 ? QStringLiteral("Shop") : QStringLiteral("Home"))});
    // Only the decoded text is returned; nothing is saved.
    return ZippedDocument(QStringLiteral("/updates/getStorefronts.cgi"), QString(),
                          LineRequest(lines))
        .Text;
}

QString TQX4Manager::GetStorefrontInfos(const QString& vendor, const QString& pickupId)
{
    QStringList lines{El(QStringLiteral("ZIPPED"), QStringLiteral("1"))};
    lines += Block(QStringLiteral("PICKUP"), {El(QStringLiteral("ID"), pickupId)});
    const QString target = DataFolder(QStringLiteral("net")) + QStringLiteral("sfi.xml");
    // The old sfi.xml is removed first, so a failed exchange leaves no file behind; the new entry
    // is saved before its status check, so it stays even when the call raises.
    QFile::remove(target);
    ZippedDocument(QStringLiteral("/updates/getStorefrontInfos.cgi"), vendor, LineRequest(lines),
                   target);
    return target;
}

void TQX4Manager::GetStorefrontSettings(const QString& vendor, const QString& file)
{
    // The first entry is written to file as stored before its status is checked, so the file
    // changes even when the call then raises.
    ZippedDocument(QStringLiteral("/updates/getStorefrontSettings.cgi"), vendor,
                   LineRequest({El(QStringLiteral("ZIPPED"), QStringLiteral("1")),
                                El(QStringLiteral("VENDORID"), VendorOr(vendor))}),
                   file);
}

QString TQX4Manager::GetAvailableCountriesOfStorefronts()
{
    // Returns the decoded text of the first entry after a zero status; nothing is saved.
    return ZippedDocument(QStringLiteral("/updates/getAvailableCountriesOfStorefronts.cgi"),
                          QString(),
                          LineRequest({El(QStringLiteral("ZIPPED"), QStringLiteral("1"))}))
        .Text;
}

QString TQX4Manager::GetAvailCountries(const QString& file)
{
    // ZippedEntry is used rather than ZippedDocument, so the decoded text is written as UTF-8
    // before the status check; an empty text is not written and still fails the check with 99999.
    const QString text =
        ZippedEntry(QStringLiteral("/updates/getAvailCountries.cgi"), QString(),
                    LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                                 El(QStringLiteral("ZIPPED"), QStringLiteral("1"))}))
            .Text;
    // Kept whatever the status says.
    if (!file.isEmpty() && !text.isEmpty())
        Require(WriteWholeFile(file, text.toUtf8()));
    Require(StatusOfText(text) == 0);
    return text;
}

QString TQX4Manager::GetDeliveryCountries(const QString& file, const QString& sourceCountry,
                                          const QString& vendor)
{
    bool failed = false;
    // The answer is saved first and its status is read back from the file, so a nonzero status
    // raises with the new answer already in file.
    SaveAnswer(QStringLiteral("/updates/getDeliveryCountries.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                            El(QStringLiteral("SRCLAND"), sourceCountry)}),
               file, &failed);
    Require(!failed); // the file then holds the old list, not this answer
    Require(StatusOfFile(file) == 0);
    return ReadTextFile(file);
}

QString TQX4Manager::GetPaymentCountries(const QString& file, const QString& vendor)
{
    bool failed = false;
    SaveAnswer(QStringLiteral("/updates/getPaymentCountries.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}),
               file, &failed);
    Require(!failed); // the file then holds the old list, not this answer
    const int status = StatusOfFile(file);
    // Status 666 raises EServiceTemporaryUnavailableException instead of TQX4Exception, which sets
    // it apart for callers; any other nonzero status raises TQX4Exception(0).
    if (status == 666)
        throw EServiceTemporaryUnavailableException();
    Require(status == 0);
    return ReadTextFile(file);
}

QString TQX4Manager::GetDeliveryMethods(const QString& source, const QString& dest,
                                        const QString& vendor, double weight, double productTotal)
{
    // PRODUCTTOTAL has three decimals, so 12.5 becomes "12.500"; ORDERWEIGHT uses the shortest
    // text that reads back as the same double, so 0.1 becomes "0.1". QString::number ignores the
    // locale, so the decimal point is always '.'.
    const QByteArray answer = Exchange(
        QStringLiteral("/updates/getDeliveryMethods.cgi"), vendor,
        LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                     El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                     El(QStringLiteral("SRCLAND"), source), El(QStringLiteral("DESTLAND"), dest),
                     El(QStringLiteral("PRODUCTTOTAL"), QString::number(productTotal, 'f', 3)),
                     El(QStringLiteral("ORDERWEIGHT"),
                        QString::number(weight, 'g', QLocale::FloatingPointShortest))}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

QString TQX4Manager::GetPaymentMethods(const QString& source, const QString& dest,
                                       const QString& vendor, const QString& deliveryMethod)
{
    // Raises on a failed exchange or a nonzero status; otherwise returns the answer converted as
    // ANSI.
    const QByteArray answer = Exchange(
        QStringLiteral("/updates/getPaymentMethods.cgi"), vendor,
        LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                     El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                     El(QStringLiteral("SRCLAND"), source), El(QStringLiteral("DESTLAND"), dest),
                     El(QStringLiteral("DELIVERYMETHOD"), deliveryMethod)}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

QString TQX4Manager::GetFees(const QString& vendor, const QString& file)
{
    // The resolved vendor is also the zip password, so an empty argument unpacks with the current
    // vendor's ID. The status is checked inside ZippedDocument, before the write below.
    const QString v = VendorOr(vendor);
    const QString text =
        ZippedDocument(QStringLiteral("/updates/getFEEs.cgi"), vendor,
                       LineRequest({El(QStringLiteral("VENDORID"), v),
                                    El(QStringLiteral("ZIPPED"), QStringLiteral("1"))}),
                       QString(), v)
            .Text;
    // Only a list whose status is good replaces the one in use.
    if (!file.isEmpty())
        Require(WriteWholeFile(file, text.toUtf8()));
    return text;
}

void TQX4Manager::GetLayoutList(const QString& vendor, const QString& file)
{
    // The first entry is saved to file as stored, before its status is checked.
    ZippedDocument(QStringLiteral("/updates/getLayoutList.cgi"), vendor,
                   LineRequest({El(QStringLiteral("ZIPPED"), QStringLiteral("1")),
                                El(QStringLiteral("VENDORID"), VendorOr(vendor))}),
                   file);
}

void TQX4Manager::GetLayout(const QString& vendor, const QString& file, const QString& requestList)
{
    // requestList is sent as one escaped element value.
    SaveAnswer(QStringLiteral("/updates/getLayout.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("REQUESTLIST"), requestList)}),
               file);
}

void TQX4Manager::GetAdditionalFiles(const QString& file, int fileId, const QString& vendor)
{
    QStringList lines{El(QStringLiteral("VENDORID"), VendorOr(vendor))};
    // A fileId of 0 or less leaves out the FILE block.
    if (fileId > 0)
        lines.append(QStringLiteral("<FILE><ID>%1</ID></FILE>").arg(fileId));
    SaveAnswer(QStringLiteral("/updates/getAdditionalFiles.cgi"), vendor, LineRequest(lines), file);
}

void TQX4Manager::GetTermsAndConditions(const QString& file, const QString& lang,
                                        const QString& vendor)
{
    // lang is sent as given, not the current language; the CLIENT block still adds LANG with the
    // current one.
    SaveAnswer(QStringLiteral("/updates/getTermsAndConditions.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                            El(QStringLiteral("LANG"), lang)}),
               file);
}

void TQX4Manager::GetTextTemplate(const QString& file, const QString& lang,
                                  const QString& deliveryId, const QString& typeId,
                                  const QString& vendor)
{
    // All five values are sent as escaped elements; a failure is only reported to the user.
    SaveAnswer(
        QStringLiteral("/updates/getTextTemplate.cgi"), vendor,
        LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                     El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                     El(QStringLiteral("LANG"), lang), El(QStringLiteral("DELIVERYID"), deliveryId),
                     El(QStringLiteral("TYPEID"), typeId)}),
        file);
}

void TQX4Manager::GetLangDef(const QString& file, const QString& lang, const QString& vendor)
{
    // OWNERID is always the dealer's vendor, while VENDORID may name another one.
    SaveAnswer(QStringLiteral("/updates/getLangDef.cgi"), vendor,
               LineRequest({El(QStringLiteral("OWNERID"), ConfiguredVendor()),
                            El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText()),
                            El(QStringLiteral("LANG"), lang)}),
               file);
}

void TQX4Manager::GetLanguages(const QString& file)
{
    // No vendor argument: both the URL and the body use the dealer's vendor.
    SaveAnswer(QStringLiteral("/updates/getLanguages.cgi"), QString(),
               LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}),
               file);
}

void TQX4Manager::GetLocaleInf(const QString& file)
{
    // Like GetLanguages, only the dealer's vendor is sent, in both the URL and the body.
    SaveAnswer(QStringLiteral("/updates/getLocaleInf.cgi"), QString(),
               LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}),
               file);
}

void TQX4Manager::GetDealerLogo(const QString& file, const QString& logoType, const QString& vendor)
{
    // A failure is only reported to the user; file then keeps whatever it held before.
    SaveAnswer(QStringLiteral("/updates/getDealerLogo.cgi"), vendor,
               LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                            El(QStringLiteral("LOGOTYPE"), logoType),
                            El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}),
               file);
}

void TQX4Manager::GetClientVersionInfo(const QString& file, const QString& clientType)
{
    // clientType comes from the caller, not from the individualization; PROTOCOL is fixed at 2.
    SaveAnswer(QStringLiteral("/updates/getClientVersionInfo.cgi"), QString(),
               LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                            El(QStringLiteral("CLIENTTYPE"), clientType),
                            El(QStringLiteral("PROTOCOL"), QStringLiteral("2"))}),
               file);
}

void TQX4Manager::IsValidVersion(const QString& file, const QString& version,
                                 const QString& clientType)
{
    // The version check is saved to file as it comes; its status is not read here.
    SaveAnswer(QStringLiteral("/updates/isValidVersion.cgi"), QString(),
               LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                            El(QStringLiteral("VERSION"), version),
                            El(QStringLiteral("CLIENTTYPE"), clientType),
                            El(QStringLiteral("PROTOCOL"), QStringLiteral("2"))}),
               file);
}

void TQX4Manager::RegisterClient(const QStringList& osVersion)
{
    // Built by hand rather than with LineRequest, because the OS block follows the CLIENT block
    // inside DATA.
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<DATA>"), ClientBlockLines()};
    // The OS block needs at least four parts that are not all empty; VERSION joins the first two
    // with '/', so {"a","b","c","d"} gives VERSION a/b, INFO c and KERNEL d.
    if (osVersion.size() >= 4 && !osVersion.join(QString()).isEmpty()) {
        lines += Block(
            QStringLiteral("OS"),
            {El(QStringLiteral("VERSION"), osVersion.at(0) + QStringLiteral("/") + osVersion.at(1)),
             El(QStringLiteral("INFO"), osVersion.at(2)),
             El(QStringLiteral("KERNEL"), osVersion.at(3))});
    }
    lines.append(QStringLiteral("</DATA>"));
    StatusOf(Exchange(QStringLiteral("/updates/registerClient.cgi"), QString(),
                      lines.join(QStringLiteral("\r\n"))));
}

QString TQX4Manager::GetLis()
{
    // Only CLIENTTYPE is sent besides the CLIENT block, and the URL uses the dealer's vendor; a
    // nonzero status raises.
    const QByteArray answer =
        Exchange(QStringLiteral("/updates/getLIS.cgi"), QString(),
                 LineRequest({El(QStringLiteral("CLIENTTYPE"), ClientTypeText())}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

} // namespace ovo
