/*
 * Tests for keeping one running instance per name. The first instance listens on a local server
 * whose name lies under the runtime folder. A second instance with the same name detects it and
 * hands over its arguments, which arrive one by one as ArgumentReceived followed by InitReceived.
 * A different name counts as a separate instance, and a handover with nobody listening gives up.
 */
#include "platform/USingleInstance.h"

#include "TempEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace ovo;
using ovo::test::OvoTest;

TEST_F(OvoTest, SecondInstanceHandsOverEveryArgumentInOrder)
{
    TSingleInstance first(QStringLiteral("Ovo"));
    ASSERT_FALSE(first.AnotherInstanceRuns());
    ASSERT_TRUE(first.Listen());
    // The server's socket must lie under the test's runtime folder.
    EXPECT_TRUE(QFileInfo(TSingleInstance::ServerName(QStringLiteral("Ovo")))
                    .absolutePath()
                    .startsWith(Env.RuntimeDir()));

    QStringList received;
    bool init = false;
    QObject::connect(&first, &TSingleInstance::ArgumentReceived,
                     [&](const QString& argument) { received << argument; });
    QObject::connect(&first, &TSingleInstance::InitReceived, [&] { init = true; });

    TSingleInstance second(QStringLiteral("Ovo"));
    ASSERT_TRUE(second.AnotherInstanceRuns());
    // No 255-character limit: long paths arrive whole.
    const QStringList arguments = {QStringLiteral("/clear"), QString::fromUtf8("bild-ä.jpg"),
                                   QStringLiteral("x").repeated(300), QString()};
    ASSERT_TRUE(second.HandOver(arguments));

    QElapsedTimer clock;
    clock.start();
    // Pumps the event loop in 50 ms slices for up to 5 seconds, until InitReceived marks the end
    // of the handover.
    while (!init && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(init);
    EXPECT_EQ(received, arguments);

    TSingleInstance other(QStringLiteral("Other product"));
    EXPECT_FALSE(other.AnotherInstanceRuns()) << "another name is another instance";
}

TEST_F(OvoTest, HandOverWithoutListenerGivesUp)
{
    TSingleInstance first(QStringLiteral("Ovo"));
    ASSERT_FALSE(first.AnotherInstanceRuns());
    TSingleInstance second(QStringLiteral("Ovo"));
    ASSERT_TRUE(second.AnotherInstanceRuns());
    // The first instance is detected even though it never called Listen, so the handover finds no
    // listener and must give up within the 300 it is given, returning false.
    EXPECT_FALSE(second.HandOver({QStringLiteral("a.jpg")}, 300));
}
