// A download that cannot be had keeps the file in use: a failed exchange used to delete it, and a
// write error passed for success, so the old list was read back as the new answer.
#include "QX4Fixture.h"

#include "foundation/UWholeFile.h"

#include <QDir>

#include <optional>
#include <ostream>

using namespace ovo;
using ovo::test::QX4Test;
using ovo::test::TFullDisk;

namespace {

const QByteArray OldAnswer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<DATA>\r\n<STATUS><CODE>0</CODE></STATUS>\r\n<OLD/>\r\n</DATA>\r\n";

constexpr quint64 DiskRoom = 64 * 1024;

// A good answer that does not fit on the full disk.
QByteArray LargeAnswer()
{
    QByteArray answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                        "<DATA>\r\n<STATUS><CODE>0</CODE></STATUS>\r\n<LIST>\r\n";
    while (quint64(answer.size()) < 4 * DiskRoom)
        answer += "<ENTRY><ID>1</ID><NAME>Entry</NAME></ENTRY>\r\n";
    return answer + "</LIST>\r\n</DATA>\r\n";
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct TSavedDownload {
    const char* Name;
    const char* LabFile; // what the lab serves, below its data folder
    void (*Run)(TQX4Manager&, const QString& file);
    bool Raises; // the operation checks the status of the saved answer
    bool Digest; // the operation records the file's digest, "-1" after a failure
};

const TSavedDownload SavedDownloads[] = {
    {"langs.xml", "langs.xml", [](TQX4Manager& m, const QString& f) { m.GetLanguages(f); }, false,
     false},
    {"products.xml", "products/PL.xml",
     [](TQX4Manager& m, const QString& f) {
         m.GetProducts(f, QStringLiteral("1"), QString(), QStringLiteral("PL"));
     },
     false, true},
    {"dc.xml", "dc.xml",
     [](TQX4Manager& m, const QString& f) {
         m.GetDeliveryCountries(f, QStringLiteral("DE"), QString());
     },
     true, false},
    {"pc.xml", "pc.xml",
     [](TQX4Manager& m, const QString& f) { m.GetPaymentCountries(f, QString()); }, true, false},
};

struct TDownloadFailure {
    const char* Name;
    bool FullDisk; // else the lab fails every exchange
};

void PrintTo(const TDownloadFailure& c, std::ostream* os)
{
    *os << c.Name;
}

class QX4Downloads : public QX4Test, public ::testing::WithParamInterface<TDownloadFailure> {};

TEST_P(QX4Downloads, FailedDownloadKeepsTheOldFileAndFails)
{
    const bool fullDisk = GetParam().FullDisk;
    for (const TSavedDownload& download : SavedDownloads)
        Env.WriteFile(QStringLiteral("lab/") + QLatin1String(download.LabFile), LargeAnswer());
    QStringList arguments{QStringLiteral("--data"), Env.Root() + QStringLiteral("/lab")};
    if (!fullDisk)
        arguments << QStringLiteral("--fault") << QStringLiteral("500")
                  << QStringLiteral("--fault-count") << QStringLiteral("99");
    StartLab(arguments);
    const QString net = DataFolder(QStringLiteral("net"));

    for (const TSavedDownload& download : SavedDownloads) {
        SCOPED_TRACE(download.Name);
        const QString file = net + QLatin1String(download.Name);
        ASSERT_TRUE(WriteWholeFile(file, OldAnswer));
        const QStringList before = QDir(net).entryList(QDir::Files | QDir::Hidden);
        Answerer.Asked.clear();
        bool raised = false;
        {
            std::optional<TFullDisk> full;
            if (fullDisk)
                full.emplace(DiskRoom);
            try {
                download.Run(Manager, file);
            } catch (const TQX4Exception&) {
                raised = true;
            }
        }
        EXPECT_EQ(raised, download.Raises);
        EXPECT_EQ(ReadAll(file), OldAnswer);
        EXPECT_EQ(QDir(net).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(Answerer.Asked.size(), 1);
        for (const auto& asked : Answerer.Asked)
            EXPECT_EQ(asked.Text, Text(21355));
        if (download.Digest) {
            EXPECT_EQ(TQX4Manager::StoredFileMd5(file), QStringLiteral("-1"));
        }

        if (fullDisk) { // with room again the same download replaces the file
            download.Run(Manager, file);
            EXPECT_EQ(ReadAll(file), LargeAnswer());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, QX4Downloads,
                         ::testing::Values(TDownloadFailure{"transport", false},
                                           TDownloadFailure{"fullDisk", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files the client writes beside the exchange: a write error is a failure, not a success.
TEST_F(QX4Test, AnswerThatCannotBeWrittenRaises)
{
    StartLab();
    const QString nowhere = Env.Root() + QStringLiteral("/missing/");
    EXPECT_THROW(Manager.GetAvailCountries(nowhere + QStringLiteral("land.xml")), TQX4Exception);
    EXPECT_THROW(Manager.DecryptZMVoucher(QStringLiteral("V1"), QString(),
                                          nowhere + QStringLiteral("vi.xml"), QStringLiteral("P"),
                                          QStringLiteral("C1"), QStringLiteral("4711")),
                 TQX4Exception);
    EXPECT_FALSE(QDir(nowhere).exists());
}

} // namespace
