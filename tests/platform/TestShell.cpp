/*
 * Tests for creating shortcuts as desktop entry files. They check that a name already taken gets
 * the next free number in parentheses, that the Exec line quotes and escapes the target so it
 * starts unchanged, that an icon beside the target is referenced, and that a target that is not a
 * program gets a link entry.
 */
#include "foundation/UTools.h"
#include "platform/UShell.h"

#include "TempEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

QString Read(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST_F(OvoTest, CreateShortcutTakesTheFirstFreeNumber)
{
    const QString target = Env.WriteFile(QStringLiteral("program/ovo"), "#!/bin/sh\n");
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    const QString link = Env.Root() + QStringLiteral("/Album");
    Env.WriteFile(QStringLiteral("Album.desktop"), "taken");
    Env.WriteFile(QStringLiteral("Album(1).desktop"), "taken");

    // Album and Album(1) are taken, so (2) is used; that one is then taken too, so the next call
    // gets (3).
    EXPECT_EQ(CreateShortcut(target, link), link + QStringLiteral("(2).desktop"));
    EXPECT_EQ(CreateShortcut(target, link), link + QStringLiteral("(3).desktop"));
    // The existing entry must not be overwritten.
    EXPECT_EQ(Read(link + QStringLiteral(".desktop")), "taken");
}

TEST_F(OvoTest, CreateShortcutWritesAnEntryThatStartsTheTarget)
{
    // Characters that mean something on an Exec line must reach the program unchanged.
    const QString target =
        Env.WriteFile(QStringLiteral("program/we\"ird $dir %f/ovo"), "#!/bin/sh\n");
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    // The icon is looked up beside the target under this name, and the Icon line must point at it.
    Env.WriteFile(QStringLiteral("program/ovo-icon.ico"), "icon");
    const QString file = CreateShortcut(target, Env.Root() + QStringLiteral("/Ovo"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isExecutable());

    const QString entry = Read(file);
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Type=Application\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Name=Ovo\n")));
    // The path is quoted. Inside the quotes, " and $ get a backslash that is itself written as two
    // backslashes in the file, and % is doubled to %%.
    const QString exec = QStringLiteral("Exec=\"") + Env.ProgramDir()
                         + QStringLiteral("/we\\\\\"ird \\\\$dir %%f/ovo\"\n");
    EXPECT_TRUE(entry.contains(exec)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Icon=") + Env.ProgramDir()
                               + QStringLiteral("/ovo-icon.ico\n")));

    const QString document = Env.WriteFile(QStringLiteral("order.txt"), "x");
    // order.txt is not executable, so a Link entry with a file URL is expected instead of an
    // Application entry.
    const QString link = CreateShortcut(document, Env.Root() + QStringLiteral("/Order"));
    EXPECT_TRUE(Read(link).contains(QStringLiteral("Type=Link\nURL=file://")));
}
