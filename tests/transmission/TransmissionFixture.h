#pragma once

#include "QX4Fixture.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "transmission/ULisManager.h"
#include "transmission/UTransmissionController.h"
#include "transmission/UTransmissionView.h"

#include "CameraJpeg.h"
#include "DemoOrder.h"

#include <vips/vips8>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ovo::test {

// The transmission page as a test sees it.
class TRecordingView : public TTransmissionView {
public:
    void Log(const QString& line) override
    {
        Lines.append(line);
        if (OnLog)
            OnLog(line);
    }
    void SetOverall(int position, int maximum) override { Overall = {position, maximum}; }
    void SetFile(qint64 position, qint64 maximum) override
    {
        File = {position, maximum};
        if (position > 0)
            ++FileSteps;
    }
    void SetEta(const QString& text) override { Eta = text; }
    void SetButtonsEnabled(bool enabled) override { ButtonStates.append(enabled); }
    void ProcessEvents() override
    {
        if (OnEvents)
            OnEvents();
    }
    bool Logged(const QString& text) const
    {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const QString& line) { return line.contains(text); });
    }

    QStringList Lines;
    std::pair<int, int> Overall;
    std::pair<qint64, qint64> File;
    int FileSteps = 0;
    QString Eta;
    QList<bool> ButtonStates;
    std::function<void()> OnEvents; // the user acting while the transmission runs
    std::function<void(const QString&)> OnLog;
};

// Answers the questions in turn, then cancel.
class TQueuedAnswers : public TMessageDialogs {
public:
    TQueuedAnswers() { SetMessageDialogs(this); }
    ~TQueuedAnswers() override { SetMessageDialogs(nullptr); }
    int Show(const QString& text, int, int, bool*) override
    {
        Asked.append(text);
        if (Answers.empty())
            return mrCancel;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<int> Answers;
    QStringList Asked;
};

// A demo order against a real strict ovo-labd: pictures made in the test, the demo catalogue,
// a wizard filled in as a customer would.
class TransmissionTest : public QX4Test {
protected:
    void TearDown() override
    {
        Items.clear();
        ResetTransmission();
        QX4Test::TearDown();
    }

    // A JPEG of the given size in the test's picture folder.
    QString Picture(const QString& name, int width = 640, int height = 480)
    {
        // Its own colour: equal pictures would go to the lab once and as clones.
        const double shade = double(qHash(name) % 200);
        const vips::VImage image =
            vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
                .linear({1.0, 1.0, 1.0}, {shade, 140.0, 200.0 - shade / 2})
                .cast(VIPS_FORMAT_UCHAR);
        return Env.WriteFile(QStringLiteral("pictures/") + name, JpegBytes(image));
    }

    TNodeStructure& AddItem(const QString& path, const QString& formatKey, int copies)
    {
        Items.push_back(DemoItem(path, formatKey, copies));
        return *Items.back();
    }

    // The lab at the given options, the demo catalogue, and an order of three pictures for
    // pickup at a shop paid by card.
    // Strict, plain and TLS on one port: card data goes over TLS only.
    static TLabServer::TOptions LabOptions()
    {
        TLabServer::TOptions options;
        options.Strict = true;
        options.Certificate = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-cert.pem");
        options.Key = QStringLiteral(OVO_TRANSMISSION_DATA "/lab-key.pem");
        options.PlainToo = true;
        return options;
    }

    void SetUpOrder(const TLabServer::TOptions& options = LabOptions())
    {
        Lab = std::make_unique<TLabServer>(options);
        ASSERT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        Configure(Lab->Url());
        ASSERT_FALSE(Text(330).isEmpty());
        Catalogue().LoadCatalogue();
        AddItem(Picture(QStringLiteral("a.jpg")), QStringLiteral("103"), 2);
        AddItem(Picture(QStringLiteral("b.jpg"), 480, 640), QStringLiteral("105"), 1);
        AddItem(Picture(QStringLiteral("c.jpg")), QStringLiteral("103"), 3);

        TOrderWizardData& wizard = Order.Wizard;
        wizard.Customer = DemoCustomer();
        wizard.Shop.Number = 3;
        wizard.Shop.Id = QStringLiteral("S3");
        wizard.Shop.Name = QStringLiteral("Foto Mitte");
        wizard.Shop.City = QStringLiteral("Köln");
        wizard.DeliveryMethod = {QStringLiteral("7"),
                                 QStringLiteral("Abholung im Geschäft"),
                                 TWizardMethod::PickupKind,
                                 {},
                                 false};
        wizard.PaymentMethod = {QStringLiteral("4"),
                                QStringLiteral("Kreditkarte"),
                                1,
                                {1.5, QStringLiteral("9010")},
                                true};
        wizard.Card = {QStringLiteral("Erika Müller"),
                       QStringLiteral("4111111111111111"),
                       QStringLiteral("123"),
                       QStringLiteral("Sparkasse"),
                       1,
                       24,
                       12,
                       29};
        for (const auto& item : Items)
            Order.Items.append(item.get());
        Order.Formats = Catalogue().Formats();
        Order.Settings = &Settings;
        Order.Currency = QStringLiteral("EUR");
        Order.Language = QStringLiteral("DE");
        Transmission().Attach(&View);
    }

    // The same lab through the older scripts: a dealer without vendor, whose scripts and
    // upload server are the lab.
    void UseScripts()
    {
        const QString url = Lab->Url();
        InstallQuietDemo(Env, QStringLiteral("LABID=730\r\nCS_DATACENTER=") + url
                                  + QStringLiteral("\r\n[UPDATE]\r\nAppServer=") + url
                                  + QStringLiteral("\r\nAppBaseURL=") + url
                                  + QStringLiteral("\r\nUploadUser=ovo-upload\r\n"
                                                   "UploadPassword=demo-upload\r\n"
                                                   "[VENDOR]\r\nVendorName=Foto & Co\r\n"
                                                   "LabName=Ovo Labor\r\n[SETTINGS]\r\n"));
        ResetIndividualization();
        ResetLisManager();
        ASSERT_FALSE(UsesOrderService());
    }

    std::vector<std::unique_ptr<TNodeStructure>> Items;
    TTransmissionOrder Order;
    TRecordingView View;
};

} // namespace ovo::test
