/*
 * Makes libcurl handles for HTTP GET requests that share one process-wide cookie store and use the
 * proxy setting in force when each client is made. SetHttpProxy and HttpProxy guard that setting
 * with a mutex, and NewHttpClient copies it while configuring a handle for THttpClient.
 * THttpClient owns the handle and its header list and frees both. Get reuses the handle for every
 * request and collects the body through AppendBody. A proxy change only affects clients made after
 * it.
 */
#include "UHttpClient.h"

#include <curl/curl.h>

#include <mutex>

namespace ovo {

namespace {

// Guards CurrentProxy between the setter and NewHttpClient, which may run on other threads.
std::mutex ProxyMutex;
THttpProxy CurrentProxy;

// One cookie store shared by every client of the process, usable from worker threads.
class TCookieStore {
public:
    // Built on the first call to CookieStore, so global initialisation runs before any share or
    // easy handle is created.
    TCookieStore()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Share = curl_share_init();
        curl_share_setopt(Share, CURLSHOPT_LOCKFUNC, &TCookieStore::Lock);
        curl_share_setopt(Share, CURLSHOPT_UNLOCKFUNC, &TCookieStore::Unlock);
        curl_share_setopt(Share, CURLSHOPT_USERDATA, this);
        // Only cookies are shared. libcurl calls Lock and Unlock around every access, and a single
        // mutex covers all of them.
        curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~TCookieStore() { curl_share_cleanup(Share); }

    CURLSH* Share = nullptr;

private:
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self)
    {
        static_cast<TCookieStore*>(self)->Mutex.lock();
    }
    static void Unlock(CURL*, curl_lock_data, void* self)
    {
        static_cast<TCookieStore*>(self)->Mutex.unlock();
    }
    std::mutex Mutex;
};

TCookieStore& CookieStore()
{
    static TCookieStore store;
    return store;
}

// Returning the full byte count tells libcurl that everything was taken; any other count would
// abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

void SetHttpProxy(const THttpProxy& proxy)
{
    std::lock_guard lock(ProxyMutex);
    CurrentProxy = proxy;
}

THttpProxy HttpProxy()
{
    std::lock_guard lock(ProxyMutex);
    return CurrentProxy;
}

THttpClient::THttpClient(CURL* handle, curl_slist* headers)
    : Curl(handle)
    , Headers(headers)
{
}

THttpClient::~THttpClient()
{
    curl_easy_cleanup(Curl);
    curl_slist_free_all(Headers);
}

// Returns the HTTP status, or 0 when the transfer fails, in which case LastError explains why. The
// error buffer lives on the stack, so it is detached right after the transfer.
long THttpClient::Get(const QString& url, QByteArray& body)
{
    body.clear();
    const QByteArray address = url.toUtf8();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(Curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(Curl);
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        // The buffer's detailed message is preferred; the generic text for the code is used only
        // when the buffer stayed empty.
        LastError = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
        return 0;
    }
    long status = 0;
    // Since redirects are followed, this is the status of the last response.
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
    LastError.clear();
    return status;
}

std::unique_ptr<THttpClient> NewHttpClient()
{
    CURLSH* share = CookieStore().Share;
    CURL* curl = curl_easy_init();
    // The header list must outlive every use of the handle, so the client frees it only in its
    // destructor.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: max-age=0");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    // Only connecting is limited, to 30 seconds; the transfer itself has no time limit set.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);

    const THttpProxy proxy = HttpProxy();
    if (proxy.Host.isEmpty()) {
        // An empty proxy string turns proxy use off, including any proxy named by the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.Host.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxy.Port));
        curl_easy_setopt(curl, CURLOPT_NOPROXY, ""); // the environment's exceptions do not apply
        if (!proxy.User.isEmpty()) {
            // Basic authentication is sent only when a user name is set.
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.User.toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.Password.toUtf8().constData());
        }
    }
    return std::make_unique<THttpClient>(curl, headers);
}

} // namespace ovo
