/*
 * An httplib server that serves each accepted socket itself. It peeks at the first byte to choose
 * TLS or plain, then serves up to KeepAliveRequests requests on the connection through the
 * library's process_request, with TConnection applying the deadlines. The constructor sets a
 * thread pool of Workers, the body limit and keep-alive. UseCertificate must run before serving
 * for TLS to be offered. Each request's Content-Type header is moved under ClientContentType, so
 * the library never parses a form, and ContentType reads it back.
 */
#include "WireServer.h"

#include "Connection.h"
#include "LabLimits.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

namespace ovo::labd {

namespace {

// The header under which the client's own Content-Type is kept for the handlers.
const char* const ClientContentType = "X-Ovo-Content-Type";
// The TLS record type of a handshake, which opens every TLS connection.
constexpr unsigned char TlsHandshake = 0x16;

} // namespace

TWireServer::TWireServer(int requestSeconds)
    : RequestSeconds(requestSeconds)
{
    // Each task queue the library asks for is a pool of Workers threads.
    new_task_queue = [] { return new httplib::ThreadPool(Workers); };
    set_payload_max_length(size_t(MaxBodyBytes));
    set_keep_alive_max_count(KeepAliveRequests);
    // An answer must not wait for the client's delayed acknowledgement on a kept connection.
    set_tcp_nodelay(true);
}

TWireServer::~TWireServer()
{
    // SSL_CTX_free does nothing with a null context, so a server without TLS is fine here.
    SSL_CTX_free(Tls);
}

bool TWireServer::UseCertificate(const QString& certificate, const QString& key)
{
    // A second call replaces the earlier context.
    SSL_CTX_free(Tls);
    Tls = SSL_CTX_new(TLS_server_method());
    if (!Tls)
        return false;
    // TLS 1.2 at least, with compression turned off.
    SSL_CTX_set_min_proto_version(Tls, TLS1_2_VERSION);
    SSL_CTX_set_options(Tls, SSL_OP_NO_COMPRESSION);
    // A partial write may be retried with its buffer at a different address.
    SSL_CTX_set_mode(Tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const QByteArray certificatePath = QFile::encodeName(certificate);
    const QByteArray keyPath = QFile::encodeName(key);
    // The chain file, the PEM key and their match must all succeed. Any failure frees the context,
    // so ServesTls turns false.
    if (SSL_CTX_use_certificate_chain_file(Tls, certificatePath.constData()) != 1
        || SSL_CTX_use_PrivateKey_file(Tls, keyPath.constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(Tls) != 1) {
        SSL_CTX_free(Tls);
        Tls = nullptr;
        return false;
    }
    return true;
}

int TWireServer::Bind(const std::string& host, int port)
{
    if (port == 0)
        port = bind_to_any_port(host);
    else if (!bind_to_port(host, port))
        return -1;
    // The library listens with a queue of five; a burst of clients beyond that would wait
    // seconds for their connection to be taken again.
    if (port > 0)
        ::listen(svr_sock_, SOMAXCONN);
    // For a fixed port this is the port or -1. For port 0 it is whatever bind_to_any_port
    // returned.
    return port;
}

std::string TWireServer::ContentType(const httplib::Request& request)
{
    return request.get_header_value(ClientContentType);
}

// The socket is shut down and closed only after the TConnection is destroyed, and the result is
// always true.
bool TWireServer::process_and_close_socket(socket_t socket)
{
    {
        TConnection connection(socket, RequestSeconds, svr_sock_);
        Serve(connection);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return true;
}

void TWireServer::Serve(TConnection& connection)
{
    const std::optional<unsigned char> first = connection.PeekFirstByte();
    // A connection that sends nothing is closed unanswered.
    if (!first)
        return;
    // TLS starts only when a certificate is loaded and the first byte is a handshake. Under
    // TlsOnly every other connection closes, including all of them when no certificate is loaded.
    if (Tls && *first == TlsHandshake) {
        if (!connection.StartTls(Tls))
            return;
    } else if (TlsOnly) {
        return;
    }
    // Given to process_request for each request. A client-sent ClientContentType header is dropped
    // first, so only the renamed Content-Type can fill it, and every Content-Type header is then
    // moved under that name.
    const auto setup = [&connection](httplib::Request& request) {
        request.ssl = connection.Tls();
        request.headers.erase(ClientContentType);
        for (auto type = request.headers.find("Content-Type"); type != request.headers.end();
             type = request.headers.find("Content-Type")) {
            auto node = request.headers.extract(type);
            node.key() = ClientContentType;
            request.headers.insert(std::move(node));
        }
        // Transfer-Encoding wins and leaves the length unknown. Otherwise Content-Length gives it,
        // and with neither header the body is 0 bytes.
        std::optional<std::uint64_t> length = 0;
        if (request.has_header("Transfer-Encoding"))
            length.reset();
        else if (request.has_header("Content-Length"))
            length = request.get_header_value<std::uint64_t>("Content-Length");
        connection.BeginBody(length);
    };
    // Ends as soon as the listening socket is invalid, as it is once the server stops. The first
    // request gets RequestSeconds, later ones KeepAliveSeconds.
    for (int served = 0; served < KeepAliveRequests && svr_sock_ != INVALID_SOCKET; ++served) {
        if (!connection.BeginRequest(served == 0 ? RequestSeconds : KeepAliveSeconds))
            return;
        bool closed = false;
        // The last allowed request is flagged so that the library closes the connection after it.
        const bool last = served + 1 == KeepAliveRequests;
        if (!process_request(connection, last, closed, setup) || closed || !connection.Reusable())
            return;
    }
}

} // namespace ovo::labd
