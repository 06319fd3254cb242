/*
 * Plays a TLS server over blocking sockets with OpenSSL. A TlsPeerListener owns one context with
 * the certificate and session cache; Accept() and ConnectTo() both wrap a socket in a
 * TlsPeerConnection on that context, so a session begun on one connection can resume on another.
 * The caller runs Handshake() first, then reads and writes, then picks one of the two ways to
 * close.
 */
#include "tests/support/tls/tls_peer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>
#include <utility>

namespace testsupport {
namespace {

// Reports the oldest queued error and drops the rest, since a leftover entry could mislead a later
// SSL_get_error on this thread.
std::string OpenSslError() {
    char text[256] = "";
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return text;
}

void SetTimeouts(int fd) {
    // Whole seconds only, so kPeerWaitMs must be at least 1000: a zero timeout would mean waiting
    // forever.
    const timeval wait{kPeerWaitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

void CountClientHellos(int written, int, int contentType, const void* message, std::size_t length, SSL*,
                       void* count) {
    // written is 0 for messages received, and the first byte of a handshake message is its type.
    if (!written && contentType == SSL3_RT_HANDSHAKE && length > 0 &&
        *static_cast<const unsigned char*>(message) == SSL3_MT_CLIENT_HELLO)
        ++*static_cast<int*>(count);
}

}  // namespace

TlsPeerConnection::TlsPeerConnection(ssl_ctx_st* context, UniqueFd fd)
    : ssl_(SSL_new(context)), fd_(std::move(fd)), clientHellos_(std::make_unique<int>(0)) {
    SetTimeouts(fd_.Get());
    // SSL_set_fd leaves ownership of the descriptor with fd_, so SSL_free does not close it.
    SSL_set_fd(ssl_, fd_.Get());
    SSL_set_msg_callback(ssl_, CountClientHellos);
    SSL_set_msg_callback_arg(ssl_, clientHellos_.get());
}

TlsPeerConnection::TlsPeerConnection(TlsPeerConnection&& other) noexcept
    : ssl_(std::exchange(other.ssl_, nullptr)),
      fd_(std::move(other.fd_)),
      error_(std::move(other.error_)),
      clientHellos_(std::move(other.clientHellos_)) {}

TlsPeerConnection::~TlsPeerConnection() {
    SSL_free(ssl_);
}

bool TlsPeerConnection::Handshake() {
    if (SSL_accept(ssl_) == 1) return true;
    error_ = OpenSslError();
    return false;
}

bool TlsPeerConnection::Reused() const {
    return SSL_session_reused(ssl_) == 1;
}

std::string TlsPeerConnection::Protocol() const {
    return SSL_get_version(ssl_);
}

std::string TlsPeerConnection::ServerName() const {
    const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    return name ? name : "";
}

void TlsPeerConnection::Write(std::string_view bytes) {
    std::size_t written = 0;
    // Partial writes are not enabled, so success means that all bytes were written and the count
    // needs no check.
    if (!bytes.empty() && SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1)
        throw std::runtime_error("TLS peer: write failed: " + OpenSslError());
}

// Reads byte by byte so that what follows the newline stays for the next read. An error or timeout
// also ends the line and returns what came so far; "USER a\r\n" gives "USER a".
std::string TlsPeerConnection::ReadLine() {
    std::string line;
    char c;
    std::size_t count = 0;
    while (SSL_read_ex(ssl_, &c, 1, &count) == 1 && c != '\n') line += c;
    ERR_clear_error();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TlsPeerConnection::Received TlsPeerConnection::ReadToEnd() {
    Received received;
    char buffer[65536];
    for (;;) {
        std::size_t count = 0;
        const int result = SSL_read_ex(ssl_, buffer, sizeof buffer, &count);
        if (result == 1) {
            received.bytes.append(buffer, count);
            continue;
        }
        // Only close_notify yields SSL_ERROR_ZERO_RETURN; a bare TCP close, a reset or a timeout
        // gives another code. Ask before clearing the queue, because SSL_get_error consults it.
        received.closeNotify = SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN;
        ERR_clear_error();
        return received;
    }
}

void TlsPeerConnection::CloseOrderly() {
    // A single call sends close_notify without waiting for the client's own.
    SSL_shutdown(ssl_);
    ERR_clear_error();
    fd_ = UniqueFd();
}

void TlsPeerConnection::CloseWithoutNotify() {
    SSL_set_quiet_shutdown(ssl_, 1);
    fd_ = UniqueFd();
}

TlsPeerListener::TlsPeerListener(const TestCertificate& certificate, int maxVersion, const char* groups)
    : context_(SSL_CTX_new(TLS_server_method())) {
    if (SSL_CTX_use_certificate_chain_file(context_, certificate.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed by hand
        // here and below.
        SSL_CTX_free(context_);
        throw std::runtime_error("TLS peer: cannot load " + certificate.certificate + ": " + OpenSslError());
    }
    if (maxVersion != 0) SSL_CTX_set_max_proto_version(context_, maxVersion);
    if (groups && SSL_CTX_set1_groups_list(context_, groups) != 1) {
        SSL_CTX_free(context_);
        throw std::runtime_error(std::string("TLS peer: cannot accept the groups ") + groups + ": " + OpenSslError());
    }
    static const unsigned char kSessionContext[] = "dravik-tls-peer";
    // OpenSSL resumes a session only under the same id context; the terminating null is left out
    // of the length.
    SSL_CTX_set_session_id_context(context_, kSessionContext, sizeof kSessionContext - 1);
    SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_SERVER);
}

TlsPeerListener::~TlsPeerListener() {
    SSL_CTX_free(context_);
}

TlsPeerConnection TlsPeerListener::Accept() {
    return TlsPeerConnection(context_, listener_.Accept());
}

TlsPeerConnection TlsPeerListener::ConnectTo(std::uint16_t port) {
    // The qualification is needed: a plain ConnectTo would find this member instead of the free
    // function.
    return TlsPeerConnection(context_, testsupport::ConnectTo(port));
}

}  // namespace testsupport
