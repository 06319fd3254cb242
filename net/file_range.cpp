#include "net/file_range.h"

#include "net/socket_errors.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

namespace net {
namespace {

// Keeps SIGPIPE away from the calling thread while it lives: sendfile, unlike
// send, takes no MSG_NOSIGNAL, and a program killed by the default action of
// a signal it never asked for loses more than the upload. A SIGPIPE that a
// failed call raised meanwhile is taken before the mask is put back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        ::sigemptyset(&pipe_);
        ::sigaddset(&pipe_, SIGPIPE);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &before);
        heldBefore_ = ::sigismember(&before, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        if (heldBefore_) return;
        if (raised_) {
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_UNBLOCK, &pipe_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

    // The call failed with EPIPE, which raises SIGPIPE.
    void Raised() { raised_ = true; }

private:
    sigset_t pipe_;
    bool heldBefore_ = false;
    bool raised_ = false;
};

// What an errno of sendfile or pread means: the file's side, or the socket's.
std::uint16_t SendFileError(int errnum) {
    switch (errnum) {
        case EIO:
        case EBADF:
        case EINVAL:
        case EOVERFLOW:
        case ESPIPE:
        case ENOSYS: return FILE_E_READ;
        default: return ErrnoToSocketError(errnum);
    }
}

}  // namespace

std::uint16_t SendFileBytes(int socket, int file, off_t& offset, std::size_t& left) {
    SigpipeHeld held;
    while (left > 0) {
        // The system moves offset past what it sent.
        const ssize_t sent = ::sendfile(socket, file, &offset, left);
        if (sent > 0) {
            left -= static_cast<std::size_t>(sent);
        } else if (sent == 0) {
            return FILE_E_SHORT;  // the file ends at offset
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        } else if (errno != EINTR) {
            if (errno == EPIPE) held.Raised();
            return SendFileError(errno);
        }
    }
    return 0;
}

std::uint16_t FileRange::Keep(int file, off_t offset, std::size_t left) {
    Clear();
    const int own = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return SendFileError(errno);
    file_ = own;
    offset_ = offset;
    left_ = left;
    return 0;
}

std::uint16_t FileRange::HandTo(int socket) {
    const std::uint16_t error = SendFileBytes(socket, file_, offset_, left_);
    if (error != 0 || left_ == 0) Clear();
    return error;
}

std::uint16_t FileRange::MoveInto(SendQueue& bytes) {
    std::array<char, 16 * 1024> block;
    std::uint16_t error = 0;
    while (left_ > 0 && error == 0) {
        const ssize_t got = ::pread(file_, block.data(), std::min(block.size(), left_), offset_);
        if (got > 0) {
            bytes.Append(block.data(), static_cast<std::size_t>(got));
            offset_ += got;
            left_ -= static_cast<std::size_t>(got);
        } else if (got == 0) {
            error = FILE_E_SHORT;
        } else if (errno != EINTR) {
            error = FILE_E_READ;
        }
    }
    Clear();
    return error;
}

void FileRange::Clear() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    offset_ = 0;
    left_ = 0;
}

}  // namespace net
