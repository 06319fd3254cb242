#include "ftp/local_file.h"

#include "platform/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ftp {
namespace {

// Chunks smaller than this share a block; a 1514-byte chunk then costs no
// system call of its own.
constexpr std::size_t kSmallestReadAhead = 64 * 1024;

// The sharing is kept with open-file-description locks on four bytes far
// beyond any real file content: a holder takes a shared lock on the byte of
// each access it has and of each access it denies others. An opener is kept
// out when someone denies an access it asks for, or has an access it denies.
// Shared locks need a descriptor open for reading, so writers open the file
// for reading too. Check and lock are two calls: two openers in the same instant may both get
// in, which only weakens what is a courtesy between copies anyway.
constexpr off_t kLockBase = off_t{0x7fffffff} << 31;
enum LockByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

struct Sharing {
    bool othersMayRead;
    bool othersMayWrite;
};

Sharing SharingOf(TFtpShareMode share) {
    switch (share) {
        case ftpShareDenyWrite: return {true, false};
        case ftpShareDenyRead: return {false, true};
        case ftpShareDenyNone: return {true, true};
        case ftpShareCompat:
        case ftpShareExclusive: break;
    }
    return {false, false};
}

flock LockOn(LockByte byte, short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + byte;
    lock.l_len = 1;
    return lock;
}

// A file system without such locks keeps no sharing: the file is still sent.
bool HeldByOthers(int fd, LockByte byte) {
    flock lock = LockOn(byte, F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void Hold(int fd, LockByte byte) {
    flock lock = LockOn(byte, F_RDLCK);
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool AcquireSharing(int fd, bool reads, bool writes, Sharing sharing) {
    if ((reads && HeldByOthers(fd, kDeniesRead)) || (writes && HeldByOthers(fd, kDeniesWrite)) ||
        (!sharing.othersMayRead && HeldByOthers(fd, kHasRead)) ||
        (!sharing.othersMayWrite && HeldByOthers(fd, kHasWrite)))
        return false;
    if (reads) Hold(fd, kHasRead);
    if (writes) Hold(fd, kHasWrite);
    if (!sharing.othersMayRead) Hold(fd, kDeniesRead);
    if (!sharing.othersMayWrite) Hold(fd, kDeniesWrite);
    return true;
}

}  // namespace

TFtpLocalFile::TFtpLocalFile(int fd, const struct stat& opened)
    : fd_(fd), openedSize_(opened.st_size), openedModified_(opened.st_mtim) {}

TFtpLocalFile::~TFtpLocalFile() {
    close();
}

std::unique_ptr<TFtpLocalFile> TFtpLocalFile::Open(const std::string& path, Access access, int flags,
                                                   TFtpShareMode share) {
    struct stat info {};
    const int fd = platform::OpenRegularFile(path, flags, 0666, &info);
    if (fd < 0) return nullptr;
    if (!AcquireSharing(fd, access == Access::Read, access == Access::Write, SharingOf(share))) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TFtpLocalFile>(new TFtpLocalFile(fd, info));
}

std::unique_ptr<TFtpLocalFile> TFtpLocalFile::OpenForReading(const std::string& path, TFtpShareMode share,
                                                             std::size_t chunkSize) {
    auto file = Open(path, Access::Read, O_RDONLY, share);
    if (!file) return nullptr;
    ::posix_fadvise(file->fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    file->readAheadSize_ = std::max(chunkSize, kSmallestReadAhead);
    return file;
}

std::unique_ptr<TFtpLocalFile> TFtpLocalFile::OpenForWriting(const std::string& path, TFtpShareMode share) {
    return Open(path, Access::Write, O_RDWR, share);
}

std::unique_ptr<TFtpLocalFile> TFtpLocalFile::Create(const std::string& path, TFtpShareMode share) {
    auto file = Open(path, Access::Write, O_RDWR | O_CREAT, share);
    if (file && ::ftruncate(file->fd_, 0) != 0) return nullptr;
    return file;
}

bool TFtpLocalFile::Seek(std::int64_t offset) {
    readPos_ = readEnd_ = 0;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || offset > info.st_size) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool TFtpLocalFile::Peek(std::span<const char>& bytes) {
    if (readPos_ == readEnd_) {
        // Not zero-filled: read() fills what Peek hands out, and a small file
        // would otherwise pay for clearing the whole block.
        if (!readAhead_) readAhead_ = std::make_unique_for_overwrite<char[]>(readAheadSize_);
        ssize_t got;
        do got = ::read(fd_, readAhead_.get(), readAheadSize_);
        while (got < 0 && errno == EINTR);
        if (got < 0) return false;
        readPos_ = 0;
        readEnd_ = static_cast<std::size_t>(got);
    }
    bytes = {readAhead_.get() + readPos_, readEnd_ - readPos_};
    return true;
}

bool TFtpLocalFile::ChangedSinceOpened() const {
    struct stat now {};
    return ::fstat(fd_, &now) != 0 || now.st_size != openedSize_ || now.st_mtim.tv_sec != openedModified_.tv_sec ||
           now.st_mtim.tv_nsec != openedModified_.tv_nsec;
}

bool TFtpLocalFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void TFtpLocalFile::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace ftp
