#pragma once

#include "UPicturePreparation.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace ovo {

class TNodeStructure;
class TTransmissionView;

// Five attempts failed for one file and the upload was not stopped.
class TUploadException : public std::runtime_error {
public:
    TUploadException(); // "Kommunikationerror"
};

// One prepared file and the order item it prints. The same file may stand for several items
// (parts of a tier split): it is posted once and cloned for the rest.
struct TUploadEntry {
    QString Path;
    const TNodeStructure* Item = nullptr;
    TPreparedState State = TPreparedState::Original; // TRANSMISSIONQUALITY
    int CustomerImages = 0; // layout products: picture areas that hold a picture
};
using TUploadList = std::vector<TUploadEntry>;

// Posts an order's prepared files to the lab's image servers, one manifest per file.
class TTarvexUploaderSV {
public:
    // host: the configured upload server (AppServer), used when no image server is named.
    explicit TTarvexUploaderSV(const QString& host, int port = 80);
    ~TTarvexUploaderSV();
    TTarvexUploaderSV(const TTarvexUploaderSV&) = delete;
    TTarvexUploaderSV& operator=(const TTarvexUploaderSV&) = delete;

    // Returns 1; throws TUploadException when a file could not be delivered. After StopUpload it
    // returns without throwing.
    int SendFiles(const TUploadList& files, bool resume);
    // Any thread; the current post ends at its next block.
    void StopUpload();
    bool Stopped() const { return Abort.load(); }

    QString UploadUrl; // empty: the first image server, else the upload server given
    QString Tan;
    TTransmissionView* View = nullptr; // log and both bars; may be null
    // After every block written, on the calling thread, with the bytes written so far of all
    // files of this call; the transmission advances its file bar and estimate here. Without it
    // the uploader moves the View's file bar itself.
    std::function<void(qint64 bytesSent)> OnWork;

    // Runs before the third and every later attempt for a file; its failures are ignored.
    // Empty until the update's AdvancedConnectToInternet exists.
    std::function<void()> AdvancedConnectToInternet;

    QString Answer;    // of the last post
    QString LastError; // of the last failed post
    int Fulfiller = 2147483647;

    // The manifest that travels with the file as the file part "XML", as written to "qx4-2.xml".
    QByteArray Manifest(const TUploadEntry& entry, int lfdnr, const QString& md5) const;

private:
    bool Deliver(const TUploadEntry& entry, int lfdnr, const QString& md5, bool resume,
                 qint64 sentBefore, QHash<QString, QString>& imageIds);
    bool PostFile(const TUploadEntry& entry, const QByteArray& manifest, qint64 sentBefore,
                  QString& imageId);
    QString PostAddress() const;
    void Progress(qint64 bytesSent); // OnWork, or the View's file bar without it
    void Log(const QString& line) const;

    QString Host;
    int Port;
    std::atomic<bool> Abort{false};
    qint64 FileBarMaximum = 0; // kilobytes of all files of the call
};

} // namespace ovo
