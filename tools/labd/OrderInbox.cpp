/*
 * Keeps the lab's orders on disk, one folder per order id under Root, each with its state in
 * order.txt, its numbered documents and its pictures in "files". Load rebuilds the in-memory map,
 * keyed by TAN, from those folders at start-up; Issue gives a new order a random TAN and the next
 * order id, but the order enters the map only when Store has written its first document. Store and
 * StoreState write to disk and sync before the map changes, and Store rolls the disk back when a
 * step fails. Reserve and Release mark a picture name as being written, and StorePicture and
 * HoldsPicture work on the files folder.
 */
#include "OrderInbox.h"

#include "LabData.h"

#include "foundation/UWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace ovo::labd {

namespace {

// A renamed file is on disk only once its folder's entry is.
bool SyncFolder(const QString& folder)
{
    // O_DIRECTORY opens the folder itself, so that fsync writes out its entries.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}

// With ImageId "12-1", Md5 "ab12", no running number, Lis "1", document 3 and the name "my
// photo.jpg", the line reads "FILE=12-1 ab12 - 1 3 my%20photo.jpg". The four-argument arg fills %1
// to %4, and each later arg fills the lowest marker left.
QByteArray StateText(const TOrder& order)
{
    QString text = QStringLiteral("TAN=") + order.Tan + QStringLiteral("\nORDERID=") + order.OrderId
                   + QStringLiteral("\nSTATE=") + order.State + QStringLiteral("\nBEATS=")
                   + QString::number(order.Beats) + QStringLiteral("\n");
    // An empty running number is written as "-" and the name percent-encoded, so that every
    // line has its six words whatever the name holds.
    for (const TStoredFile& file : order.Files)
        text += QStringLiteral("FILE=%1 %2 %3 %4 %5 %6\n")
                    .arg(file.ImageId, file.Md5,
                         file.Lfdnr.isEmpty() ? QStringLiteral("-") : file.Lfdnr, file.Lis)
                    .arg(file.Document)
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(file.Name)));
    return text.toUtf8();
}

// A line without exactly six words, whose id or checksum PlainName empties, or whose decoded name
// is no picture name, is refused, and Load drops it.
bool ReadFileLine(const QString& value, TStoredFile& file)
{
    const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 6 || PlainName(words[0]).isEmpty() || PlainName(words[1]).isEmpty())
        return false;
    file.ImageId = words[0];
    file.Md5 = words[1];
    // "-" turns back into the empty running number StateText wrote it from.
    file.Lfdnr = words[2] == QStringLiteral("-") ? QString() : words[2];
    file.Lis = words[3];
    file.Document = words[4].toInt();
    file.Name = QUrl::fromPercentEncoding(words[5].toLatin1());
    return IsPictureName(file.Name);
}

// "001-getTAN.xml", "002-openOrder.txt": the order's documents, not its state or pictures.
bool IsDocument(const QString& name)
{
    // Three or more digits and a dash; "order.txt" and the pictures do not count.
    static const QRegularExpression document(QStringLiteral("^\\d{3,}-"));
    return document.match(name).hasMatch();
}

} // namespace

bool TOrder::Closed() const
{
    return State == QStringLiteral("confirmed") || State == QStringLiteral("cancelled")
           || State == QStringLiteral("failed");
}

// Entries whose Clone() is true are passed over, so only real uploads are found by image id.
const TStoredFile* TOrder::Uploaded(const QString& imageId) const
{
    for (const TStoredFile& file : Files)
        if (!file.Clone() && file.ImageId == imageId)
            return &file;
    return nullptr;
}

// Clones do not count: order "12" with two uploads and one clone gives "12-3".
QString TOrder::NextImageId() const
{
    const auto uploaded =
        std::count_if(Files.begin(), Files.end(), [](const TStoredFile& f) { return !f.Clone(); });
    return OrderId + QLatin1Char('-') + QString::number(uploaded + 1);
}

const TStoredFile* TOrder::Named(const QString& name) const
{
    for (const TStoredFile& file : Files)
        if (file.Name == name)
            return &file;
    return nullptr;
}

// Both limits apply: 100 CJK characters are 300 UTF-8 bytes and are refused. No leading dot, no
// slash or backslash and no control or format character, so a name is always a single visible
// entry inside the files folder.
bool IsPictureName(const QString& name)
{
    // Bytes as well as characters: the file system counts UTF-8 bytes.
    if (name.isEmpty() || name.size() > 200 || name.toUtf8().size() > 255
        || name.startsWith(QLatin1Char('.')) || !name.isValidUtf16())
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\')
               || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

TOrderInbox::TOrderInbox(const QString& folder)
    : Root(folder)
{
}

// A folder without a readable order.txt, without a TAN, or whose ORDERID is not the folder's own
// name is passed over; when two folders share a TAN, the later one replaces the earlier.
void TOrderInbox::Load()
{
    QDir inbox(Root);
    for (const QString& name : inbox.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(inbox.filePath(name + QStringLiteral("/order.txt")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        TOrder order;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QString key = QString::fromUtf8(line.left(eq));
            // Values are trimmed, and a key written twice keeps its last value, except FILE, which
            // adds an entry each time.
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (key == QStringLiteral("TAN"))
                order.Tan = value;
            else if (key == QStringLiteral("ORDERID"))
                order.OrderId = value;
            else if (key == QStringLiteral("STATE"))
                order.State = value;
            else if (key == QStringLiteral("BEATS"))
                order.Beats = value.toInt();
            else if (TStoredFile stored;
                     key == QStringLiteral("FILE") && ReadFileLine(value, stored))
                order.Files.append(stored);
        }
        if (order.Tan.isEmpty() || order.OrderId != name)
            continue;
        const QStringList files = QDir(inbox.filePath(name)).entryList(QDir::Files);
        // The document count is taken from the files on disk, not from order.txt, so numbering
        // continues after the last document written.
        order.Documents = int(std::count_if(files.begin(), files.end(), IsDocument));
        // An id that is not a number reads as 0 and leaves NextOrderId as it is.
        NextOrderId = std::max(NextOrderId, order.OrderId.toInt() + 1);
        Orders.insert(order.Tan, order);
    }
}

TOrder TOrderInbox::Issue()
{
    TOrder order;
    // A random 64-bit number in upper-case hexadecimal.
    order.Tan = QString::number(QRandomGenerator::global()->generate64(), 16).toUpper();
    order.OrderId = QString::number(NextOrderId++);
    return order;
}

TOrder* TOrderInbox::Find(const QString& tan)
{
    const auto found = Orders.find(tan);
    // The pointer points into the hash and may not survive a later insert.
    return found == Orders.end() ? nullptr : &*found;
}

// The next document number is padded to three digits: with one document stored, script "openOrder"
// and suffix ".txt" give "002-openOrder.txt". The document is written before the state, both
// folders are synced, and the map changes only when every step succeeded.
bool TOrderInbox::Store(const TOrder& order, const QString& script, const QByteArray& document,
                        const QString& suffix)
{
    const QDir folder(QDir(Root).filePath(order.OrderId));
    if (!QDir().mkpath(folder.path()))
        return false;
    TOrder next = order;
    ++next.Documents;
    const QString name = folder.filePath(
        QStringLiteral("%1-%2%3").arg(next.Documents, 3, 10, QLatin1Char('0')).arg(script, suffix));
    const QString state = folder.filePath(QStringLiteral("order.txt"));
    if (!WriteWholeFile(name, document))
        return false;
    if (!WriteWholeFile(state, StateText(next)) || !SyncFolder(folder.path())
        || !SyncFolder(Root)) {
        // Back to what was acknowledged before: a document or state that was never
        // acknowledged must not be taken for part of the order after a restart.
        QFile::remove(name);
        // The map still holds the last acknowledged state; an order that has none yet loses its
        // state file altogether.
        const TOrder* before = Find(order.Tan);
        if (before)
            WriteWholeFile(state, StateText(*before));
        else
            QFile::remove(state);
        return false;
    }
    Orders.insert(next.Tan, next);
    return true;
}

} // namespace ovo::labd

namespace ovo::labd {

// Rewrites only the state of an order whose folder exists and syncs that folder; the map follows
// only after both succeed.
bool TOrderInbox::StoreState(const TOrder& order)
{
    const QDir folder(QDir(Root).filePath(order.OrderId));
    if (!WriteWholeFile(folder.filePath(QStringLiteral("order.txt")), StateText(order))
        || !SyncFolder(folder.path()))
        return false;
    Orders.insert(order.Tan, order);
    return true;
}

bool TOrderInbox::Reserve(const QString& orderId, const QString& name)
{
    // The key is "<order id>/<name>", "12/photo.jpg"; Reserve returns false while that key is
    // taken, and each successful Reserve needs a Release.
    const QString key = orderId + QLatin1Char('/') + name;
    if (Writing.contains(key))
        return false;
    Writing.insert(key);
    return true;
}

void TOrderInbox::Release(const QString& orderId, const QString& name)
{
    Writing.remove(orderId + QLatin1Char('/') + name);
}

bool TOrderInbox::StorePicture(const QString& orderId, const QString& name,
                               QByteArrayView bytes) const
{
    // The name is checked again here, so nothing can be written outside the files folder.
    if (!IsPictureName(name))
        return false;
    const QDir files(QDir(Root).filePath(orderId + QStringLiteral("/files")));
    if (!QDir().mkpath(files.path()))
        return false;
    TWholeFile file(files.filePath(name));
    return file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit()
           && SyncFolder(files.path());
}

// The first entry whose checksum and running number both match decides; an empty running number
// matches only an empty one, and the picture must also still exist in the files folder.
bool TOrderInbox::HoldsPicture(const TOrder& order, const QString& md5, const QString& lfdnr) const
{
    const auto held = std::find_if(order.Files.begin(), order.Files.end(),
                                   [&](const auto& f) { return f.Md5 == md5 && f.Lfdnr == lfdnr; });
    return held != order.Files.end() && IsPictureName(held->Name)
           && QFileInfo::exists(
               QDir(Root).filePath(order.OrderId + QStringLiteral("/files/") + held->Name));
}

} // namespace ovo::labd
