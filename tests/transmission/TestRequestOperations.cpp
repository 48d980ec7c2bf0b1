#include "transmission/URequestOperations.h"

#include "UploadFixture.h"
#include "environment/USettings.h"

using namespace ovo;
using ovo::test::TLabServer;
using ovo::test::UploadTest;

namespace {

class RequestOperationsTest : public UploadTest {
protected:
    QString Heartbeat() const
    {
        return Lab->Url()
               + QStringLiteral("heartBeat.php?kind=730&vendor=Demo&lab=Lab&orderid=1&tan=T"
                                "&email=m%40example.org&sid=1.0");
    }
    QString Target(const QString& name) const
    {
        return Env.WriteFile(QStringLiteral("net/") + name, "old catalogue");
    }
    static QByteArray Content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

// A download that fails keeps the file that was there, and no check value is noted for it.
TEST_F(RequestOperationsTest, AFailedDownloadKeepsTheOldFile)
{
    StartUploadLab();
    const QString file = Target(QStringLiteral("Formate.inf"));
    const QString addresses[] = {
        Lab->Url() + QStringLiteral("no/such/script.php"), // 404
        QStringLiteral("http://127.0.0.1:1/Formate.inf"),  // nobody there
    };
    for (const QString& address : addresses) {
        EXPECT_THROW(SendRequestFile(address, file), TDownloadException) << address.toStdString();
        EXPECT_EQ(Content(file), QByteArray("old catalogue"));
    }
    TSettingsTree tree;
    EXPECT_FALSE(tree.ValueExists(QStringLiteral("Codes"), QFileInfo(file).absoluteFilePath()));
}

// A catalogue that arrived has its check value noted under its path; other files do not.
TEST_F(RequestOperationsTest, ADownloadedCatalogueHasItsCheckValueNoted)
{
    TLabServer::TOptions options;
    options.HeartbeatAnswer = QStringLiteral("the new catalogue");
    StartUploadLab(options, true, false); // the heartbeat script does not take the common query
    const QString catalogue = Target(QStringLiteral("formate.inf"));
    const QString other = Target(QStringLiteral("pc.xml"));
    QList<qint64> progress;

    EXPECT_TRUE(
        SendRequestFile(Heartbeat(), catalogue, [&progress](qint64 bytes) { progress << bytes; }));
    EXPECT_TRUE(SendRequestFile(Heartbeat(), other));

    EXPECT_EQ(Content(catalogue), QByteArray("the new catalogue"));
    EXPECT_EQ(progress.last(), 17);
    TSettingsTree tree;
    EXPECT_EQ(tree.ReadInteger(QStringLiteral("Codes"), QFileInfo(catalogue).absoluteFilePath(), 0),
              CatalogueCheckValue(catalogue));
    EXPECT_NE(CatalogueCheckValue(catalogue), 0);
    EXPECT_FALSE(tree.ValueExists(QStringLiteral("Codes"), QFileInfo(other).absoluteFilePath()));
    const QStringList targets = Lab->RequestTargets();
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_TRUE(targets.last().contains(QStringLiteral("&vendorid=4711&coopid=")));
}

// A GET is repeated after a failure with two seconds between the tries, as often as asked.
TEST_F(RequestOperationsTest, SendRequestExRetriesAfterFailures)
{
    TLabServer::TOptions options;
    options.Arguments =
        QStringList{"--fault", "500", "--fault-count", "2", "--fault-path", "heartBeat"};
    StartUploadLab(options);

    const TRequestAnswer failed = SendRequestEx(Heartbeat(), 1);
    EXPECT_EQ(failed.Text, QStringLiteral("<Error>"));
    EXPECT_EQ(failed.Status, 500);
    EXPECT_EQ(Waits, QList<int>{2000});

    Waits.clear();
    const TRequestAnswer answered = SendRequestEx(Heartbeat(), 3);
    EXPECT_EQ(answered.Text, QStringLiteral("5"));
    EXPECT_EQ(answered.Status, 200);
    EXPECT_TRUE(Waits.isEmpty());
}

// SendRequest tries six times; when all fail the user is told once.
TEST_F(RequestOperationsTest, SendRequestTellsTheUserWhenAllTriesFailed)
{
    TLabServer::TOptions options;
    options.Arguments =
        QStringList{"--fault", "500", "--fault-count", "6", "--fault-path", "heartBeat"};
    StartUploadLab(options, true, false);

    EXPECT_EQ(SendRequest(Heartbeat()), QStringLiteral("<Error>"));
    EXPECT_EQ(Waits.size(), 5);
    ASSERT_EQ(Answerer.Asked.size(), 1);
    EXPECT_EQ(Answerer.Asked[0].Text, Text(21355));

    EXPECT_EQ(SendRequest(Heartbeat()), QStringLiteral("5"));
    EXPECT_EQ(Answerer.Asked.size(), 1);
}
