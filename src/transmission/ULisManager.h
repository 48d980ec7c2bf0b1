#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ovo {

// One image server the order service names.
struct TLis {
    QString Url; // the upload script's address
    int Priority = 0;
};

// The image servers of the lab, asked once per process under the order service's protocol.
// The cursor moves to the next server whenever an upload there fails.
class TLisManager {
public:
    static TLisManager& Instance();

    // The servers of a GetLis answer in document order; empty unless the answer says to use
    // them. Entries that cannot be read are left out.
    static std::vector<TLis> Parse(const QByteArray& answer);
    // Sets the list directly (instead of asking the lab).
    explicit TLisManager(std::vector<TLis> servers);

    QString FirstServer();
    // The one after the cursor, the first again after the last; empty without servers.
    QString NextServer();
    bool IsActive() const;
    const std::vector<TLis>& Servers() const { return List; }

private:
    TLisManager();

    std::vector<TLis> List;
    size_t Cursor = 0;
};

// Forgets the list (tests); the next Instance() asks the lab again.
void ResetLisManager();

// What an image server answers to an upload.
struct TLisStoreResponse {
    static TLisStoreResponse Parse(const QByteArray& answer);

    QString LisID;
    QString ImageID;
    bool Ok = false; // status 0 and both ids given
};

} // namespace ovo
