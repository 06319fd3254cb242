#pragma once

// The TLS server end of a connection under test: blocking OpenSSL on a plain
// loopback socket, with a server-side session cache so that a client's second
// connection can resume its first (TLS 1.2 session ids and TLS 1.3 tickets).
// Run its blocking calls on a thread of the test while the event loop turns.

#include "tests/support/scripted_server/plain_peer.h"
#include "tests/support/tls/test_pki.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace testsupport {

class TlsPeerConnection {
public:
    TlsPeerConnection(ssl_ctx_st* context, UniqueFd fd);
    ~TlsPeerConnection();
    TlsPeerConnection(TlsPeerConnection&&) noexcept;
    TlsPeerConnection& operator=(TlsPeerConnection&&) = delete;

    // The server side of the handshake; false (with ErrorText) when it failed,
    // for example because the client refused the certificate.
    bool Handshake();
    const std::string& ErrorText() const { return error_; }
    bool Reused() const;
    std::string Protocol() const;
    // The server name (SNI) the client sent; empty when it sent none.
    std::string ServerName() const;
    // The ClientHellos the handshake read: 2 when a HelloRetryRequest asked
    // the client for a key share of another group.
    int ClientHellos() const { return *clientHellos_; }

    void Write(std::string_view bytes);
    // One line without its CR LF; empty at the end of the stream.
    std::string ReadLine();
    // Reads until the client ends the connection; closeNotify tells whether
    // it sent close_notify first.
    struct Received {
        std::string bytes;
        bool closeNotify = false;
    };
    Received ReadToEnd();
    // close_notify, then the TCP close.
    void CloseOrderly();
    // The TCP close alone: the stream looks cut short.
    void CloseWithoutNotify();

private:
    ssl_st* ssl_;
    UniqueFd fd_;
    std::string error_;
    std::unique_ptr<int> clientHellos_;  // where OpenSSL's message callback counts, also after a move
};

class TlsPeerListener {
public:
    // maxVersion: 0 for any, else TLS1_2_VERSION or TLS1_3_VERSION; groups:
    // the key-exchange groups the server accepts (OpenSSL's list form,
    // "P-256"), null for OpenSSL's own.
    explicit TlsPeerListener(const TestCertificate& certificate, int maxVersion = 0, const char* groups = nullptr);
    ~TlsPeerListener();
    TlsPeerListener(const TlsPeerListener&) = delete;
    TlsPeerListener& operator=(const TlsPeerListener&) = delete;

    std::uint16_t Port() const { return listener_.Port(); }
    std::string PortText() const { return listener_.PortText(); }
    // Waits for a TCP peer (the handshake is the caller's: Handshake()).
    TlsPeerConnection Accept();
    // Connects to a client listening on port and plays the TLS server there
    // (the client's active-mode data connection).
    TlsPeerConnection ConnectTo(std::uint16_t port);

private:
    ssl_ctx_st* context_;
    PlainListener listener_;
};

}  // namespace testsupport
