#include "UploadFixture.h"

#include "transmission/UHTTPPost.h"

using namespace ovo;
using ovo::test::TLabServer;
using ovo::test::UploadTest;

namespace {

// The bytes the lab keeps for a picture of the order.
QString StoredMd5(const TLabServer::TOrderRecord& order, const QString& md5)
{
    for (const TLabServer::TStoredFile& file : order.Files)
        if (file.Md5 == md5)
            return Md5OfFile(file.Path);
    return QString();
}

QString Filled(int number, const QString& value)
{
    return Text(number).replace(QStringLiteral("%s"), value);
}

} // namespace

// Every picture reaches the lab whole, with its manifest naming it, its running number and
// its MD5; the bars end full.
TEST_F(UploadTest, PicturesArriveByteForByteWithTheirManifests)
{
    StartUploadLab();
    OpenOrder(3);
    const TUploadList files{Entry(Picture(QStringLiteral("1-a.jpg"), 30000, 1), 2),
                            Entry(Picture(QStringLiteral("2-b.jpg"), 70001, 2)),
                            Entry(Picture(QStringLiteral("3-c.jpg"), 5, 3))};

    EXPECT_EQ(Uploader->SendFiles(files, false), 1);

    const TLabServer::TOrderRecord order = Lab->Order(Tan);
    ASSERT_EQ(order.Files.size(), 3) << Lab->Output().toStdString();
    for (int i = 0; i < 3; ++i) {
        const QString md5 = Md5OfFile(files[size_t(i)].Path);
        const TLabServer::TStoredFile& stored = order.Files[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(stored.Md5, md5);
        EXPECT_EQ(StoredMd5(order, md5), md5);
        EXPECT_EQ(stored.Lfdnr, QString::number(i));
        EXPECT_EQ(stored.Lis, QStringLiteral("1"));
        EXPECT_TRUE(stored.Document.contains(QStringLiteral("<NAME>%1-%2</NAME>")
                                                 .arg(i)
                                                 .arg(QFileInfo(files[size_t(i)].Path).fileName())))
            << stored.Document.toStdString();
    }
    EXPECT_EQ(Posts(), QStringList(3, QStringLiteral("/is1/upload.cgi")));
    EXPECT_EQ(View.Lines.first(), Text(10001));
    EXPECT_TRUE(View.Lines.contains(Filled(10005, QStringLiteral("2-b.jpg"))));
    EXPECT_EQ(View.OverallPosition, 2);
    EXPECT_EQ(View.OverallMaximum, 2);
    EXPECT_EQ(View.FilePosition, View.FileMaximum);
    EXPECT_EQ(View.FileMaximum, qRound64((30000 + 70001 + 5) / 1024.0));
}

// The same picture twice in one order is posted once; the second entry is a clone carrying
// the image id the lab gave the first.
TEST_F(UploadTest, SamePictureTwiceIsPostedOnceAndCloned)
{
    StartUploadLab();
    OpenOrder(2);
    const QString path = Picture(QStringLiteral("1-a.jpg"), 40000, 7);
    const QString twin = Env.WriteFile(QStringLiteral("PCSFiles/2-a.jpg"), [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());

    Uploader->SendFiles({Entry(path), Entry(twin, 3)}, false);

    const TLabServer::TOrderRecord order = Lab->Order(Tan);
    ASSERT_EQ(order.Files.size(), 2) << Lab->Output().toStdString();
    EXPECT_EQ(order.Files[0].Lis, QStringLiteral("1"));
    EXPECT_EQ(order.Files[1].Lis, QStringLiteral("clone"));
    EXPECT_FALSE(order.Files[0].ImageId.isEmpty());
    EXPECT_EQ(order.Files[1].ImageId, order.Files[0].ImageId);
    EXPECT_EQ(Posts().size(), 1);
    EXPECT_EQ(Requests(QStringLiteral("clone.cgi")), 1);
}

// A resumed order leaves out what the lab already holds under the same MD5 and running number.
TEST_F(UploadTest, ResumeSkipsFilesTheLabHolds)
{
    StartUploadLab();
    OpenOrder(3);
    const TUploadList files{Entry(Picture(QStringLiteral("1-a.jpg"), 20000, 11)),
                            Entry(Picture(QStringLiteral("2-b.jpg"), 20000, 12)),
                            Entry(Picture(QStringLiteral("3-c.jpg"), 20000, 13))};
    Uploader->SendFiles({files[0], files[1]}, false);
    ASSERT_EQ(Posts().size(), 2);

    TTarvexUploaderSV resumed(Lab->Url());
    resumed.Tan = Tan;
    resumed.View = &View;
    View.Lines.clear();
    resumed.SendFiles(files, true);

    EXPECT_EQ(Posts().size(), 3);
    EXPECT_EQ(View.Lines.count(Text(23404)), 2);
    const TLabServer::TOrderRecord order = Lab->Order(Tan);
    ASSERT_EQ(order.Files.size(), 3);
    EXPECT_EQ(order.Files[2].Md5, Md5OfFile(files[2].Path));
}

// Failed posts move on through the image servers; after five the upload gives up with the
// error and the file in the log.
TEST_F(UploadTest, FailedAttemptsRotateOverTheImageServers)
{
    TLabServer::TOptions options;
    options.ImageServers = 3;
    options.FailUploads = 5;
    StartUploadLab(options);
    OpenOrder(1);
    int connects = 0;
    Uploader->AdvancedConnectToInternet = [&connects] { ++connects; };
    const QString path = Picture(QStringLiteral("1-a.jpg"), 10000, 21);

    EXPECT_THROW(Uploader->SendFiles({Entry(path)}, false), TUploadException);

    EXPECT_EQ(Posts(), QStringList({"/is1/upload.cgi", "/is2/upload.cgi", "/is3/upload.cgi",
                                    "/is1/upload.cgi", "/is2/upload.cgi"}));
    EXPECT_EQ(connects, 3); // before the third, fourth and fifth attempt
    EXPECT_EQ(View.Lines.count(Text(4040)), 4);
    EXPECT_FALSE(Uploader->LastError.isEmpty());
    EXPECT_TRUE(View.Lines.contains(Uploader->LastError));
    EXPECT_TRUE(View.Lines.contains(path));
    EXPECT_TRUE(Lab->Order(Tan).Files.isEmpty());
}

// One image server down: the next one takes the picture.
TEST_F(UploadTest, AFailingImageServerIsPassedOver)
{
    TLabServer::TOptions options;
    options.ImageServers = 2;
    options.FailingImageServer = 1;
    StartUploadLab(options);
    OpenOrder(2);

    Uploader->SendFiles({Entry(Picture(QStringLiteral("1-a.jpg"), 1000, 31)),
                         Entry(Picture(QStringLiteral("2-b.jpg"), 1000, 32))},
                        false);

    EXPECT_EQ(Posts(), QStringList({"/is1/upload.cgi", "/is2/upload.cgi", "/is2/upload.cgi"}));
    EXPECT_EQ(Lab->Order(Tan).Files.size(), 2);
}

// Cancelling in the middle of a large picture ends the transfer at the next block, without an
// error and without the pictures after it.
TEST_F(UploadTest, StopUploadMidFileEndsWithoutException)
{
    StartUploadLab();
    OpenOrder(2);
    const QString large = Picture(QStringLiteral("1-a.jpg"), 12 << 20, 41);
    Uploader->OnWork = [this](qint64 sent) {
        if (sent > (1 << 20))
            Uploader->StopUpload();
    };

    EXPECT_EQ(Uploader->SendFiles({Entry(large), Entry(Picture(QStringLiteral("2-b.jpg"), 10, 42))},
                                  false),
              1);

    EXPECT_TRUE(Uploader->Stopped());
    EXPECT_TRUE(Lab->Order(Tan).Files.isEmpty());
    EXPECT_LE(Posts().size(), 1);
    EXPECT_EQ(View.Lines.count(Text(4040)), 0);
}

// A picture far above the block size is streamed from disk: it arrives whole, the large-file
// text is logged, and the progress climbs block by block to its size.
TEST_F(UploadTest, LargePictureIsStreamedWhole)
{
    StartUploadLab();
    OpenOrder(2);
    const qint64 size = 12 << 20;
    const QString large = Picture(QStringLiteral("1-big.jpg"), size, 51);
    const QString edge = Picture(QStringLiteral("2-edge.jpg"), THTTPPost::BlockCopyAbove, 52);
    QList<qint64> progress;
    Uploader->OnWork = [&progress](qint64 sent) { progress << sent; };

    Uploader->SendFiles({Entry(large), Entry(edge)}, false);

    const TLabServer::TOrderRecord order = Lab->Order(Tan);
    ASSERT_EQ(order.Files.size(), 2) << Lab->Output().toStdString();
    EXPECT_EQ(StoredMd5(order, Md5OfFile(large)), Md5OfFile(large));
    EXPECT_EQ(StoredMd5(order, Md5OfFile(edge)), Md5OfFile(edge));
    EXPECT_TRUE(View.Lines.contains(Filled(10007, QStringLiteral("1-big.jpg"))));
    EXPECT_FALSE(View.Lines.contains(Filled(10007, QStringLiteral("2-edge.jpg"))));
    ASSERT_GT(progress.size(), 10);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), size + THTTPPost::BlockCopyAbove);
}

TEST_F(UploadTest, MissingFileIsReportedAndTheNextOneStillGoes)
{
    StartUploadLab();
    OpenOrder(2);
    const QString gone = Env.Root() + QStringLiteral("/PCSFiles/1-gone.jpg");
    const QString there = Picture(QStringLiteral("2-b.jpg"), 3000, 61);

    EXPECT_EQ(Uploader->SendFiles({Entry(gone), Entry(there)}, false), 1);

    EXPECT_TRUE(View.Lines.contains(Filled(10003, gone)));
    const TLabServer::TOrderRecord order = Lab->Order(Tan);
    ASSERT_EQ(order.Files.size(), 1);
    EXPECT_EQ(order.Files[0].Md5, Md5OfFile(there));
    EXPECT_EQ(order.Files[0].Lfdnr, QStringLiteral("1"));
}

// The image servers take pictures only with the dealer's upload login; the password never
// reaches the log.
TEST_F(UploadTest, PostsWithoutTheLoginAreRefused)
{
    TLabServer::TOptions options;
    options.UploadPassword = QStringLiteral("other-secret");
    StartUploadLab(options);
    OpenOrder(1);

    EXPECT_THROW(Uploader->SendFiles({Entry(Picture(QStringLiteral("1-a.jpg"), 100, 71))}, false),
                 TUploadException);

    EXPECT_TRUE(Uploader->LastError.contains(QStringLiteral("401")))
        << Uploader->LastError.toStdString();
    EXPECT_FALSE(View.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("demo-upload")));
}
