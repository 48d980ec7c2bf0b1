#include "USecretStore.h"

#include "foundation/UTools.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace ovo {

namespace {

Q_LOGGING_CATEGORY(SecretLog, "ovo.secrets")

// Long enough for the user to answer the keyring's unlock prompt; a keyring that stays silent
// longer than that is not going to answer.
constexpr int JobTimeoutMs = 60000;

QString ServiceName()
{
    const QString name = DealerValue(QStringLiteral("AppName"), QStringLiteral("Ovo"));
    return name.isEmpty() ? QStringLiteral("Ovo") : name;
}

// Without a session bus address GLib falls back to autolaunching one through dbus-launch, which
// needs X11 and, where it works, leaves a private bus and keyring daemon running after we quit.
// With no session bus there is no keyring to reach anyway.
bool SessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

bool KeyringReachable()
{
    return QCoreApplication::instance() && SessionBusConfigured();
}

template <typename TJob> std::unique_ptr<TJob> NewJob(const QString& key)
{
    auto job = std::make_unique<TJob>(ServiceName());
    job->setAutoDelete(false);
    // QtKeychain would otherwise put the secret into a plain settings file when the wallet
    // cannot be opened.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs the job to its end. False when it failed or did not finish in time; the job is then gone
// when the keyring never answered.
template <typename TJob> bool Run(std::unique_ptr<TJob>& job)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    timeout.start(JobTimeoutMs);
    // No second click starts another keyring call meanwhile; the window still repaints.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The keyring still holds a pointer to the job: let it go when it finally finishes.
        job.release()->setAutoDelete(true);
        qCWarning(SecretLog) << "keyring did not answer in time";
        return false;
    }
    return job->error() == QKeychain::NoError;
}

// The key names the entry (never the secret); the error text comes from the keyring service.
void LogFailure(const char* action, const QString& key, const QKeychain::Job* job)
{
    if (job)
        qCWarning(SecretLog) << action << key << "failed:" << job->errorString();
}

} // namespace

TSecretStore& TSecretStore::Instance()
{
    static TSecretStore store;
    return store;
}

bool TSecretStore::Write(const QString& key, const QString& value)
{
    if (key.isEmpty() || !KeyringReachable())
        return false;
    auto job = NewJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    if (Run(job))
        return true;
    LogFailure("storing", key, job.get());
    return false;
}

std::optional<QString> TSecretStore::Read(const QString& key)
{
    if (key.isEmpty() || !KeyringReachable())
        return std::nullopt;
    auto job = NewJob<QKeychain::ReadPasswordJob>(key);
    if (Run(job))
        return job->textData();
    if (job && job->error() != QKeychain::EntryNotFound)
        LogFailure("reading", key, job.get());
    return std::nullopt;
}

void TSecretStore::Remove(const QString& key)
{
    if (key.isEmpty() || !KeyringReachable())
        return;
    auto job = NewJob<QKeychain::DeletePasswordJob>(key);
    if (!Run(job) && job && job->error() != QKeychain::EntryNotFound)
        LogFailure("removing", key, job.get());
}

} // namespace ovo
