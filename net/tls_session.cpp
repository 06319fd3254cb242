/*
 * Runs a TLS client over a connected, non-waiting socket by placing a custom BIO between OpenSSL
 * and send/recv. A trust store owns the SSL_CTX; each TlsSession makes its SSL from it and
 * registers itself as app data, which is how the callbacks find the session again. During the
 * handshake Verify records the certificate and its problems, and NewSession keeps what a later
 * connection can resume. The BIO hooks leave the end of the stream and hard errno values in the
 * session, and Classify combines them with OpenSSL's own result into an Outcome.
 */
#include "net/tls_session.h"

#include "net/socket_address.h"
#include "net/socket_errors.h"
#include "net/wsocket.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

namespace net {

// The hooks OpenSSL calls back into; a friend of TlsSession.
struct TlsCallbacks {
    // The pointer is the one the TlsSession constructor stores. It stays right because a session
    // can be neither copied nor moved.
    static TlsSession* Of(SSL* ssl) { return static_cast<TlsSession*>(SSL_get_app_data(ssl)); }
    static int Verify(int preverified, X509_STORE_CTX* store);
    static int NewSession(SSL* ssl, SSL_SESSION* session);
    static int BioWrite(BIO* bio, const char* data, int length);
    static int BioRead(BIO* bio, char* buffer, int size);
    static long BioCtrl(BIO* bio, int command, long number, void* pointer);
};

namespace {

// Takes the most recent error and empties the thread's whole queue, since SSL_get_error looks at
// that queue and a leftover entry would distort the next call's result. Empty when nothing was
// queued.
std::string OpenSslErrorText() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Takes ownership of the BIO. The data pointer leads into the BIO's own memory, so the text is
// copied before the BIO is freed.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(std::max(length, 0L)));
    BIO_free(bio);
    return text;
}

// Clearing ASN1_STRFLGS_ESC_MSB keeps bytes above 127 as they are, so an accented name stays
// readable instead of turning into \XX escapes.
std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return BioText(bio);
}

std::string TimeText(const ASN1_TIME* time) {
    BIO* bio = BIO_new(BIO_s_mem());
    ASN1_TIME_print(bio, time);
    return BioText(bio);
}

// Verify compares this text as a plain string, so case and separators matter: bytes 0x0A 0xF3 give
// "0A:F3", and a full SHA-256 gives 95 characters. A failed digest gives an empty text, which
// Verify never takes as a match.
std::string Sha256Fingerprint(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

TlsCertificate DescribeCertificate(const X509* certificate) {
    // The values fill TlsCertificate by position, and all its fields are strings: a changed field
    // order there would swap them without a compile error.
    return {NameText(X509_get_subject_name(certificate)), NameText(X509_get_issuer_name(certificate)),
            TimeText(X509_get0_notBefore(certificate)), TimeText(X509_get0_notAfter(certificate)),
            Sha256Fingerprint(certificate)};
}

// Related codes share one text on purpose: Verify drops repeated texts, so an unknown issuer
// reported under two codes is listed once.
std::string ProblemText(int verifyError) {
    switch (verifyError) {
        case X509_V_ERR_CERT_HAS_EXPIRED: return "the certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID: return "the certificate is not valid yet";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return "the certificate is for another host name";
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return "the certificate's issuer is unknown";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return "the certificate is self-signed";
        default: return std::string("the certificate did not verify: ") + X509_verify_cert_error_string(verifyError);
    }
}

std::string JoinProblems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    return text;
}

// OpenSSL's own socket transport writes with write(2), which raises SIGPIPE
// on a closed connection; this one sends with MSG_NOSIGNAL and keeps the end
// of the stream and the errno for the session.
BIO_METHOD* TransportMethod() {
    // Built on first use, once even with several threads, and kept for the life of the process, as
    // the BIOs made from it point to it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "dravik socket");
        BIO_meth_set_write(m, TlsCallbacks::BioWrite);
        BIO_meth_set_read(m, TlsCallbacks::BioRead);
        BIO_meth_set_ctrl(m, TlsCallbacks::BioCtrl);
        // OpenSSL refuses to read or write through a BIO that is not marked as initialised, so
        // each new one is marked here.
        BIO_meth_set_create(m, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

// What the BIO hooks need to know, one per session: the TlsSession constructor allocates it and
// the destructor deletes it. The handle is borrowed and not closed with it.
struct Transport {
    int handle;
    TlsSession* session;
};

// The groups OpenSSL 3.0 offers by default, in its order: what a resumption
// offers behind the group the server agreed on before.
constexpr std::array kDefaultGroups{NID_X25519,    NID_X9_62_prime256v1, NID_X448,     NID_secp521r1,
                                    NID_secp384r1, NID_ffdhe2048,        NID_ffdhe3072, NID_ffdhe4096,
                                    NID_ffdhe6144, NID_ffdhe8192};

// OpenSSL sends a key share for the first group it offers only; a server
// that prefers another answers with a HelloRetryRequest, a round trip and a
// second key share. A resumption knows the server's choice: it goes first.
void OfferFirst(SSL* ssl, int group) {
    std::array groups = kDefaultGroups;
    const auto agreed = std::find(groups.begin(), groups.end(), group);
    if (agreed == groups.end()) return;  // none, or one we would not offer: OpenSSL's own order
    // Moves the agreed group to the front and shifts those before it back by one: with secp384r1
    // agreed, X25519, P-256, X448, P-521, P-384 becomes P-384, X25519, P-256, X448, P-521, and the
    // rest stay in place.
    std::rotate(groups.begin(), agreed, agreed + 1);
    SSL_set1_groups(ssl, groups.data(), static_cast<long>(groups.size()));
}

SSL_CTX* NewClientContext() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) throw ESocketException("TLS: cannot set up OpenSSL: " + OpenSslErrorText());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // Partial writes let SSL_write_ex report the records already handed over, which
    // TlsSession::Write adds up. The moving-buffer mode lets a retry pass the same bytes from
    // another address; without it OpenSSL rejects such a retry.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, TlsCallbacks::Verify);
    // Sessions are kept per connection (TlsResumption), never in a cache
    // that could hand one server's session to another.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // OpenSSL calls this hook only while client session caching is on, which is why the mode above
    // includes SSL_SESS_CACHE_CLIENT although nothing is stored in the cache.
    SSL_CTX_sess_set_new_cb(context, TlsCallbacks::NewSession);
    return context;
}

}  // namespace

// ---- Trust stores

std::shared_ptr<const TlsTrustStore> TlsTrustStore::System() {
    static std::once_flag once;
    static std::shared_ptr<const TlsTrustStore> store;
    // If NewClientContext throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        SSL_CTX* context = NewClientContext();
        SSL_CTX_set_default_verify_paths(context);
        store.reset(new TlsTrustStore(context));
    });
    return store;
}

std::shared_ptr<const TlsTrustStore> TlsTrustStore::FromCaFile(const std::string& path) {
    SSL_CTX* context = NewClientContext();
    // The default paths are not loaded here, so the file's certificates are the only ones trusted.
    // The constructor has not taken the context yet, so the failure path frees it.
    if (SSL_CTX_load_verify_locations(context, path.c_str(), nullptr) != 1) {
        SSL_CTX_free(context);
        throw ESocketException("TLS: cannot read CA certificates from " + path + ": " + OpenSslErrorText());
    }
    return std::shared_ptr<const TlsTrustStore>(new TlsTrustStore(context));
}

TlsTrustStore::~TlsTrustStore() {
    SSL_CTX_free(context_);
}

// Gives back the session reference that NewSession kept by returning 1.
TlsResumption::~TlsResumption() {
    SSL_SESSION_free(session_);
}

// ---- OpenSSL's callbacks

int TlsCallbacks::Verify(int preverified, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsSession* session = Of(ssl);
    const X509* leaf = X509_STORE_CTX_get0_cert(store);
    // The leaf is taken even when the call concerns an issuer further up, so the fingerprint
    // compared below is always that of the server's own certificate.
    if (session->peer_.fingerprint.empty() && leaf) session->peer_ = DescribeCertificate(leaf);
    if (preverified) return 1;
    const std::string problem = ProblemText(X509_STORE_CTX_get_error(store));
    if (std::find(session->problems_.begin(), session->problems_.end(), problem) == session->problems_.end())
        session->problems_.push_back(problem);
    // A match overrides every problem, yet the problems stay listed. A certificate that verifies
    // by itself never gets here and counts as verified even when its fingerprint was given.
    if (!session->trustedFingerprint_.empty() && session->trustedFingerprint_ == session->peer_.fingerprint) {
        session->trustedByUser_ = true;
        return 1;
    }
    return 0;
}

// Each new session replaces the last; connections still holding the older one keep it alive
// through their shared_ptr. After a resumption the trust comes from the session resumed, since
// Verify did not run; otherwise a certificate the user trusted would turn into a verified one.
int TlsCallbacks::NewSession(SSL* ssl, SSL_SESSION* sslSession) {
    TlsSession* session = Of(ssl);
    const bool byUser = SSL_session_reused(ssl) ? session->resumedTrustedByUser_ : session->trustedByUser_;
    session->resumption_ = std::make_shared<TlsResumption>(
        sslSession, byUser ? TlsTrust::trustedByUser : TlsTrust::verified, SSL_get_negotiated_group(ssl));
    return 1;  // the session is ours now
}

int TlsCallbacks::BioWrite(BIO* bio, const char* data, int length) {
    auto* transport = static_cast<Transport*>(BIO_get_data(bio));
    // A retry flag left from an earlier call would make a hard error look like a wait for room.
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n =
            ::send(transport->handle, data, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        // A full send buffer becomes SSL_ERROR_WANT_WRITE through the retry flag. Other errors are
        // saved at once, because later calls may overwrite errno before Classify reads it.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_write(bio);
        else
            transport->session->lastErrno_ = errno;
        return -1;
    }
}

int TlsCallbacks::BioRead(BIO* bio, char* buffer, int size) {
    auto* transport = static_cast<Transport*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = ::recv(transport->handle, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) {
            // OpenSSL does not report a bare end of stream as an orderly close; this mark lets
            // Classify name it cutShort.
            transport->session->eofSeen_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            BIO_set_retry_read(bio);
        else
            transport->session->lastErrno_ = errno;
        return -1;
    }
}

long TlsCallbacks::BioCtrl(BIO*, int command, long, void*) {
    // OpenSSL flushes the BIO after its handshake messages and needs success to go on; send has
    // already passed the bytes on, so there is nothing to do.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// ---- The session

TlsSession::TlsSession(int handle, const TlsClientSettings& settings)
    : store_(settings.trust ? settings.trust : TlsTrustStore::System()),
      hostName_(settings.hostName),
      trustedFingerprint_(settings.trustedFingerprint) {
    ssl_ = SSL_new(store_->Context());
    BIO* bio = ssl_ ? BIO_new(TransportMethod()) : nullptr;
    // Covers a failure of either allocation, as bio is also null when SSL_new failed. The
    // destructor does not run when a constructor throws, so ssl_ is freed here; SSL_free accepts
    // null.
    if (!bio) {
        SSL_free(ssl_);
        throw ESocketException("TLS: cannot start a session: " + OpenSslErrorText());
    }
    BIO_set_data(bio, new Transport{handle, this});
    // One BIO serves both directions, and SSL_set_bio takes over its single reference, so SSL_free
    // releases it.
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_app_data(ssl_, this);
    SSL_set_connect_state(ssl_);
    // An address is checked as one and never sent as the server name: SNI
    // carries host names only (RFC 6066, section 3).
    if (ParseIpAddress(hostName_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), hostName_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, hostName_.c_str());
        // Without this the chain alone would be checked, and a valid certificate for any other
        // host would pass.
        SSL_set1_host(ssl_, hostName_.c_str());
    }
    if (settings.resume) {
        // OpenSSL spends a TLS 1.3 session on its first resumption; every
        // data connection resumes the control connection's, so each gets a
        // copy.
        SSL_SESSION* copy = SSL_SESSION_dup(settings.resume->Session());
        // SSL_set_session takes a reference of its own, so the copy is released right after. If
        // the server declines to resume, a full handshake runs with Verify, and
        // resumedTrustedByUser_ is then ignored.
        SSL_set_session(ssl_, copy);
        SSL_SESSION_free(copy);
        resumedTrustedByUser_ = settings.resume->Trust() == TlsTrust::trustedByUser;
        OfferFirst(ssl_, settings.resume->Group());
    }
}

TlsSession::~TlsSession() {
    // The Transport must be reached before SSL_free, which frees the BIO holding the pointer. No
    // close_notify is sent here and the handle stays open.
    BIO* bio = SSL_get_rbio(ssl_);
    delete static_cast<Transport*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    SSL_free(ssl_);
}

TlsSession::Outcome TlsSession::Handshake() {
    if (established_) return Outcome::done;
    const int result = SSL_do_handshake(ssl_);
    const Outcome outcome = result == 1 ? Outcome::done : Classify(result, "handshake");
    if (outcome == Outcome::done) {
        established_ = true;
    } else if (outcome == Outcome::closed || outcome == Outcome::cutShort) {
        // An end of the connection at this stage is a failure, so callers never get closed or
        // cutShort from Handshake. Classify sets no error for those two outcomes, so it is set
        // here.
        Fail(TLS_E_HANDSHAKE, "TLS handshake failed: the server closed the connection");
        return Outcome::failed;
    } else if (outcome == Outcome::failed && !problems_.empty()) {
        // Replaces the general handshake error Classify has just stored with the reason the
        // certificate was refused.
        Fail(TLS_E_UNTRUSTED, "Certificate not trusted: " + JoinProblems(problems_));
    }
    return outcome;
}

TlsSession::Io TlsSession::Write(const char* data, std::size_t length) {
    Io io;
    // Each pass hands over at most what OpenSSL writes in one go. If 40000 bytes go out as two
    // records of 16384 before the system is full, count is 32768 with wantWrite, and the caller
    // goes on from data + 32768.
    while (io.count < length) {
        std::size_t written = 0;
        const int result = SSL_write_ex(ssl_, data + io.count, length - io.count, &written);
        if (result == 1) {
            io.count += written;
            continue;
        }
        io.outcome = Classify(result, "send");
        break;
    }
    return io;
}

TlsSession::Io TlsSession::Read(char* buffer, std::size_t size) {
    Io io;
    const int result = SSL_read_ex(ssl_, buffer, size, &io.count);
    if (result != 1) io.outcome = Classify(result, "receive");
    return io;
}

TlsSession::Outcome TlsSession::Peek() {
    char probe;
    std::size_t count = 0;
    // Looks at one byte without taking it. Records without application data, such as session
    // tickets, are processed on the way, so a readable handle can still give wantRead here.
    const int result = SSL_peek_ex(ssl_, &probe, 1, &count);
    return result == 1 ? Outcome::done : Classify(result, "receive");
}

bool TlsSession::HasPending() const {
    // Also counts records received but not yet decrypted, so true does not promise application
    // data; Peek settles that.
    return SSL_has_pending(ssl_) == 1;
}

TlsSession::Outcome TlsSession::SendCloseNotify() {
    if (!established_) return Outcome::failed;
    if (closeNotifySent_) return Outcome::done;
    const int result = SSL_shutdown(ssl_);
    // SSL_shutdown gives 0 when our close_notify is out but the peer's has not come, and 1 when
    // both have; either counts as sent.
    closeNotifySent_ = result >= 0;
    // Must come before the queue is cleared, because SSL_get_error reads the queue too.
    const bool waitsForRoom = !closeNotifySent_ && SSL_get_error(ssl_, result) == SSL_ERROR_WANT_WRITE;
    ERR_clear_error();
    if (closeNotifySent_) return Outcome::done;
    return waitsForRoom ? Outcome::wantWrite : Outcome::failed;
}

TlsConnectionInfo TlsSession::Info() const {
    TlsConnectionInfo info;
    const std::string version = SSL_get_version(ssl_);  // "TLSv1.3"
    // For "TLSv1.2" the prefix test holds and substr(4) leaves "1.2", giving "TLS 1.2"; a version
    // without the prefix stays as it is.
    info.protocol = version.rfind("TLSv", 0) == 0 ? "TLS " + version.substr(4) : version;
    if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl_)) info.cipher = SSL_CIPHER_standard_name(cipher);
    info.resumed = SSL_session_reused(ssl_) == 1;
    const bool byUser = info.resumed ? resumedTrustedByUser_ : trustedByUser_;
    info.trust = byUser ? TlsTrust::trustedByUser : TlsTrust::verified;
    return info;
}

// Must directly follow the failed SSL call, with its result, as SSL_get_error depends on both.
// Only the failed outcome sets Error() and ErrorText().
TlsSession::Outcome TlsSession::Classify(int result, const char* what) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ: return Outcome::wantRead;
        case SSL_ERROR_WANT_WRITE: return Outcome::wantWrite;
        case SSL_ERROR_ZERO_RETURN: return Outcome::closed;
        default: break;
    }
    // Read before the branches below, so that the queue is emptied on every one of them, cutShort
    // included.
    const std::string detail = OpenSslErrorText();
    if (eofSeen_) return Outcome::cutShort;
    // The transport's cause goes before OpenSSL's: ECONNRESET gives 10054 and "Connection reset by
    // peer" rather than a general TLS error.
    if (lastErrno_ != 0) {
        const std::uint16_t error = ErrnoToSocketError(lastErrno_);
        Fail(error, SocketErrorDesc(error));
    } else {
        Fail(established_ ? TLS_E_PROTOCOL : TLS_E_HANDSHAKE,
             std::string("TLS ") + what + " failed" + (detail.empty() ? "" : ": " + detail));
    }
    return Outcome::failed;
}

void TlsSession::Fail(std::uint16_t error, std::string text) {
    error_ = error;
    errorText_ = std::move(text);
}

}  // namespace net
