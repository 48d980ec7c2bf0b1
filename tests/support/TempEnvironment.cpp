/*
 * Gives each test a private temporary tree and points home, XDG, runtime and program-folder
 * variables into it, removing proxy and session-bus variables. Set records each variable's earlier
 * value the first time it changes it, and the destructor restores or unsets every recorded one.
 * Process-wide managers are reset on entry and exit: the model's own first, then those added
 * through AddReset.
 */
#include "TempEnvironment.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace ovo::test {

namespace {

std::vector<std::function<void()>>& ExtraResets()
{
    // A function-local static is built on first use, so AddReset works whenever it is first
    // called.
    static std::vector<std::function<void()>> resets;
    return resets;
}

void ResetManagers()
{
    ResetIndividualization();
    ResetLanguageManager();
    ResetLanguageMaintainer();
    ResetCatalogue();
    for (const auto& reset : ExtraResets())
        reset();
}

} // namespace

void TTempEnvironment::AddReset(std::function<void()> reset)
{
    ExtraResets().push_back(std::move(reset));
}

TTempEnvironment::TTempEnvironment()
    : Dir(QDir::tempPath() + QStringLiteral("/ovo-test-XXXXXX"))
{
    for (const QString& folder : {Home(), Documents(), RuntimeDir(), ProgramDir()})
        QDir().mkpath(folder);
    // Owner-only access, as the XDG rules ask of a runtime directory.
    QFile::setPermissions(RuntimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Set("HOME", Home());
    Set("XDG_CONFIG_HOME", Home() + QStringLiteral("/.config"));
    Set("XDG_DATA_HOME", Home() + QStringLiteral("/.local/share"));
    Set("XDG_CACHE_HOME", Home() + QStringLiteral("/.cache"));
    Set("XDG_RUNTIME_DIR", RuntimeDir());
    Set("OVO_PROGRAM_DIR", ProgramDir());
    // An empty value makes Set remove the variable rather than set it empty.
    Set("http_proxy", QString());
    Set("https_proxy", QString());
    // No test may reach the user's real keyring.
    Set("DBUS_SESSION_BUS_ADDRESS", QString());
    ResetManagers();
}

TTempEnvironment::~TTempEnvironment()
{
    // Managers drop state built inside the temporary tree before the old variables return.
    ResetManagers();
    for (const auto& [name, value] : Saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TTempEnvironment::WriteFile(const QString& relativePath, const QByteArray& content) const
{
    const QString path = Root() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

std::optional<QByteArray> TTempEnvironment::Original(const char* name) const
{
    const auto saved = Saved.find(name);
    if (saved != Saved.end())
        return saved->second;
    return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt;
}

void TTempEnvironment::Set(const char* name, const QString& value)
{
    // Only the first change is recorded, so setting HOME twice still restores the value from
    // before the environment.
    if (!Saved.count(name)) {
        Saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                      : std::nullopt;
    }
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

} // namespace ovo::test
