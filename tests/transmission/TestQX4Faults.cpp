#include "QX4Fixture.h"

#include <QDirIterator>

using namespace ovo;
using ovo::test::QX4Test;

namespace {

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

struct TFaultCase {
    const char* Name;
    QStringList Arguments;
};

class QX4Faults : public QX4Test, public ::testing::WithParamInterface<TFaultCase> {};

// Two attempts, one message, an exception, and nothing half-written in "net".
TEST_P(QX4Faults, TransportFailureRaisesAfterTwoAttemptsAndOneMessage)
{
    StartLab(QStringList{QStringLiteral("--fault-count"), QStringLiteral("99")}
             + GetParam().Arguments);
    QX4Transport().TimeoutSeconds = 1;
    const QString net = DataFolder(QStringLiteral("net"));
    const QStringList before = FilesBelow(net);

    EXPECT_THROW(Manager.GetStorefrontInfos(QString(), QStringLiteral("17")), TQX4Exception);
    EXPECT_EQ(Traces(QStringLiteral("getStorefrontInfos")).size(), 2);
    ASSERT_EQ(Answerer.Asked.size(), 1);
    EXPECT_EQ(Answerer.Asked.first().Text, Text(21355));

    Manager.GetLanguages(net + QStringLiteral("langs.xml")); // a saved answer: no raise
    EXPECT_EQ(Answerer.Asked.size(), 2);
    EXPECT_EQ(FilesBelow(net), before);
}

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
    StartLab({QStringLiteral("--fault"), QStringLiteral("close"), QStringLiteral("--fault-count"),
              QStringLiteral("1")});
    EXPECT_FALSE(Manager.GetLis().isEmpty());
    EXPECT_EQ(Traces(QStringLiteral("getLIS")).size(), 2);
    EXPECT_TRUE(Answerer.Asked.isEmpty());
}

TEST_F(QX4Test, ServiceDownRaisesItsOwnException)
{
    StartLab({QStringLiteral("--fault"), QStringLiteral("status:666"),
              QStringLiteral("--fault-path"), QStringLiteral("getPaymentCountries")});
    EXPECT_THROW(Manager.GetPaymentCountries(Env.Root() + QStringLiteral("/pc.xml"), QString()),
                 EServiceTemporaryUnavailableException);
}

} // namespace
