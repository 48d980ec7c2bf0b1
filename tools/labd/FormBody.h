#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ovo::labd {

// One part of a multipart form body, pointing into the body it was split from.
struct TFormPart {
    QByteArray Name;
    QByteArray FileName;
    bool File = false;   // the part names a file name
    QByteArrayView Head; // its header lines as sent, without the blank line
    QByteArrayView Content;

    // The content as a byte array that shares the body's bytes.
    QByteArray Bytes() const { return QByteArray::fromRawData(Content.data(), Content.size()); }
};

// A multipart/form-data body split at its boundary, the parts in the order they came. Nothing
// is copied: the body must outlive it.
class TFormBody {
public:
    // False when the body is no such form: every delimiter line and part head ends with
    // CR LF, the last delimiter is the closing one.
    bool Parse(const QByteArray& body, const QByteArray& boundary);
    // The first part of that name, or null.
    const TFormPart* Part(const QByteArray& name) const;

    QList<TFormPart> Parts;
    QByteArrayView Preamble; // before the first delimiter
    QByteArrayView Epilogue; // after the closing delimiter
};

// The boundary parameter of a multipart Content-Type, empty when there is none.
QByteArray BoundaryOf(const QByteArray& contentType);

} // namespace ovo::labd
