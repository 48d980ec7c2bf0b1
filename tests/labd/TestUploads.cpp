/*
 * Tests picture uploads to the lab: the image server list in the update answer, stored pictures
 * with their digest, running number and manifest, clones, and plain uploads to the upload server.
 * It also covers refused and kept file names, a restart, repeated and concurrent posts, the upload
 * login, refusals by status code and, on strict labs, by rule name, plus injected upload faults.
 * The Uploads fixture offers OpenOrder to start a lab and issue and open an order, Upload to post
 * a TPicturePost built by UploadRequest, and OnServer to ask whether a digest is stored under a
 * running number. Most checks then read the lab's record through Lab->Order.
 */
#include "LabTest.h"
#include "UploadWire.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <thread>

using namespace ovo::test;

namespace {

// Lab exists only after StartLab, so each test calls OpenOrder or StartLab before anything else.
class Uploads : public LabTest {
protected:
    // An issued and opened order of a lab started with the options.
    TOrderRef OpenOrder(const TLabServer::TOptions& options = {})
    {
        // Starts a new lab on every call, so a test calls this once.
        StartLab(options);
        const TOrderRef order = NewOrder(Lab->Port());
        EXPECT_FALSE(order.Tan.isEmpty());
        // Opening is needed before any picture is taken; without it the lab answers 106, as
        // OrderNotOpenOrClosedTakesNoPicture shows.
        const THttpAnswer opened = Post(OpenOrderRequest(order));
        EXPECT_EQ(StatusCode(opened), 0) << opened.Body.toStdString();
        return order;
    }

    // lis chooses the server. 0 is the upload server, whose answer gives LisID 0 and whose record
    // has no running number; 1 to n are image servers. lfdnr is the running number.
    THttpAnswer Upload(const TOrderRef& order, const QByteArray& picture, int lfdnr, int lis = 1)
    {
        TPicturePost post;
        post.Lis = lis;
        post.Tan = order.Tan;
        post.Picture = picture;
        post.Lfdnr = lfdnr;
        return Post(UploadRequest(post));
    }

    // True only when the lab answers status code 0, that is, when the digest is found under that
    // number.
    bool OnServer(const TOrderRef& order, const QString& md5, int lfdnr)
    {
        return StatusCode(Post(FileOnServerRequest(order, md5, lfdnr))) == 0;
    }
};

TLabServer::TOptions StrictLab()
{
    TLabServer::TOptions options;
    options.Strict = true;
    return options;
}

// A picture larger than the client copies in one piece, with every byte value.
QByteArray LargePicture()
{
    // 6 MiB plus 17 bytes. Each byte keeps the low eight bits of (i * 7919) >> 3; for example, i =
    // 1 gives 7919 >> 3 = 989, stored as 221.
    QByteArray bytes(6 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

// Servers is the number of image servers to start. Urls holds the paths expected after the lab's
// own URL, in priority order.
struct TLisCase {
    const char* Name;
    int Servers;
    QStringList Urls;
};

class ImageServerList : public LabTest, public ::testing::WithParamInterface<TLisCase> {};

// The list names this lab's own image servers at the address the client used.
TEST_P(ImageServerList, NamesTheLabsImageServers)
{
    TLabServer::TOptions options = StrictLab();
    options.ImageServers = GetParam().Servers;
    StartLab(options);
    TWireRequest request =
        ClientRequest(QStringLiteral("updates/getLIS"),
                      Document({El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))}));
    request.Headers.replace(0, "Host: 127.0.0.1:" + QByteArray::number(Lab->Port()));
    const THttpAnswer answer = Post(request);
    ASSERT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();
    // USE is expected to be 1 when any server is listed and 0 when none is.
    EXPECT_EQ(AnswerValue(answer, QStringLiteral("/DATA/LIS/USE")),
              GetParam().Urls.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    QStringList servers;
    // Captures the URL and priority of each SERVER element. It is static, so it is compiled once
    // for all instances.
    static const QRegularExpression server(
        QStringLiteral("<SERVER><URL>([^<]*)</URL><PRIORITY>(\\d+)</PRIORITY></SERVER>"));
    for (auto it = server.globalMatch(QString::fromUtf8(answer.Body)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        servers.append(match.captured(1) + QLatin1Char(' ') + match.captured(2));
    }
    QStringList expected;
    // Server k + 1 is expected at Lab->Url() plus its path, with priority k + 1. The Three case
    // yields "…is1/identify 1", "…is2/identify 2" and "…is3/identify 3".
    for (qsizetype k = 0; k < GetParam().Urls.size(); ++k)
        expected.append(Lab->Url() + GetParam().Urls[k] + QLatin1Char(' ')
                        + QString::number(k + 1));
    EXPECT_EQ(servers, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ImageServerList,
    ::testing::Values(TLisCase{"None", 0, {}}, TLisCase{"One", 1, {QStringLiteral("is1/identify")}},
                      TLisCase{"Three",
                               3,
                               {QStringLiteral("is1/identify"), QStringLiteral("is2/identify"),
                                QStringLiteral("is3/identify")}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Stored whole under its name, with its digest, running number and manifest; found again by
// digest and number.
TEST_F(Uploads, StrictLabKeepsThePictureWithItsNumberAndManifest)
{
    TLabServer::TOptions options = StrictLab();
    options.ImageServers = 2;
    const TOrderRef order = OpenOrder(options);
    const QByteArray large = LargePicture();
    const QByteArray small("\xFF\xD8 small picture \xFF\xD9", 20);

    // Running number 0 goes to image server 2, and the answer must name that server as LisID 2.
    const THttpAnswer first = Upload(order, large, 0, 2);
    ASSERT_EQ(first.Status, 200) << first.Body.toStdString();
    ASSERT_EQ(StatusCode(first), 0) << first.Body.toStdString();
    EXPECT_EQ(AnswerValue(first, QStringLiteral("/DATA/LisStorageInfo/LisID")),
              QStringLiteral("2"));
    const THttpAnswer second = Upload(order, small, 1);
    ASSERT_EQ(StatusCode(second), 0) << second.Body.toStdString();
    const QString firstId = AnswerValue(first, QStringLiteral("/DATA/LisStorageInfo/ImageID"));
    const QString secondId = AnswerValue(second, QStringLiteral("/DATA/LisStorageInfo/ImageID"));
    EXPECT_FALSE(firstId.isEmpty());
    // Each stored picture gets its own image id.
    EXPECT_NE(firstId, secondId);

    // Record entries follow the order of the uploads.
    const TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 2);
    EXPECT_EQ(record.Files[0].Md5, Md5Of(large));
    EXPECT_EQ(record.Files[0].Lfdnr, QStringLiteral("0"));
    EXPECT_EQ(record.Files[0].Lis, QStringLiteral("2"));
    EXPECT_EQ(record.Files[0].ImageId, firstId);
    EXPECT_TRUE(record.Files[0].Document.contains(QStringLiteral("<MD5>") + Md5Of(large)));
    EXPECT_EQ(record.Files[1].Lfdnr, QStringLiteral("1"));
    // Number 0's picture is stored as "0-bild.jpg" in the files folder of the order's folder.
    EXPECT_EQ(record.Files[0].Name, QStringLiteral("0-bild.jpg"));
    EXPECT_EQ(record.Files[0].Path,
              QDir(record.Folder).filePath(QStringLiteral("files/0-bild.jpg")));
    QFile stored(record.Files[0].Path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compared with == inside EXPECT_TRUE, so a mismatch reports only false and prints no dump of
    // 6 MiB.
    EXPECT_TRUE(stored.readAll() == large);

    EXPECT_TRUE(OnServer(order, Md5Of(large), 0));
    EXPECT_TRUE(OnServer(order, Md5Of(small), 1));
    // A lookup needs both the digest and the running number; the right digest under another number
    // is not found.
    EXPECT_FALSE(OnServer(order, Md5Of(large), 1)) << "the same digest under another number";
    EXPECT_FALSE(OnServer(order, Md5Of("never sent"), 0));
}

// A clone takes a picture of the order under another number; an unknown image id is refused.
TEST_F(Uploads, CloneNamesAPictureOfTheOrder)
{
    const TOrderRef order = OpenOrder(StrictLab());
    const QByteArray picture("\xFF\xD8 twice \xFF\xD9", 11);
    const THttpAnswer stored = Upload(order, picture, 0);
    const QString imageId = AnswerValue(stored, QStringLiteral("/DATA/LisStorageInfo/ImageID"));
    ASSERT_FALSE(imageId.isEmpty()) << stored.Body.toStdString();

    // An unknown image id is answered with status code 1, and nothing is added under number 1.
    EXPECT_EQ(StatusCode(Post(CloneRequest(order, QStringLiteral("999999-1"), 1))), 1);
    EXPECT_FALSE(OnServer(order, Md5Of(picture), 1));
    const THttpAnswer cloned = Post(CloneRequest(order, imageId, 1));
    EXPECT_EQ(StatusCode(cloned), 0) << cloned.Body.toStdString();
    EXPECT_TRUE(OnServer(order, Md5Of(picture), 1));
    const TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 2);
    // A clone's record entry names "clone" as its server and keeps the cloned picture's image id.
    EXPECT_EQ(record.Files[1].Lis, QStringLiteral("clone"));
    EXPECT_EQ(record.Files[1].ImageId, imageId);
    EXPECT_TRUE(record.Files[1].Document.contains(QStringLiteral("<IMAGEID>") + imageId));
}

// The script protocol posts the picture alone to the upload server.
TEST_F(Uploads, UploadServerTakesThePictureWithoutManifest)
{
    const TOrderRef order = OpenOrder(StrictLab());
    const QByteArray picture("\xFF\xD8 plain \xFF\xD9", 11);
    // Server 0 is the upload server. No manifest goes with the picture, so the record has no
    // running number.
    const THttpAnswer answer = Upload(order, picture, 0, 0);
    ASSERT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();
    EXPECT_EQ(AnswerValue(answer, QStringLiteral("/DATA/LisStorageInfo/LisID")),
              QStringLiteral("0"));
    const TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 1);
    EXPECT_EQ(record.Files[0].Md5, Md5Of(picture));
    EXPECT_TRUE(record.Files[0].Lfdnr.isEmpty());
}

struct TNameCase {
    const char* Name;
    int Lis; // 0: the part's file name is the name
    QString PictureName;
};

class PictureNames : public Uploads, public ::testing::WithParamInterface<TNameCase> {};

// A name that is more than one plain file name is refused before anything is written: nothing
// lands outside the order's folder, nor in it.
TEST_P(PictureNames, NameThatIsNoPlainFileNameIsRefused)
{
    const TOrderRef order = OpenOrder();
    // Request traces are left out because every post adds one; any other new file in the inbox
    // would show up in the comparison.
    const auto keptFiles = [this] {
        QStringList files = Lab->InboxFiles();
        files.removeIf([](const QString& f) { return f.startsWith(QStringLiteral("requests/")); });
        return files;
    };
    const QStringList before = keptFiles();
    TPicturePost post;
    post.Tan = order.Tan;
    post.Picture = "the picture";
    post.Lis = GetParam().Lis;
    post.Name = GetParam().PictureName;
    const THttpAnswer answer = Post(UploadRequest(post));
    // Every refused name answers 109, and neither the record nor the inbox changes.
    EXPECT_EQ(StatusCode(answer), 109) << answer.Body.toStdString();
    EXPECT_TRUE(Lab->Order(order.Tan).Files.isEmpty());
    EXPECT_EQ(keptFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, PictureNames,
    ::testing::Values(TNameCase{"ParentFolder", 1, QStringLiteral("../0-bild.jpg")},
                      TNameCase{"Subfolder", 1, QStringLiteral("sub/0-bild.jpg")},
                      TNameCase{"AbsolutePath", 1, QStringLiteral("/tmp/0-bild.jpg")},
                      TNameCase{"WindowsSeparator", 1, QStringLiteral("..\\0-bild.jpg")},
                      TNameCase{"DotDot", 1, QStringLiteral("..")},
                      TNameCase{"LeadingDot", 1, QStringLiteral(".0-bild.jpg")},
                      TNameCase{"Tab", 1, QStringLiteral("0-bild\t.jpg")},
                      TNameCase{"DirectionOverride", 1, QStringLiteral("0-bild\u202Egpj.exe")},
                      TNameCase{"TooLong", 1, QString(201, QLatin1Char('a'))},
                      TNameCase{"UploadServerParentFolder", 0, QStringLiteral("../bild.jpg")},
                      TNameCase{"UploadServerControlCharacter", 0, QStringLiteral("bild\x01.jpg")},
                      TNameCase{"UploadServerLeadingDot", 0, QStringLiteral(".bild.jpg")}),
    [](const auto& info) { return std::string(info.param.Name); });

// Any plain name is kept as it came, in the record as well, and a restarted lab still finds
// the picture by digest and number.
TEST_F(Uploads, NameKeptAsItCameThroughARestart)
{
    TLabServer::TOptions options = StrictLab();
    const TOrderRef order = OpenOrder(options);
    // A space, an ampersand, an umlaut and a percent sign are all allowed in a plain name.
    const QString name = QStringLiteral("0-Bild & Rahmen \u00E4 100%.jpg");
    TPicturePost post;
    post.Tan = order.Tan;
    post.Picture = "\xFF\xD8 named \xFF\xD9";
    post.Name = name;
    const THttpAnswer answer = Post(UploadRequest(post));
    ASSERT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();

    // Restarted with the same options; the lab's output explains a failed restart.
    ASSERT_TRUE(Lab->Restart(options)) << Lab->Output().toStdString();
    const TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 1);
    EXPECT_EQ(record.Files[0].Name, name);
    // The stored file is reached through the name exactly as posted.
    QFile stored(QDir(record.Folder).filePath(QStringLiteral("files/") + name));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), post.Picture);
    EXPECT_TRUE(OnServer(order, Md5Of(post.Picture), 0));
    EXPECT_FALSE(OnServer(order, Md5Of(post.Picture), 1));
}

// A name the record gives to a picture never takes other bytes; the same picture posted again
// (its answer lost) is answered with what the order holds, not kept twice.
TEST_F(Uploads, NameOfTheOrderKeepsItsPicture)
{
    TLabServer::TOptions options = StrictLab();
    options.ImageServers = 2; // the repeated post goes to the next one, as the uploader's does
    const TOrderRef order = OpenOrder(options);
    const QByteArray first("\xFF\xD8 first \xFF\xD9", 11);
    const THttpAnswer stored = Upload(order, first, 0);
    const QString imageId = AnswerValue(stored, QStringLiteral("/DATA/LisStorageInfo/ImageID"));
    ASSERT_FALSE(imageId.isEmpty()) << stored.Body.toStdString();

    // The same bytes under the same number, sent to server 2, return the first image id without
    // adding an entry.
    const THttpAnswer repeated = Upload(order, first, 0, 2);
    EXPECT_EQ(StatusCode(repeated), 0) << repeated.Body.toStdString();
    EXPECT_EQ(AnswerValue(repeated, QStringLiteral("/DATA/LisStorageInfo/ImageID")), imageId);

    TPicturePost other;
    other.Tan = order.Tan;
    other.Picture = "\xFF\xD8 other bytes \xFF\xD9";
    other.Name = QStringLiteral("0-bild.jpg");
    other.Lfdnr = 1;
    // Other bytes under a name the record already holds are refused with 111, and the file keeps
    // its first bytes.
    EXPECT_EQ(StatusCode(Post(UploadRequest(other))), 111);

    TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 1);
    QFile file(record.Files[0].Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    EXPECT_FALSE(OnServer(order, Md5Of(other.Picture), 1));

    // The same bytes under the same name and another number: one file, two entries.
    TPicturePost again = other;
    again.Picture = first;
    const THttpAnswer second = Post(UploadRequest(again));
    EXPECT_EQ(StatusCode(second), 0) << second.Body.toStdString();
    // A new image id and a second record entry pointing at the same file.
    EXPECT_NE(AnswerValue(second, QStringLiteral("/DATA/LisStorageInfo/ImageID")), imageId);
    record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 2);
    EXPECT_EQ(record.Files[1].Path, record.Files[0].Path);
    EXPECT_TRUE(OnServer(order, Md5Of(first), 0));
    EXPECT_TRUE(OnServer(order, Md5Of(first), 1));
}

// Two posts of one name with different bytes at the same time: whichever the lab takes, the
// record names the bytes that are on disk, once.
TEST_F(Uploads, SameNameAtOnceKeepsOnePictureThatMatchesItsRecord)
{
    const TOrderRef order = OpenOrder();
    QList<TWireRequest> requests;
    for (const char fill : {'a', 'b'}) {
        TPicturePost post;
        post.Tan = order.Tan;
        // 8 MiB per post. The first post fills it with 'a', the second with 'b'.
        post.Picture = QByteArray(8 * 1024 * 1024, fill); // long enough to be written together
        requests.append(UploadRequest(post));
    }
    QList<THttpAnswer> answers(2);
    {
        // Both posts run at once with a 60-second timeout, each writing its own slot; both threads
        // are joined before the answers are read.
        std::thread first([&] { answers[0] = Post(requests[0], 60000); });
        std::thread second([&] { answers[1] = Post(requests[1], 60000); });
        first.join();
        second.join();
    }
    QList<int> statuses{StatusCode(answers[0]), StatusCode(answers[1])};
    // Sorted so the check holds whichever post won: one 0, and the other 105 or 111.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses.first(), 0);
    EXPECT_TRUE(statuses.last() == 105 || statuses.last() == 111) << statuses.last();

    const TLabServer::TOrderRecord record = Lab->Order(order.Tan);
    ASSERT_EQ(record.Files.size(), 1);
    QFile file(record.Files[0].Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest of the bytes on disk must match the single entry in the record.
    EXPECT_EQ(Md5Of(file.readAll()), record.Files[0].Md5);
}

struct TLoginCase {
    const char* Name;
    QByteArray User;
    QByteArray Password;
};

class UploadLogin : public Uploads, public ::testing::WithParamInterface<TLoginCase> {};

// Without the upload server's login nothing is stored.
TEST_P(UploadLogin, WrongOrMissingLoginIsRefused)
{
    TLabServer::TOptions options;
    // With an upload login set, the post's user and password must match it.
    options.UploadUser = QStringLiteral("labuser");
    options.UploadPassword = QStringLiteral("s3cret");
    const TOrderRef order = OpenOrder(options);
    TPicturePost post;
    post.Tan = order.Tan;
    post.Picture = "picture";
    post.User = GetParam().User;
    post.Password = GetParam().Password;
    const THttpAnswer refused = Post(UploadRequest(post));
    // Refused with 401 and nothing stored; the same post with the configured login then succeeds.
    EXPECT_EQ(refused.Status, 401);
    EXPECT_TRUE(Lab->Order(order.Tan).Files.isEmpty());

    post.User = "labuser";
    post.Password = "s3cret";
    EXPECT_EQ(StatusCode(Post(UploadRequest(post))), 0);
}

INSTANTIATE_TEST_SUITE_P(Logins, UploadLogin,
                         ::testing::Values(TLoginCase{"None", {}, {}},
                                           TLoginCase{"WrongPassword", "labuser", "demo-upload"},
                                           TLoginCase{"Defaults", "ovo-upload", "demo-upload"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Status is the expected status code. Change gets the post as well, so a case can change it and
// rebuild the request.
struct TRefusalCase {
    const char* Name;
    int Status;
    std::function<void(TPicturePost&, TWireRequest&)> Change;
};

class UploadRefusal : public Uploads, public ::testing::WithParamInterface<TRefusalCase> {};

// A picture that is not the one its manifest describes, or for no open order, is not kept.
TEST_P(UploadRefusal, PictureNotMatchingItsOrderOrManifest)
{
    const TOrderRef order = OpenOrder();
    TPicturePost post;
    post.Tan = order.Tan;
    post.Picture = "the picture";
    TWireRequest request = UploadRequest(post);
    GetParam().Change(post, request);
    const THttpAnswer answer = Post(request);
    EXPECT_EQ(StatusCode(answer), GetParam().Status) << answer.Body.toStdString();
    EXPECT_TRUE(Lab->Order(order.Tan).Files.isEmpty());
}

// Replaces UTF-8 bytes in every part named XML; no part changes if `before` is not found.
void EditManifest(TWireRequest& request, const QString& before, const QString& after)
{
    for (TFormPart& part : request.Parts)
        if (part.Name == "XML")
            part.Content.replace(before.toUtf8(), after.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UploadRefusal,
    ::testing::Values(
        TRefusalCase{"UnknownTan", 102,
                     [](TPicturePost& p, TWireRequest& r) {
                         // Rebuilds the whole request for a TAN the lab never issued; answered
                         // with 102.
                         p.Tan = QStringLiteral("0BADC0DE");
                         r = UploadRequest(p);
                     }},
        TRefusalCase{"OtherDigest", 107,
                     [](TPicturePost&, TWireRequest& r) { r.Parts.last().Content += "x"; }},
        TRefusalCase{"OtherSize", 107,
                     [](TPicturePost& p, TWireRequest& r) {
                         // "the picture" is 11 bytes, so ">11<" in the manifest becomes ">99<" and
                         // the size no longer matches.
                         EditManifest(r, QStringLiteral(">%1<").arg(p.Picture.size()),
                                      QStringLiteral(">99<"));
                     }},
        TRefusalCase{"OtherVendor", 108,
                     [](TPicturePost&, TWireRequest& r) { r.Parts[2].Content = "4712"; }},
        TRefusalCase{"NumberNotANumber", 100,
                     [](TPicturePost&, TWireRequest& r) {
                         // A running number that is not a number is answered with 100.
                         EditManifest(r, QStringLiteral("<LFDNR>0<"), QStringLiteral("<LFDNR>x<"));
                     }},
        TRefusalCase{"ManifestForAnotherOrder", 103,
                     [](TPicturePost& p, TWireRequest& r) {
                         // The manifest names another TAN than the post's; answered with 103.
                         EditManifest(r, QStringLiteral("<TAN>") + p.Tan,
                                      QStringLiteral("<TAN>0BADC0DE"));
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Pictures come only between opening and closing the order.
TEST_F(Uploads, OrderNotOpenOrClosedTakesNoPicture)
{
    StartLab();
    const TOrderRef order = NewOrder(Lab->Port());
    // Before the order is opened: 106. After confirmOrder with COMPLETE 1: 104. The answers to
    // opening and confirming are not checked.
    EXPECT_EQ(StatusCode(Upload(order, "picture", 0)), 106);
    Post(OpenOrderRequest(order));
    Post(ClientRequest(
        QStringLiteral("order/confirmOrder"),
        Document(OrderHead(order, {El(QStringLiteral("COMPLETE"), QStringLiteral("1"))}))));
    EXPECT_EQ(StatusCode(Upload(order, "picture", 0)), 104);
}

struct TStrictCase {
    const char* Name;
    const char* Rule;
    std::function<void(TWireRequest&)> Change;
};

class StrictUpload : public Uploads, public ::testing::WithParamInterface<TStrictCase> {};

// Each post differs from the uploader's in one rule: refused by name, nothing stored.
TEST_P(StrictUpload, EachBrokenRuleByName)
{
    const TOrderRef order = OpenOrder(StrictLab());
    TPicturePost post;
    post.Tan = order.Tan;
    post.Picture = "the picture";
    TWireRequest request = UploadRequest(post);
    GetParam().Change(request);
    const THttpAnswer answer = Post(request);
    const QString message = AnswerValue(answer, QStringLiteral("/DATA/MESSAGE"));
    // Checks the HTTP 400, the rule's name and an empty record, but not the status code.
    EXPECT_EQ(answer.Status, 400);
    EXPECT_TRUE(message.startsWith(QLatin1String(GetParam().Rule) + QLatin1Char(':')))
        << message.toStdString();
    EXPECT_TRUE(Lab->Order(order.Tan).Files.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Deviations, StrictUpload,
    ::testing::Values(
        TStrictCase{"NoTanInTheAddress", "address",
                    [](TWireRequest& r) { r.Target.truncate(r.Target.indexOf('?')); }},
        TStrictCase{"PictureBeforeTheManifest", "form fields",
                    [](TWireRequest& r) { r.Parts.move(3, 1); }},
        TStrictCase{"NoVendorField", "form fields", [](TWireRequest& r) { r.Parts.removeAt(2); }},
        TStrictCase{"ManifestWithByteOrderMark", "document encoding",
                    [](TWireRequest& r) { r.Parts[1].Content.prepend("\xEF\xBB\xBF"); }},
        TStrictCase{"ElementsSwapped", "element order",
                    [](TWireRequest& r) {
                        EditManifest(r, QStringLiteral("<WIDTH></WIDTH>\r\n<HEIGHT></HEIGHT>"),
                                     QStringLiteral("<HEIGHT></HEIGHT>\r\n<WIDTH></WIDTH>"));
                    }},
        TStrictCase{"NoProductBlock", "element order",
                    [](TWireRequest& r) {
                        for (TFormPart& part : r.Parts)
                            if (part.Name == "XML") {
                                const qsizetype from = part.Content.indexOf("<PRODUCT>");
                                // The 10 characters of "</PRODUCT>" plus its CRLF make 12, so the
                                // block is removed with its line end.
                                const qsizetype to = part.Content.indexOf("</PRODUCT>") + 12;
                                part.Content.remove(from, to - from);
                            }
                    }},
        TStrictCase{"NoClientBlock", "client block",
                    [](TWireRequest& r) {
                        EditManifest(r, QStringLiteral("<ENGINE>0.1.0.0</ENGINE>\r\n"), QString());
                    }},
        TStrictCase{"NameEscapedOnce", "escaping",
                    [](TWireRequest& r) {
                        // The picture's name in the manifest is left escaped only once.
                        EditManifest(r, QStringLiteral("&amp;amp;"), QStringLiteral("&amp;"));
                    }},
        TStrictCase{"SizeWithoutUnit", "attributes",
                    [](TWireRequest& r) {
                        EditManifest(r, QStringLiteral(" UNITS=\"Bytes\""), QString());
                    }},
        TStrictCase{"PriceWithoutCurrency", "attributes",
                    [](TWireRequest& r) {
                        EditManifest(r, QStringLiteral(" CURRENCY=\"EUR\""), QString());
                    }},
        TStrictCase{"OtherMimeType", "mime type",
                    [](TWireRequest& r) {
                        EditManifest(r, QStringLiteral("image/jpeg"), QStringLiteral("image/png"));
                    }},
        TStrictCase{"PriceWithComma", "values",
                    [](TWireRequest& r) {
                        // A decimal comma instead of the point.
                        EditManifest(r, QStringLiteral(">0.19<"), QStringLiteral(">0,19<"));
                    }},
        TStrictCase{"PartHeadOfAnotherClient", "multipart",
                    [](TWireRequest& r) {
                        r.Tamper = [](QByteArray& body) {
                            body.replace("application/octet-stream", "image/jpeg");
                        };
                    }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Failed posts answer 500 and keep nothing; the trace shows where each post went.
TEST_F(Uploads, FaultsFailPostsAndTheTraceShowsTheirServers)
{
    TLabServer::TOptions options;
    options.ImageServers = 3;
    // With these options, the five posts to servers 1, 2, 3, 1, 2 are expected to answer 500, 500,
    // 200, 200, 500, and only the two 200s leave files.
    options.FailUploads = 1;
    options.FailingImageServer = 2;
    const TOrderRef order = OpenOrder(options);
    QList<int> statuses;
    int lfdnr = 0;
    for (const int lis : {1, 2, 3, 1, 2})
        statuses.append(Upload(order, "picture", lfdnr++, lis).Status);
    EXPECT_EQ(statuses, QList<int>({500, 500, 200, 200, 500}));
    EXPECT_EQ(Lab->Order(order.Tan).Files.size(), 2);
    QStringList servers;
    // The server is the second '/'-separated section of each upload target; "/is2/upload.cgi"
    // gives "is2".
    for (const QString& target : Lab->RequestTargets())
        if (target.contains(QStringLiteral("/upload.cgi")))
            servers.append(target.section(QLatin1Char('/'), 1, 1));
    EXPECT_EQ(servers,
              QStringList({QStringLiteral("is1"), QStringLiteral("is2"), QStringLiteral("is3"),
                           QStringLiteral("is1"), QStringLiteral("is2")}));
}

} // namespace
