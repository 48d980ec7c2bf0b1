/*
 * Checks that the lab reports a failed write of an order document as an error rather than
 * acknowledging it. After a restart the inbox must hold no empty files and nothing that was
 * refused. Tests limit the size of the files the lab may write, or put a plain file where an
 * order's folder was, then post documents and look at the inbox. ExtraInfos sets the length of its
 * EXTRAINFOS value, and that size decides whether the write fits the limit.
 */
#include "LabTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace ovo::test;

namespace {

// InboxFiles gives names relative to Inbox(), so each name is joined to that folder before its
// size is read.
QStringList EmptyFiles(const TLabServer& lab)
{
    QStringList empty;
    for (const QString& name : lab.InboxFiles())
        if (QFileInfo(QDir(lab.Inbox()).filePath(name)).size() == 0)
            empty.append(name);
    return empty;
}

TWireRequest ExtraInfos(const TOrderRef& order, int length)
{
    return ClientRequest(QStringLiteral("order/addExtraInfos"),
                         Document(OrderHead(order, {El(QStringLiteral("EXTRAINFOS"),
                                                       QString(length, QLatin1Char('x')))})));
}

TWireRequest Confirm(const TOrderRef& order)
{
    return ClientRequest(
        QStringLiteral("order/confirmOrder"),
        Document(OrderHead(order, {El(QStringLiteral("COMPLETE"), QStringLiteral("1"))})));
}

class OrderStore : public LabTest {};

// On a full disk the lab answered "received" while the document it kept was an empty file.
TEST_F(OrderStore, FullDiskAnswersAnErrorAndTheAcknowledgedOrderSurvivesARestart)
{
    TLabServer::TOptions full;
    // 4096 bytes is enough for the new order, which must get a TAN, but not for 6000 characters of
    // extra information.
    full.FileSizeLimit = 4096;
    StartLab(full);
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.Tan.isEmpty()) << Lab->Output().toStdString();

    const THttpAnswer refused = Post(ExtraInfos(order, 6000));
    EXPECT_NE(StatusCode(refused), 0) << refused.Body.toStdString();

    ASSERT_TRUE(Lab->Restart({}));
    EXPECT_EQ(EmptyFiles(*Lab), QStringList());
    // The filter is anchored to the start of the name, so only this order's files are compared.
    // Exactly the getTAN document and order.txt must remain.
    EXPECT_EQ(Lab->InboxFiles().filter(QRegularExpression(QLatin1Char('^') + order.OrderId)),
              QStringList({order.OrderId + QStringLiteral("/001-getTAN.xml"),
                           order.OrderId + QStringLiteral("/order.txt")}))
        << "what was refused is not kept, nor its temporary file";
    const THttpAnswer confirmed = Post(Confirm(order));
    EXPECT_EQ(StatusCode(confirmed), 0) << "the acknowledged order is known after the restart";
}

// A TAN whose order could not be kept is no order: refused, and gone after a restart.
TEST_F(OrderStore, OrderThatCannotBeKeptIsRefusedAndNotTakenForOneAfterARestart)
{
    TLabServer::TOptions full;
    // 100 bytes is too small even for the new order, so no TAN may be issued.
    full.FileSizeLimit = 100;
    StartLab(full);
    const TOrderRef order = NewOrder(Lab->Port());
    EXPECT_TRUE(order.Tan.isEmpty()) << "a TAN was issued for an order that was not kept";

    ASSERT_TRUE(Lab->Restart({}));
    EXPECT_EQ(EmptyFiles(*Lab), QStringList());
    // No order.txt may exist anywhere in the inbox after the restart.
    EXPECT_EQ(Lab->InboxFiles().filter(QStringLiteral("order.txt")), QStringList());
}

TEST_F(OrderStore, UnwritableOrderFolderAnswersAnError)
{
    StartLab();
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.OrderId.isEmpty());
    // Where the order's folder was, a file: nothing can be written there, not even by root.
    const QString folder = QDir(Lab->Inbox()).filePath(order.OrderId);
    // The order's folder is removed and an empty file is created at the same path, so later writes
    // into the folder cannot succeed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const THttpAnswer answer = Post(ExtraInfos(order, 10));
    EXPECT_NE(StatusCode(answer), 0) << answer.Body.toStdString();
}

} // namespace
