/*
 * Builds and sends the order requests of a lab ordering service. Most methods write an XML
 * request, post it to a fixed "/order/...cgi" path through Exchange, and check the answer's
 * status. Requests are built either as text lines (El, Block, LineRequest, or hand-joined lines)
 * or as a TDocRequest node tree whose Text gives the body. GetTan yields the TAN and order id that
 * the later order requests carry in their ORDER block. One process-wide manager lives in a
 * function-local pointer; QX4Manager creates it lazily, and ResetQX4Manager drops it together with
 * the shared context and transport settings.
 */
#include "UQX4.h"

#include "UQX4Exchange.h"

#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"

#include <QThread>

#include <memory>

namespace ovo {

using namespace qx4;

namespace {

// Values of fees and shipping costs.
QString Amount3(double value)
{
    // Fixes three decimals: 4.5 gives "4.500". The width of 2 never pads, since three decimals
    // already make at least five characters. The text then passes through CommaToPoint.
    return CommaToPoint(QString::asprintf("%2.3f", value));
}

// A one-line ORDER block holding only the TAN, used by the requests that name no order id
// (CanResume, IsFileOnServer).
QString OrderBlockLine(const QString& tan)
{
    return QStringLiteral("<ORDER>") + El(QStringLiteral("TAN"), tan) + QStringLiteral("</ORDER>");
}

// Holds the manager between calls; it stays empty until the first QX4Manager call and after each
// ResetQX4Manager.
std::unique_ptr<TQX4Manager>& Instance()
{
    static std::unique_ptr<TQX4Manager> instance;
    return instance;
}

} // namespace

// Fills tan and orderId from the answer's /DATA/ORDER element. The answer must parse, carry status
// code "0" and have both values non-empty.
void TQX4Manager::GetTan(const QString& target, QString& tan, QString& orderId)
{
    // Sent with LineRequest's declaration flag set to false, unlike the other line-built requests
    // here.
    const QByteArray answer =
        Exchange(QStringLiteral("/order/getTAN.cgi"), QString(),
                 LineRequest({El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                              El(QStringLiteral("TARGET"), target)},
                             false));
    TPXmlParser parser;
    Require(parser.ParseString(answer) && parser.Document);
    Require(parser.Document->ValueAt(QStringLiteral("/DATA/STATUS/CODE")) == QStringLiteral("0"));
    // Both out values are assigned before the final check, so a caller that recovers from a failed
    // check still finds whatever the answer held.
    tan = parser.Document->ValueAt(QStringLiteral("/DATA/ORDER/TAN"));
    orderId = parser.Document->ValueAt(QStringLiteral("/DATA/ORDER/ORDERID"));
    Require(!tan.isEmpty() && !orderId.isEmpty());
}

// Writes its own XML declaration and DATA root and joins the lines with CRLF instead of going
// through LineRequest. The vendor argument goes both into the top VENDORID and to Exchange.
void TQX4Manager::OpenOrder(const QString& tan, const QString& orderId, int filesToSend,
                            const QString& vendor, const QString& clientType,
                            const QString& currency, const QString& lang, const QString& version,
                            const QString& email)
{
    // The top VENDORID and CLIENTTYPE come from the vendor argument and ClientTypeText. Inside
    // CLIENT they come from ConfiguredVendor and the clientType argument, so the two pairs can
    // differ.
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<DATA>"), El(QStringLiteral("VENDORID"), vendor),
                      El(QStringLiteral("CLIENTTYPE"), ClientTypeText())};
    lines += Block(QStringLiteral("ORDER"),
                   {El(QStringLiteral("TAN"), tan), El(QStringLiteral("ORDERID"), orderId),
                    El(QStringLiteral("FILESTOSEND"), QString::number(filesToSend))});
    lines += Block(QStringLiteral("CLIENT"),
                   {El(QStringLiteral("VENDORID"), ConfiguredVendor()),
                    El(QStringLiteral("VERSION"), version),
                    El(QStringLiteral("ENGINE"), VersionText(true)),
                    El(QStringLiteral("CLIENTTYPE"), clientType), El(QStringLiteral("LANG"), lang),
                    El(QStringLiteral("CURRENCY"), currency)});
    lines += Block(QStringLiteral("CUSTOMER"), {El(QStringLiteral("EMAIL"), email)});
    lines.append(QStringLiteral("</DATA>"));
    CheckStatus(Exchange(QStringLiteral("/order/openOrder.cgi"), vendor,
                         lines.join(QStringLiteral("\r\n"))));
}

// Sends extraInfos as one EXTRAINFOS element inside ORDER, with the current vendor and client type
// at the top.
void TQX4Manager::AddExtraInfos(const QString& tan, const QString& orderId,
                                const QString& extraInfos)
{
    QStringList lines{El(QStringLiteral("VENDORID"), CurrentVendor()),
                      El(QStringLiteral("CLIENTTYPE"), ClientTypeText())};
    lines += Block(QStringLiteral("ORDER"),
                   {El(QStringLiteral("TAN"), tan), El(QStringLiteral("ORDERID"), orderId),
                    El(QStringLiteral("EXTRAINFOS"), extraInfos)});
    CheckStatus(
        Exchange(QStringLiteral("/order/addExtraInfos.cgi"), QString(), LineRequest(lines)));
}

// Shared body of the customer and delivery requests. Each table row pairs an element name with the
// suffix of an order-value key.
static void AddressRequest(const QString& path, const QString& block, const QString& prefix,
                           const QString& tan, const QString& orderId, const TOrderValues& info)
{
    // The key looked up is prefix plus suffix: with prefix "Cust", ZIP reads "CustZip", and
    // SALUTATION reads "CustGender". The rows' order is the order of the elements in the request.
    static const char* const keys[][2] = {{"EMAIL", "Email"},
                                          {"COMPANY", "Company"},
                                          {"FIRSTNAME", "FirstName"},
                                          {"NAME", "Name"},
                                          {"ADDRESSLINE1", "Street"},
                                          {"ADDRESSLINE2", "Address2"},
                                          {"ADDRESSLINE3", "Address3"},
                                          {"CITY", "City"},
                                          {"LAND", "Land"},
                                          {"LANDID", "LandID"},
                                          {"ZIP", "Zip"},
                                          {"STATE", "State"},
                                          {"STATEID", "StateID"},
                                          {"PHONE", "Phone"},
                                          {"SALUTATION", "Gender"}};
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* address = request.Add(block);
    // When info holds no function, every element is still added but left empty.
    for (const auto& key : keys)
        request.Add(address, QLatin1String(key[0]),
                    info ? info(prefix + QLatin1String(key[1])) : QString());
    const QString text = request.Text(false);
    CheckStatus(Exchange(path, QString(), text));
}

void TQX4Manager::AddCustomerInfos(const QString& tan, const QString& orderId,
                                   const TOrderValues& info)
{
    AddressRequest(QStringLiteral("/order/addCustomerInfos.cgi"), QStringLiteral("CUSTOMER"),
                   QStringLiteral("Cust"), tan, orderId, info);
}

void TQX4Manager::AddDeliveryInfos(const QString& tan, const QString& orderId,
                                   const TOrderValues& info)
{
    AddressRequest(QStringLiteral("/order/addDeliveryInfos.cgi"), QStringLiteral("DELIVERY"),
                   QStringLiteral("Del"), tan, orderId, info);
}

void TQX4Manager::AddPickupInfos(const QString& tan, const QString& orderId,
                                 const TPickupData& pickup)
{
    // Adds one PICKUP element with fifteen children, in the order of the table below.
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* node = request.Add(QStringLiteral("PICKUP"));
    // LandId and StateId go out as numbers, so an unset id is sent as "0", not as an empty
    // element.
    const std::pair<const char*, QString> values[] = {{"TITLE", pickup.Title},
                                                      {"ID", pickup.Id},
                                                      {"NAME", pickup.Name},
                                                      {"ADDRESSLINE1", pickup.AddressLine1},
                                                      {"ADDRESSLINE2", pickup.AddressLine2},
                                                      {"ADDRESSLINE3", pickup.AddressLine3},
                                                      {"CITY", pickup.City},
                                                      {"LAND", pickup.Land},
                                                      {"LANDID", QString::number(pickup.LandId)},
                                                      {"ZIP", pickup.Zip},
                                                      {"STATE", pickup.State},
                                                      {"STATEID", QString::number(pickup.StateId)},
                                                      {"PHONE", pickup.Phone},
                                                      {"FAX", pickup.Fax},
                                                      {"EMAIL", pickup.Email}};
    for (const auto& [name, value] : values)
        request.Add(node, QLatin1String(name), value);
    CheckStatus(
        Exchange(QStringLiteral("/order/addPickupInfos.cgi"), QString(), request.Text(false)));
}

// One FEE element. COUNT is passed in as text, and VALUE gets three decimals through Amount3.
static void AddFeeNode(TDocRequest& request, TPXmlNode* parent, const QString& id,
                       const QString& name, const QString& prodId, const QString& count,
                       double value)
{
    TPXmlNode* fee = request.Add(parent, QStringLiteral("FEE"));
    request.Add(fee, QStringLiteral("ID"), id);
    request.Add(fee, QStringLiteral("NAME"), name);
    request.Add(fee, QStringLiteral("PRODID"), prodId);
    request.Add(fee, QStringLiteral("COUNT"), count);
    request.Add(fee, QStringLiteral("VALUE"), Amount3(value));
}

// The shipping ID and NAME are always sent. The fee arguments matter only when feeId is non-empty.
void TQX4Manager::AddShippingInfos(const QString& tan, const QString& orderId, double fee,
                                   const QString& feeName, const QString& feeProdId,
                                   const QString& feeId, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* shipping = request.Add(QStringLiteral("SHIPPING"));
    request.Add(shipping, QStringLiteral("ID"), id);
    request.Add(shipping, QStringLiteral("NAME"), name);
    if (!feeId.isEmpty())
        AddFeeNode(request, shipping, feeId, feeName, feeProdId, QStringLiteral("1"), fee);
    CheckStatus(
        Exchange(QStringLiteral("/order/addShippingInfos.cgi"), QString(), request.Text(false)));
}

// Tries the payment request up to five times and returns on the first status 0. The fifth failure
// throws TQX4Exception(0) after showing at most one transmission error. Only status 12002 waits
// 2000 ms before the next try; other failures retry at once. Example: statuses 12002, 12002, 0
// give two waits and a return on the third try.
void TQX4Manager::AddPaymentInfos(const QString& tan, const QString& orderId,
                                  const TPaymentData& payment)
{
    // A non-empty card number adds the CARD element and is also handed to Exchange with the
    // request.
    const bool card = !payment.CardNumber.isEmpty();
    bool messageDue = false; // the tries are one step for the user: one message at most
    // attempt counts from 1, so the check "attempt >= 5" lets exactly five exchanges run before
    // the throw.
    for (int attempt = 1;; ++attempt) {
        QString text;
        {
            // Built anew for every try so that no copy of the card outlives the exchange.
            TDocRequest request;
            request.AddOrder(CurrentVendor(), tan, orderId);
            TPXmlNode* node = request.Add(QStringLiteral("PAYMENT"));
            request.Add(node, QStringLiteral("ID"), payment.Id);
            request.Add(node, QStringLiteral("NAME"), payment.Name);
            if (!payment.FeeId.isEmpty())
                AddFeeNode(request, node, payment.FeeId, payment.FeeName, payment.FeeProdId,
                           QStringLiteral("1"), payment.FeeValue);
            if (card) {
                TPXmlNode* c = request.Add(node, QStringLiteral("CARD"));
                request.Add(c, QStringLiteral("NAMEONCARD"), payment.CardHolder);
                request.Add(c, QStringLiteral("NUMBER"), payment.CardNumber);
                request.Add(c, QStringLiteral("CSC"), payment.CardCsc);
                request.Add(c, QStringLiteral("INSTITUTE"), payment.CardInstitute);
                request.Add(c, QStringLiteral("TYPE"), payment.CardType);
                request.Add(c, QStringLiteral("VALIDFROM"), payment.CardValidFrom);
                request.Add(c, QStringLiteral("VALIDTILL"), payment.CardValidTill);
            }
            // CARD and DEBIT are decided separately, so a payment with both numbers set carries
            // both elements.
            if (!payment.AccountNumber.isEmpty()) {
                TPXmlNode* d = request.Add(node, QStringLiteral("DEBIT"));
                request.Add(d, QStringLiteral("ACCOUNT"), payment.AccountHolder);
                request.Add(d, QStringLiteral("NUMBER"), payment.AccountNumber);
                request.Add(d, QStringLiteral("INSTITUTE"), payment.BankInstitute);
                request.Add(d, QStringLiteral("BLZ"), payment.BankCode);
            }
            text = request.Text(true);
        }
        // messageDue is passed by address, so a failure noted in any try is still known after the
        // last one.
        const int status = StatusOf(Exchange(QStringLiteral("/order/addPaymentInfos.cgi"),
                                             QString(), text, card, true, &messageDue));
        // Overwrites the request text in place with spaces once the exchange has returned,
        // whatever its status.
        text.fill(QLatin1Char(' '));
        if (status == 0)
            return;
        if (attempt >= 5) {
            // Shown only when an exchange noted a due message, so five failed tries give one
            // message, not five.
            if (messageDue)
                ShowTransmissionError();
            throw TQX4Exception(0);
        }
        if (status == 12002) {
            // The transport's Wait hook replaces the sleep when installed; ResetQX4Manager clears
            // it.
            if (QX4Transport().Wait)
                QX4Transport().Wait(2000);
            else
                QThread::msleep(2000);
        }
    }
}

// Wraps one FEE in a FEES element, with count written as a plain integer and value with three
// decimals.
void TQX4Manager::AddFeeInfos(const QString& tan, const QString& orderId, double value, int count,
                              const QString& prodId, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    AddFeeNode(request, request.Add(QStringLiteral("FEES")), id, name, prodId,
               QString::number(count), value);
    CheckStatus(Exchange(QStringLiteral("/order/addFeeInfos.cgi"), QString(), request.Text(false)));
}

// Sends one OPTION, nested in OPTIONS, tied to the image number imageNr.
void TQX4Manager::AddOptionInfos(const QString& tan, const QString& orderId, int imageNr,
                                 const QString& value, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* option =
        request.Add(request.Add(QStringLiteral("OPTIONS")), QStringLiteral("OPTION"));
    request.Add(option, QStringLiteral("ID"), id);
    request.Add(option, QStringLiteral("NAME"), name);
    request.Add(option, QStringLiteral("IMGNR"), QString::number(imageNr));
    request.Add(option, QStringLiteral("VALUE"), value);
    CheckStatus(
        Exchange(QStringLiteral("/order/addOptionInfos.cgi"), QString(), request.Text(false)));
}

// Type 5 vouchers go to the ZM path with a USE block of free prints and values. Other types go to
// the plain voucher path with product id, used prints and a four-decimal single price.
void TQX4Manager::AddVoucherInfos(const QString& tan, const QString& orderId,
                                  const QString& customerId, const QString& pin,
                                  const TVoucherReport* voucher, const QString& description,
                                  bool usePrints, const QString& vendor, const QString& voucherId)
{
    // The voucher is read throughout, so a null pointer fails here before any request text is
    // built.
    Require(voucher != nullptr);
    const bool lab = voucher->Type == 5;
    // A type-5 voucher not marked for reporting ends the call without any exchange.
    if (lab && !voucher->Report)
        return;
    // The same resolved vendor fills the top VENDORID and the ORDER VENDORID, and is also passed
    // to Exchange.
    const QString v = VendorOr(vendor);
    QStringList lines{El(QStringLiteral("VENDORID"), v)};
    lines += Block(QStringLiteral("CUSTOMER"),
                   {El(QStringLiteral("ID"), customerId), El(QStringLiteral("PIN"), pin)});
    lines += Block(QStringLiteral("ORDER"),
                   {El(QStringLiteral("TAN"), tan), El(QStringLiteral("ORDERID"), orderId),
                    El(QStringLiteral("VENDORID"), v)});
    lines += {QStringLiteral("<VOUCHER>"), El(QStringLiteral("ID"), voucherId),
              QStringLiteral("  ") + El(QStringLiteral("DESCRIPTION"), description),
              QStringLiteral(" <PRODUCT>")};
    // The lab branch closes PRODUCT itself and adds an ORDER element with the order value inside
    // VOUCHER.
    if (lab) {
        lines +=
            {QStringLiteral("<USE>"),
             El(QStringLiteral("FREEPRINTS"), QString::number(voucher->FreePrints)),
             El(QStringLiteral("VALUE"), Amount3(voucher->ProductValue)),
             QStringLiteral("</USE>"),
             QStringLiteral("</PRODUCT>"),
             QStringLiteral("<ORDER>"),
             QStringLiteral("  <USE>"),
             QStringLiteral("    ") + El(QStringLiteral("VALUE"), Amount3(voucher->OrderValue)),
             QStringLiteral("  </USE>"),
             QStringLiteral("</ORDER>")};
    } else {
        // A ProductId of 0 or below writes no ID element.
        if (voucher->ProductId > 0)
            lines.append(QStringLiteral("   ")
                         + El(QStringLiteral("ID"), QString::number(voucher->ProductId)));
        // USEPRINTS is 0 unless the caller says prints are counted.
        lines.append(QStringLiteral("   ")
                     + El(QStringLiteral("USEPRINTS"),
                          QString::number(usePrints ? voucher->UsedPrints : 0)));
        // Four decimals here: 1.5 gives "1.5000".
        lines.append(QStringLiteral("   ")
                     + El(QStringLiteral("SINGLEPRICE"),
                          CommaToPoint(QString::asprintf("%2.4f", voucher->SinglePrice))));
        lines.append(QStringLiteral(" </PRODUCT>"));
    }
    lines.append(QStringLiteral("</VOUCHER>"));
    CheckStatus(Exchange(lab ? QStringLiteral("/order/addZMVoucherInfos.cgi")
                             : QStringLiteral("/order/addVoucherInfos.cgi"),
                         v, LineRequest(lines)));
}

// Asks for the voucher answer zipped (ZIPPED "1") and hands the temporary path "vi.xml" to
// ZippedDocument. That path is returned whether or not resultFile is given.
QString TQX4Manager::DecryptZMVoucher(const QString& voucherId, const QString& vendor,
                                      const QString& resultFile, const QString& pin,
                                      const QString& customerId, const QString& orderVendor)
{
    TDocRequest request;
    request.Add(QStringLiteral("VENDORID"), VendorOr(vendor));
    request.Add(QStringLiteral("ZIPPED"), QStringLiteral("1"));
    TPXmlNode* customer = request.Add(QStringLiteral("CUSTOMER"));
    request.Add(customer, QStringLiteral("ID"), customerId);
    request.Add(customer, QStringLiteral("PIN"), pin);
    request.Add(request.Add(QStringLiteral("ORDER")), QStringLiteral("VENDORID"), orderVendor);
    request.Add(request.Add(QStringLiteral("VOUCHER")), QStringLiteral("ID"), voucherId);
    const QString path = TmpFile(QStringLiteral("vi.xml"));
    const TZippedAnswer answer =
        ZippedDocument(QStringLiteral("/order/decryptZMVoucher.cgi"), vendor, request.Text(false),
                       path, VendorOr(vendor));
    // Only with a result file are the answer bytes written there; a failed write fails the call
    // after the exchange.
    if (!resultFile.isEmpty())
        Require(WriteWholeFile(resultFile, answer.Bytes));
    return path;
}

// Common request head for the closing calls: vendor, client type, and an ORDER block holding TAN,
// ORDERID and then the extra elements in the order given.
static QStringList OrderLines(const QString& tan, const QString& orderId,
                              const QStringList& more = {})
{
    QStringList lines{El(QStringLiteral("VENDORID"), CurrentVendor()),
                      El(QStringLiteral("CLIENTTYPE"), ClientTypeText())};
    lines += Block(
        QStringLiteral("ORDER"),
        QStringList{El(QStringLiteral("TAN"), tan), El(QStringLiteral("ORDERID"), orderId)} + more);
    return lines;
}

// COMPLETE "1" is the only element added to the order block.
void TQX4Manager::ConfirmOrder(const QString& tan, const QString& orderId)
{
    CheckStatus(
        Exchange(QStringLiteral("/order/confirmOrder.cgi"), QString(),
                 LineRequest(OrderLines(tan, orderId,
                                        {El(QStringLiteral("COMPLETE"), QStringLiteral("1"))}))));
}

// Differs from FailureOrder only in the cgi path; both send REASONID and REASON inside ORDER.
void TQX4Manager::CancelOrder(const QString& tan, const QString& orderId, int reasonId,
                              const QString& reason)
{
    CheckStatus(
        Exchange(QStringLiteral("/order/cancelOrder.cgi"), QString(),
                 LineRequest(OrderLines(tan, orderId,
                                        {El(QStringLiteral("REASONID"), QString::number(reasonId)),
                                         El(QStringLiteral("REASON"), reason)}))));
}

void TQX4Manager::FailureOrder(const QString& tan, const QString& orderId, int reasonId,
                               const QString& reason)
{
    CheckStatus(
        Exchange(QStringLiteral("/order/failureOrder.cgi"), QString(),
                 LineRequest(OrderLines(tan, orderId,
                                        {El(QStringLiteral("REASONID"), QString::number(reasonId)),
                                         El(QStringLiteral("REASON"), reason)}))));
}

// Any status but 0 yields false here instead of going through CheckStatus.
bool TQX4Manager::CanResume(const QString& tan)
{
    return StatusOf(Exchange(QStringLiteral("/order/canResume.cgi"), QString(),
                             LineRequest({OrderBlockLine(tan)})))
           == 0;
}

// Asks by digest and running number whether a file of the order is already stored; status 0 means
// yes.
bool TQX4Manager::IsFileOnServer(const QString& tan, const QString& md5, int lfdnr)
{
    QStringList lines{OrderBlockLine(tan)};
    lines += Block(QStringLiteral("FILE"), {El(QStringLiteral("MD5"), md5),
                                            El(QStringLiteral("LFDNR"), QString::number(lfdnr))});
    return StatusOf(
               Exchange(QStringLiteral("/order/isFileOnServer.cgi"), QString(), LineRequest(lines)))
           == 0;
}

// Reports a cloned picture with its file names and product. The body carries VendorOr(vendor),
// while Exchange gets vendor unchanged.
void TQX4Manager::Clone(const TCloneProduct& item, const QString& tan, const QString& folder,
                        const QString& origName, const QString& fileName, const QString& vendor,
                        const QString& imageId, int lfdnr)
{
    // Both an empty id and "0" count as unknown. An unknown product is then sent with ID "0" and
    // price "0.00", whatever its unit price.
    const bool known = !item.ProductId.isEmpty() && item.ProductId != QStringLiteral("0");
    const QString price = known ? SinglePrice(item.UnitPrice) : QStringLiteral("0.00");
    TDocRequest request;
    request.Add(QStringLiteral("VENDORID"), VendorOr(vendor));
    request.Add(request.Add(QStringLiteral("ORDER")), QStringLiteral("TAN"), tan);
    TPXmlNode* file = request.Add(QStringLiteral("FILE"));
    request.Add(file, QStringLiteral("IMAGEID"), imageId);
    request.Add(file, QStringLiteral("LFDNR"), QString::number(lfdnr));
    request.Add(file, QStringLiteral("ORIGNAME"), origName);
    request.Add(file, QStringLiteral("FILENAME"), fileName);
    request.Add(file, QStringLiteral("FOLDER"), folder);
    TPXmlNode* product = request.Add(QStringLiteral("PRODUCT"));
    request.Add(product, QStringLiteral("ID"), known ? item.ProductId : QStringLiteral("0"));
    request.Add(product, QStringLiteral("COUNT"), QString::number(item.Count));
    request.Add(product, QStringLiteral("NAME"), item.Name);
    TPXmlNode* single = request.Add(product, QStringLiteral("SINGLEPRICE"), price);
    // The currency goes in as an attribute escaped with XmlEscape.
    single->AddAttributeValue(QStringLiteral("CURRENCY"), XmlEscape(item.Currency));
    CheckStatus(Exchange(QStringLiteral("/order/clone.cgi"), vendor, request.Text(false)));
}

// Posts a multipart form instead of going through Exchange. The manifest is first written to the
// temporary "trans.xml" and attached as a file field. The answer is written to answerFile as
// received, with no status check.
void TQX4Manager::Calc(const QByteArray& manifest, const QString& tan, const QString& vendor,
                       int type, const QString& answerFile)
{
    const QString trans = TmpFile(QStringLiteral("trans.xml"));
    Require(WriteWholeFile(trans, manifest));
    THTTPPost post;
    post.AddFormField(QStringLiteral("TYPE"), QString::number(type));
    post.AddFormField(QStringLiteral("ZIPPED"), QStringLiteral("0"));
    Require(post.AddFormFile(QStringLiteral("ORDERMANIFEST"), trans, nullptr, nullptr,
                             QStringLiteral("ORDERMANIFEST")));
    post.AddFormField(QStringLiteral("TAN"), tan);
    // The embedded XML field asks for ZIPPED "1", while the form field above says "0".
    post.AddFormField(QStringLiteral("XML"),
                      LineRequest({El(QStringLiteral("VENDORID"), VendorOr(vendor)),
                                   El(QStringLiteral("ZIPPED"), QStringLiteral("1"))}));
    QByteArray answer;
    const TExchange exchange =
        PostBody(BuildUrl(QStringLiteral("/order/calc.cgi"), QString(), vendor), post.GetBody(),
                 {"Connection: Keep-Alive", "Accept-Language: de"}, answer);
    // The body is written to answerFile only after the post reports success.
    Require(exchange.Ok);
    Require(WriteWholeFile(answerFile, answer));
}

// Returns the whole answer text, converted with FromAnsi. Only the error marker is rejected; the
// status inside is left to the caller.
QString TQX4Manager::CallContingent(const QString& orderId, const QString& tan,
                                    const QString& vendor, const QString& productLine,
                                    const QString& contingentId, int amount, bool dryRun,
                                    const QString& customerId)
{
    QStringList lines{El(QStringLiteral("VENDORID"), VendorOr(vendor))};
    lines += Block(QStringLiteral("ORDER"),
                   {El(QStringLiteral("ORDERID"), orderId), El(QStringLiteral("TAN"), tan)});
    lines += Block(QStringLiteral("CUSTOMER"), {El(QStringLiteral("CUSTOMERID"), customerId)});
    // TASK is an empty element and VOUCHERCODE is always sent empty; DRYRUN is "1" or "0".
    lines +=
        Block(QStringLiteral("CONTINGENT"),
              {QStringLiteral("<TASK/>"),
               El(QStringLiteral("DRYRUN"), dryRun ? QStringLiteral("1") : QStringLiteral("0")),
               El(QStringLiteral("PRODUCTLINE"), productLine),
               El(QStringLiteral("CONTINGENTID"), contingentId),
               El(QStringLiteral("AMOUNT"), QString::number(amount)),
               El(QStringLiteral("VOUCHERCODE"), QString())});
    const QByteArray answer =
        Exchange(QStringLiteral("/order/callContingent.cgi"), vendor, LineRequest(lines));
    Require(answer != ErrorMarker);
    return FromAnsi(answer);
}

// Creates the manager on first use, including the first use after a reset.
TQX4Manager& QX4Manager()
{
    if (!Instance())
        Instance() = std::make_unique<TQX4Manager>();
    return *Instance();
}

// Drops the manager and restores a default context and a default transport: 300-second timeout, no
// CA file and no Wait hook.
void ResetQX4Manager()
{
    Instance().reset();
    SetQX4Context(TQX4Context());
    QX4Transport() = TQX4Transport();
}

} // namespace ovo
