/*
 * Adapts one accepted socket, plain or TLS, to the HTTP library's Stream interface. The socket is
 * set non-blocking, and every recv, send, SSL_accept, SSL_read and SSL_write that would block
 * waits in Wait, which polls against a deadline. BeginRequest and BeginBody must be called as each
 * request starts and as its head ends. They reset that deadline and switch read between counting
 * head bytes and lines and counting down the announced body. Any failure marks the connection
 * Broken, and Reusable then refuses it.
 */
#include "Connection.h"

#include "LabLimits.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ovo::labd {

namespace {

void AddressOf(int socket, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        // ip and port are left as they were when the address cannot be read; for a family other
        // than IPv4 or IPv6, ip becomes empty and port is unchanged.
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

std::chrono::seconds ByRate(std::uint64_t bytes)
{
    // At 64 KiB per second: 1 MiB adds 16 seconds, and the 128 MiB limit adds 2048.
    return std::chrono::seconds(bytes / std::uint64_t(MinBodyRate));
}

} // namespace

TConnection::TConnection(int socket, int requestSeconds, const std::atomic<socket_t>& listening)
    : Socket(socket)
    , Listening(listening)
    , RequestSeconds(requestSeconds)
    , Deadline(TClock::now() + std::chrono::seconds(requestSeconds))
{
    // Every wait is a poll with the deadline; no call may block past it.
    ::fcntl(Socket, F_SETFL, ::fcntl(Socket, F_GETFL) | O_NONBLOCK);
}

TConnection::~TConnection()
{
    if (Ssl) {
        SSL_shutdown(Ssl); // one close_notify; the peer's answer is not awaited
        SSL_free(Ssl);
    }
}

bool TConnection::Wait(short events, TClock::time_point deadline) const
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        // Polling in slices of at most a second lets a closed listening socket end the wait within
        // a second, even far from the deadline.
        if (left.count() <= 0 || Listening == INVALID_SOCKET)
            return false;
        pollfd wait{Socket, events, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready > 0)
            return true;
        // A timed-out slice (0) or an interrupted poll loops back so that the deadline and the
        // listening socket are checked again.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool TConnection::WaitForTls(int result, TClock::time_point deadline) const
{
    const int error = SSL_get_error(Ssl, result);
    if (error == SSL_ERROR_WANT_READ)
        return Wait(POLLIN, deadline);
    if (error == SSL_ERROR_WANT_WRITE)
        return Wait(POLLOUT, deadline);
    return false;
}

std::optional<unsigned char> TConnection::PeekFirstByte()
{
    unsigned char byte = 0;
    for (;;) {
        // MSG_PEEK leaves the byte in the socket, so the TLS handshake or the plain HTTP read
        // still sees it; 0 means the peer closed first.
        const ssize_t n = ::recv(Socket, &byte, 1, MSG_PEEK);
        if (n == 1)
            return byte;
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || !Wait(POLLIN, Deadline))
            return std::nullopt;
    }
}

bool TConnection::StartTls(SSL_CTX* context)
{
    Ssl = SSL_new(context);
    if (!Ssl || SSL_set_fd(Ssl, Socket) != 1)
        return false;
    for (;;) {
        // The error queue is cleared before each TLS call so that SSL_get_error reports this call
        // and not an earlier one.
        ERR_clear_error();
        const int rc = SSL_accept(Ssl);
        if (rc == 1)
            return true;
        if (!WaitForTls(rc, Deadline))
            return false;
    }
}

bool TConnection::BeginRequest(int seconds)
{
    // Bytes already buffered here or decrypted inside TLS begin a request without waiting; only an
    // empty connection waits for the given idle time.
    if (Begin == End && !(Ssl && SSL_pending(Ssl) > 0)
        && !Wait(POLLIN, TClock::now() + std::chrono::seconds(seconds)))
        return false;
    Deadline = TClock::now() + std::chrono::seconds(RequestSeconds);
    InHead = true;
    HeadBytes = 0;
    HeadLines = 0;
    BodyLeft = 0;
    return true;
}

void TConnection::BeginBody(std::optional<std::uint64_t> length)
{
    InHead = false;
    BodyLeft = length;
    // An unknown (chunked) length is granted the full body limit. Example: 1 MiB announced gets
    // RequestSeconds plus 16 seconds.
    const std::uint64_t expected = length ? *length : std::uint64_t(MaxBodyBytes);
    Deadline = TClock::now() + std::chrono::seconds(RequestSeconds)
               + ByRate(std::min(expected, std::uint64_t(MaxBodyBytes)));
}

bool TConnection::Reusable() const
{
    // An unknown body length never compares equal to 0, so a chunked request never leaves the
    // connection reusable.
    return !Broken && !InHead && BodyLeft == std::uint64_t(0);
}

ssize_t TConnection::Receive(char* ptr, size_t size)
{
    for (;;) {
        if (Ssl) {
            ERR_clear_error();
            const int n = SSL_read(Ssl, ptr, int(std::min<size_t>(size, INT32_MAX)));
            if (n > 0)
                return n;
            // A clean TLS close_notify from the peer is reported as end of stream (0), not as an
            // error.
            if (SSL_get_error(Ssl, n) == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!WaitForTls(n, Deadline))
                return -1;
        } else {
            const ssize_t n = ::recv(Socket, ptr, size, 0);
            if (n >= 0)
                return n;
            if ((errno != EAGAIN && errno != EINTR) || !Wait(POLLIN, Deadline))
                return -1;
        }
    }
}

bool TConnection::Fill()
{
    const ssize_t n = Receive(Buffer, sizeof Buffer);
    // End of stream and errors both return false, and read then marks the connection Broken.
    if (n <= 0)
        return false;
    Begin = 0;
    End = size_t(n);
    return true;
}

bool TConnection::is_readable() const
{
    return Begin < End || (Ssl && SSL_pending(Ssl) > 0) || Wait(POLLIN, Deadline);
}

bool TConnection::is_writable() const
{
    return Wait(POLLOUT, TClock::now() + std::chrono::seconds(WriteSeconds));
}

ssize_t TConnection::read(char* ptr, size_t size)
{
    if (Broken)
        return -1;
    if (Begin == End && !Fill()) {
        Broken = true;
        return -1;
    }
    size_t n = std::min(size, End - Begin);
    if (InHead) {
        // The library reads the head byte by byte; each one counts against its bounds.
        n = 1;
        if (Buffer[Begin] == '\n')
            ++HeadLines;
        // With the limits, the 16385th head byte or the 101st line break ends the connection.
        if (++HeadBytes > MaxHeadBytes || HeadLines > MaxHeadLines) {
            Broken = true;
            return -1;
        }
    } else if (BodyLeft) {
        *BodyLeft -= std::min<std::uint64_t>(*BodyLeft, n);
    }
    std::copy_n(Buffer + Begin, n, ptr);
    Begin += n;
    return ssize_t(n);
}

ssize_t TConnection::write(const char* ptr, size_t size)
{
    // The deadline is set once for the whole buffer: WriteSeconds plus its length at MinBodyRate,
    // however many partial writes it takes.
    const auto deadline = TClock::now() + std::chrono::seconds(WriteSeconds) + ByRate(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = -1;
        bool wait = false; // the connection can take more later
        if (Ssl) {
            ERR_clear_error();
            n = SSL_write(Ssl, ptr + done, int(std::min<size_t>(size - done, INT32_MAX)));
            // For TLS, any result of 0 or less is judged by SSL_get_error; only a WANT_READ or
            // WANT_WRITE that becomes ready lets the loop try again.
            wait = n <= 0 && WaitForTls(int(n), deadline);
        } else {
            n = ::send(Socket, ptr + done, size - done, MSG_NOSIGNAL);
            wait = n < 0 && (errno == EAGAIN || errno == EINTR) && Wait(POLLOUT, deadline);
        }
        if (n > 0) {
            done += size_t(n);
        } else if (!wait) {
            Broken = true;
            return -1;
        }
    }
    return ssize_t(size);
}

void TConnection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    AddressOf(Socket, true, ip, port);
}

void TConnection::get_local_ip_and_port(std::string& ip, int& port) const
{
    AddressOf(Socket, false, ip, port);
}

} // namespace ovo::labd
