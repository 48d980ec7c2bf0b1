/*
 * Helpers that shape a test's surroundings: UTF-16 file bytes, dealer and language files copied
 * from the demo data into a TTempEnvironment, and three scoped objects. The answerer, the full
 * disk and the SANE backend each change process-wide state in the constructor and put the earlier
 * state back in the destructor.
 */
#include "TestHelpers.h"

#include "TempEnvironment.h"
#include "pictures/UScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace ovo::test {

QByteArray UnicodeFile(const QString& text)
{
    // The code units are copied as they lie in memory: "Ab" gives FF FE 41 00 62 00 on a
    // little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

TScriptedAnswerer::TScriptedAnswerer()
{
    SetMessageDialogs(this);
}

TScriptedAnswerer::~TScriptedAnswerer()
{
    // A later answerer that replaced this one stays installed.
    if (MessageDialogs() == this)
        SetMessageDialogs(nullptr);
}

int TScriptedAnswerer::Show(const QString& text, int kind, int buttons, bool* dontShowAgain)
{
    Asked.append({text, kind, buttons});
    if (dontShowAgain)
        *dontShowAgain = DontShowAgain;
    return Answer;
}

void InstallQuietDemo(const TTempEnvironment& env, const QString& dealerKeys)
{
    // The dealer's own keys first: the first of two equal keys counts.
    env.WriteFile(QStringLiteral("program/locale.inf"),
                  UnicodeFile(QStringLiteral("[SETTINGS]\r\n") + dealerKeys
                              + QStringLiteral("CS_SHOWCONNECTIONSETTINGS=0\r\n"
                                               "CS_SHOWSPLASHDLG=0\r\nCS_SHOWEXPLANATION1=0\r\n")));
    for (const char* name : {"lang.def.DE", "lang.def.EN"}) {
        QFile file(QStringLiteral(OVO_DEMO_DATA "/lab/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            env.WriteFile(QStringLiteral("program/") + QLatin1String(name), file.readAll());
    }
    const QString net = QStringLiteral("home/Documents/My Ovo Files/net/");
    for (const char* name : {"Formate.inf", "Haendler.inf"}) {
        QFile file(QStringLiteral(OVO_DEMO_DATA "/lab/net/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            env.WriteFile(net + QLatin1String(name), file.readAll());
    }
}

void InstallLabDealer(const TTempEnvironment& env, const QString& labUrl, const QString& dealerKeys)
{
    // The trailing SETTINGS header reopens that section, so the quiet demo's CS_SHOW lines land
    // there instead of under UPDATE.
    InstallQuietDemo(env, QStringLiteral("VENDORID=4711\r\nCS_DATACENTER=") + labUrl
                              + QStringLiteral("\r\n") + dealerKeys
                              + QStringLiteral("[UPDATE]\r\nAppServer=") + labUrl
                              + QStringLiteral("\r\nAppBaseURL=") + labUrl
                              + QStringLiteral("\r\nUploadUser=ovo-upload\r\n"
                                               "UploadPassword=demo-upload\r\n[SETTINGS]\r\n"));
    // The German language file is copied a second time as program/lang.def.
    QFile german(QStringLiteral(OVO_DEMO_DATA "/lab/lang.def.DE"));
    if (german.open(QIODevice::ReadOnly))
        env.WriteFile(QStringLiteral("program/lang.def"), german.readAll());
}

TFullDisk::TFullDisk(quint64 bytes)
{
    // Only the soft limit changes; the hard limit is written back as read.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    SavedLimit = limit.rlim_cur;
    // SIGXFSZ would end the process at the limit; while it is ignored, the write fails with EFBIG
    // instead.
    SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

TFullDisk::~TFullDisk()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(SavedLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SavedHandler);
}

namespace {

QString SaneConfigFolder()
{
    // Made once and kept until the process ends; every later backend object reuses it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-sane-XXXXXX"));
    static const bool written = [] {
        QFile file(folder.filePath(QStringLiteral("dll.conf")));
        // Success only when all five bytes went out; otherwise the path is empty and no backend is
        // configured.
        return file.open(QIODevice::WriteOnly) && file.write("test\n") == 5;
    }();
    return written ? folder.path() : QString();
}

} // namespace

TSaneTestBackend::TSaneTestBackend()
    : Saved(qgetenv("SANE_CONFIG_DIR"))
    , HadConfig(qEnvironmentVariableIsSet("SANE_CONFIG_DIR"))
{
    const QString folder = SaneConfigFolder();
    if (folder.isEmpty())
        return;
    qputenv("SANE_CONFIG_DIR", (folder + QStringLiteral(":")).toLocal8Bit());
    try {
        // Found is true only when listing the sources names the test device "test:0"; a scan error
        // leaves it false.
        const std::vector<TScanSource> sources = ScanSources();
        Found = std::any_of(sources.begin(), sources.end(),
                            [](const TScanSource& source) { return source.Name == "test:0"; });
    } catch (const TScanException&) {
        Found = false;
    }
}

TSaneTestBackend::~TSaneTestBackend()
{
    // Unset and empty stay apart: a variable that was absent is removed, not set empty.
    if (HadConfig)
        qputenv("SANE_CONFIG_DIR", Saved);
    else
        qunsetenv("SANE_CONFIG_DIR");
}

} // namespace ovo::test
