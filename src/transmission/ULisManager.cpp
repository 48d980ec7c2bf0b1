/*
 * Holds the lab's list of image servers as a single instance created on first use. The constructor
 * asks the lab only under protocol version 4, and any exception leaves the list empty. Parse reads
 * the servers from /DATA/LIS, and FirstServer and NextServer step a cursor through them in turn.
 * TLisStoreResponse reads an image server's answer to an upload.
 */
#include "ULisManager.h"

#include "UQX4.h"

#include "environment/UIndividualization.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"

#include <memory>

namespace ovo {

namespace {

std::unique_ptr<TLisManager>& Holder()
{
    static std::unique_ptr<TLisManager> instance;
    return instance;
}

bool UnderOrderService()
{
    return Individualization().ProtocolVersion() == 4;
}

} // namespace

TLisManager& TLisManager::Instance()
{
    // The list is fetched at most once until ResetLisManager drops the instance.
    if (!Holder())
        Holder().reset(new TLisManager());
    return *Holder();
}

TLisManager::TLisManager()
{
    if (!UnderOrderService())
        return;
    try {
        // The GetLis text is converted to ANSI bytes before it is parsed.
        List = Parse(ToAnsi(QX4Manager().GetLis()));
    } catch (const std::exception&) {
        // Without the list the configured upload server takes the pictures.
    }
}

TLisManager::TLisManager(std::vector<TLis> servers)
    : List(std::move(servers))
{
}

std::vector<TLis> TLisManager::Parse(const QByteArray& answer)
{
    std::vector<TLis> servers;
    TPXmlParser parser;
    if (!parser.ParseString(answer) || !parser.Document)
        return servers;
    // USE must be exactly "1" after trimming; anything else yields no servers.
    if (parser.Document->ValueAt(QStringLiteral("/DATA/LIS/USE")).trimmed() != QStringLiteral("1"))
        return servers;
    const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LIS/LIST"));
    if (!list)
        return servers;
    for (const auto& child : list->Children) {
        // Children other than SERVER are skipped, and so is a SERVER that lacks URL or PRIORITY.
        if (child->Name != QStringLiteral("SERVER"))
            continue;
        const TPXmlNode* url = child->FindChild(QStringLiteral("URL"));
        const TPXmlNode* priority = child->FindChild(QStringLiteral("PRIORITY"));
        if (!url || !priority)
            continue;
        TLis server;
        server.Url = XmlUnescape(url->Text).trimmed();
        // Every "identify" in the address is replaced, so ".../identify" becomes ".../upload.cgi".
        server.Url.replace(QStringLiteral("identify"), QStringLiteral("upload.cgi"));
        bool ok = false;
        // The priority must be read as a number, but the list is not sorted by it and keeps
        // document order.
        server.Priority = UrlDecodeWide(priority->Text).trimmed().toInt(&ok);
        if (!ok || server.Url.isEmpty())
            continue;
        servers.push_back(server);
    }
    return servers;
}

QString TLisManager::FirstServer()
{
    Cursor = 0;
    return List.empty() ? QString() : List.front().Url;
}

QString TLisManager::NextServer()
{
    if (List.empty())
        return QString();
    // The cursor wraps around: with three servers, a cursor of 2 moves back to 0.
    Cursor = (Cursor + 1) % List.size();
    return List[Cursor].Url;
}

bool TLisManager::IsActive() const
{
    // The protocol version is checked again on every call, not only at construction.
    return !List.empty() && UnderOrderService();
}

void ResetLisManager()
{
    Holder().reset();
}

TLisStoreResponse TLisStoreResponse::Parse(const QByteArray& answer)
{
    TLisStoreResponse response;
    TPXmlParser parser;
    if (!parser.ParseString(answer) || !parser.Document)
        return response;
    const TPXmlDocument& document = *parser.Document;
    // Both ids are filled even when the code is not "0"; Ok needs status 0 and both ids present.
    const bool good =
        document.ValueAt(QStringLiteral("/DATA/STATUS/CODE")).trimmed() == QStringLiteral("0");
    response.LisID = document.ValueAt(QStringLiteral("/DATA/LisStorageInfo/LisID")).trimmed();
    response.ImageID = document.ValueAt(QStringLiteral("/DATA/LisStorageInfo/ImageID")).trimmed();
    response.Ok = good && !response.LisID.isEmpty() && !response.ImageID.isEmpty();
    return response;
}

} // namespace ovo
