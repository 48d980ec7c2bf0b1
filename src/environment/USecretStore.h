#pragma once

#include <QString>

#include <optional>

namespace ovo {

// Secrets the user typed (proxy and firewall passwords, card holder and number) live only in
// the desktop's protected per-user storage. Without a reachable keyring nothing is stored and
// the caller asks the user again; a secret never goes to a settings file in clear.
class TSecretStore {
public:
    // The process-wide store; the service name is the application name of the dealer
    // configuration at the time of each call.
    static TSecretStore& Instance();

    // False when there is no keyring (the secret is then simply not kept).
    bool Write(const QString& key, const QString& value);
    // Empty optional when there is no keyring or no such entry.
    std::optional<QString> Read(const QString& key);
    void Remove(const QString& key);
};

} // namespace ovo
