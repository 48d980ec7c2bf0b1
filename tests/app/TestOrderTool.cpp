// ovo-order as a studio's script runs it: a real process on the test's home, dealer and
// catalogue, against a strict ovo-labd on 127.0.0.1.
#include "DemoOrder.h"
#include "TransmissionFixture.h"

#include "transmission/UResumeRecord.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace ovo;
using namespace ovo::test;

namespace {

// The outcome of one ovo-order run. Exit stays -1 when the process did not end normally.
struct TToolRun {
    int Exit = -1;
    QString Out;
    QString Err;
    QString Tan; // of the order the lab confirmed
};

// Runs the built ovo-order as a separate process against a test lab server, reading its exit code,
// output and the lab's records.
class OrderToolTest : public TransmissionTest {
protected:
    // ASSERT_TRUE only returns from Start; the test then goes on with a lab that may not run.
    void Start(const TLabServer::TOptions& options = StrictLab())
    {
        Lab = std::make_unique<TLabServer>(options);
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        Configure(Lab->Url());
    }
    static TLabServer::TOptions StrictLab()
    {
        TLabServer::TOptions options;
        options.Strict = true;
        return options;
    }

    // An order file in its own folder with `count` pictures beside it; `change` edits the JSON.
    QString OrderFile(const QString& folder, int count,
                      const std::function<void(QJsonObject&)>& change = {})
    {
        // Pictures are made under pictures/ and moved beside order.json, so the order names them
        // relative to its folder. Widths 640, 656, … keep them distinct. Copies alternate 1, 2, 1,
        // so three pictures make four prints.
        QJsonArray pictures;
        QDir().mkpath(Env.Root() + QLatin1Char('/') + folder);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1/p%2.jpg").arg(folder).arg(i);
            Picture(name, 640 + 16 * i, 480);
            QFile::rename(Env.Root() + QStringLiteral("/pictures/") + name,
                          Env.Root() + QLatin1Char('/') + name);
            pictures.append(QJsonObject{{QStringLiteral("file"), QStringLiteral("p%1.jpg").arg(i)},
                                        {QStringLiteral("format"), QStringLiteral("103")},
                                        {QStringLiteral("copies"), 1 + i % 2}});
        }
        QJsonObject order = DemoOrderJson(pictures);
        // The change comes after DemoOrderJson has built the whole order, so it can override or
        // add any field.
        if (change)
            change(order);
        return Env.WriteFile(folder + QStringLiteral("/order.json"), QJsonDocument(order).toJson());
    }

    static TToolRun Run(const QStringList& arguments, int timeoutMs = 120000)
    {
        QProcess tool;
        tool.start(QStringLiteral(OVO_ORDER_PROGRAM), arguments);
        return Finish(tool, timeoutMs);
    }
    static TToolRun Finish(QProcess& tool, int timeoutMs = 120000)
    {
        TToolRun run;
        // On timeout the tool is killed and given five more seconds, so its output can still be
        // read.
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished(5000);
        }
        run.Out = QString::fromUtf8(tool.readAllStandardOutput());
        run.Err = QString::fromUtf8(tool.readAllStandardError());
        // A crash or a kill gives -1 rather than a meaningless exit code.
        run.Exit = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        // MultilineOption lets ^ match at any line of stdout. The TAN is the non-space text after
        // "ORDER TAN=", which must be followed by a space.
        static const QRegularExpression confirmed(QStringLiteral("^ORDER TAN=(\\S+) "),
                                                  QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = confirmed.match(run.Out);
        if (match.hasMatch())
            run.Tan = match.captured(1);
        return run;
    }
    static std::string Said(const TToolRun& run)
    {
        // Exit code, stdout and stderr together, as the failure text of an assertion.
        return (QStringLiteral("exit %1\n").arg(run.Exit) + run.Out + run.Err).toStdString();
    }
    // A lab whose picture posts answer late, and ovo-order sending 12 pictures to it; the TAN
    // once the lab holds a picture of the order, so that the end comes while pictures are on
    // the way.
    QString StartSendingSlowly(QProcess& tool, bool scripts = false)
    {
        // The lab answers requests on the upload path 300 ms late, with a fault count of 6, so the
        // tool is still uploading when the test acts.
        TLabServer::TOptions options = StrictLab();
        options.Arguments = {QStringLiteral("--fault"),       QStringLiteral("delay"),
                             QStringLiteral("--fault-count"), QStringLiteral("6"),
                             QStringLiteral("--fault-path"),  QStringLiteral("upload"),
                             QStringLiteral("--delay-ms"),    QStringLiteral("300")};
        Start(options);
        if (scripts)
            UseOlderScripts();
        const QString order = OrderFile(QStringLiteral("o1"), 12);
        tool.start(QStringLiteral(OVO_ORDER_PROGRAM), {QStringLiteral("send"), order});
        // Polls every 50 ms, at most 600 times (about 30 s), until the resume record names a TAN
        // for which the lab holds a file. An empty string tells the caller the upload never
        // started.
        for (int waited = 0; waited < 600; ++waited) {
            QThread::msleep(50);
            const auto record = FindResumeRecord();
            if (record && !Lab->Order(record->Tan).Files.isEmpty())
                return record->Tan;
        }
        return QString();
    }
    // A dealer without vendor: the lab's older scripts, the countries of its land.xml.
    void UseOlderScripts()
    {
        UseScripts();
        // The older scripts need the countries from the lab's land.xml in the user's net folder.
        QFile countries(QStringLiteral(OVO_DEMO_LAB "/land.xml"));
        ASSERT_TRUE(countries.open(QIODevice::ReadOnly));
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/land.xml"),
                      countries.readAll());
    }
    // Counts lab requests whose target contains "getTAN". Each new order needs one, so 0 means
    // nothing was sent.
    int TansIssued() const { return Lab->RequestTargets().filter(QStringLiteral("getTAN")).size(); }
};

} // namespace

TEST_F(OrderToolTest, PriceShowsTheOrderAsTablesAndJson)
{
    Start();
    const QString order = OrderFile(QStringLiteral("o1"), 3);
    const TToolRun table = Run({QStringLiteral("price"), order});
    ASSERT_EQ(table.Exit, 0) << Said(table);
    const TToolRun json = Run({QStringLiteral("price"), QStringLiteral("--json"), order});
    ASSERT_EQ(json.Exit, 0) << Said(json);
    // The --json report is parsed from stdout. A parse failure gives an empty object, and the
    // assertion below reports it.
    const QJsonObject report = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    // Every format of the price list, as the panel's grid; the ordered one with its prints.
    QJsonObject ordered;
    for (const QJsonValue& format : report.value(QStringLiteral("formats")).toArray())
        if (format.toObject().value(QStringLiteral("key")).toString() == QLatin1String("103"))
            ordered = format.toObject();
    ASSERT_FALSE(ordered.isEmpty()) << json.Out.toStdString();
    // Copies 1, 2 and 1 of the three pictures, as OrderFile gives them.
    EXPECT_EQ(ordered.value(QStringLiteral("count")).toInt(), 1 + 2 + 1);
    // The order's total is the format's total plus the flat fee and the shipping, within half a
    // cent.
    EXPECT_NEAR(report.value(QStringLiteral("total")).toDouble(),
                ordered.value(QStringLiteral("total")).toDouble()
                    + report.value(QStringLiteral("flatFee"))
                          .toObject()
                          .value(QStringLiteral("amount"))
                          .toDouble()
                    + report.value(QStringLiteral("shipping"))
                          .toObject()
                          .value(QStringLiteral("amount"))
                          .toDouble(),
                0.005);
    EXPECT_TRUE(table.Out.contains(ordered.value(QStringLiteral("name")).toString()))
        << table.Out.toStdString();
    EXPECT_TRUE(table.Out.contains(report.value(QStringLiteral("totalText")).toString()));
    EXPECT_EQ(TansIssued(), 0) << "pricing sends nothing";
}

TEST_F(OrderToolTest, SendDeliversTheOrderTheLabConfirms)
{
    Start();
    const TToolRun run = Run({QStringLiteral("send"), OrderFile(QStringLiteral("o1"), 3)});
    ASSERT_EQ(run.Exit, 0) << Said(run);
    ASSERT_FALSE(run.Tan.isEmpty()) << Said(run);
    const TLabServer::TOrderRecord order = Lab->Order(run.Tan);
    EXPECT_EQ(order.State, QStringLiteral("confirmed"));
    EXPECT_EQ(order.Files.size(), 3);
    QString documents;
    // The customer data of DemoOrderJson must reach the lab in the order documents it stored.
    for (const QString& name : order.Documents)
        documents += ReadTextFile(order.Folder + QLatin1Char('/') + name);
    for (const char* entered : {"Müller", "Hauptstraße 5", "50667", "Köln", "erika@example.org"})
        EXPECT_TRUE(documents.contains(QString::fromUtf8(entered))) << entered;
    // A confirmed send leaves no resume record behind.
    EXPECT_FALSE(FindResumeRecord());
}

TEST_F(OrderToolTest, BadOrderFilesAreRefusedNamingTheFieldAndNothingIsSent)
{
    Start();
    struct TCase {
        const char* What;
        std::function<void(QJsonObject&)> Change;
        const char* Field; // named in the message
    };
    // QJson values are copies, so the changed picture and array are written back into the order.
    const auto picture = [](QJsonObject& order, const char* key, const QJsonValue& value) {
        QJsonArray pictures = order.value(QStringLiteral("pictures")).toArray();
        QJsonObject first = pictures.at(0).toObject();
        first.insert(QLatin1String(key), value);
        pictures.replace(0, first);
        order.insert(QStringLiteral("pictures"), pictures);
    };
    const std::vector<TCase> cases{
        {"missing picture", [&](QJsonObject& o) { picture(o, "file", QStringLiteral("gone.jpg")); },
         "pictures[0].file"},
        {"unknown format", [&](QJsonObject& o) { picture(o, "format", QStringLiteral("99999")); },
         "pictures[0].format"},
        {"negative copies", [&](QJsonObject& o) { picture(o, "copies", -2); },
         "pictures[0].copies"},
        {"card number",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("cardNumber"), QStringLiteral("4111111111111111"));
         },
         "cardNumber"},
        {"unknown country",
         [](QJsonObject& o) {
             QJsonObject customer = o.value(QStringLiteral("customer")).toObject();
             customer.insert(QStringLiteral("country"), QStringLiteral("FR"));
             o.insert(QStringLiteral("customer"), customer);
         },
         "customer.country"},
        {"short postcode",
         [](QJsonObject& o) {
             QJsonObject customer = o.value(QStringLiteral("customer")).toObject();
             customer.insert(QStringLiteral("zip"), QStringLiteral("5066"));
             o.insert(QStringLiteral("customer"), customer);
         },
         "customer.zip"},
    };
    // Each case gets its own folder (bad1, bad2, …), so its pictures and order file do not meet
    // the others.
    int folder = 0;
    for (const TCase& c : cases) {
        const QString order = OrderFile(QStringLiteral("bad%1").arg(++folder), 2, c.Change);
        const TToolRun run = Run({QStringLiteral("send"), order});
        // Exit 2 means the order file was refused. Stderr names the field by its path in the JSON.
        EXPECT_EQ(run.Exit, 2) << c.What << "\n" << Said(run);
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Field))) << c.What << "\n" << Said(run);
    }
    // A truncated JSON file is refused with the same exit code.
    const QString broken = Env.WriteFile(QStringLiteral("broken/order.json"), "{ \"customer\": ");
    const TToolRun run = Run({QStringLiteral("send"), broken});
    EXPECT_EQ(run.Exit, 2) << Said(run);
    // Seven refused runs in all, and not one TAN was asked for.
    EXPECT_EQ(TansIssued(), 0) << "nothing was sent";
}

TEST_F(OrderToolTest, KilledSendIsResumedUnderTheSameTan)
{
    QProcess tool;
    const QString tan = StartSendingSlowly(tool);
    ASSERT_FALSE(tan.isEmpty()) << "the upload never started";
    // A hard kill gives the tool no chance to end the order, so the lab still holds it open.
    tool.kill();
    tool.waitForFinished(10000);
    EXPECT_EQ(Lab->Order(tan).State, QStringLiteral("open"));

    // resume with no arguments works from the resume record. It continues the same TAN up to all
    // 12 files without asking for a new one, then removes the record.
    const TToolRun resumed = Run({QStringLiteral("resume")});
    ASSERT_EQ(resumed.Exit, 0) << Said(resumed);
    EXPECT_EQ(resumed.Tan, tan) << "the same order";
    EXPECT_EQ(Lab->Order(tan).Files.size(), 12);
    EXPECT_EQ(TansIssued(), 1);
    EXPECT_FALSE(FindResumeRecord());
}

TEST_F(OrderToolTest, InterruptCancelsTheOrderOnTheLabAsTheWindowsCancelDoes)
{
    QProcess tool;
    const QString tan = StartSendingSlowly(tool);
    ASSERT_FALSE(tan.isEmpty()) << "the upload never started";
    ::kill(pid_t(tool.processId()), SIGINT);
    const TToolRun cancelled = Finish(tool);
    EXPECT_EQ(cancelled.Exit, 4) << Said(cancelled);
    EXPECT_EQ(Lab->Order(tan).State, QStringLiteral("cancelled"));
    EXPECT_TRUE(FindResumeRecord()) << "the resume record is kept";

    // The lab no longer takes the cancelled order: without an answer nothing is sent, with
    // --yes it goes as a new order.
    const TToolRun asked = Run({QStringLiteral("resume")});
    EXPECT_EQ(asked.Exit, 4) << Said(asked);
    EXPECT_EQ(TansIssued(), 1);
    const TToolRun again = Run({QStringLiteral("resume"), QStringLiteral("--yes")});
    ASSERT_EQ(again.Exit, 0) << Said(again);
    EXPECT_NE(again.Tan, tan);
    EXPECT_EQ(Lab->Order(again.Tan).State, QStringLiteral("confirmed"));
}

TEST_F(OrderToolTest, WatchSendsEachOrderFolderAndFilesItAway)
{
    Start();
    // A --once pass over the inbox sends the good folder and moves it to done/. The folder with an
    // unknown payment method moves to failed/. Each gets an ovo-order.log, and exit 3 reports that
    // one folder failed.
    const QString watched = Env.Root() + QStringLiteral("/inbox");
    OrderFile(QStringLiteral("inbox/good"), 2);
    OrderFile(QStringLiteral("inbox/bad"), 1, [](QJsonObject& o) {
        o.insert(QStringLiteral("paymentMethod"), QStringLiteral("Bitcoin"));
    });
    const TToolRun run = Run({QStringLiteral("watch"), QStringLiteral("--once"), watched});
    EXPECT_EQ(run.Exit, 3) << Said(run);
    EXPECT_TRUE(QFileInfo::exists(watched + QStringLiteral("/done/good/order.json")));
    EXPECT_TRUE(QFileInfo::exists(watched + QStringLiteral("/failed/bad/order.json")));
    const QString goodLog = ReadTextFile(watched + QStringLiteral("/done/good/ovo-order.log"));
    EXPECT_TRUE(goodLog.contains(QStringLiteral("ORDER TAN="))) << goodLog.toStdString();
    const QString badLog = ReadTextFile(watched + QStringLiteral("/failed/bad/ovo-order.log"));
    EXPECT_TRUE(badLog.contains(QStringLiteral("paymentMethod"))) << badLog.toStdString();
    // Only the good folder reached the lab.
    EXPECT_EQ(TansIssued(), 1);
}

TEST_F(OrderToolTest, OlderScriptsCarryTheOrderToo)
{
    Start();
    // The dealer now speaks the older scripts, so pricing and the watch pass go through them.
    UseOlderScripts();
    const QString order = OrderFile(QStringLiteral("inbox/o1"), 2);
    const TToolRun price = Run({QStringLiteral("price"), order});
    EXPECT_EQ(price.Exit, 0) << Said(price);
    const TToolRun run = Run(
        {QStringLiteral("watch"), QStringLiteral("--once"), Env.Root() + QStringLiteral("/inbox")});
    ASSERT_EQ(run.Exit, 0) << Said(run);
    const QString log = ReadTextFile(Env.Root() + QStringLiteral("/inbox/done/o1/ovo-order.log"));
    // No MultilineOption here: the TAN line may stand anywhere in the log.
    static const QRegularExpression confirmed(QStringLiteral("ORDER TAN=(\\S+) "));
    const QString tan = confirmed.match(log).captured(1);
    ASSERT_FALSE(tan.isEmpty()) << log.toStdString();
    EXPECT_EQ(Lab->Order(tan).State, QStringLiteral("confirmed"));
    EXPECT_EQ(Lab->Order(tan).Files.size(), 2);
    // Shipping methods are asked from the lab's script, so this request proves that the scripts
    // were used.
    EXPECT_FALSE(Lab->RequestTargets().filter(QStringLiteral("getShippingInfo")).isEmpty())
        << "the methods came from the lab's script";
}

TEST_F(OrderToolTest, UnderTheOlderScriptsAKilledSendGoesAgainWhole)
{
    QProcess tool;
    // The same slow upload, sent through the older scripts.
    const QString tan = StartSendingSlowly(tool, true);
    ASSERT_FALSE(tan.isEmpty()) << "the upload never started";
    tool.kill();
    tool.waitForFinished(10000);
    // The scripts cannot take up an order: the resumed run sends it anew, every picture.
    const TToolRun resumed = Run({QStringLiteral("resume")});
    ASSERT_EQ(resumed.Exit, 0) << Said(resumed);
    ASSERT_FALSE(resumed.Tan.isEmpty()) << Said(resumed);
    EXPECT_EQ(Lab->Order(resumed.Tan).State, QStringLiteral("confirmed"));
    // All 12 pictures arrive under the TAN the resumed run reports.
    EXPECT_EQ(Lab->Order(resumed.Tan).Files.size(), 12);
}
