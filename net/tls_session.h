#pragma once

// The client side of TLS on one connected socket handle, on OpenSSL 3.
// TWSocket drives it (TWSocket::StartTls); it does no waiting and fires no
// events of its own: every call returns at once with what happened, and the
// socket turns that into its events.
//
// The contract, in short:
// - A certificate is accepted when it verifies against the trust store (the
//   system's unless a test gives its own), its dates hold and it names the
//   host (a DNS name, a dotted address or an IPv6 literal); or when its
//   SHA-256 fingerprint is exactly the one the caller says the user trusted
//   for this server. Nothing
//   else is ever accepted: the handshake fails and CertificateProblems() names
//   why (expired, wrong host name, unknown issuer, self-signed).
// - A handshake that resumes a session (Resumption() of an earlier connection)
//   inherits that connection's trust; no certificate is shown then.
// - A resumed handshake (TLS 1.3) still agrees on a new key, in the group
//   the server agreed on for the session: that group is offered first, the
//   others behind it as before, so no HelloRetryRequest costs a round trip
//   and a key made in vain.
// - The session to resume from is the latest the server handed over. With
//   TLS 1.3 it comes after the handshake, in the first records read, so a
//   caller that opens a second connection must first have read from this one.
// - Bytes go to the system with send(MSG_NOSIGNAL) and come from recv, both
//   without waiting; a peer that closes the TCP connection without TLS's
//   close_notify is told apart from an orderly end (Outcome::cutShort).
//
// Typical use (TWSocket does this):
//   TlsSession tls(fd, settings);
//   while (tls.Handshake() == TlsSession::Outcome::wantRead) wait for readable;
//   tls.Write(...); tls.Read(...); tls.SendCloseNotify();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct ssl_session_st;

namespace net {

// The CA certificates a client checks servers against. Shared by every
// connection that uses it; immutable once made.
class TlsTrustStore {
public:
    // The system's store (OpenSSL's default certificate paths).
    static std::shared_ptr<const TlsTrustStore> System();
    // Only the CA certificates of one PEM file, instead of the system's: a
    // private CA for tests. Throws ESocketException when the file gives none.
    static std::shared_ptr<const TlsTrustStore> FromCaFile(const std::string& path);

    ~TlsTrustStore();
    TlsTrustStore(const TlsTrustStore&) = delete;
    TlsTrustStore& operator=(const TlsTrustStore&) = delete;

    ssl_ctx_st* Context() const { return context_; }

private:
    explicit TlsTrustStore(ssl_ctx_st* context) : context_(context) {}
    ssl_ctx_st* context_;
};

// How the peer's certificate came to be accepted.
enum class TlsTrust : std::uint8_t {
    verified,       // the trust store, the host name and the dates agree
    trustedByUser,  // the fingerprint the user trusted for this server
};

// A session a later connection to the same server may resume (the control
// connection's, for every data connection), with the key-exchange group the
// server agreed on when it was made (an OpenSSL NID, 0 for none): a
// resumption offers that group first, so that its one key share is the one
// the server takes. Opaque; keep it by shared_ptr.
class TlsResumption {
public:
    TlsResumption(ssl_session_st* session, TlsTrust trust, int group)
        : session_(session), trust_(trust), group_(group) {}
    ~TlsResumption();
    TlsResumption(const TlsResumption&) = delete;
    TlsResumption& operator=(const TlsResumption&) = delete;

    ssl_session_st* Session() const { return session_; }
    TlsTrust Trust() const { return trust_; }
    int Group() const { return group_; }

private:
    ssl_session_st* session_;
    TlsTrust trust_;
    int group_;
};

struct TlsClientSettings {
    // The server's name as the user gave it: checked against the certificate
    // and, unless it is an address (dotted IPv4 or an IPv6 literal), sent as
    // the server name (SNI).
    std::string hostName;
    // A certificate fingerprint the user trusted for this server (the form of
    // TlsCertificate::fingerprint); empty for none.
    std::string trustedFingerprint;
    // The session to resume; null for a full handshake.
    std::shared_ptr<const TlsResumption> resume;
    // Null: the system's store.
    std::shared_ptr<const TlsTrustStore> trust;
};

// The server certificate as a person checks it.
struct TlsCertificate {
    std::string subject;  // "CN=ftp.example.org,O=Example"
    std::string issuer;
    std::string validFrom;  // "Dec 21 01:51:14 2026 GMT"
    std::string validUntil;
    std::string fingerprint;  // SHA-256, upper-case hex pairs joined by ':'
};

// What the handshake agreed on.
struct TlsConnectionInfo {
    std::string protocol;  // "TLS 1.3"
    std::string cipher;    // "TLS_AES_256_GCM_SHA384" (the standard name)
    TlsTrust trust = TlsTrust::verified;
    bool resumed = false;
};

class TlsSession {
public:
    enum class Outcome : std::uint8_t {
        done,       // the call did its work (Handshake: the connection is secured)
        wantRead,   // wait until the handle is readable, then call again
        wantWrite,  // wait until the handle is writable, then call again
        closed,     // the peer sent close_notify: an orderly end
        cutShort,   // the TCP connection ended without close_notify
        failed,     // an error: Error() and ErrorText() tell which
    };

    struct Io {
        std::size_t count = 0;  // bytes written or read
        Outcome outcome = Outcome::done;
    };

    // Binds a client to the connected handle (which stays the caller's).
    // Throws ESocketException when OpenSSL refuses.
    TlsSession(int handle, const TlsClientSettings& settings);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake as far as it goes without waiting.
    Outcome Handshake();
    bool Established() const { return established_; }

    // Encrypts and hands over as much of data as the system takes now; count
    // is what was handed over whole. After wantWrite, call again with the
    // bytes from data + count on (they may have moved).
    Io Write(const char* data, std::size_t length);
    // Decrypts up to size bytes. Outcome done with count 0 does not occur.
    Io Read(char* buffer, std::size_t size);
    // Whether application data is there to read (done), or why not.
    Outcome Peek();
    // Decrypted or buffered bytes are waiting inside the session, so a
    // readable handle is no longer the only sign of data.
    bool HasPending() const;

    // Sends close_notify once: done when it was handed to the system (also
    // when it had gone before), wantWrite when the system would not take it
    // now (call again once the handle is writable), failed when the
    // handshake never ended or the connection has broken.
    Outcome SendCloseNotify();

    // After Outcome::failed: a socket error number (TLS_E_... or a Winsock
    // number) and a text for people that names the cause.
    std::uint16_t Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

    // The server's certificate once the handshake saw it (also after a
    // handshake that failed on it); empty fields before that or on resumption.
    const TlsCertificate& PeerCertificate() const { return peer_; }
    // Why the certificate did not verify, each as a short text ("the
    // certificate has expired"); empty when it verified.
    const std::vector<std::string>& CertificateProblems() const { return problems_; }

    // Valid once Established().
    TlsConnectionInfo Info() const;
    // The latest resumable session the server gave this connection; null
    // until one came.
    std::shared_ptr<const TlsResumption> Resumption() const { return resumption_; }

private:
    friend struct TlsCallbacks;

    Outcome Classify(int result, const char* what);
    void Fail(std::uint16_t error, std::string text);

    ssl_st* ssl_ = nullptr;
    std::shared_ptr<const TlsTrustStore> store_;
    std::string hostName_;
    std::string trustedFingerprint_;
    bool established_ = false;
    bool trustedByUser_ = false;
    bool resumedTrustedByUser_ = false;
    bool closeNotifySent_ = false;
    std::uint16_t error_ = 0;
    std::string errorText_;
    TlsCertificate peer_;
    std::vector<std::string> problems_;
    std::shared_ptr<const TlsResumption> resumption_;
    // Kept by the transport: the end of the TCP stream and the last errno.
    bool eofSeen_ = false;
    int lastErrno_ = 0;
};

}  // namespace net
