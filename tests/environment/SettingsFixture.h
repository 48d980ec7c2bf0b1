#pragma once

#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "foundation/UHttpClient.h"

#include "TempEnvironment.h"

#include <QDirIterator>
#include <QFile>

namespace ovo::test {

// A dealer with a name, tray and send-to switches, and no keyring.
class SettingsTest : public OvoTest {
protected:
    void SetUp() override
    {
        // No keyring in these tests: a secret must then simply not be kept.
        Bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QString locale = QStringLiteral("\xFEFF[APP]\r\nAppName=Ovo Test\r\n"
                                        "[UPDATE]\r\nUploadUser=lab-login\r\n"
                                        "UploadPassword=lab-secret\r\n[SETTINGS]\r\n"
                                        "USESYSTRAY=1\r\nUSESENDTOMENU=1\r\nDefLand=AT\r\n"
                                        "CS_CLEARIMAGEPOOLAFTERTRANSFER=1\r\n");
        Env.WriteFile(QStringLiteral("program/locale.inf"),
                      QByteArray(reinterpret_cast<const char*>(locale.utf16()), locale.size() * 2));
        Individualization(true);
    }
    void TearDown() override
    {
        if (!Bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", Bus);
        SetHttpProxy({});
        SetMessageDialogs(nullptr);
    }

    // Every file below the test's root that holds the text, in UTF-8 or UTF-16.
    QStringList FilesHolding(const QString& text) const
    {
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QStringList found;
        QDirIterator it(Env.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
                found << file.fileName();
        }
        return found;
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QByteArray Bus;
};

} // namespace ovo::test
