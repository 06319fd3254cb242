#pragma once

// The local file of a transfer, held open with the sharing of the client's
// ShareMode. Linux has no mandatory share modes: they are kept with advisory
// locks, so two copies of Dravik respect each other's sharing, while other
// programs are not stopped from opening the file.
//
// Reading is buffered: read ahead in blocks of one upload chunk, at least
// 64 KiB, so an upload's 1514-byte chunks cost no system call each while a
// large chunk is read just before it is sent, one read between two sends
// (measured on loopback: 64 KiB chunks read four to a 256 KiB block, four
// sends in a row, cost more CPU). The read-ahead is made at the first Peek.
// Writing goes straight to the file.

#include "ftp/ftp_types.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ftp {

class TFtpLocalFile {
public:
    // An existing file for reading (an upload), positioned at its start;
    // Peek gives at most max(chunkSize, 64 KiB) bytes at a time.
    static std::unique_ptr<TFtpLocalFile> OpenForReading(const std::string& path, TFtpShareMode share,
                                                         std::size_t chunkSize = 0);
    // An existing file for writing, nothing truncated (a resumed download).
    static std::unique_ptr<TFtpLocalFile> OpenForWriting(const std::string& path, TFtpShareMode share);
    // A file created or emptied for writing (a download). An existing file is
    // emptied only once its sharing allows this opener in.
    static std::unique_ptr<TFtpLocalFile> Create(const std::string& path, TFtpShareMode share);
    // All of them give nullptr when the file cannot be opened, is not a
    // regular file (a FIFO, a device, a directory: opening never blocks) or
    // another copy of Dravik holds it with a sharing that keeps this opener out.

    ~TFtpLocalFile();
    TFtpLocalFile(const TFtpLocalFile&) = delete;
    TFtpLocalFile& operator=(const TFtpLocalFile&) = delete;

    // Moves to byte `offset` from the start, for Peek and Write alike;
    // false beyond the end of the file (nothing there to send, a hole of
    // zeros to write) or when the system refuses.
    bool Seek(std::int64_t offset);
    // The bytes read ahead and not yet taken, reading the next block when none
    // are left: empty at the end of the file; false on a read error.
    bool Peek(std::span<const char>& bytes);
    // Takes `count` of the bytes Peek gave.
    void Skip(std::size_t count) { readPos_ += count; }
    // All `size` bytes, or false.
    bool Write(const char* data, std::size_t size);

    // The file's size or modification time is no longer what it was when it
    // was opened: someone wrote to it meanwhile.
    bool ChangedSinceOpened() const;

    bool isOpen() const { return fd_ >= 0; }
    // Closes the file and releases its sharing; nothing happens when closed.
    void close();

private:
    enum class Access { Read, Write };
    static std::unique_ptr<TFtpLocalFile> Open(const std::string& path, Access access, int flags, TFtpShareMode share);
    TFtpLocalFile(int fd, const struct stat& opened);

    int fd_ = -1;
    std::int64_t openedSize_;
    timespec openedModified_;
    std::unique_ptr<char[]> readAhead_;  // none for a file opened for writing
    std::size_t readAheadSize_ = 0;
    std::size_t readPos_ = 0;
    std::size_t readEnd_ = 0;
};

}  // namespace ftp
