/*
 * Checks what the QX4 manager does when the lab server is told to fail: how often a request is
 * tried, which exception comes out, how many messages reach the user, and that files already saved
 * stay as they were. Fault kinds and counts go to the lab as start arguments. The parameterised
 * suites pair each fault with the expected number of traced requests and messages. FilesBelow
 * takes a sorted snapshot of a folder, so a snapshot taken before a call can be compared with one
 * taken after it.
 */
#include "QX4Fixture.h"

#include "foundation/UWholeFile.h"

#include <QDirIterator>

#include <ostream>

using namespace ovo;
using ovo::test::QX4Test;

namespace {

// Returns every file below folder, hidden ones included and subfolders searched, as paths relative
// to folder.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // QDir::Hidden makes files whose names start with a dot count as well, so a hidden file left
    // behind would still change the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator gives no fixed order, so the list is sorted before two snapshots are compared.
    files.sort();
    return files;
}

// Name becomes the suffix of the test name through the generator lambda; Arguments are appended to
// the lab's start arguments.
struct TFaultCase {
    const char* Name;
    QStringList Arguments;
};

// Both gtest parameter names are used here: TEST_P needs this class and INSTANTIATE_TEST_SUITE_P
// fills in its TFaultCase.
class QX4Faults : public QX4Test, public ::testing::WithParamInterface<TFaultCase> {};

// Two attempts, one message, an exception, and the files in "net" as they were: a failed
// download keeps the old file.
TEST_P(QX4Faults, TransportFailureRaisesAfterTwoAttemptsAndOneMessage)
{
    // A fault count of 99 is more than the requests this test makes, so both attempts fail
    // whichever fault kind the case picks.
    StartLab(QStringList{QStringLiteral("--fault-count"), QStringLiteral("99")}
             + GetParam().Arguments);
    // A one-second limit lets the "delay" case, which answers after 1500 ms, run out of time; the
    // other cases fail before the limit matters.
    QX4Transport().TimeoutSeconds = 1;
    const QString net = DataFolder(QStringLiteral("net"));
    // This content is compared byte for byte at the end, so a write made during a failed download
    // would show up.
    const QByteArray oldLanguages = "<DATA><STATUS><CODE>0</CODE></STATUS><OLD/></DATA>";
    ASSERT_TRUE(WriteWholeFile(net + QStringLiteral("langs.xml"), oldLanguages));
    // The snapshot is taken after the old file is written, so only changes made by the calls below
    // can differ from it.
    const QStringList before = FilesBelow(net);

    EXPECT_THROW(Manager.GetStorefrontInfos(QString(), QStringLiteral("17")), TQX4Exception);
    // Two traces of the script mean two attempts before the exception.
    EXPECT_EQ(Traces(QStringLiteral("getStorefrontInfos")).size(), 2);
    ASSERT_EQ(Answerer.Asked.size(), 1);
    EXPECT_EQ(Answerer.Asked.first().Text, Text(21355));

    // GetLanguages meets the same fault. It must not throw, but it must add exactly one more
    // message.
    Manager.GetLanguages(net + QStringLiteral("langs.xml")); // a saved answer: no raise
    EXPECT_EQ(Answerer.Asked.size(), 2);
    EXPECT_EQ(FilesBelow(net), before);
    QFile languages(net + QStringLiteral("langs.xml"));
    ASSERT_TRUE(languages.open(QIODevice::ReadOnly));
    EXPECT_EQ(languages.readAll(), oldLanguages);
}

// Runs the test once per fault kind: a reply delayed past the timeout, an HTTP 500 status, and a
// closed connection.
INSTANTIATE_TEST_SUITE_P(
    Faults, QX4Faults,
    ::testing::Values(TFaultCase{"timeout",
                                 {QStringLiteral("--fault"), QStringLiteral("delay"),
                                  QStringLiteral("--delay-ms"), QStringLiteral("1500")}},
                      TFaultCase{"status500", {QStringLiteral("--fault"), QStringLiteral("500")}},
                      TFaultCase{"closed", {QStringLiteral("--fault"), QStringLiteral("close")}}),
    [](const auto& info) { return std::string(info.param.Name); });

// One failed attempt is hidden by the second.
TEST_F(QX4Test, SecondAttemptRescuesTheRequest)
{
    // A fault count of 1 closes only the first connection, so the retry reaches a working lab.
    StartLab({QStringLiteral("--fault"), QStringLiteral("close"), QStringLiteral("--fault-count"),
              QStringLiteral("1")});
    EXPECT_FALSE(Manager.GetLis().isEmpty());
    // Two traces and no message show that a retry happened and that the user never saw it.
    EXPECT_EQ(Traces(QStringLiteral("getLIS")).size(), 2);
    EXPECT_TRUE(Answerer.Asked.isEmpty());
}

TEST_F(QX4Test, ServiceDownRaisesItsOwnException)
{
    // The fault path limits the odd status to getPaymentCountries; other scripts answer normally.
    StartLab({QStringLiteral("--fault"), QStringLiteral("status:666"),
              QStringLiteral("--fault-path"), QStringLiteral("getPaymentCountries")});
    EXPECT_THROW(Manager.GetPaymentCountries(Env.Root() + QStringLiteral("/pc.xml"), QString()),
                 EServiceTemporaryUnavailableException);
}

// Worked from the table below: firstTryFails disturbs 2 posts and expects 3, so both posts of the
// first try fail and the first post of the second try gets through; fourTriesFail disturbs 8 posts
// (four tries of two) and the ninth succeeds; everyTryFails disturbs all 10 posts of the five
// tries and gives one message; refusedEveryTry expects five posts, one per try, and no message.
struct TPaymentFault {
    const char* Name;
    const char* Fault;
    int Count;     // disturbed posts
    bool Succeeds; // a later try gets through
    int Posts;
    qsizetype Messages;
};

// Without this, gtest would print the parameter as raw bytes in failure output; this prints the
// case name instead.
void PrintTo(const TPaymentFault& c, std::ostream* os)
{
    *os << c.Name;
}

class PaymentMessage : public QX4Test, public ::testing::WithParamInterface<TPaymentFault> {};

// The payment step is one step for the user: its tries show the transmission error once at
// most, and not at all when a later try gets through.
TEST_P(PaymentMessage, ShownOnceForTheWholeStep)
{
    const TPaymentFault& c = GetParam();
    // The fault path limits the fault to addPaymentInfos, so the GetTan call below is not
    // disturbed.
    StartLab({QStringLiteral("--fault"), QLatin1String(c.Fault), QStringLiteral("--fault-count"),
              QString::number(c.Count), QStringLiteral("--fault-path"),
              QStringLiteral("addPaymentInfos")},
             true);
    Configure(QStringLiteral("https") + Lab->Url().mid(4));
    QString tan, orderId;
    Manager.GetTan(QStringLiteral("ORDER"), tan, orderId);
    TPaymentData card;
    card.Id = QStringLiteral("3");
    card.Name = QStringLiteral("Kreditkarte");
    card.CardNumber = QStringLiteral("4111111111111111");

    // Whether the call may throw depends on whether any try got through; the counts are checked
    // the same way in both cases.
    if (c.Succeeds)
        EXPECT_NO_THROW(Manager.AddPaymentInfos(tan, orderId, card));
    else
        EXPECT_THROW(Manager.AddPaymentInfos(tan, orderId, card), TQX4Exception);
    EXPECT_EQ(Traces(QStringLiteral("addPaymentInfos")).size(), c.Posts);
    // ASSERT rather than EXPECT: with the wrong number of messages, the check of each message's
    // text below would say little.
    ASSERT_EQ(Answerer.Asked.size(), c.Messages);
    for (const auto& asked : Answerer.Asked)
        EXPECT_EQ(asked.Text, Text(21355));
}

// Each try is up to two posts; five tries at most.
INSTANTIATE_TEST_SUITE_P(
    Tries, PaymentMessage,
    ::testing::Values(TPaymentFault{"everyTryFails", "500", 10, false, 10, 1},
                      TPaymentFault{"everyConnectionCloses", "close", 10, false, 10, 1},
                      TPaymentFault{"firstTryFails", "500", 2, true, 3, 0},
                      TPaymentFault{"fourTriesFail", "close", 8, true, 9, 0},
                      TPaymentFault{"refusedEveryTry", "status:12002", 5, false, 5, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
