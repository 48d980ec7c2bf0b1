#pragma once

#include <httplib.h>

#include <QString>

namespace ovo::labd {

class TConnection;

// The HTTP server of the lab: plain and TLS on one port (the client asks for https on the
// address it otherwise uses with http), per-request deadlines, bounded heads, and bodies
// handed to the handler as raw bytes.
class TWireServer : public httplib::Server {
public:
    explicit TWireServer(int requestSeconds);
    ~TWireServer() override;

    // Serves TLS too: a connection whose first byte starts a TLS handshake gets it. False
    // when the certificate or key cannot be used.
    bool UseCertificate(const QString& certificate, const QString& key);
    // Plain connections are closed unanswered.
    void RefusePlain() { TlsOnly = true; }
    bool ServesTls() const { return Tls != nullptr; }
    bool ServesPlain() const { return !TlsOnly; }

    // Binds to the port (0: a free one) and answers it, or -1.
    int Bind(const std::string& host, int port);

    // The Content-Type the client sent; the library sees none, so it never parses a form
    // itself (it would lose the order of the parts and forgive what the wire check must see).
    static std::string ContentType(const httplib::Request& request);

private:
    bool process_and_close_socket(socket_t socket) override;
    void Serve(TConnection& connection);

    int RequestSeconds;
    SSL_CTX* Tls = nullptr;
    bool TlsOnly = false;
};

} // namespace ovo::labd
