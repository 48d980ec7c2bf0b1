#pragma once

#include "transmission/UKeepAliveThread.h"
#include "transmission/ULisManager.h"
#include "transmission/UTarvexUploaderSV.h"
#include "transmission/UTransmissionView.h"

#include "QX4Fixture.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"

#include <QRandomGenerator>

#include <functional>
#include <memory>
#include <vector>

namespace ovo::test {

// What the transmission page would show, kept for the test.
class TRecordingView : public TTransmissionView {
public:
    void Log(const QString& line) override { Lines << line; }
    void SetOverall(int position, int maximum) override
    {
        OverallPosition = position;
        OverallMaximum = maximum;
    }
    void SetFile(qint64 position, qint64 maximum) override
    {
        FilePosition = position;
        FileMaximum = maximum;
    }
    void SetEta(const QString&) override {}
    void SetButtonsEnabled(bool) override {}
    void ProcessEvents() override
    {
        if (OnEvents)
            OnEvents();
    }

    QStringList Lines;
    int OverallPosition = -1, OverallMaximum = -1;
    qint64 FilePosition = -1, FileMaximum = -1;
    std::function<void()> OnEvents;
};

// A strict lab with image servers and an order opened on it; pictures made in the prepared
// files' folder, items in a format of the demo catalogue.
class UploadTest : public QX4Test {
protected:
    void TearDown() override
    {
        Items.clear(); // before the catalogue they count in
        ResetCatalogue();
        ResetLisManager();
        QX4Test::TearDown();
    }

    TLabServer& StartUploadLab(TLabServer::TOptions options = {}, bool login = true,
                               bool strict = true)
    {
        options.Strict = strict;
        Lab = std::make_unique<TLabServer>(options);
        EXPECT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        const QString upload = login ? QStringLiteral("UploadUser=ovo-upload\r\n"
                                                      "UploadPassword=demo-upload\r\n")
                                     : QString();
        Configure(Lab->Url(), QStringLiteral("[UPDATE]\r\nAppServer=") + Lab->Url()
                                  + QStringLiteral("\r\n") + upload
                                  + QStringLiteral("[SETTINGS]\r\n"));
        // The texts the uploader logs, so that a test can tell them apart.
        QFile::remove(Env.ProgramDir() + QStringLiteral("/lang.def"));
        QFile::copy(Env.ProgramDir() + QStringLiteral("/lang.def.DE"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
        ResetLanguageManager();
        ResetLisManager();
        EXPECT_TRUE(Catalogue().LoadCatalogue());
        Uploader = std::make_unique<TTarvexUploaderSV>(Lab->Url());
        Uploader->View = &View;
        return *Lab;
    }

    // An order the lab has opened for the upload.
    void OpenOrder(int files)
    {
        QString orderId;
        Manager.GetTan(QStringLiteral("home"), Tan, orderId);
        Manager.OpenOrder(Tan, orderId, files, QStringLiteral("4711"), QStringLiteral("1"),
                          QStringLiteral("EUR"), QStringLiteral("DE"), QStringLiteral("1.0.0.0"),
                          QStringLiteral("m@example.org"));
        Uploader->Tan = Tan;
    }

    // A prepared file of its own bytes (the seed tells pictures apart).
    QString Picture(const QString& name, qint64 size, quint32 seed)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator{seed};
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return Env.WriteFile(QStringLiteral("PCSFiles/") + name, bytes);
    }

    TUploadEntry Entry(const QString& path, int copies = 1)
    {
        auto item = std::make_unique<TNodeStructure>();
        item->FormatKey = Catalogue().Formats().first()->Key;
        item->SetCopies(copies);
        item->DisplayName = QFileInfo(path).fileName().section(QLatin1Char('-'), 1);
        Items.push_back(std::move(item));
        TUploadEntry entry;
        entry.Path = path;
        entry.Item = Items.back().get();
        return entry;
    }

    // The addresses the pictures were posted to, in order.
    QStringList Posts() const
    {
        QStringList posts;
        for (const QString& target : Lab->RequestTargets())
            if (target.contains(QStringLiteral("upload.cgi")))
                posts << target.section(QLatin1Char('?'), 0, 0);
        return posts;
    }
    int Requests(const QString& script) const
    {
        int n = 0;
        for (const QString& target : Lab->RequestTargets())
            n += target.contains(script) ? 1 : 0;
        return n;
    }

    QString Tan;
    TRecordingView View;
    std::unique_ptr<TTarvexUploaderSV> Uploader;
    std::vector<std::unique_ptr<TNodeStructure>> Items;
};

} // namespace ovo::test
