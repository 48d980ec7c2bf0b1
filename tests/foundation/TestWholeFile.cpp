// A file that must be whole stays as it was when the new one cannot be written completely:
// the disk "fills" through the process's file-size limit, which fails writes as a full disk does.
#include "foundation/UWholeFile.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TFullDisk;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
