/*
 * Checks the multipart/form-data body that THTTPPost builds from form fields and files. One test
 * compares a full body of two fields and a file with a checked-in byte file. A parameterized test
 * traces progress and pauses while large files are copied, and the last test cancels from inside a
 * progress callback.
 */
#include "transmission/UQX4.h"

#include "TempEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ovo;

namespace {

// Byte i is i*7 mod 251 (0, 7, 14, 21, ...), so the content repeats every 251 bytes, out of step
// with the 512,000-byte blocks.
QByteArray Pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

class HTTPPostTest : public ovo::test::OvoTest {};

// The service parses the body by its exact bytes: boundary, CR LF, ANSI text, last path part.
TEST_F(HTTPPostTest, BodyMatchesTheCheckedInBytes)
{
    const QString file = Env.WriteFile(QStringLiteral("sub/dir/request.xml"), "<DATA/>");
    THTTPPost post;
    post.AddFormField(QStringLiteral("vendorid"), QStringLiteral("4711"));
    post.AddFormField(QStringLiteral("name"), QStringLiteral("Müller & Söhne"));
    ASSERT_TRUE(post.AddFormFile(QStringLiteral("XML"), file));

    QFile expected(QStringLiteral(OVO_TRANSMISSION_DATA "/httppost-expected.bin"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(post.GetBody(), expected.readAll());
    EXPECT_EQ(THTTPPost::ContentType(),
              QByteArray("multipart/form-data; boundary=---------------------------7d11344ea04e2"));
}

struct TBlockCase {
    qint64 Size;
    int Reports; // progress reports expected
};

class HTTPPostBlocks : public HTTPPostTest, public ::testing::WithParamInterface<TBlockCase> {};

// Large files go in 512,000-byte blocks with progress; up to 0x4FFFFF bytes at once.
TEST_P(HTTPPostBlocks, LargeFilesAreCopiedInBlocksWithProgress)
{
    const TBlockCase c = GetParam();
    const QByteArray content = Pattern(c.Size);
    const QString file = Env.WriteFile(QStringLiteral("big.bin"), content);
    QList<qint64> done;
    int pauses = 0;
    TProgressHooks hooks;
    hooks.Progress = [&](qint64 d, qint64 total) {
        EXPECT_EQ(total, c.Size);
        done.append(d);
    };
    hooks.Pause = [&](int ms) {
        EXPECT_EQ(ms, 100);
        ++pauses;
    };
    THTTPPost post;
    ASSERT_TRUE(post.AddFormFile(QStringLiteral("FILE"), file, nullptr, &hooks));
    // For 5,242,880 bytes, ten full blocks reach 5,120,000 and an eleventh reaches the end;
    // 6,000,000 needs twelve; the size just below goes at once with no reports.
    ASSERT_EQ(done.size(), c.Reports);
    for (int i = 0; i < done.size(); ++i)
        EXPECT_EQ(done.at(i), std::min<qint64>(c.Size, (i + 1) * THTTPPost::BlockSize));
    // A 100 ms pause lies between blocks, not after the last.
    EXPECT_EQ(pauses, std::max(0, c.Reports - 1));
    EXPECT_TRUE(post.GetBody().contains("\r\n\r\n" + content + "\r\n--"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, HTTPPostBlocks,
                         ::testing::Values(TBlockCase{5242879, 0}, TBlockCase{5242880, 11},
                                           TBlockCase{6000000, 12}));

TEST_F(HTTPPostTest, CancelStopsTheCopyAfterTheCurrentBlock)
{
    const QString file = Env.WriteFile(QStringLiteral("big.bin"), Pattern(6000000));
    bool cancel = false;
    int reports = 0;
    TProgressHooks hooks;
    hooks.Progress = [&](qint64, qint64) {
        // Cancel is raised in the second report; reports staying at 2 shows no further block was
        // copied.
        if (++reports == 2)
            cancel = true;
    };
    hooks.Pause = [](int) {};
    THTTPPost post;
    EXPECT_FALSE(post.AddFormFile(QStringLiteral("FILE"), file, &cancel, &hooks));
    EXPECT_EQ(reports, 2);
}

} // namespace
