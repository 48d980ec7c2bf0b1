#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

namespace ovo::labd {

struct TOrder {
    QString Tan;
    QString OrderId;
    QString State = QStringLiteral("issued"); // issued, open, confirmed, cancelled, failed
    int Documents = 0;

    bool Closed() const;
};

// The received orders, one folder each: the documents in the order they came ("001-getTAN.xml")
// and "order.txt" with TAN, order id and state. A store is acknowledged only once every byte
// of it is on disk; a failed one leaves the folder as it was, so a restarted lab finds the
// orders it acknowledged and nothing else.
class TOrderInbox {
public:
    explicit TOrderInbox(const QString& folder);

    // Every order found in the folder; torn or foreign folders are passed over.
    void Load();
    QString Folder() const { return Root; }

    // Held around every look-up and change.
    std::mutex Mutex;

    // A new order with a fresh TAN; not kept until Store succeeds for it.
    TOrder Issue();
    TOrder* Find(const QString& tan);
    // Keeps one more document of the order and the order's state; false, with the folder as
    // it was, when either could not be written whole. The order is known from then on.
    bool Store(const TOrder& order, const QString& script, const QByteArray& document);

private:
    QString Root;
    QHash<QString, TOrder> Orders; // by TAN
    int NextOrderId = 100000;
};

} // namespace ovo::labd
