#pragma once

#include "UQX4.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace ovo {

// A form post of the script protocol that failed; the failure line was told already.
class EFormPostException : public std::runtime_error {
public:
    EFormPostException(long status, const QString& error);
    long Status; // HTTP status, 0 when no answer came
};

// Where a failure line goes (the information box of the progress dialog).
using TInformLine = std::function<void(const QString&)>;

// The forms of the script protocol, posted as multipart bodies built in memory; each answers
// the lab's text. A failure tells "(Error: <status>)" and the error text to `inform` and raises
// EFormPostException. With `secure` the address's "http" becomes "https" and the lab's
// certificate is verified.

// ccName ... ccCSC from the order information; the common query is appended. Card data never
// touches the disk.
QString PostCardData(const QString& url, const TOrderValues& info, bool secure,
                     const TInformLine& inform = {});
// The field extrainfo; no common query.
QString PostExtraInfo(const QString& url, const QString& text, bool secure,
                      const TInformLine& inform = {});
// deliverGender ... deliverStateID from the order information; the common query is appended.
QString PostDeliveryData(const QString& url, const TOrderValues& info,
                         const TInformLine& inform = {});

} // namespace ovo
