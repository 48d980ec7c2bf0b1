/*
 * Splits a multipart/form-data body into parts without copying it. Parse walks from delimiter to
 * delimiter and cuts each part into its head and content as views into the body. ReadHead and
 * Parameter then take the field name and any file name from the Content-Disposition line. Parts
 * are limited in number and head size by LabLimits.
 */
#include "FormBody.h"

#include "LabLimits.h"

namespace ovo::labd {

namespace {

// A parameter of the Content-Disposition line: name="value" or name=value.
bool Parameter(QByteArrayView line, QByteArrayView key, QByteArray& value)
{
    qsizetype at = 0;
    while ((at = line.indexOf(key, at)) >= 0) {
        // The key must start the line or follow a space or ';', so a search for "name" skips the
        // "name" inside "filename".
        const bool starts = at == 0 || line.at(at - 1) == ' ' || line.at(at - 1) == ';';
        at += key.size();
        if (!starts || at >= line.size() || line.at(at) != '=')
            continue;
        ++at;
        if (at < line.size() && line.at(at) == '"') {
            const qsizetype end = line.indexOf('"', at + 1);
            // A quoted value without a closing quote rejects the parameter instead of running to
            // the end of the line.
            if (end < 0)
                return false;
            value = line.sliced(at + 1, end - at - 1).toByteArray();
        } else {
            qsizetype end = line.indexOf(';', at);
            if (end < 0)
                end = line.size();
            value = line.sliced(at, end - at).trimmed().toByteArray();
        }
        return true;
    }
    return false;
}

bool ReadHead(QByteArrayView head, TFormPart& part)
{
    // Only the first Content-Disposition line counts, matched without regard to case; a head
    // without one rejects the part.
    for (QByteArrayView line : QByteArray::fromRawData(head.data(), head.size()).split('\n')) {
        line = line.trimmed();
        if (!line.toByteArray().toLower().startsWith("content-disposition:"))
            continue;
        part.File = Parameter(line, "filename", part.FileName);
        return Parameter(line, "name", part.Name);
    }
    return false;
}

} // namespace

bool TFormBody::Parse(const QByteArray& body, const QByteArray& boundary)
{
    Parts.clear();
    if (boundary.isEmpty())
        return false;
    const QByteArrayView all(body);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray next = "\r\n" + delimiter;
    // A body that does not open with the delimiter needs CR LF before it; at then moves past that
    // CR LF to the dashes.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf(next);
    if (at < 0)
        return false;
    if (at > 0)
        at += 2;
    Preamble = all.first(at);
    for (;;) {
        at += delimiter.size();
        if (all.sliced(at).startsWith("--")) {
            Epilogue = all.sliced(at + 2);
            return true;
        }
        // The check comes before each new part is read, so a 65th part makes the whole body fail.
        if (!all.sliced(at).startsWith("\r\n") || Parts.size() >= MaxFormParts)
            return false;
        at += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype contentEnd = body.indexOf(next, at);
        // The blank line must come before the next delimiter; otherwise it would belong to a later
        // part.
        if (headEnd < 0 || contentEnd < 0 || headEnd > contentEnd
            || headEnd - at > MaxPartHeadBytes)
            return false;
        TFormPart part;
        part.Head = all.sliced(at, headEnd - at);
        part.Content = all.sliced(headEnd + 4, contentEnd - headEnd - 4);
        if (!ReadHead(part.Head, part))
            return false;
        Parts.append(part);
        // contentEnd points at the CR LF before the next delimiter, so skipping two bytes lands on
        // its dashes.
        at = contentEnd + 2;
    }
}

const TFormPart* TFormBody::Part(const QByteArray& name) const
{
    for (const TFormPart& part : Parts)
        if (part.Name == name)
            return &part;
    return nullptr;
}

QByteArray BoundaryOf(const QByteArray& contentType)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return QByteArray();
    QByteArray boundary;
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        // Only the value is kept in its original case, and a later boundary parameter replaces an
        // earlier one; surrounding quotes are then stripped.
        if (trimmed.toLower().startsWith("boundary="))
            boundary = trimmed.mid(9);
    }
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    return boundary;
}

} // namespace ovo::labd
