#include "OrderInbox.h"

#include "foundation/UWholeFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace ovo::labd {

namespace {

// A renamed file is on disk only once its folder's entry is.
bool SyncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}

QByteArray StateText(const TOrder& order)
{
    return (QStringLiteral("TAN=") + order.Tan + QStringLiteral("\nORDERID=") + order.OrderId
            + QStringLiteral("\nSTATE=") + order.State + QStringLiteral("\n"))
        .toUtf8();
}

} // namespace

bool TOrder::Closed() const
{
    return State == QStringLiteral("confirmed") || State == QStringLiteral("cancelled")
           || State == QStringLiteral("failed");
}

TOrderInbox::TOrderInbox(const QString& folder)
    : Root(folder)
{
}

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
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (key == QStringLiteral("TAN"))
                order.Tan = value;
            else if (key == QStringLiteral("ORDERID"))
                order.OrderId = value;
            else if (key == QStringLiteral("STATE"))
                order.State = value;
        }
        if (order.Tan.isEmpty() || order.OrderId != name)
            continue;
        order.Documents = int(
            QDir(inbox.filePath(name)).entryList({QStringLiteral("*.xml")}, QDir::Files).size());
        NextOrderId = std::max(NextOrderId, order.OrderId.toInt() + 1);
        Orders.insert(order.Tan, order);
    }
}

TOrder TOrderInbox::Issue()
{
    TOrder order;
    order.Tan = QString::number(QRandomGenerator::global()->generate64(), 16).toUpper();
    order.OrderId = QString::number(NextOrderId++);
    return order;
}

TOrder* TOrderInbox::Find(const QString& tan)
{
    const auto found = Orders.find(tan);
    return found == Orders.end() ? nullptr : &*found;
}

bool TOrderInbox::Store(const TOrder& order, const QString& script, const QByteArray& document)
{
    const QDir folder(QDir(Root).filePath(order.OrderId));
    if (!QDir().mkpath(folder.path()))
        return false;
    TOrder next = order;
    ++next.Documents;
    const QString name = folder.filePath(
        QStringLiteral("%1-%2.xml").arg(next.Documents, 3, 10, QLatin1Char('0')).arg(script));
    const QString state = folder.filePath(QStringLiteral("order.txt"));
    if (!WriteWholeFile(name, document))
        return false;
    if (!WriteWholeFile(state, StateText(next)) || !SyncFolder(folder.path())
        || !SyncFolder(Root)) {
        // Back to what was acknowledged before: a document or state that was never
        // acknowledged must not be taken for part of the order after a restart.
        QFile::remove(name);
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
