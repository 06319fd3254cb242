/*
 * Keeps each journal as a file with a lock file beside it, and uses the lock to decide who may
 * write or remove it. Create or Claim takes the lock and hands it to a JournalFile, which holds
 * the descriptor until Remove, destruction or a move; Write replaces the text through a temporary
 * file and a rename. ScanJournals only probes the locks and lets go again, so what it reports is a
 * snapshot, and a caller must still Claim a journal before working on it. The helpers report
 * failure through errno, which is why it is saved around calls that could change it.
 */
#include "transfer/journal_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace transfer {
namespace {

// The scan matches names that end in this. The lock, temporary and set-aside files append their
// own ending after it ("x.json.lock"), so they are never taken for journals.
constexpr char kSuffix[] = ".json";

std::string LockPath(const std::string& path) {
    return path + ".lock";
}

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The lock of `path`, taken without waiting; -1 when another process has it
// (errno EWOULDBLOCK) or it cannot be opened.
int TakeLock(const std::string& path, int openFlags) {
    // O_CLOEXEC matters for the lock: a started child program that inherited the descriptor would
    // keep the lock held after this process closed its own.
    const int fd = ::open(LockPath(path).c_str(), O_RDWR | O_CLOEXEC | openFlags, 0600);
    if (fd < 0) return -1;
    // flock belongs to the opened descriptor, not to the process, so a second attempt from this
    // same process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, and the callers tell "held by another" from other failures by
        // it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool MakeFolder(const std::string& folder, std::string& problem) {
    // The chmod also covers a folder that was there already, and a umask that gave mkpath's new
    // folder another mode.
    if (QDir().mkpath(QString::fromStdString(folder)) && ::chmod(folder.c_str(), 0700) == 0) return true;
    problem = Failure("Cannot make the journal folder", folder);
    return false;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        if (wrote < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, so the loop goes on from where it stopped. A
        // result of 0 counts as failure, or the loop could spin for ever.
        if (wrote <= 0) return false;
        at += wrote;
    }
    return true;
}

// The rename is certain to survive a power cut only once the folder itself is synced. Errors are
// ignored: by then the new text is already in place under its name.
void SyncFolderOf(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Nobody holds the lock of `path` (or it has none).
bool Free(const std::string& path) {
    // Opened without O_CREAT, so that probing leaves no lock files behind.
    const int fd = TakeLock(path, 0);
    // Only a missing lock file counts as free. Held by someone, or impossible to open, both count
    // as in use.
    if (fd < 0) return errno == ENOENT;
    ::close(fd);
    return true;
}

// The new ending takes the file out of the scan's pattern. A file set aside earlier under the same
// name is replaced by the rename.
std::string SetAside(const std::string& path, const std::string& problem) {
    const std::string aside = path + ".set-aside";
    ::unlink(LockPath(path).c_str());
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return "The journal " + path + " cannot be read (" + problem +
               ") and cannot be set aside: " + std::strerror(errno);
    return "The journal " + path + " cannot be read (" + problem + "); it was set aside as " + aside;
}

}  // namespace

std::string JournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/dravik";
    return QDir::homePath().toStdString() + "/.local/state/dravik";
}

std::optional<JournalFile> JournalFile::Create(const std::string& folder, std::string& problem) {
    if (!MakeFolder(folder, problem)) return std::nullopt;
    // The counter is shared by the whole process, so two runs started within one second still get
    // different names; the process number separates them from other processes.
    static std::atomic<int> serial{0};
    const std::string stem = folder + "/run-" +
                             QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss").toStdString() + "-" +
                             std::to_string(::getpid()) + "-";
    for (;;) {
        const std::string path = stem + std::to_string(serial++) + kSuffix;
        // O_EXCL: a name no other run has.
        const int fd = TakeLock(path, O_CREAT | O_EXCL);
        if (fd >= 0) return JournalFile(path, fd);
        // A taken name only means trying the next number. Any other error would come back each
        // time, so it ends the loop.
        if (errno != EEXIST) {
            problem = Failure("Cannot make the journal's lock", LockPath(path));
            return std::nullopt;
        }
    }
}

std::optional<JournalFile> JournalFile::Claim(const std::string& path, std::string& problem) {
    // O_CREAT because a journal may have lost its lock file; the scan counts such a journal as
    // free, and it must be claimable.
    const int fd = TakeLock(path, O_CREAT);
    if (fd < 0) {
        problem = errno == EWOULDBLOCK ? "Another Dravik is finishing this upload" : Failure("Cannot lock", path);
        return std::nullopt;
    }
    // The object owns the descriptor from here on, so each return below releases the lock.
    JournalFile file(path, fd);
    // The one that held it before may have finished and removed it.
    if (::access(path.c_str(), F_OK) != 0) {
        problem = "The upload was finished meanwhile";
        // This also deletes the lock file that the O_CREAT above may just have made.
        file.Remove();
        return std::nullopt;
    }
    return file;
}

// The source is left with -1, so its destructor does not close the lock that now belongs to this
// object.
JournalFile::JournalFile(JournalFile&& other) noexcept
    : path_(std::move(other.path_)), lockFd_(std::exchange(other.lockFd_, -1)) {}

JournalFile& JournalFile::operator=(JournalFile&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

JournalFile::~JournalFile() {
    Release();
}

// Closing the descriptor ends the lock, and the lock file stays on disk. The -1 makes a second
// call harmless.
void JournalFile::Release() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

bool JournalFile::Write(const RunJournal& journal, std::string& problem) {
    // Only the holder of the lock writes this name.
    const std::string temporary = path_ + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = Failure("Cannot write the journal", temporary);
        return false;
    }
    // The mode given to open counts only for a new file, so fchmod covers a leftover one. The
    // fsync has to come before the rename, or a crash could leave the journal's name on a file
    // whose text never reached the disk.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, JournalText(journal)) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    const bool renamed = written && ::rename(temporary.c_str(), path_.c_str()) == 0;
    if (!renamed) {
        // When the writing failed, its errno is put back after close. When the rename failed,
        // errno is already the rename's own.
        if (!written) errno = error;
        problem = Failure("Cannot write the journal", written ? path_ : temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(path_);
    return true;
}

void JournalFile::Remove() {
    // Without the lock the files may belong to another process, so a second call or a moved-from
    // object removes nothing.
    if (lockFd_ < 0) return;
    ::unlink(path_.c_str());
    // Still held: a process that opened the lock meanwhile finds the journal gone.
    ::unlink(LockPath(path_).c_str());
    Release();
}

JournalScan ScanJournals(const std::string& folder) {
    JournalScan scan;
    const QStringList names = QDir(QString::fromStdString(folder)).entryList({QString("*") + kSuffix}, QDir::Files);
    for (const QString& name : names) {
        const std::string path = folder + "/" + name.toStdString();
        const bool free = Free(path);
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) continue;  // removed meanwhile
        JournalRead read = ReadJournal(file.readAll());
        if (!read.journal) {
            // A journal being written is never half there (rename): only a free one is judged.
            if (free) scan.setAside.push_back(SetAside(path, read.problem));
            continue;
        }
        // Journals in use are listed too, marked by `inUse`, so the caller can tell a run that
        // goes on from one that stopped.
        scan.journals.push_back(FoundJournal{path, std::move(*read.journal), !free});
    }
    // Stable, so journals written in the same second keep the order of the folder listing.
    std::stable_sort(scan.journals.begin(), scan.journals.end(), [](const FoundJournal& a, const FoundJournal& b) {
        return a.journal.updatedUtc > b.journal.updatedUtc;
    });
    return scan;
}

}  // namespace transfer
