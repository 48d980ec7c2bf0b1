/*
 * Writes one trace file per request into the inbox's "requests" folder, numbered in the order the
 * requests arrive, under the trace's own mutex. Write puts the header lines (script, scheme,
 * target), lets the caller's function write the rest into the same file, and then commits the file
 * whole. Both Note overloads go through Write, and neither reports a failure to its caller.
 */
#include "RequestTrace.h"

#include "FormBody.h"
#include "RequestDocument.h"

#include "foundation/UWholeFile.h"

#include <QCryptographicHash>
#include <QDir>

namespace ovo::labd {

TRequestTrace::TRequestTrace(const QString& inboxFolder)
    : Folder(QDir(inboxFolder).filePath(QStringLiteral("requests")))
{
}

bool TRequestTrace::Write(const QString& script, const httplib::Request& request,
                          const std::function<void(TWholeFile&)>& body)
{
    const std::lock_guard lock(Mutex);
    // The folder is made again on every write, so a trace folder that was removed comes back.
    if (!QDir().mkpath(Folder))
        return false;
    // A trace that cannot be written is left out; it never fails a request.
    TWholeFile file(QDir(Folder).filePath(QStringLiteral("%1-%2.txt")
                                              .arg(++Count, 4, 10, QLatin1Char('0'))
                                              .arg(script.section(QLatin1Char('/'), -1))));
    if (!file.Open())
        return false;
    file.Write("SCRIPT=" + script.toUtf8() + "\nSCHEME=" + (request.ssl ? "https" : "http")
               + "\nTARGET=" + QByteArray::fromStdString(request.target) + "\n");
    // The caller's lines go into the same uncommitted file; nothing of the trace appears until
    // Commit.
    body(file);
    return file.Commit();
}

void TRequestTrace::Note(const QString& script, const httplib::Request& request,
                         const TFormBody* form, const TRequestDocument& document)
{
    Write(script, request, [&](TWholeFile& file) {
        // Without a form the loop below runs over an empty list, so this line is all the body
        // holds.
        if (!form)
            file.Write("BODY: no form\n");
        for (const TFormPart& part : form ? form->Parts : QList<TFormPart>()) {
            // The XML part is traced from the parsed document's Shown text, which is masked, never
            // from the part's own bytes.
            if (part.Name == "XML" && part.File) {
                file.Write("XML:\n" + document.Shown().toUtf8() + "\n");
            } else if (part.Name.startsWith("uploadfile_")) {
                // A picture is told by its size and digest; the order keeps its bytes.
                file.Write(part.Name + "=" + part.FileName + " "
                           + QByteArray::number(part.Content.size()) + " bytes, MD5 "
                           + QCryptographicHash::hash(part.Content, QCryptographicHash::Md5).toHex()
                           + "\n");
            } else {
                // Written from the body itself: a large part is not copied for its trace.
                file.Write(part.Name + "=");
                file.Write(part.Content.data(), part.Content.size());
                file.Write("\n");
            }
        }
    });
}

// The values are written as given; the caller passes them in the form the inbox keeps.
void TRequestTrace::Note(const QString& script, const httplib::Request& request,
                         const QByteArray& values)
{
    Write(script, request, [&](TWholeFile& file) { file.Write(values); });
}

} // namespace ovo::labd
