/*
 * Turns a host and port into a logged-in SFTP connection through a chain of asynchronous steps,
 * each started from the callback of the one before. What has been opened gathers in connection_,
 * which moves to the caller on success and is destroyed on failure. The order matters: the host
 * key is judged before the log-in starts, and the SFTP requests wait for the server's version.
 * hostKeyNote_ carries the verdict on the key from the check to the final security text. Each
 * ending moves done_ out before calling it, so it can be called once.
 */
#include "ssh/sftp_connect.h"

#include "ssh/host_key_check.h"

#include <libssh2.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace ssh {
namespace {

using transfer::FailureOrigin;
using transfer::StoreOutcome;

// OpenSSH's limits@openssh.com reply: packet, read, write and handle limits.
std::optional<std::uint64_t> WriteLimit(const sftp::Reply& reply) {
    // The reply holds big-endian 64-bit numbers, so the write limit, third in line, fills bytes 16
    // to 23. A Status reply or a short one gives nothing, and the caller keeps its default.
    if (reply.type != sftp::Type::ExtendedReply || reply.extended.size() < 24) return std::nullopt;
    std::uint64_t value = 0;
    // The cast keeps bytes above 0x7F from being sign-extended. The last three bytes 03 FC 00
    // after five zero bytes give 261120, which is 255 KiB.
    for (int i = 16; i < 24; ++i) value = value << 8 | static_cast<unsigned char>(reply.extended[i]);
    return value;
}

// Larger writes mean fewer replies; OpenSSH takes 255 KiB of data in one.
constexpr std::uint64_t kLargestChunk = 255 << 10;

}  // namespace

// Dialling starts at once. The config and acceptedFingerprint are held by reference and used in
// later steps, so both must outlive this object.
SftpConnect::SftpConnect(const SftpStoreConfig& config, const transfer::LoginQuestions& questions,
                         std::string& acceptedFingerprint, Log log, Done done)
    : config_(config),
      questions_(questions),
      acceptedFingerprint_(acceptedFingerprint),
      log_(std::move(log)),
      done_(std::move(done)) {
    log_("! Connecting to " + config_.host + " port " + std::to_string(config_.port));
    dial_ = std::make_unique<TcpDial>(config_.host, config_.port, [this](const DialResult& r) { Dialled(r); });
}

// Members go in reverse order of declaration. life_ goes first, so a late answer to the trust
// question finds it expired; login_ goes before connection_, whose link it was given. done_ is
// dropped uncalled.
SftpConnect::~SftpConnect() = default;

std::string SftpConnect::Server() const {
    return config_.host + ":" + std::to_string(config_.port);
}

void SftpConnect::Dialled(const DialResult& result) {
    if (result.handle < 0) {
        StoreOutcome outcome = StoreOutcome::Failure(FailureOrigin::Connection, result.text, 0, result.error);
        // Done is moved to a local because the caller may destroy this object inside the call, and
        // a std::function must not be destroyed while it runs.
        Done done = std::move(done_);
        return done(outcome, nullptr);
    }
    log_("! Connected to " + result.address + " port " + std::to_string(config_.port));
    // Each SFTP request waits for its answer: a small one must not wait for
    // the ACK of the last one first (Nagle). Bulk data goes in 32 KiB packets.
    const int on = 1;
    ::setsockopt(result.handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connection_ = std::make_unique<SftpConnection>();
    connection_->link = std::make_unique<SshLink>(result.handle, config_.timeoutMs);
    // A null session stops here, before a later step can hand it to libssh2.
    if (!connection_->link->Session()) return Fail(FailureOrigin::Tls, "libssh2 cannot make a session");
    Handshake();
}

void SftpConnect::Handshake() {
    SshLink& link = *connection_->link;
    // Compression would only cost CPU: files are sent as they are.
    libssh2_session_flag(link.Session(), LIBSSH2_FLAG_COMPRESS, 0);
    link.Repeat([&link, this] { return libssh2_session_handshake(link.Session(), link.Handle()); },
                [this](int result) {
                    if (result != 0) return Fail(FailureOrigin::Tls, "The SSH handshake failed", result);
                    CheckHostKey();
                });
}

// Ends in one of three ways: straight on to the log-in, a refusal, or a question whose answer
// picks between those two later.
void SftpConnect::CheckHostKey() {
    LIBSSH2_SESSION* session = connection_->link->Session();
    const HostKey key = SessionHostKey(session);
    if (key.blob.empty()) return Fail(FailureOrigin::Tls, "The server showed no host key");
    const std::string server = Server();
    const std::string trusted = config_.trustedHostKey ? config_.trustedHostKey(server) : std::string();
    HostKeyVerdict verdict =
        ssh::CheckHostKey(session, key, config_.knownHostsFile, config_.host, config_.port, trusted);
    // An earlier acceptance lifts only an Unknown verdict. A key judged Changed stays refused even
    // when its fingerprint equals the accepted one.
    if (verdict == HostKeyVerdict::Unknown && acceptedFingerprint_ == key.fingerprint)
        verdict = HostKeyVerdict::Trusted;
    switch (verdict) {
        case HostKeyVerdict::KnownHosts: hostKeyNote_ = key.type + " host key known from known_hosts"; break;
        case HostKeyVerdict::Trusted: hostKeyNote_ = key.type + " host key trusted by you"; break;
        case HostKeyVerdict::Changed:
            log_("! WARNING: THE HOST KEY OF " + server + " HAS CHANGED. It is now " + key.type + " " +
                 key.fingerprint + ". Someone may be listening in; nothing is sent.");
            return Refuse("The host key of " + server + " has changed (now " + key.type + " " + key.fingerprint +
                          "); the connection is refused");
        case HostKeyVerdict::Unknown: {
            // With no one to ask, an unknown key is refused rather than let through.
            if (!questions_.trust)
                return Refuse("The host key of " + server + " is unknown (" + key.type + " " + key.fingerprint + ")");
            transfer::PeerIdentity identity;
            identity.kind = transfer::PeerIdentity::Kind::HostKey;
            identity.server = server;
            identity.fingerprint = key.fingerprint;
            identity.keyType = key.type;
            // The answer may come after this object is gone, so the callback tests this weak
            // pointer before it touches any member. The key is captured by value because the local
            // one ends with this call.
            const std::weak_ptr<char> alive = life_;
            log_("! The host key of " + server + " is unknown: " + key.type + " " + key.fingerprint);
            return questions_.trust(identity, [this, alive, key](bool yes) {
                if (alive.expired()) return;
                if (!yes) return Refuse("The host key of " + Server() + " was not trusted");
                // Written through the reference, so a later connect given the same string takes
                // this key without asking again.
                acceptedFingerprint_ = key.fingerprint;
                hostKeyNote_ = key.type + " host key trusted by you";
                LogIn();
            });
        }
    }
    // Only the KnownHosts and Trusted verdicts get here; the other cases have returned.
    LogIn();
}

void SftpConnect::LogIn() {
    log_("! Host key: " + hostKeyNote_);
    login_ = std::make_unique<SshLogin>(*connection_->link, config_, log_, [this](const StoreOutcome& outcome) {
        login_.reset();
        // A failed log-in passes on its own outcome instead of going through Fail, which would
        // build a new one from a text and a code.
        if (!outcome.Succeeded()) {
            Done done = std::move(done_);
            connection_.reset();
            return done(outcome, nullptr);
        }
        OpenChannel();
    });
}

void SftpConnect::OpenChannel() {
    SshLink& link = *connection_->link;
    // Both callbacks outlive this function, so the slot for the channel pointer is shared between
    // them: the first fills it, the second reads it.
    auto channel = std::make_shared<LIBSSH2_CHANNEL*>(nullptr);
    link.Repeat(
        [&link, channel] {
            *channel = libssh2_channel_open_session(link.Session());
            // libssh2 returns a null channel both on an error and when the call would block; the
            // session's last error tells the two apart.
            return *channel ? 0 : libssh2_session_last_errno(link.Session());
        },
        [this, channel](int result) {
            if (result != 0) return Fail(FailureOrigin::Server, "The server opened no channel", result);
            connection_->channel = std::make_unique<SftpChannel>(*channel);
            StartSubsystem();
        });
}

void SftpConnect::StartSubsystem() {
    SshLink& link = *connection_->link;
    LIBSSH2_CHANNEL* channel = connection_->channel->Raw();
    // 9 and 4 are the lengths of the two strings, which libssh2 takes as counted bytes.
    link.Repeat([channel] { return libssh2_channel_process_startup(channel, "subsystem", 9, "sftp", 4); },
                [this](int result) {
                    if (result != 0) return Fail(FailureOrigin::Server, "The server offers no SFTP", result);
                    StartSftp();
                });
}

void SftpConnect::StartSftp() {
    SftpChannel& channel = *connection_->channel;
    // The version callback is handed over before the pump starts, so it is in place when the
    // server's answer arrives. No version at all is treated like one below 3.
    channel.Start([this](const std::optional<sftp::VersionReply>& version) {
        if (!version || version->version < sftp::kVersion)
            return Fail(FailureOrigin::Server, "The server speaks no SFTP version 3");
        connection_->version = *version;
        if (version->Offers("limits@openssh.com")) return AskLimits();
        AskHome();
    });
    // While connecting, any end of the pump is a failure, even with result 0; that value only
    // leaves the error text off.
    connection_->link->Repeat([&channel] { return channel.Pump(); },
                              [this](int result) { Fail(FailureOrigin::Connection, "The SFTP channel broke", result); },
                              true);
}

// The limits are optional: whatever the reply, the connect goes on to AskHome, and without a
// usable limit chunkSize stays at 32768.
void SftpConnect::AskLimits() {
    connection_->channel->Request(
        [](sftp::RequestWriter& w, std::uint32_t id) { w.Extended(id, "limits@openssh.com", {}); },
        [this](const sftp::Reply& reply) {
            // A limit of 0 is skipped, since chunks of no bytes would send nothing. A limit of 1
            // MiB becomes 261120 and one of 16384 stays as it is; the cap also makes the cast to
            // 32 bits lossless.
            if (const auto limit = WriteLimit(reply); limit && *limit > 0)
                connection_->chunkSize = static_cast<std::uint32_t>(std::min(*limit, kLargestChunk));
            AskHome();
        });
    connection_->link->Kick();
}

void SftpConnect::AskHome() {
    // Realpath of "." makes the server resolve the directory the session starts in, which gives
    // its absolute path.
    connection_->channel->Request(
        [](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Realpath, id, "."); },
        [this](const sftp::Reply& reply) {
            if (reply.type != sftp::Type::Name) return Fail(FailureOrigin::Server, "The server names no log-in folder");
            connection_->home = reply.name;
            Succeed();
        });
    connection_->link->Kick();
}

void SftpConnect::Succeed() {
    LIBSSH2_SESSION* session = connection_->link->Session();
    const char* cipher = libssh2_session_methods(session, LIBSSH2_METHOD_CRYPT_CS);
    connection_->security = std::string("SSH, ") + (cipher ? cipher : "?") + ", " + hostKeyNote_;
    log_("! SFTP version 3, " + connection_->security + "; log-in folder " + connection_->home);
    // The texts above read connection_, so it is moved out last. Nothing touches a member after
    // done, which may destroy this object.
    Done done = std::move(done_);
    done(StoreOutcome::Success(), std::move(connection_));
}

// The full text is built before End runs, because End destroys the link that explains the code.
void SftpConnect::Fail(FailureOrigin origin, const std::string& text, int result) {
    std::string shown = text;
    if (result != 0 && connection_ && connection_->link) shown += ": " + connection_->link->FailureText(result);
    StoreOutcome outcome = StoreOutcome::Failure(origin, shown);
    outcome.timedOut = result == SshLink::kTimedOut;
    // A broken link overrides the origin named by the step: a channel that cannot open because the
    // connection died counts as Connection, not Server.
    if (LinkBroke(result)) outcome.origin = FailureOrigin::Connection;
    End(outcome);
}

void SftpConnect::Refuse(const std::string& text) {
    StoreOutcome outcome = StoreOutcome::Failure(FailureOrigin::Tls, text);
    outcome.identityRefused = true;
    End(outcome);
}

// The log-in goes before the connection whose link it refers to, and done is called last because
// it may destroy this object.
void SftpConnect::End(const StoreOutcome& outcome) {
    Done done = std::move(done_);
    login_.reset();
    connection_.reset();
    done(outcome, nullptr);
}

}  // namespace ssh
