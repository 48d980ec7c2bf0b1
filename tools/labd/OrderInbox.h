#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

namespace ovo::labd {

// A picture the order holds: uploaded, or a clone of an uploaded one under another number.
struct TStoredFile {
    QString ImageId;  // of the uploaded file; a clone names the file it copies
    QString Md5;      // lower-case hex
    QString Lfdnr;    // the running number of the order's list; empty from the script protocol
    QString Lis;      // the image server it came through ("0": the upload server); "clone"
    int Document = 0; // the number of the inbox document that brought it
    QString Name;     // its file in "files/" of the order; a clone names the file it copies

    bool Clone() const { return Lis == QStringLiteral("clone"); }
};

struct TOrder {
    QString Tan;
    QString OrderId;
    QString State = QStringLiteral("issued"); // issued, open, confirmed, cancelled, failed
    int Documents = 0;
    QList<TStoredFile> Files;
    int Beats = 0; // heartbeats received

    bool Closed() const;
    // The uploaded file of that image id, or null.
    const TStoredFile* Uploaded(const QString& imageId) const;
    // A fresh image id for the next uploaded file.
    QString NextImageId() const;
    // The first picture kept under that name, or null.
    const TStoredFile* Named(const QString& name) const;
};

// True when a picture may be kept under the name: one plain file name of at most 200
// characters, no path separator, no leading dot (so neither "." nor ".."), no control or
// format characters.
bool IsPictureName(const QString& name);

// The received orders, one folder each: the documents in the order they came ("001-getTAN.xml"),
// the pictures as "files/<name>" and "order.txt" with TAN, order id, state and the list of the
// stored pictures. A store is acknowledged only once every byte of it is on disk; a failed one
// leaves the folder as it was, so a restarted lab finds the orders it acknowledged and nothing
// else.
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
    // Keeps one more document of the order ("<n>-<script><suffix>") and the order's state;
    // false, with the folder as it was, when either could not be written whole. The order is
    // known from then on.
    bool Store(const TOrder& order, const QString& script, const QByteArray& document,
               const QString& suffix = QStringLiteral(".xml"));
    // Keeps the order's state alone.
    bool StoreState(const TOrder& order);
    // Claims "files/<name>" of the order for one writer; false while another holds it. Under
    // the lock; Release under the lock as well, whether the picture was kept or not.
    bool Reserve(const QString& orderId, const QString& name);
    void Release(const QString& orderId, const QString& name);
    // The picture as "files/<name>" of the order, whole and on disk. Needs no lock while the
    // name is reserved; the name must pass IsPictureName.
    bool StorePicture(const QString& orderId, const QString& name, QByteArrayView bytes) const;
    // True when the order holds the picture of that digest under that running number.
    bool HoldsPicture(const TOrder& order, const QString& md5, const QString& lfdnr) const;

private:
    QString Root;
    QHash<QString, TOrder> Orders; // by TAN
    QSet<QString> Writing;         // "<order id>/<name>" of pictures being written
    int NextOrderId = 100000;
};

} // namespace ovo::labd
