#include "net/lingering_close.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace net {
namespace {

// Frees itself once the handle is closed; one still waiting when the program
// ends is freed, and its handle closed, with the application object.
class LingeringClose final : public QObject {
public:
    explicit LingeringClose(TSocketHandle handle)
        : QObject(QCoreApplication::instance()), handle_(handle), notifier_(handle, QSocketNotifier::Read, this) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
        QTimer::singleShot(kLingerSeconds * 1000, this, [this] { Finish(); });
    }

    ~LingeringClose() override {
        if (handle_ != kInvalidSocket) ::close(handle_);
    }

private:
    void Drain() {
        std::array<char, 4096> scratch;
        for (;;) {
            const ssize_t n = ::recv(handle_, scratch.data(), scratch.size(), MSG_DONTWAIT);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            Finish();  // the peer's end of data, or an error
            return;
        }
    }

    void Finish() {
        if (handle_ == kInvalidSocket) return;
        notifier_.setEnabled(false);
        ::close(handle_);
        handle_ = kInvalidSocket;
        deleteLater();
    }

    TSocketHandle handle_;
    QSocketNotifier notifier_;
};

}  // namespace

void CloseWhenPeerHasEnded(TSocketHandle handle) {
    new LingeringClose(handle);
}

}  // namespace net
