#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* info) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for its other end;
    // O_NOCTTY: a terminal under the name never becomes ours.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const int fileFlags = regular ? ::fcntl(fd, F_GETFL) : -1;
    if (!regular || fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = regular ? errno : EINVAL;
        return -1;
    }
    if (info != nullptr) *info = status;
    return fd;
}

}  // namespace platform
