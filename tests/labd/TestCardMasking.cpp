/*
 * Posts payment infos whose cards come in several shapes: one card, two cards, attributes on the
 * card or its fields, a number split by a comment, and a card nested one level deeper. It then
 * searches the lab's inbox for the card digits and the security code. Each secret is looked for in
 * UTF-8 and in UTF-16 without the mark, and the masked form that keeps the last four digits must
 * be present.
 */
#include "LabTest.h"

using namespace ovo::test;

namespace {

const QString Number = QStringLiteral("4111111111111111");
const QString Second = QStringLiteral("5500000000000004");
const QString Csc = QStringLiteral("7391");

struct TCardCase {
    const char* Name;
    QStringList Payment; // the lines of PAYMENT
    QStringList Secrets; // digits that must not rest anywhere
};

// The open tag and the CSC line are passed in, so a case can add attributes to either.
QStringList Card(const QString& open, const QString& number, const QString& cscLine)
{
    return QStringList{open,
                       El(QStringLiteral("NAMEONCARD"), QStringLiteral("M Muster")),
                       El(QStringLiteral("NUMBER"), number),
                       cscLine,
                       El(QStringLiteral("TYPE"), QStringLiteral("2")),
                       QStringLiteral("</CARD>")};
}

QString CscLine(const QString& value)
{
    return El(QStringLiteral("CSC"), value);
}

QByteArray Utf16(const QString& text)
{
    // The two mark bytes are dropped so the pattern can be found inside longer UTF-16 text.
    return Utf16Part(text).mid(2);
}

// Combines the lab fixture with a gtest parameter that holds one card case.
class CardMasking : public LabTest, public ::testing::WithParamInterface<TCardCase> {};

// Masking took the first literal "<CARD>...<NUMBER>": a second card, attributes or a split
// number went to the inbox in the clear.
TEST_P(CardMasking, NoCardNumberOrCodeRestsInTheInbox)
{
    StartLab();
    // Payment infos need an order's TAN; an empty TAN means the lab refused, and the test stops.
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.Tan.isEmpty());
    const QStringList payment = Block(QStringLiteral("PAYMENT"),
                                      QStringList{El(QStringLiteral("ID"), QStringLiteral("3")),
                                                  El(QStringLiteral("NAME"), QStringLiteral("K"))}
                                          + GetParam().Payment);
    const THttpAnswer answer = Post(ClientRequest(QStringLiteral("order/addPaymentInfos"),
                                                  Document(OrderHead(order, {}) + payment)));
    // A code of 0 is taken as the lab accepting the payment infos.
    EXPECT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();

    const QByteArray inbox = Lab->InboxContent();
    for (const QString& secret : GetParam().Secrets) {
        EXPECT_FALSE(inbox.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(inbox.contains(Utf16(secret))) << secret.toStdString();
    }
    // The code is searched together with the closing tag that follows it, so only a code left
    // inside CSC counts.
    EXPECT_FALSE(inbox.contains((Csc + QStringLiteral("</CSC")).toUtf8()));
    EXPECT_FALSE(inbox.contains(Utf16(Csc + QStringLiteral("</CSC"))));
    // The sixteen-digit number must appear as twelve stars followed by its last four digits,
    // "1111".
    EXPECT_TRUE(inbox.contains("************1111")) << "the last four digits stay readable";
}

// FieldAttributes turns <NUMBER> into <NUMBER FORM="16"> via replaceInStrings. SplitNumber lists
// the tail "000000000004" as a secret, because the full second number never appears in one piece.
// The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardMasking,
    ::testing::Values(
        TCardCase{"One", Card(QStringLiteral("<CARD>"), Number, CscLine(Csc)), {Number}},
        TCardCase{"Second",
                  Card(QStringLiteral("<CARD>"), Number, CscLine(Csc))
                      + Card(QStringLiteral("<CARD>"), Second, CscLine(Csc)),
                  {Number, Second}},
        TCardCase{"CardAttributes",
                  Card(QStringLiteral("<CARD KIND=\"credit\">"), Number, CscLine(Csc)),
                  {Number}},
        TCardCase{"FieldAttributes",
                  Card(QStringLiteral("<CARD>"), Number,
                       QStringLiteral("<CSC FORM=\"3\">") + Csc + QStringLiteral("</CSC>"))
                      .replaceInStrings(QStringLiteral("<NUMBER>"),
                                        QStringLiteral("<NUMBER FORM=\"16\">")),
                  {Number}},
        TCardCase{
            "SplitNumber",
            Card(QStringLiteral("<CARD>"), QStringLiteral("5500<!-- -->000000000004"), CscLine(Csc))
                + Card(QStringLiteral("<CARD>"), Number, CscLine(Csc)),
            {Number, QStringLiteral("000000000004")}},
        TCardCase{
            "Deeper",
            Block(QStringLiteral("WALLET"), Card(QStringLiteral("<CARD>"), Number, CscLine(Csc))),
            {Number}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
