#pragma once

// An SSH session of libssh2 on a connected non-blocking socket, driven by the
// thread's Qt event loop. libssh2 never blocks here: a call that cannot go on
// answers LIBSSH2_ERROR_EAGAIN, libssh2_session_block_directions says whether
// it waits to read or to write, and the link watches the socket for that
// with QSocketNotifier and calls it again.
//
// One call runs at a time (Repeat); its `then` runs once it answered other
// than EAGAIN, always from the event loop. A call that waits longer than the
// time-out without the socket becoming ready ends with kTimedOut. The link may
// be destroyed at any time, also from inside `then` or the call; nothing of
// it runs afterwards.

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

struct _LIBSSH2_SESSION;

namespace ssh {

class SshLink {
public:
    // What Repeat's `then` is given when the peer said nothing in time.
    static constexpr int kTimedOut = -10000;
    // A channel's answer when its peer sent bytes that cannot be read.
    static constexpr int kStreamBroken = -10001;

    // Takes the handle (closed when the link goes) and makes a non-blocking
    // session on it that offers the methods of ssh_methods.h; Session() is
    // null when libssh2 could make none.
    SshLink(int handle, int timeoutMs);
    ~SshLink();

    SshLink(const SshLink&) = delete;
    SshLink& operator=(const SshLink&) = delete;

    _LIBSSH2_SESSION* Session() const { return session_; }
    int Handle() const { return handle_; }

    // Calls `call` now-ish (from the event loop) and again each time the
    // socket is ready the way libssh2 waits, until it answers other than
    // EAGAIN; then `then` gets that answer. With `listen`, the socket is
    // watched for reading as well whatever libssh2 waits for, and no
    // time-out applies (a channel that waits for its peer's data). Replaces a
    // running call without calling its `then`.
    void Repeat(std::function<int()> call, std::function<void(int result)> then, bool listen = false);
    // Runs the current call again soon: it has new work.
    void Kick();
    // Stops the running call: nothing is called until the next Repeat.
    void Stop();
    // Makes libssh2 block from here on, each call for at most half a second:
    // freed non-blocking, a channel or session answers EAGAIN and keeps its
    // memory. Call before freeing a channel of the session; the destructor
    // calls it itself.
    void BlockForTheEnd();

    // libssh2's text of its last error ("Unable to exchange encryption keys").
    std::string LastErrorText() const;
    // What a call's failing answer means, for the log: the time-out, the
    // peer's end of the channel, an unreadable stream, else libssh2's text.
    std::string FailureText(int result) const;

private:
    void Run();
    void Arm();
    void Disarm();

    int handle_;
    _LIBSSH2_SESSION* session_ = nullptr;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    QTimer kick_;
    QTimer silence_;
    std::function<int()> call_;
    std::function<void(int)> then_;
    bool listen_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// Whether a call's answer means the connection itself is gone (a socket
// error, the peer's disconnect, the time-out), not a refusal.
bool LinkBroke(int result);

// libssh2's library-wide set-up, once per program.
void InitLibssh2();

}  // namespace ssh
