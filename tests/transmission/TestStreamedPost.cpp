/*
 * Checks that TStreamedPost, which hands out a multipart body in pieces on request, yields exactly
 * the bytes that THTTPPost builds in memory from the same form fields and file. Built and Prepare
 * add the same fields in the same order, and Drain reads pieces until Read reports the end.
 * Further tests cover Rewind, a file that shrinks after it was set, and a file that does not
 * exist.
 */
#include "transmission/UHTTPPost.h"
#include "transmission/UStreamedPost.h"

#include "TempEnvironment.h"

#include <QRandomGenerator>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

class StreamedPostTest : public OvoTest {
protected:
    // Writes size bytes of random content to files/<size>.jpg. The generator is seeded with the
    // size, so the same size always gives the same bytes.
    QString File(qint64 size)
    {
        // Uninitialized is enough because every byte is overwritten in the loop below.
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator{quint32(size)};
        for (char& c : bytes)
            c = char(generator.bounded(256));
        return Env.WriteFile(QStringLiteral("files/%1.jpg").arg(size), bytes);
    }

    // The body as the builder makes it in memory.
    static QByteArray Built(const QString& path)
    {
        THTTPPost post;
        post.AddFormField(QStringLiteral("imgcount"), QStringLiteral("3"));
        post.AddFormFileData(QStringLiteral("XML"), "<DATA/>", QStringLiteral("XML"));
        post.AddFormField(QStringLiteral("VENDORID"), QStringLiteral("4711"));
        TProgressHooks hooks;
        // The pause hook does nothing, so any pause the builder asks for costs no time.
        hooks.Pause = [](int) {};
        EXPECT_TRUE(post.AddFormFile(QStringLiteral("uploadfile_0"), path, nullptr, &hooks));
        return post.GetBody();
    }

    // Must add the same fields in the same order as Built, or the bodies cannot match byte for
    // byte.
    static void Prepare(TStreamedPost& post, const QString& path)
    {
        post.AddFormField(QStringLiteral("imgcount"), QStringLiteral("3"));
        post.AddFormFileData(QStringLiteral("XML"), "<DATA/>", QStringLiteral("XML"));
        post.AddFormField(QStringLiteral("VENDORID"), QStringLiteral("4711"));
        ASSERT_TRUE(post.SetFile(QStringLiteral("uploadfile_0"), path));
    }

    // Reads pieces of at most piece bytes until Read returns 0 for the end or a negative value,
    // which EXPECT_GE reports as an error.
    static QByteArray Drain(TStreamedPost& post, qint64 piece)
    {
        QByteArray out;
        QByteArray buffer(piece, Qt::Uninitialized);
        for (;;) {
            const qint64 n = post.Read(buffer.data(), piece);
            EXPECT_GE(n, 0);
            if (n <= 0)
                break;
            out.append(buffer.constData(), n);
        }
        return out;
    }
};

} // namespace

// The streamed body is the builder's byte for byte, whatever the file's size (around the size
// above which the builder copies in blocks) and whatever the pieces the sender asks for.
TEST_F(StreamedPostTest, BodyIsTheBuildersByteForByte)
{
    // 0 and 1 are the edge sizes, and 5242880 is 5 × 1024 × 1024, so the last two sizes lie on
    // either side of that size. Piece lengths of 7, 65536 and 512000 bytes cover small and odd
    // pieces, a power of two, and a length that is neither.
    const qint64 sizes[] = {0, 1, 4096, 5242879, 5242880};
    const qint64 pieces[] = {7, 65536, 512000};
    for (const qint64 size : sizes) {
        const QString path = File(size);
        const QByteArray expected = Built(path);
        for (const qint64 piece : pieces) {
            TStreamedPost post;
            Prepare(post, path);
            // The full size must be known before anything is read, and must equal the size of the
            // built body.
            EXPECT_EQ(post.Size(), expected.size());
            const QByteArray streamed = Drain(post, piece);
            EXPECT_TRUE(streamed == expected) << "size " << size << ", pieces of " << piece;
            // Counts only the bytes of the file, not the form parts around it.
            EXPECT_EQ(post.FileBytesSent(), size);
        }
    }
}

TEST_F(StreamedPostTest, RewindStartsTheBodyAgain)
{
    const QString path = File(100000);
    const QByteArray expected = Built(path);
    TStreamedPost post;
    Prepare(post, path);
    QByteArray half(60000, Qt::Uninitialized);
    // Reads 60000 bytes, part way into the file, so that Rewind has to restart from a point in the
    // middle of the body.
    ASSERT_EQ(post.Read(half.data(), half.size()), half.size());
    ASSERT_TRUE(post.Rewind());
    EXPECT_TRUE(Drain(post, 4096) == expected);
}

// A file that shrinks while it is sent must not end the body early as if it were complete.
TEST_F(StreamedPostTest, AFileThatShrinksFailsTheRead)
{
    const QString path = File(100000);
    TStreamedPost post;
    Prepare(post, path);
    // The body size was fixed while the file held 100000 bytes; the file now holds 1000.
    QFile::resize(path, 1000);
    QByteArray buffer(4096, Qt::Uninitialized);
    qint64 n = 0;
    do
        n = post.Read(buffer.data(), buffer.size());
    while (n > 0);
    // -1 instead of 0, so the short body cannot be taken for a finished one.
    EXPECT_EQ(n, -1);
}

TEST_F(StreamedPostTest, AMissingFileIsRefused)
{
    TStreamedPost post;
    // SetFile refuses a path that does not exist and reports it through its return value.
    EXPECT_FALSE(
        post.SetFile(QStringLiteral("uploadfile_0"), Env.Root() + QStringLiteral("/no.jpg")));
}
