/*
 * Sends an order's prepared files to the lab one at a time. SendFiles works out the fulfiller and
 * the progress range, then hands each existing file to Deliver. Deliver retries up to Attempts
 * times. It either posts the file or, when a file with the same MD5 was already posted in this
 * call, asks the order service to clone it under the stored image id. PostFile builds a streamed
 * multipart post of copy count, manifest and file, sends it to PostAddress and reads the image id
 * from the store response. Abort, set by StopUpload, is checked between files, between attempts
 * and by the streamed post between blocks.
 */
#include "UTarvexUploaderSV.h"

#include "ULisManager.h"
#include "UQX4.h"
#include "UQX4Exchange.h"
#include "UStreamedPost.h"
#include "UTransmissionView.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace ovo {

using namespace qx4;

namespace {

// Tries per file in Deliver, counting the first one.
constexpr int Attempts = 5;

// What the lab is told an item is billed as.
struct TProduct {
    const TFormatSpecification* Format = nullptr; // null: no format (key "0")
    QString Article = QStringLiteral("0");
    double UnitPrice = 0;
    QString Name;
};

// Returns the defaults (article "0", price 0, no format) for a null item, for format key "0", or
// when Format() is null. Tiered formats price by the item's own part number. Other formats price
// by the ordered count, taken from the catalogue's ordered twin of the format key when one exists,
// else from the format itself.
TProduct ProductOf(const TNodeStructure* item)
{
    TProduct product;
    if (!item || item->FormatKey == QStringLiteral("0"))
        return product;
    product.Format = item->Format();
    const TFormatSpecification* format = product.Format;
    if (!format)
        return product;
    if (format->TierMode != 0) {
        product.UnitPrice = format->TierUnitPrice(item->PartNumber);
        product.Article = format->TierArticleId(item->PartNumber);
    } else {
        const TFormatSpecification* twin = Catalogue().FindOrderedTwin(item->FormatKey);
        const int ordered = (twin ? twin : format)->OrderedCount;
        product.UnitPrice = format->UnitPrice(ordered);
        product.Article = format->ArticleIdFor(ordered);
    }
    // Flag CS_NAMECAT chooses the format's display label over its plain name.
    product.Name = Individualization().Flag(QStringLiteral("CS_NAMECAT")) ? format->DisplayLabel()
                                                                          : format->Name;
    return product;
}

// The user's settings keep the login (the password in the keyring); the dealer's stands in
// where they have none, as before the settings were read.
std::pair<QString, QString> UploadLogin()
{
    // An empty user name in the settings counts as no login, even when a password is stored.
    const TSettings* settings = UserSettings();
    if (settings && !settings->Upload.User.isEmpty())
        return {settings->Upload.User, settings->Upload.Password};
    const TIndividualization& dealer = Individualization();
    return {dealer.Value(QStringLiteral("UploadUser")),
            dealer.Value(QStringLiteral("UploadPassword"))};
}

// The ORIGNAME sent to the lab: the display name when set, else the file name of the source path,
// or of the picture path when there is no source path. It is empty for a null item.
QString OriginalName(const TNodeStructure* item)
{
    if (!item)
        return QString();
    if (!item->DisplayName.isEmpty())
        return item->DisplayName;
    return QFileInfo(item->SourcePath.isEmpty() ? item->PicturePath : item->SourcePath).fileName();
}

} // namespace

TUploadException::TUploadException()
    : std::runtime_error("Kommunikationerror")
{
}

TTarvexUploaderSV::TTarvexUploaderSV(const QString& host, int port)
    : Host(host)
    , Port(port)
{
}

TTarvexUploaderSV::~TTarvexUploaderSV() = default;

void TTarvexUploaderSV::StopUpload()
{
    Abort = true;
}

// OnWork takes precedence; when it is set, the View is not touched here. The View's bar counts
// rounded kilobytes, so 1536 bytes show as 2 against FileBarMaximum.
void TTarvexUploaderSV::Progress(qint64 bytesSent)
{
    if (OnWork) {
        OnWork(bytesSent);
    } else if (View) {
        View->SetFile(qRound64(double(bytesSent) / 1024), FileBarMaximum);
        View->ProcessEvents();
    }
}

void TTarvexUploaderSV::Log(const QString& line) const
{
    if (View && !line.isEmpty())
        View->Log(line);
}

int TTarvexUploaderSV::SendFiles(const TUploadList& files, bool resume)
{
    // Cleared at the start, so a StopUpload from an earlier call does not carry over.
    Abort = false;
    // The smallest product group of all formatted items, or INT_MAX when none has a format. It
    // goes into every manifest, so it must be known before the first file. Reaching 0 ends the
    // scan early.
    Fulfiller = INT_MAX;
    for (const TUploadEntry& entry : files) {
        const TProduct product = ProductOf(entry.Item);
        if (product.Format)
            Fulfiller = std::min(Fulfiller, product.Format->ProductGroup);
        if (Fulfiller == 0)
            break;
    }

    // Only an empty UploadUrl is filled from the first image server; a caller-set one such as
    // "?tan=" plus the TAN is kept.
    if (UploadUrl.isEmpty() && TLisManager::Instance().IsActive())
        UploadUrl = TLisManager::Instance().FirstServer() + QStringLiteral("?tan=") + Tan;

    Log(Text(10001));
    // The overall bar counts files by index: three files give a maximum of 2, an empty list gives
    // 0. File sizes that come back negative count as 0.
    const int overallMaximum = std::max(int(files.size()) - 1, 0);
    qint64 total = 0;
    for (const TUploadEntry& entry : files)
        total += std::max<qint64>(FileSizeOf(entry.Path), 0);
    FileBarMaximum = qRound64(double(total) / 1024);
    if (View) {
        View->SetOverall(0, overallMaximum);
        View->SetFile(0, FileBarMaximum);
    }

    // Lives for this call only, so cloning never refers to files of an earlier SendFiles.
    QHash<QString, QString> imageIds; // MD5 of a file sent in this call → its image id
    qint64 sentBefore = 0;
    for (int i = 0; i < int(files.size()) && !Abort; ++i) {
        const TUploadEntry& entry = files[size_t(i)];
        // A missing file is logged and skipped; it neither fails the upload nor adds to
        // sentBefore.
        if (!QFileInfo(entry.Path).isFile()) {
            Log(TextWith(10003, {entry.Path}));
            continue;
        }
        const QString md5 = Md5OfFile(entry.Path);
        // A failure caused by StopUpload ends the loop quietly. Any other failure logs the error
        // and the path and throws, leaving later files unsent.
        if (!Deliver(entry, i, md5, resume, sentBefore, imageIds)) {
            if (Abort)
                break;
            Log(LastError);
            Log(entry.Path);
            throw TUploadException();
        }
        // Advanced by the full file size whether the file was posted, cloned or found on the
        // server, so the next file's progress starts from there.
        sentBefore += std::max<qint64>(FileSizeOf(entry.Path), 0);
        Progress(sentBefore);
        if (View)
            View->SetOverall(i, overallMaximum);
    }
    if (View)
        View->SetOverall(overallMaximum, overallMaximum);
    return 1;
}

bool TTarvexUploaderSV::Deliver(const TUploadEntry& entry, int lfdnr, const QString& md5,
                                bool resume, qint64 sentBefore, QHash<QString, QString>& imageIds)
{
    // Built once per file, outside the retry loop. An exception here fails the delivery before any
    // attempt.
    QByteArray manifest;
    try {
        if (TLisManager::Instance().IsActive())
            manifest = Manifest(entry, lfdnr, md5);
    } catch (const std::exception& e) {
        LastError = QString::fromUtf8(e.what());
        return false;
    }
    const QString fileName = QFileInfo(entry.Path).fileName();
    if (FileSizeOf(entry.Path) > THTTPPost::BlockCopyAbove)
        Log(TextWith(10007, {fileName}));
    Log(TextWith(10005, {fileName}));

    // Each attempt checks the resume case first, then clones or posts. A failed attempt logs a
    // retry notice, except after the last attempt or when stopped.
    for (int attempt = 0; attempt < Attempts && !Abort; ++attempt) {
        if (attempt >= 2 && AdvancedConnectToInternet) {
            try {
                AdvancedConnectToInternet();
            } catch (...) {
                // The attempt itself tells whether the line is there.
            }
        }
        // In resume mode, a file the server already holds under this TAN, MD5 and running number
        // counts as delivered without sending.
        if (resume && QX4Manager().IsFileOnServer(Tan, md5, lfdnr)) {
            Log(Text(23404));
            return true;
        }
        bool delivered = false;
        const auto known = imageIds.constFind(md5);
        // The same bytes were already posted in this call, so the order service copies the stored
        // image under this item's product, count and name instead of receiving a second upload.
        if (known != imageIds.cend()) {
            const TProduct product = ProductOf(entry.Item);
            const TCloneProduct clone{product.Format ? product.Article : QStringLiteral("0"),
                                      entry.Item ? entry.Item->Copies : 0, product.Name,
                                      product.UnitPrice, CurrentCurrency()};
            try {
                QX4Manager().Clone(
                    clone, Tan, entry.Item ? entry.Item->TransmissionText : QString(),
                    OriginalName(entry.Item), QString::number(lfdnr) + QLatin1Char('-') + fileName,
                    CurrentVendor(), *known, lfdnr);
                delivered = true;
            } catch (const std::exception& e) {
                LastError = QString::fromUtf8(e.what());
            }
        } else {
            QString imageId;
            // Only a successful post records the image id. On failure the next attempt goes to the
            // next image server.
            delivered = PostFile(entry, manifest, sentBefore, imageId);
            if (delivered)
                imageIds.insert(md5, imageId);
            else
                UploadUrl = TLisManager::Instance().NextServer() + QStringLiteral("?tan=") + Tan;
        }
        if (delivered)
            return true;
        if (attempt < Attempts - 1 && !Abort)
            Log(Text(4040));
    }
    return false;
}

bool TTarvexUploaderSV::PostFile(const TUploadEntry& entry, const QByteArray& manifest,
                                 qint64 sentBefore, QString& imageId)
{
    TStreamedPost post;
    post.AddFormField(QStringLiteral("imgcount"),
                      QString::number(entry.Item ? entry.Item->Copies : 0));
    // An empty manifest (image-server manager inactive) leaves out both the XML part and VENDORID,
    // so only the count and the file are sent.
    if (!manifest.isEmpty()) {
        post.AddFormFileData(QStringLiteral("XML"), manifest, QStringLiteral("XML"));
        post.AddFormField(QStringLiteral("VENDORID"), ConfiguredVendor());
    }
    // Added after the fields because the streamed post always puts the file part last.
    if (!post.SetFile(QStringLiteral("uploadfile_0"), entry.Path)) {
        LastError = QStringLiteral("%1 cannot be read").arg(entry.Path);
        return false;
    }
    TStreamOptions options;
    const auto [user, password] = UploadLogin();
    options.User = user;
    options.Password = password;
    // The post watches Abort directly, so StopUpload ends it at its next block.
    options.Cancel = &Abort;
    // Offset by the bytes of earlier files to give the whole call's total: 5000 bytes before plus
    // 1200 of this file report 6200.
    options.Progress = [this, sentBefore](qint64 fileBytes) { Progress(sentBefore + fileBytes); };
    const TStreamResult result = post.Post(PostAddress(), options);
    // Kept even when the post failed.
    Answer = FromAnsi(result.Answer);
    if (!result.Ok) {
        LastError = result.Error;
        return false;
    }
    // A transport success is not enough; the store response must say the picture was kept.
    // Otherwise the first 200 characters of the answer go into the error.
    const TLisStoreResponse stored = TLisStoreResponse::Parse(result.Answer);
    if (!stored.Ok) {
        LastError = QStringLiteral("The image server did not store the picture: ")
                    + Answer.left(200).simplified();
        return false;
    }
    imageId = stored.ImageID;
    return true;
}

QString TTarvexUploaderSV::PostAddress() const
{
    // A URL starting with "?" is only a query (the older protocol's "?tan="), so it is appended to
    // the upload server rather than used alone.
    if (!UploadUrl.isEmpty() && !UploadUrl.startsWith(QLatin1Char('?')))
        return UploadUrl;
    // No image server named: the configured upload server takes the pictures.
    QString base = Host;
    if (!base.contains(QStringLiteral("://")))
        base = QStringLiteral("http://") + base
               + (Port != 80 ? QLatin1Char(':') + QString::number(Port) : QString());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + UploadUrl;
}

QByteArray TTarvexUploaderSV::Manifest(const TUploadEntry& entry, int lfdnr,
                                       const QString& md5) const
{
    const TNodeStructure* item = entry.Item;
    const TProduct product = ProductOf(item);
    const TFormatSpecification* format = product.Format;
    // No format marks a layout part, LayoutKind 1 an XML layout document, anything else a JPEG.
    const QString mime = !format                   ? QStringLiteral("xml/layout")
                         : format->LayoutKind == 1 ? QStringLiteral("xml/xml")
                                                   : QStringLiteral("image/jpeg");

    TDocRequest request;
    request.Add(QStringLiteral("VENDORID"), ConfiguredVendor());
    // Add with a parent nests the element; the inner Add creates ORDER and returns it as the
    // parent.
    request.Add(request.Add(QStringLiteral("ORDER")), QStringLiteral("TAN"), Tan);
    TPXmlNode* file = request.Add(QStringLiteral("FILE"));
    request.Add(file, QStringLiteral("LFDNR"), QString::number(lfdnr));
    request.Add(file, QStringLiteral("MD5"), md5);
    request.Add(file, QStringLiteral("NAME"),
                QString::number(lfdnr) + QLatin1Char('-') + QFileInfo(entry.Path).fileName());
    request.Add(file, QStringLiteral("ORIGNAME"), OriginalName(item));
    request
        .Add(file, QStringLiteral("SIZE"),
             QString::number(std::max<qint64>(FileSizeOf(entry.Path), 0)))
        ->AddAttributeValue(QStringLiteral("UNITS"), QStringLiteral("Bytes"));
    request.Add(file, QStringLiteral("WIDTH"));
    request.Add(file, QStringLiteral("HEIGHT"));
    request.Add(file, QStringLiteral("MIMETYPE"), mime);
    request.Add(file, QStringLiteral("FOLDER"), item ? item->TransmissionText : QString());
    request.Add(file, QStringLiteral("TRANSMISSIONQUALITY"), QString::number(int(entry.State)));
    // The customer image count is sent only for LayoutKind 1 products, and 0 otherwise.
    request.Add(file, QStringLiteral("CUSTOMERIMAGES"),
                QString::number(format && format->LayoutKind == 1 ? entry.CustomerImages : 0));

    TPXmlNode* productNode = request.Add(QStringLiteral("PRODUCT"));
    request.Add(productNode, QStringLiteral("ID"), product.Article);
    // COUNT is 0 for an entry without format, such as a layout page.
    request.Add(productNode, QStringLiteral("COUNT"),
                QString::number(format && item ? item->Copies : 0));
    request.Add(productNode, QStringLiteral("PART"));
    request.Add(productNode, QStringLiteral("NAME"), product.Name);
    // Uses the value set by the current SendFiles. Called on its own, Manifest carries the
    // previous call's value or the INT_MAX default.
    request.Add(productNode, QStringLiteral("FULFILLER"), QString::number(Fulfiller));
    // The price goes through SinglePrice only with a format, else "0.00"; the currency attribute
    // is escaped.
    request
        .Add(productNode, QStringLiteral("SINGLEPRICE"),
             format ? SinglePrice(product.UnitPrice) : QStringLiteral("0.00"))
        ->AddAttributeValue(QStringLiteral("CURRENCY"), XmlEscape(CurrentCurrency()));

    // A picture already cut to its crop has no rectangle left: the lab must not cut again.
    const bool cropped = item && item->EffectiveCropActive() && !item->SavedCropRect.IsEmpty();
    const TCropRect rect = cropped ? item->SavedCropRect : TCropRect{};
    TPXmlNode* cropping = request.Add(QStringLiteral("CROPPING"));
    request.Add(cropping, QStringLiteral("TYPE"), QLatin1String(cropped ? "1" : "0"));
    TPXmlNode* coords = request.Add(cropping, QStringLiteral("COORDS"));
    request.Add(coords, QStringLiteral("LEFT"), QString::number(rect.Left));
    request.Add(coords, QStringLiteral("TOP"), QString::number(rect.Top));
    request.Add(coords, QStringLiteral("RIGHT"), QString::number(rect.Right));
    request.Add(coords, QStringLiteral("BOTTOM"), QString::number(rect.Bottom));

    // Text(false) is relied on to write the request to the temporary qx4-2.xml, which is read back
    // as the manifest bytes.
    request.Text(false);
    QFile written(TmpFile(QStringLiteral("qx4-2.xml")));
    Require(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

} // namespace ovo
