/*
 * Owns one anonymous memory file from construction to destruction and copies out its contents in
 * blocks.
 */
#include "app/listing_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace app {

TListingBuffer::TListingBuffer() : fd_(::memfd_create("dravik-listing", MFD_CLOEXEC)) {
    if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
}

TListingBuffer::~TListingBuffer() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TListingBuffer::Contents() const {
    std::string contents;
    if (fd_ < 0) return contents;
    char block[64 * 1024];
    for (off_t at = 0;;) {
        // pread takes its own offset, so each call starts from the beginning of the file and no
        // shared file position moves.
        const ssize_t n = ::pread(fd_, block, sizeof block, at);
        if (n <= 0) break;
        contents.append(block, static_cast<std::size_t>(n));
        at += n;
    }
    return contents;
}

}  // namespace app
