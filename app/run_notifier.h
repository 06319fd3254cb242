#pragma once

#include <QDBusPendingCall>

#include <memory>
#include <string>

namespace app {

// Tells the desktop how a run ended, through the freedesktop notification
// service (org.freedesktop.Notifications on the session bus). The call is
// asynchronous: without a session bus or a notification service nothing
// fails and the run does not wait. Only the destructor waits, at most
// kReplyTimeoutMs, for a notification still on its way, so that a window
// that closes by itself at the end of the run still gets its word out.
class TRunNotifier {
public:
    static constexpr int kReplyTimeoutMs = 1000;

    TRunNotifier() = default;
    ~TRunNotifier();
    TRunNotifier(const TRunNotifier&) = delete;
    TRunNotifier& operator=(const TRunNotifier&) = delete;

    // Shows `outcome` as the notification's summary.
    void Notify(const std::string& outcome);

private:
    std::unique_ptr<QDBusPendingCall> pending_;
};

}  // namespace app
