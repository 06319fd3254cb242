#include "transfer/local_file_problem.h"

#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace transfer {

std::string LocalFileProblem(const std::string& path) {
    // Never blocks, even on a FIFO put in the file's place.
    const int fd = platform::OpenRegularFile(path, O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == ENOENT || errno == ENOTDIR) return "No longer there";
    if (errno == EACCES || errno == EPERM) return "Permission denied";
    if (errno == EINVAL) return "Not a regular file";
    return std::strerror(errno);
}

}  // namespace transfer
