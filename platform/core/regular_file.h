#pragma once

// Opening a local file so that the open can never block and nothing but a
// regular file is taken: a FIFO (whose open waits for a writer), a device
// (/dev/zero has no end), a directory or a socket put under the name, also
// through a symbolic link, counts as a file that cannot be opened.

#include <sys/stat.h>

#include <string>

namespace platform {

// open(2) of `path` with `flags` (O_CLOEXEC is added) without waiting, then a
// check on the open handle that it is a regular file. The descriptor comes
// back in blocking mode, with its status in `info` when given; -1 when the
// file cannot be opened or is not a regular file (nothing is left open then).
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666, struct stat* info = nullptr);

}  // namespace platform
