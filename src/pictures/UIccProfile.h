#pragma once

#include <QByteArray>
#include <QString>

namespace ovo {

// The ICC profile a picture file carries, found the way the lab's own client finds it: in a
// JPEG (a file that starts FF D8) its first profile in APP2 "ICC_PROFILE" segments before the
// scan, joined from all of its segments in their order; in any other file the first "acsp"
// signature with a whole profile around it (the profile starts 36 bytes before the signature
// and is as long as its first four bytes say, big-endian). Empty when there is none or the file
// cannot be read. Reads the JPEG header only; other files are mapped, never read into memory.
QByteArray IccProfileOfFile(const QString& path);

// The same from bytes in memory.
QByteArray IccProfileOf(const QByteArray& bytes);

// The JPEG with the profile in APP2 segments inserted right before its first quantisation
// table (FF DB): each segment carries 32000 profile bytes (length field 32016) while more than
// 32016 remain, the last one the rest (length field rest + 16), each with "ICC_PROFILE", a zero
// byte, its number from 1 and the number of segments. Everything else stays as it was; a JPEG
// without a quantisation table before its scan, or an empty profile, comes back unchanged.
QByteArray WithIccProfile(const QByteArray& jpeg, const QByteArray& profile);

} // namespace ovo
