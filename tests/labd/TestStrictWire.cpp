/*
 * Checks a strict lab against requests built the way the client builds them. Five request kinds
 * pass unchanged. In each deviation case one thing is changed, and the lab must answer 400 with
 * status code 110 and a message that starts with the rule's name and a colon. Build produces the
 * base request for a TBase, using the TAN from NewOrder for order requests, and TWireCase pairs it
 * with an optional Change. PostCase starts a strict lab, issues an order, builds the request,
 * applies Change and posts it. The helpers edit either the document text through EditDocument or
 * the form parts directly.
 */
#include "LabTest.h"

using namespace ovo::test;

namespace {

// The five request kinds Build can produce; each deviation case starts from one of them.
enum class TBase {
    Tan,      // the TAN request: lines, no declaration
    Lis,      // an update request built from lines
    Extra,    // an order request built from lines, with free text
    Customer, // an order request built through the XML model
    Calc,     // the price calculation, a form of its own
};

// Builds the CUSTOMER block with its fields in a fixed order. Company and city are parameters, so
// the Customer kind can put double-escaped and non-Latin text into them.
QStringList Customer(const QString& company, const QString& city)
{
    QStringList lines;
    // The pairs are visited in list order, and that order is the element order the lab checks.
    // ElementsSwapped trades FIRSTNAME and NAME, and ElementMissing drops PHONE.
    for (const auto& [name, value] :
         {std::pair{"EMAIL", QStringLiteral("m@example.org")}, std::pair{"COMPANY", company},
          std::pair{"FIRSTNAME", QStringLiteral("Max")},
          std::pair{"NAME", QStringLiteral("Muster")},
          std::pair{"ADDRESSLINE1", QStringLiteral("Weg 1")}, std::pair{"ADDRESSLINE2", QString()},
          std::pair{"ADDRESSLINE3", QString()}, std::pair{"CITY", city},
          std::pair{"LAND", QStringLiteral("DE")}, std::pair{"LANDID", QStringLiteral("1")},
          std::pair{"ZIP", QStringLiteral("12345")}, std::pair{"STATE", QString()},
          std::pair{"STATEID", QStringLiteral("0")}, std::pair{"PHONE", QStringLiteral("0")},
          std::pair{"SALUTATION", QStringLiteral("1")}})
        lines.append(El(QLatin1String(name), value));
    // Wraps the lines in CUSTOMER; the Customer kind appends this block after OrderHead.
    return Block(QStringLiteral("CUSTOMER"), lines);
}

// The request of each kind as the client sends it.
TWireRequest Build(TBase base, const TOrderRef& order)
{
    // Every TBase has a case; the return after the switch is reached only by a value outside the
    // enum.
    switch (base) {
    case TBase::Tan:
        // The false argument matches the enum's note that the TAN request carries no declaration.
        // DeclarationOnTheTanRequest prepends one and expects the "document" rule.
        return ClientRequest(QStringLiteral("order/getTAN"),
                             Document({El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                                       El(QStringLiteral("TARGET"), QStringLiteral("home"))},
                                      false));
    case TBase::Lis:
        // The third argument is the e-mail value, with a space and a plus escaped in upper-case
        // hex. EmailWithRawSpace, EmailWithRawPlus and EmailWithLowerCaseEscape each break one of
        // these.
        return ClientRequest(QStringLiteral("updates/getLIS"),
                             Document({El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}),
                             "a%20b%2Bc@x.de");
    case TBase::Extra:
        // Escaped once, and characters no 8-bit code page holds.
        return ClientRequest(
            QStringLiteral("order/addExtraInfos"),
            Document(OrderHead(order, {El(QStringLiteral("EXTRAINFOS"),
                                          QStringLiteral("K\u00f6ln &amp; \u0141\u00f3d\u017a "
                                                         "&lt;\u65e5\u672c&gt; \u20ac"))})));
    case TBase::Customer:
        // Escaped twice, the way the XML model writes what was escaped before.
        return ClientRequest(
            QStringLiteral("order/addCustomerInfos"),
            Document(OrderHead(order)
                     + Customer(QStringLiteral("A&amp;amp;B &amp;quot;C&amp;quot;"),
                                QStringLiteral("\u0141\u00f3d\u017a \u65e5\u672c"))));
    case TBase::Calc: {
        // The price calculation has no line document; its content goes in the parts set below.
        TWireRequest calc = ClientRequest(QStringLiteral("order/calc"), QString());
        // The query belongs to the calculation's address. CalculationWithoutItsQuery cuts the
        // target at '?' and expects the "address" rule, while QueryInTheAddress adds a query to an
        // update request and expects the same rule.
        calc.Target += "?encoding=plain&vendorid=4711";
        // Only the calculation carries Keep-Alive; CalculationWithoutKeepAlive removes it and
        // expects the "headers" rule.
        calc.Headers += {"Connection: Keep-Alive", "Accept-Language: de"};
        // The parts are listed in the order the lab expects. The XML part holds the document
        // converted to Latin-1 bytes.
        calc.Parts = {{"TYPE", "41"},
                      {"ZIPPED", "0"},
                      {"ORDERMANIFEST", "<ORDER/>", "ORDERMANIFEST"},
                      {"TAN", order.Tan.toUtf8()},
                      {"XML", Document({El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                                        El(QStringLiteral("ZIPPED"), QStringLiteral("1"))})
                                  .toLatin1()}};
        return calc;
    }
    }
    return TWireRequest();
}

// Name also names the test instance. Change is empty for the cases the lab takes as built.
struct TWireCase {
    const char* Name;
    TBase Base;
    const char* Rule; // the rule the answer names; null where the lab takes the request
    std::function<void(TWireRequest&)> Change;
};

// Plain text replacement inside the document part. If `before` does not occur, the document stays
// as it was.
void Replace(TWireRequest& request, const QString& before, const QString& after)
{
    EditDocument(request, [&](QString& text) { text.replace(before, after); });
}

// Two neighbouring lines of the document trade places.
void SwapLines(TWireRequest& request, const QString& first, const QString& second)
{
    // Document lines end in CRLF, so the pair is found only when `second` directly follows `first`
    // on the next line.
    const QString lineEnd = QStringLiteral("\r\n");
    Replace(request, first + lineEnd + second, second + lineEnd + first);
}

// The document's lines from the one starting with `first` to the one ending with `last` go.
void RemoveLines(TWireRequest& request, const QString& first, const QString& last)
{
    // Cuts from the start of `first` to the end of `last` plus its CRLF. For example, in
    // "a\r\n<CLIENT>\r\nx\r\n</CLIENT>\r\nb", from is 3, "</CLIENT>" is at 16, to is 16 + 9 + 2 =
    // 27, and the text becomes "a\r\nb".
    EditDocument(request, [&](QString& text) {
        const qsizetype from = text.indexOf(first);
        const qsizetype to = text.indexOf(last, from) + last.size() + 2;
        text.remove(from, to - from);
    });
}

// Drops every part with the name.
void Remove(TWireRequest& request, const QByteArray& field)
{
    request.Parts.removeIf([&](const TFormPart& part) { return part.Name == field; });
}

// Changes the content of every part with the name. It adds no part if none matches.
void SetField(TWireRequest& request, const QByteArray& field, const QByteArray& value)
{
    for (TFormPart& part : request.Parts)
        if (part.Name == field)
            part.Content = value;
}

class StrictWire : public LabTest, public ::testing::WithParamInterface<TWireCase> {
protected:
    // Each case starts its own strict lab and issues a fresh order before building its request.
    THttpAnswer PostCase()
    {
        TLabServer::TOptions strict;
        strict.Strict = true;
        StartLab(strict);
        const TOrderRef order = NewOrder(Lab->Port());
        // EXPECT rather than ASSERT: an empty TAN is reported, but the case is still posted.
        EXPECT_FALSE(order.Tan.isEmpty()) << "the strict lab refused the TAN request";
        TWireRequest request = Build(GetParam().Base, order);
        // Empty for the cases that are taken; otherwise it applies the case's one deviation.
        if (GetParam().Change)
            GetParam().Change(request);
        return Post(request);
    }
};

class StrictWireTakes : public StrictWire {};
class StrictWireRefuses : public StrictWire {};

// Properly escaped values and characters outside any 8-bit code page are the client's too.
TEST_P(StrictWireTakes, WhatTheClientSends)
{
    const THttpAnswer answer = PostCase();
    EXPECT_EQ(answer.Status, 200)
        << AnswerValue(answer, QStringLiteral("/DATA/MESSAGE")).toStdString();
    EXPECT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();
}

// Each request differs from the client's in one rule: refused, and the answer names the rule.
TEST_P(StrictWireRefuses, EachBrokenRuleByName)
{
    const THttpAnswer answer = PostCase();
    const QString message = AnswerValue(answer, QStringLiteral("/DATA/MESSAGE"));
    EXPECT_EQ(answer.Status, 400);
    // 110 is the status code every refusal in this suite expects, whatever the rule.
    EXPECT_EQ(StatusCode(answer), 110);
    EXPECT_TRUE(message.startsWith(QLatin1String(GetParam().Rule) + QLatin1Char(':')))
        << message.toStdString();
}

// Expected in the request's headers, since OtherBoundary searches for it there, and its length
// sets how much NoClosingBoundary cuts.
const QByteArray Boundary = "---------------------------7d11344ea04e2";

INSTANTIATE_TEST_SUITE_P(
    Requests, StrictWireTakes,
    ::testing::Values(TWireCase{"Tan", TBase::Tan, nullptr, {}},
                      TWireCase{"UpdateWithEmail", TBase::Lis, nullptr, {}},
                      TWireCase{"LinesEscapedOnceAnyCharacters", TBase::Extra, nullptr, {}},
                      TWireCase{"DocumentEscapedTwiceAnyCharacters", TBase::Customer, nullptr, {}},
                      TWireCase{"PriceCalculation", TBase::Calc, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Deviations, StrictWireRefuses,
    ::testing::Values(
        TWireCase{"QueryInTheAddress", TBase::Lis, "address",
                  [](TWireRequest& r) { r.Target += "?encoding=plain"; }},
        TWireCase{"Get", TBase::Lis, "address", [](TWireRequest& r) { r.Method = "GET"; }},
        TWireCase{"CalculationWithoutItsQuery", TBase::Calc, "address",
                  [](TWireRequest& r) { r.Target.truncate(r.Target.indexOf('?')); }},
        TWireCase{"OtherBoundary", TBase::Lis, "headers",
                  [](TWireRequest& r) {
                      // A shorter boundary with the same tail; the headers are rewritten to carry
                      // it as well.
                      r.Boundary = "----7d11344ea04e2";
                      for (QByteArray& header : r.Headers)
                          header.replace(Boundary, r.Boundary);
                  }},
        TWireCase{"NoCacheControl", TBase::Lis, "headers",
                  [](TWireRequest& r) { r.Headers.removeAll("Cache-Control: max-age=0"); }},
        TWireCase{"CalculationWithoutKeepAlive", TBase::Calc, "headers",
                  [](TWireRequest& r) { r.Headers.removeAll("Connection: Keep-Alive"); }},
        TWireCase{"LineFeedsOnly", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      // Tamper works on the serialized body. Here every CRLF in it becomes a bare
                      // LF.
                      r.Tamper = [](QByteArray& body) { body.replace("\r\n", "\n"); };
                  }},
        TWireCase{"PartHeadOfAnotherClient", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      r.Tamper = [](QByteArray& body) {
                          body.replace("application/octet-stream", "text/xml");
                      };
                  }},
        TWireCase{"UnquotedName", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      r.Tamper = [](QByteArray& body) {
                          body.replace("name=\"coopid\"", "name=coopid");
                      };
                  }},
        TWireCase{"BytesBeforeTheFirstBoundary", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      r.Tamper = [](QByteArray& body) { body.prepend("preamble\r\n"); };
                  }},
        TWireCase{"NoClosingBoundary", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      // The closing delimiter is "--", the boundary, "--" and CRLF, which is the
                      // boundary's length plus 6, so exactly that line is removed.
                      r.Tamper = [](QByteArray& body) { body.chop(Boundary.size() + 6); };
                  }},
        TWireCase{"ClosingBoundaryWithoutLineEnd", TBase::Lis, "multipart",
                  [](TWireRequest& r) {
                      // Removes only the CRLF after the closing boundary, so the closing boundary
                      // itself stays.
                      r.Tamper = [](QByteArray& body) { body.chop(2); };
                  }},
        TWireCase{"FieldsOutOfOrder", TBase::Lis, "form fields",
                  [](TWireRequest& r) { r.Parts.swapItemsAt(3, 4); }},
        TWireCase{"DocumentBeforeTheFields", TBase::Lis, "form fields",
                  [](TWireRequest& r) { r.Parts.move(r.Parts.size() - 1, 0); }},
        TWireCase{"DocumentAsAField", TBase::Lis, "form fields",
                  [](TWireRequest& r) { r.Parts.last().FileName.clear(); }},
        TWireCase{"NoVer2", TBase::Lis, "form fields", [](TWireRequest& r) { Remove(r, "ver2"); }},
        TWireCase{"EncodingNotPlain", TBase::Lis, "form fields",
                  [](TWireRequest& r) { SetField(r, "encoding", "utf-8"); }},
        TWireCase{"EmailWithRawSpace", TBase::Lis, "e-mail",
                  [](TWireRequest& r) { SetField(r, "email", "a b@x.de"); }},
        TWireCase{"EmailWithRawPlus", TBase::Lis, "e-mail",
                  [](TWireRequest& r) { SetField(r, "email", "a+b@x.de"); }},
        TWireCase{"EmailWithLowerCaseEscape", TBase::Lis, "e-mail",
                  [](TWireRequest& r) { SetField(r, "email", "a%2bb@x.de"); }},
        TWireCase{"EmailWithRawHighByte", TBase::Lis, "e-mail",
                  [](TWireRequest& r) { SetField(r, "email", "j\xF6rg@x.de"); }},
        TWireCase{"DocumentInUtf8", TBase::Extra, "document encoding",
                  [](TWireRequest& r) {
                      // Reads the document text through EditDocument without changing it, then
                      // writes its UTF-8 bytes straight into the last part.
                      QString text;
                      EditDocument(r, [&](QString& t) { text = t; });
                      r.Parts.last().Content = text.toUtf8();
                  }},
        TWireCase{"DocumentWithoutByteOrderMark", TBase::Lis, "document encoding",
                  [](TWireRequest& r) { r.Parts.last().Content.remove(0, 2); }},
        TWireCase{"DocumentBigEndian", TBase::Lis, "document encoding",
                  [](TWireRequest& r) {
                      // Swaps each byte pair, the byte order mark included, turning the document
                      // into the opposite byte order. An odd trailing byte stays where it is.
                      QByteArray& bytes = r.Parts.last().Content;
                      for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                          std::swap(bytes[i], bytes[i + 1]);
                  }},
        TWireCase{"BrokenSurrogatePair", TBase::Extra, "document encoding",
                  [](TWireRequest& r) {
                      // 0xD800 is a high surrogate, and no low surrogate follows it.
                      Replace(r, QStringLiteral("K\u00f6ln"), QString(QChar(0xD800)));
                  }},
        TWireCase{"RawAmpersandInLines", TBase::Extra, "document",
                  [](TWireRequest& r) {
                      // Undoes the escaping of every ampersand in the lines.
                      Replace(r, QStringLiteral("&amp;"), QStringLiteral("&"));
                  }},
        TWireCase{"RawLessThanInLines", TBase::Extra, "document",
                  [](TWireRequest& r) {
                      Replace(r, QStringLiteral("&lt;"), QStringLiteral("<"));
                  }},
        TWireCase{"NoDeclaration", TBase::Lis, "document",
                  [](TWireRequest& r) {
                      // Removes the declaration line together with its CRLF.
                      Replace(r, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"),
                              QString());
                  }},
        TWireCase{"DeclarationOnTheTanRequest", TBase::Tan, "document",
                  [](TWireRequest& r) {
                      // Prepends the same declaration line the other documents carry.
                      EditDocument(r, [](QString& text) {
                          text.prepend(QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
                      });
                  }},
        TWireCase{"ElementsSwapped", TBase::Customer, "element order",
                  [](TWireRequest& r) {
                      SwapLines(r, QStringLiteral("<FIRSTNAME>Max</FIRSTNAME>"),
                                QStringLiteral("<NAME>Muster</NAME>"));
                  }},
        TWireCase{"ElementMissing", TBase::Customer, "element order",
                  [](TWireRequest& r) {
                      // Drops PHONE with its line end, so the rest of the order stays the same.
                      Replace(r, QStringLiteral("<PHONE>0</PHONE>\r\n"), QString());
                  }},
        TWireCase{"ElementAdded", TBase::Customer, "element order",
                  [](TWireRequest& r) {
                      // FAX is added after PHONE, on the same line.
                      Replace(r, QStringLiteral("<PHONE>0</PHONE>"),
                              QStringLiteral("<PHONE>0</PHONE><FAX>0</FAX>"));
                  }},
        TWireCase{"NoClientBlock", TBase::Lis, "client block",
                  [](TWireRequest& r) {
                      RemoveLines(r, QStringLiteral("<CLIENT>"), QStringLiteral("</CLIENT>"));
                  }},
        TWireCase{"ClientBlockIncomplete", TBase::Customer, "client block",
                  [](TWireRequest& r) {
                      // ENGINE is one line of the client block; without it the block is
                      // incomplete.
                      Replace(r, QStringLiteral("<ENGINE>0.1.0.0</ENGINE>\r\n"), QString());
                  }},
        TWireCase{"ClientBlockOutOfOrder", TBase::Lis, "client block",
                  [](TWireRequest& r) {
                      SwapLines(r, QStringLiteral("<LANG>DE</LANG>"),
                                QStringLiteral("<CURRENCY>EUR</CURRENCY>"));
                  }},
        TWireCase{"ClientBlockFirst", TBase::Lis, "client block",
                  [](TWireRequest& r) {
                      // Removes the CLIENTTYPE line and adds it back after </CLIENT>, so the
                      // client block now comes first.
                      const QString type = QStringLiteral("CLIENTTYPE>");
                      RemoveLines(r, QLatin1Char('<') + type, QStringLiteral("</") + type);
                      Replace(r, QStringLiteral("</CLIENT>"),
                              QStringLiteral("</CLIENT>\r\n<CLIENTTYPE>1</CLIENTTYPE>"));
                  }},
        TWireCase{"VersionNotFourNumbers", TBase::Lis, "client block",
                  [](TWireRequest& r) {
                      // The version must have four dot-separated numbers; "0.1" has two.
                      Replace(r, QStringLiteral("<VERSION>0.1.0.0</VERSION>"),
                              QStringLiteral("<VERSION>0.1</VERSION>"));
                  }},
        TWireCase{"DocumentEscapedOnlyOnce", TBase::Customer, "escaping",
                  [](TWireRequest& r) {
                      // Leaves the ampersand escaped only once.
                      Replace(r, QStringLiteral("A&amp;amp;B"), QStringLiteral("A&amp;B"));
                  }},
        TWireCase{"DocumentQuoteEscapedOnlyOnce", TBase::Customer, "escaping",
                  [](TWireRequest& r) {
                      // Leaves the quote escaped only once.
                      Replace(r, QStringLiteral("&amp;quot;C"), QStringLiteral("&quot;C"));
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
