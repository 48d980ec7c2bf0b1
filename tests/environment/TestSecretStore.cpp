/*
 * Tests TSecretStore against the desktop Secret Service over D-Bus. Without a reachable bus,
 * writes must fail within two seconds and keep nothing. With gnome-keyring-daemon installed, the
 * outer test reruns this binary under dbus-run-session with OVO_TEST_KEYRING_DAEMON set; that
 * variable registers SecretStoreInKeyring.RoundTrips, which unlocks a private keyring, round-trips
 * secrets and prints the daemon's pid. The outer test then checks the inner pass line, waits for
 * the daemon to end and scans the temporary root for any secret in clear.
 */
#include "environment/USecretStore.h"

#include "foundation/UTools.h"

#include "TempEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <optional>
#include <string>

#include <signal.h>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Set for the test binary started inside the private D-Bus session; names the keyring daemon.
constexpr char KeyringDaemonVariable[] = "OVO_TEST_KEYRING_DAEMON";

const QString DefaultApp = QStringLiteral("Ovo");
const QString DealerApp = QStringLiteral("Fotolabor Nord");
const QString Key = QStringLiteral("proxy/password");
const QString OtherKey = QStringLiteral("card/number");
const QString Secret = QStringLiteral("ovo-Geheimnis-7Qx2!");
// Holds letters outside ASCII and Latin-1, so its UTF-8 and UTF-16 forms are multi-byte.
const QString NonAsciiSecret = QStringLiteral("Pässwörd-Фото-写真-✓");

// Writes each UTF-16 code unit as two bytes in the chosen order; 'A', 0x0041, gives 41 00
// little-endian and 00 41 big-endian.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xff);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Regular files below root holding one of the test secrets in clear (UTF-8, UTF-16 or Base64),
// one path a line.
std::string FilesHoldingSecrets(const QString& root)
{
    // Eight needles: each secret as UTF-8, as UTF-16 in both byte orders, and as Base64 of its
    // UTF-8.
    QList<QByteArray> needles;
    for (const QString& text : {Secret, NonAsciiSecret})
        needles << text.toUtf8() << Utf16(text, false) << Utf16(text, true)
                << text.toUtf8().toBase64();
    QStringList found;
    // Hidden is needed to reach dot folders such as .local and .config.
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened is skipped, not reported.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QByteArray& needle : needles) {
            if (content.contains(needle)) {
                found << file.fileName();
                break;
            }
        }
    }
    // An empty string means no file held a secret, which is what the checks compare against.
    return found.join(QLatin1Char('\n')).toStdString();
}

std::string Shown(const std::optional<QString>& value)
{
    // Lets failure messages tell an empty secret, shown as "", from no secret.
    return value ? '"' + value->toStdString() + '"' : std::string("nothing");
}

// Sets an environment variable for the scope; an empty value unsets it.
class TScopedVariable {
public:
    // Records whether the variable was set and its old value before changing it, so the destructor
    // can restore either state.
    TScopedVariable(const char* name, const QString& value)
        : Name(name)
        , WasSet(qEnvironmentVariableIsSet(name))
        , Saved(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~TScopedVariable()
    {
        if (WasSet)
            qputenv(Name, Saved);
        else
            qunsetenv(Name);
    }
    // A copy would restore the variable a second time.
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    const char* Name;
    bool WasSet;
    QByteArray Saved;
};

// Reads Linux's /proc: a pid whose entry is gone, or whose state is Z, counts as ended.
bool ProcessGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // A zombie has ended; only its parent has not collected it yet.
    const QByteArray line = stat.readAll();
    // The state letter follows the last ')' and a space, since the command name in parentheses may
    // itself hold ')'.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

using SecretStore = OvoTest;

// Runs inside the private session: the keyring daemon belongs to this test alone and keeps its
// files in the temporary home.
class SecretStoreInKeyring : public OvoTest {
public:
    // Registered at run time with RegisterTest instead of TEST_F, so the body is overridden here.
    void TestBody() override;

private:
    // Number of items the secret service holds for key under the application name.
    int ItemsInKeyring(const QString& application, const QString& key) const
    {
        // Searches by the attributes server = application name and user = key, under which the
        // store's entries are expected.
        QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                               QStringLiteral("/org/freedesktop/secrets"),
                               QStringLiteral("org.freedesktop.Secret.Service"));
        using TAttributes = QMap<QString, QString>;
        qDBusRegisterMetaType<TAttributes>();
        const TAttributes attributes{{QStringLiteral("server"), application},
                                     {QStringLiteral("user"), key}};
        const QDBusMessage reply =
            service.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
        // SearchItems returns unlocked and locked paths as two lists; any other reply gives -1,
        // which cannot pass for zero items.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        int count = 0;
        for (const QVariant& paths : reply.arguments())
            count += qdbus_cast<QList<QDBusObjectPath>>(paths).size();
        return count;
    }
};

void SecretStoreInKeyring::TestBody()
{
    // The private session's bus, which the temporary environment hides from other tests.
    if (const auto bus = Env.Original("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", *bus);
    QProcess daemon;
    // --unlock takes the password on standard input; closing it lets the started process finish
    // while the daemon stays on the bus.
    daemon.start(qEnvironmentVariable(KeyringDaemonVariable),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    daemon.write("pass");
    daemon.closeWriteChannel();
    ASSERT_TRUE(daemon.waitForFinished(10000));
    ASSERT_EQ(daemon.exitCode(), 0) << daemon.readAllStandardError().constData();

    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(bus);
    const QString serviceName = QStringLiteral("org.freedesktop.secrets");
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to five seconds until the service name is registered.
    while (!bus->isServiceRegistered(serviceName).value() && clock.elapsed() < 5000)
        QThread::msleep(20);
    const QDBusReply<uint> pid = bus->servicePid(serviceName);
    ASSERT_TRUE(pid.isValid()) << "the keyring daemon did not come up on the session bus";
    // The outer test checks that the daemon is gone once the session has ended.
    std::printf("keyring-daemon-pid=%u\n", pid.value());
    std::fflush(stdout);

    TSecretStore& store = TSecretStore::Instance();
    // Timed from here, so slow store calls show in the check further down.
    clock.restart();
    EXPECT_EQ(Shown(store.Read(Key)), "nothing") << "a fresh keyring holds nothing";

    ASSERT_TRUE(store.Write(Key, Secret));
    EXPECT_EQ(Shown(store.Read(Key)), Shown(Secret));
    EXPECT_EQ(ItemsInKeyring(DefaultApp, Key), 1) << "kept by the secret service";
    ASSERT_TRUE(store.Write(Key, NonAsciiSecret));
    EXPECT_EQ(Shown(store.Read(Key)), Shown(NonAsciiSecret)) << "overwritten, not added";
    EXPECT_EQ(ItemsInKeyring(DefaultApp, Key), 1);

    ASSERT_TRUE(store.Write(OtherKey, Secret));
    store.Remove(Key);
    EXPECT_EQ(Shown(store.Read(Key)), "nothing");
    EXPECT_EQ(ItemsInKeyring(DefaultApp, Key), 0);
    EXPECT_EQ(Shown(store.Read(OtherKey)), Shown(Secret)) << "removing one key leaves the others";
    store.Remove(Key); // already gone: nothing to do, nothing to fail

    // Each dealer's application keeps its own entries; an empty name means the default one.
    SetDealerLookup([](const QString& key, const QString& fallback) {
        return key == QLatin1String("AppName") ? DealerApp : fallback;
    });
    // The store takes the application name from the dealer lookup, so the dealer's entries are
    // separate and its OtherKey starts empty.
    EXPECT_EQ(Shown(store.Read(OtherKey)), "nothing");
    ASSERT_TRUE(store.Write(OtherKey, NonAsciiSecret));
    EXPECT_EQ(ItemsInKeyring(DealerApp, OtherKey), 1);
    // An empty AppName falls back to the default application, where Secret was written earlier.
    SetDealerLookup([](const QString& key, const QString& fallback) {
        return key == QLatin1String("AppName") ? QString() : fallback;
    });
    EXPECT_EQ(Shown(store.Read(OtherKey)), Shown(Secret));
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_TRUE(QFile::exists(Env.Home() + QStringLiteral("/.local/share/keyrings/login.keyring")))
        << "the keyring lives in the temporary home";
    // The keyring file itself must hold no secret in clear.
    EXPECT_EQ(FilesHoldingSecrets(Env.Root()), "");
}

// Registered only inside the private session, so ordinary runs neither list nor skip it.
[[maybe_unused]] const bool InnerTestRegistered = [] {
    // Runs during static initialization, before any test starts, and registers only when the
    // variable names a daemon.
    if (qEnvironmentVariableIsSet(KeyringDaemonVariable)) {
        const auto create = []() -> SecretStoreInKeyring* { return new SecretStoreInKeyring; };
        ::testing::RegisterTest("SecretStoreInKeyring", "RoundTrips", nullptr, nullptr, __FILE__,
                                __LINE__, create);
    }
    return true;
}();

} // namespace

// Two ways to lack a keyring: no bus address at all, and an address for a socket that never
// existed.
TEST_F(SecretStore, WithoutKeyringNothingIsKeptAnywhere)
{
    TSecretStore& store = TSecretStore::Instance();
    // No session bus at all, then an address whose bus has gone away.
    const QString deadBus = QStringLiteral("unix:path=") + Env.RuntimeDir() + "/gone";
    for (const QString& address : {QString(), deadBus}) {
        SCOPED_TRACE(address.toStdString());
        // An empty address unsets the variable for this round; the old value returns at scope end.
        const TScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", address);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(store.Write(Key, Secret));
        EXPECT_EQ(Shown(store.Read(Key)), "nothing");
        store.Remove(Key);
        EXPECT_FALSE(store.Write(OtherKey, NonAsciiSecret));
        EXPECT_LT(clock.elapsed(), 2000) << "a missing keyring must not stall the caller";
    }

    // Failed writes must not leave secrets in files instead.
    EXPECT_EQ(FilesHoldingSecrets(Env.Root()), "");
    // The scan itself finds a secret in a hidden folder.
    const QString planted = Env.WriteFile(QStringLiteral("home/.config/Ovo/planted"),
                                          "x" + Utf16(NonAsciiSecret, false));
    // Shows the scan reaches hidden folders and finds UTF-16 starting at an odd offset.
    EXPECT_EQ(FilesHoldingSecrets(Env.Root()), planted.toStdString());
}

TEST_F(SecretStore, WithKeyringSecretsRoundTripInAPrivateSession)
{
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // Without both tools the test is skipped, not failed.
    if (runSession.isEmpty() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (dbus, gnome-keyring)";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inner run must write no reports or shards of its own and reach neither the user's
    // session, keyring nor display.
    for (const QString& name : environment.keys()) {
        // No reports or shards of the outer run, no real session or desktop to reach.
        if (name.startsWith(QLatin1String("GTEST_")) || name.startsWith(QLatin1String("DBUS_"))
            || name.startsWith(QLatin1String("GNOME_KEYRING")) || name == QLatin1String("DISPLAY")
            || name == QLatin1String("WAYLAND_DISPLAY"))
            environment.remove(name);
    }
    environment.insert(QString::fromLatin1(KeyringDaemonVariable), keyringDaemon);
    // The inner run's temporary folders land below this test's root.
    environment.insert(QStringLiteral("TMPDIR"), Env.Root());

    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    // "--" ends dbus-run-session's options; the filter runs only the inner test.
    session.start(runSession, {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                               QStringLiteral("--gtest_filter=SecretStoreInKeyring.*")});
    ASSERT_TRUE(session.waitForStarted(5000));
    // Waits up to 30 seconds; on timeout the session is killed and its output shown.
    if (!session.waitForFinished(30000)) {
        session.kill();
        session.waitForFinished(5000);
        FAIL() << "the private session did not end:\n" << session.readAll().constData();
    }
    const QString output = QString::fromLocal8Bit(session.readAll());
    EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    // A run that registered no inner test would also exit with 0, so the pass line is checked.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test.")))
        << "the test inside the session did not run:\n"
        << output.toStdString();

    const QRegularExpressionMatch daemonPid =
        QRegularExpression(QStringLiteral("keyring-daemon-pid=(\\d+)")).match(output);
    ASSERT_TRUE(daemonPid.hasMatch()) << output.toStdString();
    const qint64 pid = daemonPid.captured(1).toLongLong();
    QElapsedTimer clock;
    clock.start();
    // Waits up to five seconds for the daemon to end with its session.
    while (!ProcessGone(pid) && clock.elapsed() < 5000)
        QThread::msleep(20);
    // A daemon still running is sent SIGTERM so it does not outlive the failed test.
    if (!ProcessGone(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        FAIL() << "the keyring daemon outlived its session";
    }
    // Repeats the scan now that the inner run has written its keyring below the root.
    EXPECT_EQ(FilesHoldingSecrets(Env.Root()), "");
}
