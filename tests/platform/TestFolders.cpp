/*
 * Tests for the folder helpers. They cover the program, documents, user data and orders folders
 * taken from the environment and from the caption given by the dealer lookup. They also cover
 * creating data folders, emptying and removing them, copying a folder's files into the program
 * folder and choosing where picture dialogs open.
 */
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ovo;
using ovo::test::OvoTest;

TEST_F(OvoTest, FoldersFollowTheCaptionAndTheOverride)
{
    EXPECT_EQ(ProgramFolder(), Env.ProgramDir() + QLatin1Char('/'));
    EXPECT_EQ(DocumentsFolder(), Env.Documents() + QLatin1Char('/'));
    // The default caption "Ovo" yields the folder name "My Ovo Files".
    EXPECT_EQ(UserDataFolder(), Env.Documents() + QStringLiteral("/My Ovo Files/"));

    // Only AppCaption gets an answer and every other key gets its fallback, so from here on the
    // caption "Foto Shop" names the user data folder.
    SetDealerLookup([](const QString& key, const QString& fallback) {
        return key == QLatin1String("AppCaption") ? QStringLiteral("Foto Shop") : fallback;
    });
    const QString net = DataFolder(QStringLiteral("net"));
    EXPECT_EQ(net, Env.Documents() + QStringLiteral("/My Foto Shop Files/net/"));
    EXPECT_TRUE(QFileInfo(net).isDir()) << "a data folder is created when missing";
    // "/tmp/" joined to a folder that already ends in "/" must yield a single separator on each
    // side.
    EXPECT_EQ(DataFolder(QStringLiteral("/tmp/")), UserDataFolder() + QStringLiteral("tmp/"))
        << "doubled separators collapse";

    EXPECT_EQ(OrdersFolder(), UserDataFolder() + QStringLiteral("Orders/"));
    // Once an Orders folder exists beside the program, it takes precedence over the one in the
    // user data folder.
    QDir().mkpath(Env.ProgramDir() + QStringLiteral("/Orders"));
    EXPECT_EQ(OrdersFolder(), Env.ProgramDir() + QStringLiteral("/Orders/"))
        << "an Orders folder beside the program wins";
}

TEST_F(OvoTest, EmptyFolderClearsReadOnlyContentButNeverFollowsLinks)
{
    const QString outside = Env.WriteFile(QStringLiteral("outside/keep.txt"), "keep");
    const QString inside = DataFolder(QStringLiteral("Temp"));
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/Temp/a.jpg"), "a");
    const QString locked =
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/Temp/sub/deeper/b.jpg"), "b");
    // The file is read-only and its folder has no write permission, so clearing it means restoring
    // write access first.
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    QFile::setPermissions(QFileInfo(locked).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The link leads out of the folder; emptying must remove the link itself and not clear the
    // folder it points to.
    QFile::link(QFileInfo(outside).absolutePath(), inside + QStringLiteral("link"));

    EmptyFolder(QStringLiteral("Temp"), false);

    EXPECT_TRUE(QDir(inside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo(inside).isDir()) << "the folder itself stays";
    EXPECT_TRUE(QFile::exists(outside)) << "a link is removed, its target left alone";

    // An absolute path that does not exist is expected to return without harm.
    EmptyFolder(Env.Root() + QStringLiteral("/does-not-exist"), true);

    RemoveDataFolder(QStringLiteral("Temp"));
    EXPECT_FALSE(QFileInfo::exists(inside));
}

TEST_F(OvoTest, CopyFolderFilesReplacesTheTarget)
{
    const QString source = Env.WriteFile(QStringLiteral("skin/scin.xml"), "<SCIN/>");
    Env.WriteFile(QStringLiteral("skin/back.png"), "png");
    Env.WriteFile(QStringLiteral("program/skins/old.txt"), "old");

    // The source is a single file, yet every file in its folder arrives, and old.txt already in
    // the target is gone.
    CopyFolderFiles(source, QStringLiteral("skins"), false);

    const QDir target(Env.ProgramDir() + QStringLiteral("/skins"));
    EXPECT_EQ(target.entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("back.png"), QStringLiteral("scin.xml")}));
}

TEST_F(OvoTest, PictureDialogsOpenWhereThePicturesAreNeverBesideTheProgram)
{
    const QString home = Env.Home() + QLatin1Char('/');
    // Without a Pictures folder the home is used. Every result ends with "/".
    EXPECT_EQ(PicturesStartFolder(QString()), home) << "no pictures folder yet: home";
    QDir().mkpath(Env.Home() + QStringLiteral("/Pictures"));
    EXPECT_EQ(PicturesStartFolder(QString()), home + QStringLiteral("Pictures/"));
    EXPECT_EQ(PicturesStartFolder(Env.Root() + QStringLiteral("/gone")),
              home + QStringLiteral("Pictures/"))
        << "a last folder that is gone";
    const QString last = Env.Root() + QStringLiteral("/holiday");
    QDir().mkpath(last);
    EXPECT_EQ(PicturesStartFolder(last), last + QLatin1Char('/'));
    // Whatever the case, the program's own folder is never offered.
    EXPECT_NE(PicturesStartFolder(QString()), ProgramFolder());
}
