#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace ovo::labd {

// One accepted connection, plain or TLS, as the HTTP library reads and writes it. Every wait
// ends at the current request's deadline, which does not move with each byte that arrives,
// and the head of a request is bounded in bytes and lines.
class TConnection : public httplib::Stream {
public:
    using TClock = std::chrono::steady_clock;

    // `listening` is the server's socket: once it is closed, no wait goes on.
    TConnection(int socket, int requestSeconds, const std::atomic<socket_t>& listening);
    ~TConnection() override;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // The first byte the client sends, without taking it; empty when none comes in time.
    std::optional<unsigned char> PeekFirstByte();
    // The TLS handshake, within the first request's deadline.
    bool StartTls(SSL_CTX* context);
    const SSL* Tls() const { return Ssl; }

    // Waits up to `seconds` for the next request to begin, then starts its deadline.
    bool BeginRequest(int seconds);
    // The head is in: the body gets its own time, by the length it announces (or the limit).
    void BeginBody(std::optional<std::uint64_t> length);
    // The request was read to its end, so the connection can carry another one.
    bool Reusable() const;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return Socket; }

private:
    bool Wait(short events, TClock::time_point deadline) const;
    // Waits for what the TLS layer asks for after `result`; false on a failure or the deadline.
    bool WaitForTls(int result, TClock::time_point deadline) const;
    bool Fill();
    ssize_t Receive(char* ptr, size_t size);

    int Socket;
    const std::atomic<socket_t>& Listening;
    SSL* Ssl = nullptr;
    int RequestSeconds;
    TClock::time_point Deadline;
    bool InHead = true;
    bool Broken = false;
    int HeadBytes = 0;
    int HeadLines = 0;
    std::optional<std::uint64_t> BodyLeft = 0; // empty: not known (chunked)
    char Buffer[16384];
    size_t Begin = 0;
    size_t End = 0;
};

} // namespace ovo::labd
