#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

using CURL = void;
struct curl_slist;

namespace ovo {

// The proxy the user configured; without a host no proxy is used at all (not even one from
// the environment: the settings decide).
struct THttpProxy {
    QString Host;
    int Port = 80;
    QString User;
    QString Password; // only in memory
};

void SetHttpProxy(const THttpProxy& proxy);
THttpProxy HttpProxy();

class THttpClient {
public:
    explicit THttpClient(CURL* handle, curl_slist* headers);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    CURL* Handle() const { return Curl; }

    // Returns the HTTP status, or 0 when no answer came (LastError then says why).
    long Get(const QString& url, QByteArray& body);
    QString LastError;

private:
    CURL* Curl;
    curl_slist* Headers;
};

// Follows redirects, asks for fresh answers, keeps cookies in the one store of the process and
// goes through the configured proxy. TLS peers are verified.
std::unique_ptr<THttpClient> NewHttpClient();

} // namespace ovo
