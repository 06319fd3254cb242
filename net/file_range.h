#pragma once

// Bytes of a file handed to a socket with sendfile(2), straight from the page
// cache, never through the program's memory; and the range of a file that a
// socket has accepted from SendFile but the system has not taken yet.
//
// A kept range reads through a descriptor of its own (a duplicate of the
// caller's, made only when something is left over), so the caller may close
// its descriptor at once: a number the system hands out again never sends
// another file's bytes.

#include "net/send_queue.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace net {

// Hands `left` bytes of `file` from `offset` on to the connected, non-blocking
// `socket`, as many as the system takes without waiting; offset and left move
// past what it took. 0 when it stopped only for want of room (or had nothing
// left), else why it cannot go on: FILE_E_SHORT (the file ends before the
// range), FILE_E_READ (the file cannot be read), or the socket's error number.
// A connection that has ended raises no SIGPIPE.
std::uint16_t SendFileBytes(int socket, int file, off_t& offset, std::size_t& left);

class FileRange {
public:
    FileRange() = default;
    ~FileRange() { Clear(); }
    FileRange(const FileRange&) = delete;
    FileRange& operator=(const FileRange&) = delete;

    bool Empty() const { return left_ == 0; }
    std::size_t Size() const { return left_; }

    // Keeps `left` bytes of `file` from `offset` on, through a descriptor of
    // its own, in place of what it kept. 0, or the error number when the
    // system gives no descriptor (then it keeps nothing).
    std::uint16_t Keep(int file, off_t offset, std::size_t left);
    // SendFileBytes of what is kept. Once all of it is out, or it failed,
    // nothing is kept any more.
    std::uint16_t HandTo(int socket);
    // Reads what is kept onto the end of `bytes`, for something that must
    // queue behind it, and keeps nothing then. 0, FILE_E_SHORT or FILE_E_READ.
    std::uint16_t MoveInto(SendQueue& bytes);
    // Drops what is kept and closes its descriptor.
    void Clear();

private:
    int file_ = -1;
    off_t offset_ = 0;
    std::size_t left_ = 0;
};

}  // namespace net
