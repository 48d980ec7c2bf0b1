#pragma once

#include "transmission/UTarvexUploaderSV.h"

#include <QString>
#include <QStringList>

namespace ovo::bench {

// An order opened at the configured lab for that many pictures; its TAN.
QString OpenLabOrder(int files);

// The multipart bodies the uploader posts for the entries under that TAN, built with
// THTTPPost, one file each in `folder` (emptied first); empty when one cannot be written.
QStringList WriteUploadBodies(const QString& labUrl, const QString& tan, const TUploadList& entries,
                              const QString& folder);

struct TCurlRun {
    QString Error; // empty when every post went through
    double Seconds = 0;
};

// The `curl` program posting the bodies one after another to the lab's upload address with
// the uploader's headers and login: a process per body, or with `oneProcess` one for all
// (`--next`), each post on a connection of its own as the uploader's. Only the posting is timed.
TCurlRun PostWithCurl(const QStringList& bodies, const QString& tan, bool oneProcess);

} // namespace ovo::bench
