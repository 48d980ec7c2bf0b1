#pragma once

#include "transmission/UQX4.h"

#include "LabServer.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"
#include "transmission/ULisManager.h"
#include "transmission/UTarvexUploaderSV.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace ovo::test {

// A demo dealer whose data centre is a real ovo-labd in strict mode.
class QX4Test : public OvoTest {
protected:
    void TearDown() override
    {
        ResetLisManager();
        ResetQX4Manager();
        ResetIndividualization();
    }

    TLabServer& StartLab(const QStringList& arguments = {}, bool tls = false)
    {
        TLabServer::TOptions options;
        options.Arguments = arguments;
        options.Strict = true; // refuses what the client would never send, as a real lab does
        if (tls) {
            options.Certificate = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
            options.Key = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-key.pem");
        }
        Lab = std::make_unique<TLabServer>(options);
        EXPECT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        Configure(Lab->Url());
        return *Lab;
    }

    void Configure(const QString& dataCentre, const QString& extraKeys = QString())
    {
        // The lab is also the upload server and the older scripts' base; the texts the client
        // shows and logs are real, so that tests compare real messages.
        InstallLabDealer(Env, dataCentre, extraKeys);
        ResetIndividualization();
        ResetLanguageManager();
        ResetQX4Manager();
        SetQX4Context({&Settings,
                       [] { return QStringLiteral("DE"); },
                       [] { return QStringLiteral("EUR"); },
                       [this] { return Email; },
                       {}});
        QX4Transport().TimeoutSeconds = 10;
        QX4Transport().CaFile = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
        QX4Transport().Wait = [this](int ms) { Waits.append(ms); };
    }

    // Opens the order and has the lab keep one picture for it; its image id, for requests
    // that name a picture the lab holds (a clone).
    QString StoredImage(const QString& tan, const QString& orderId)
    {
        Manager.OpenOrder(tan, orderId, 1, QStringLiteral("4711"), QStringLiteral("1"),
                          QStringLiteral("EUR"), QStringLiteral("DE"), QStringLiteral("1.2.3.4"),
                          QStringLiteral("m@example.org"));
        const QString path =
            Env.WriteFile(QStringLiteral("stored/1-a.jpg"), QByteArray("picture bytes"));
        TNodeStructure item;
        item.Copies = 1;
        item.FormatKey = QStringLiteral("0");
        TTarvexUploaderSV uploader{QString()};
        uploader.Tan = tan;
        uploader.SendFiles({{path, &item}}, false);
        const auto files = Lab->Order(tan).Files;
        return files.isEmpty() ? QString() : files.first().ImageId;
    }

    // The requests the lab noted for one script, oldest first.
    QStringList Traces(const QString& script) const
    {
        QStringList texts;
        for (const QString& name : Lab->InboxFiles()) {
            if (!name.startsWith(QStringLiteral("requests/"))
                || !name.endsWith(QLatin1Char('-') + script + QStringLiteral(".txt")))
                continue;
            QFile file(QDir(Lab->Inbox()).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
        return texts;
    }
    QString LastTrace(const QString& script) const
    {
        const QStringList all = Traces(script);
        return all.isEmpty() ? QString() : all.last();
    }

    // The order documents the lab keeps for one script.
    QString OrderDocument(const QString& orderId, const QString& script) const
    {
        for (const QString& name : Lab->InboxFiles()) {
            if (name.startsWith(orderId + QLatin1Char('/'))
                && name.endsWith(QLatin1Char('-') + script + QStringLiteral(".xml"))) {
                QFile file(QDir(Lab->Inbox()).filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    return ReadTextFile(file.fileName());
            }
        }
        return QString();
    }

    std::unique_ptr<TLabServer> Lab;
    TScriptedAnswerer Answerer;
    QList<int> Waits;
    QString Email;
    TSettings Settings;
    TQX4Manager Manager;
};

} // namespace ovo::test
