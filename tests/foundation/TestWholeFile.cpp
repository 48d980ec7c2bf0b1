// A file that must be whole stays as it was when the new one cannot be written completely:
// the disk "fills" through the process's file-size limit, which fails writes as a full disk does.
#include "foundation/UWholeFile.h"

#include "TempEnvironment.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes beyond `bytes` fail with EFBIG (the signal that would end the process is ignored).
class TFullDisk {
public:
    explicit TFullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        Handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Handler);
    }

private:
    rlimit Saved{};
    void (*Handler)(int) = nullptr;
};

} // namespace

TEST_F(OvoTest, AFileThatCannotBeWrittenWholeLeavesTheOldOne)
{
    const QString path = Env.WriteFile(QStringLiteral("net/Formate.inf"), "the old catalogue");
    const QByteArray big(1024 * 1024, 'x');
    {
        const TFullDisk full(64 * 1024);
        EXPECT_FALSE(WriteWholeFile(path, big));
    }
    EXPECT_EQ(ReadAll(path), "the old catalogue");
    EXPECT_EQ(QDir(Env.Root() + QStringLiteral("/net")).entryList(QDir::Files),
              QStringList({QStringLiteral("Formate.inf")}))
        << "no temporary is left behind";

    EXPECT_TRUE(WriteWholeFile(path, big));
    EXPECT_EQ(ReadAll(path), big);
    EXPECT_FALSE(WriteWholeFile(Env.Root() + QStringLiteral("/missing/folder/file"), "no"))
        << "no folder is made for a wrong path";
}

TEST_F(OvoTest, ACopyIsWholeOrNotThere)
{
    const QByteArray content(300 * 1024, 'c');
    const QString source = Env.WriteFile(QStringLiteral("source"), content);
    const QString target = Env.Root() + QStringLiteral("/lang.def");
    {
        const TFullDisk full(64 * 1024);
        EXPECT_FALSE(CopyWholeFile(source, target));
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(CopyWholeFile(Env.Root() + QStringLiteral("/missing"), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(CopyWholeFile(source, target));
    EXPECT_EQ(ReadAll(target), content);
}
