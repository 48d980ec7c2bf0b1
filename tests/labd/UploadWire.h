#pragma once

#include "LabWire.h"

namespace ovo::test {

// A picture post as the client's uploader writes it.
struct TPicturePost {
    int Lis = 1; // the image server; 0: the upload server of the script protocol
    QString Tan;
    QByteArray Picture;
    int Lfdnr = 0;
    QString Name; // the manifest's NAME, or the part's file name without one; "<lfdnr>-bild.jpg"
    QString Vendor = QStringLiteral("4711");
    QByteArray User = "ovo-upload";
    QByteArray Password = "demo-upload";
};

// Its manifest, one line per element, values escaped twice as the XML model writes them.
QString Manifest(const TPicturePost& post);
TWireRequest UploadRequest(const TPicturePost& post);
QString PictureName(const TPicturePost& post);
// The picture's digest, lower-case hex.
QString Md5Of(const QByteArray& bytes);

// "order/openOrder" for an issued order, in the shape the client sends.
TWireRequest OpenOrderRequest(const TOrderRef& order);
// "order/isFileOnServer" and "order/clone".
TWireRequest FileOnServerRequest(const TOrderRef& order, const QString& md5, int lfdnr);
TWireRequest CloneRequest(const TOrderRef& order, const QString& imageId, int lfdnr);

} // namespace ovo::test
