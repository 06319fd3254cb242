/*
 * Drives one non-blocking libssh2 session from the Qt event loop. Repeat stores a call and its
 * continuation and starts a zero-interval timer; Run makes the call, and on EAGAIN Arm switches on
 * the notifiers that lead back to Run. Another answer clears the call before the continuation gets
 * it, so the continuation may itself start the next call. Stop empties both slots, which the
 * destructor relies on before it frees the session.
 */
#include "ssh/ssh_link.h"

#include "ssh/ssh_methods.h"

#include <libssh2.h>

#include <unistd.h>

#include <mutex>

namespace ssh {
namespace {

// How long the end of a session may wait for a peer that takes nothing.
constexpr long kEndTimeoutMs = 500;

}  // namespace

void InitLibssh2() {
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

bool LinkBroke(int result) {
    return result == SshLink::kTimedOut || result == SshLink::kStreamBroken || result == LIBSSH2_ERROR_SOCKET_SEND ||
           result == LIBSSH2_ERROR_SOCKET_RECV || result == LIBSSH2_ERROR_SOCKET_DISCONNECT ||
           result == LIBSSH2_ERROR_SOCKET_TIMEOUT || result == LIBSSH2_ERROR_BANNER_RECV ||
           result == LIBSSH2_ERROR_CHANNEL_CLOSED || result == LIBSSH2_ERROR_CHANNEL_EOF_SENT;
}

SshLink::SshLink(int handle, int timeoutMs)
    : handle_(handle), readable_(handle, QSocketNotifier::Read), writable_(handle, QSocketNotifier::Write) {
    InitLibssh2();
    session_ = libssh2_session_init();
    // A session that does not take the method lists is dropped at once, which leaves Session()
    // null.
    if (session_ && !OfferStrongMethods(session_)) {
        libssh2_session_free(session_);
        session_ = nullptr;
    }
    if (session_) libssh2_session_set_blocking(session_, 0);
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    QObject::connect(&readable_, &QSocketNotifier::activated, [this] { Run(); });
    QObject::connect(&writable_, &QSocketNotifier::activated, [this] { Run(); });
    kick_.setSingleShot(true);
    kick_.setInterval(0);
    QObject::connect(&kick_, &QTimer::timeout, [this] { Run(); });
    silence_.setSingleShot(true);
    silence_.setInterval(timeoutMs);
    QObject::connect(&silence_, &QTimer::timeout, [this] {
        Disarm();
        call_ = nullptr;
        // The continuation is moved out first because it may start a new call or destroy the link.
        if (auto then = std::move(then_)) then(kTimedOut);
    });
}

SshLink::~SshLink() {
    Disarm();
    if (session_) {
        BlockForTheEnd();
        // This may still send to the peer, so the socket is closed after it.
        libssh2_session_free(session_);
    }
    ::close(handle_);
}

void SshLink::BlockForTheEnd() {
    Stop();
    libssh2_session_set_timeout(session_, kEndTimeoutMs);
    libssh2_session_set_blocking(session_, 1);
}

void SshLink::Repeat(std::function<int()> call, std::function<void(int)> then, bool listen) {
    call_ = std::move(call);
    then_ = std::move(then);
    listen_ = listen;
    Kick();
}

void SshLink::Kick() {
    // Several kicks before the loop turns restart the same timer and give one Run.
    if (call_) kick_.start();
}

void SshLink::Stop() {
    Disarm();
    // A kick already due is not cancelled: Run finds no call and returns.
    call_ = nullptr;
    then_ = nullptr;
}

std::string SshLink::LastErrorText() const {
    char* message = nullptr;
    int length = 0;
    // The 0 leaves the buffer with libssh2, hence the copy below.
    libssh2_session_last_error(session_, &message, &length, 0);
    return message ? std::string(message, static_cast<std::size_t>(length)) : std::string();
}

std::string SshLink::FailureText(int result) const {
    switch (result) {
        case kTimedOut: return "the server did not answer in time";
        case kStreamBroken: return "the server sent SFTP bytes that cannot be read";
        case LIBSSH2_ERROR_CHANNEL_CLOSED: return "the server ended the SFTP session";
        default: return LastErrorText();
    }
}

void SshLink::Run() {
    Disarm();
    if (!call_) return;
    const std::weak_ptr<char> alive = life_;
    const std::function<int()> call = call_;  // the call may replace itself
    const int result = call();
    // The call may have destroyed the link, so `alive` is tested before members are touched; a
    // call that stopped the link has its answer dropped.
    if (alive.expired() || !call_) return;
    if (result == LIBSSH2_ERROR_EAGAIN) {
        Arm();
        return;
    }
    call_ = nullptr;
    if (auto then = std::move(then_)) then(result);
}

void SshLink::Arm() {
    const int directions = libssh2_session_block_directions(session_);
    readable_.setEnabled(listen_ || (directions & LIBSSH2_SESSION_BLOCK_INBOUND));
    writable_.setEnabled(directions & LIBSSH2_SESSION_BLOCK_OUTBOUND);
    // The time-out starts afresh at each EAGAIN, so it measures silence and not the whole call:
    // with 30000 ms, a call may take minutes if the socket becomes ready every 20 seconds.
    if (!listen_) silence_.start();
}

void SshLink::Disarm() {
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    silence_.stop();
}

}  // namespace ssh
