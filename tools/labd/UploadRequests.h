#pragma once

#include "Answers.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>

namespace ovo::labd {

class TFormBody;
class TOrderInbox;
class TRequestDocument;

// The login the upload server asks of every picture post (HTTP basic authentication).
struct TUploadLogin {
    QByteArray User;
    QByteArray Password;
};
bool LoginMatches(const httplib::Request& request, const TUploadLogin& login);
// What a post without the login gets.
TAnswer LoginRefusal();

// The image servers of this lab, "<base>is<K>/identify" for K from 1 to count; none at all
// (USE 0) when count is 0. `base` ends with "/".
TAnswer LisAnswer(int count, const QString& base);

// One picture post: to image server Lis (protocol 4: with its manifest) or to the upload
// server (Lis 0: the picture alone).
struct TUpload {
    int Lis = 0;
    QString Tan; // of the address
    const TFormBody& Form;
    const TRequestDocument& Manifest;
};
// Checks the picture against the order and its manifest, keeps it as "files/<NAME>" of the order
// (the manifest's NAME; without manifest the part's file name) with the manifest among the
// order's documents, and answers where it is stored. A name the order's record gives to other
// bytes is refused; the same picture posted again under its name and number answers the
// stored one.
TAnswer UploadRequest(const TUpload& upload, TOrderInbox& inbox);

} // namespace ovo::labd
