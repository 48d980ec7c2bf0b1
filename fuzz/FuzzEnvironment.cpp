/*
 * Gives every fuzz target a private sandbox: one temporary folder per process, made on first use,
 * holds the home, XDG, runtime and program folders. SetUpEnvironment has to run before anything
 * reads the environment, because it points those variables into the sandbox and only then creates
 * the Qt core application. InstallProgramFile and WriteInput then place repository data and each
 * input inside it, and Fail aborts so that libFuzzer keeps the input.
 */
#include "FuzzEnvironment.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ovo::fuzz {

namespace {

QTemporaryDir& Folder()
{
    // A function-local static, so the folder is made once, on the first call, and every helper
    // sees the same path; QTemporaryDir replaces the XXXXXX with a unique suffix.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-fuzz-XXXXXX"));
    return folder;
}

void Set(const char* name, const QString& value)
{
    // encodeName turns the path into the local 8-bit file name encoding, because environment
    // variables hold bytes.
    qputenv(name, QFile::encodeName(value));
}

} // namespace

void SetUpEnvironment(int* argc, char*** argv)
{
    const QString root = Folder().path();
    const QString home = root + QStringLiteral("/home");
    const QString runtime = root + QStringLiteral("/run");
    for (const QString& folder :
         {home + QStringLiteral("/Documents"), runtime, root + QStringLiteral("/program")})
        QDir().mkpath(folder);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // XDG_RUNTIME_DIR must be accessible to its owner only, so group and other bits are left off.
    QFile::setPermissions(runtime, owner);
    Set("HOME", home);
    Set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    Set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    Set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    Set("XDG_RUNTIME_DIR", runtime);
    Set("OVO_PROGRAM_DIR", root + QStringLiteral("/program"));
    // With the session bus and proxy variables unset, the code under test cannot reach the user's
    // desktop session or the network through them.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    // Static, so the application lives for the whole process and a second call creates no other;
    // argc and argv must stay valid as long as it does.
    static QCoreApplication application(*argc, *argv);
}

QString ProgramFile(const QString& name)
{
    return Folder().path() + QStringLiteral("/program/") + name;
}

void InstallProgramFile(const char* source, const QString& name)
{
    const QString from = QStringLiteral(OVO_SOURCE_DIR "/data/") + QString::fromLatin1(source);
    // QFile::copy does not overwrite an existing file, so the earlier copy is removed first.
    QFile::remove(ProgramFile(name));
    if (!QFile::copy(from, ProgramFile(name)))
        Fail("a data file of the repository is missing");
}

QString WriteInput(const QString& path, const uint8_t* data, size_t size)
{
    // mkpath also succeeds when the folder already exists. Truncate makes a short input fully
    // replace a longer earlier one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        Fail("the input cannot be written to the temporary folder");
    return path;
}

void ResetManagers()
{
    ResetIndividualization();
    ResetLanguageManager();
    ResetLanguageMaintainer();
    ResetCatalogue();
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    // abort rather than exit, so libFuzzer sees a crash and keeps the input.
    std::abort();
}

} // namespace ovo::fuzz
