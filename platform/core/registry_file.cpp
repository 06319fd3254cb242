#include "platform/core/registry_file.h"

#include "platform/core/registry.h"
#include "platform/core/regular_file.h"

#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry_file {
namespace {

namespace fs = std::filesystem;
using hive::TKey;

ERegistryException SystemError(const std::string& what) {
    return ERegistryException(what + ": " + std::strerror(errno));
}

fs::path LockFilePath() {
    return RegistryFilePath().string() + ".lock";
}

// Dotfiles kept in a repository are linked into place: the settings live in
// the link's target, which a save replaces, so the link stays.
fs::path Target() {
    fs::path path = RegistryFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

THiveFile Unreadable(const fs::path& path, const std::string& why) {
    return {TKey{}, false,
            "The settings file " + path.string() + " cannot be read (" + why +
                "). Dravik goes on with default settings and will not save them."};
}

// Opening never waits (a FIFO there has no writer), and only a plain file is
// read: a directory, a FIFO or a device named so is left untouched.
std::optional<std::string> ReadWhole(const fs::path& path, std::string& why) {
    const TFd file(OpenRegularFile(path, O_RDONLY));
    if (file.Get() < 0) {
        why = errno == EINVAL ? "it is not a plain file" : std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

struct TRead {
    THiveFile file;
    bool damaged = false;
};

TRead Read(const fs::path& path) {
    // Nothing stored yet (a link to nothing, too): a save creates the file,
    // or tells why it could not.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    std::string why;
    const auto bytes = ReadWhole(path, why);
    if (!bytes) return {Unreadable(path, why)};
    if (auto top = hive::ParseHive(*bytes)) return {THiveFile{std::move(*top), true, {}}};
    return {THiveFile{TKey{}, false, {}}, true};
}

std::string DamageMessage(const fs::path& path, const std::optional<fs::path>& aside) {
    if (aside)
        return "The settings file " + path.string() + " could not be read. It was moved to " + aside->string() +
               " and Dravik goes on with default settings.";
    return "The settings file " + path.string() +
           " could not be read and could not be moved aside. Dravik goes on with default settings and "
           "will not save them.";
}

// Moves a damaged file out of the way, never over another one moved aside
// before; nothing when it could not be moved.
std::optional<fs::path> MoveAside(const fs::path& path) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path aside = path.string() + ".damaged-" + std::to_string(stamp) +
                               (attempt ? "-" + std::to_string(attempt) : std::string());
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw SystemError("Cannot write the settings file");
        done += static_cast<std::size_t>(n);
    }
}

void SyncFolder(const fs::path& folder) {
    const TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

// Replace's temporary files: the file's name, this, and the six letters or
// digits of mkostemp. No other program names a file so (a user's
// "registry.reg.backup" is no temporary file of ours).
constexpr const char* kTemporaryInfix = ".saving-";

// Under the lock, a temporary file of ours is one that a writer killed
// before its rename left behind.
void RemoveLeftTemporaries(const fs::path& path) {
    static const QRegularExpression temporary("^" + QRegularExpression::escape(kTemporaryInfix) + "[A-Za-z0-9]{6}$");
    const std::string prefix = path.filename().string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const QString rest = QString::fromStdString(name.substr(prefix.size()));
        if (temporary.match(rest).hasMatch() && entry.is_regular_file(error) && !entry.is_symlink(error))
            fs::remove(entry.path(), error);
    }
}

}  // namespace

TFileLock::TFileLock() {
    if (heldHere) throw ERegistryException("The settings file is already being changed by this program");
    fd_ = ::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw SystemError("Cannot open " + LockFilePath().string());
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const ERegistryException error = SystemError("Cannot lock " + LockFilePath().string());
            ::close(fd_);
            throw error;
        }
    }
    heldHere = true;
}

TFileLock::~TFileLock() {
    ::close(fd_);
    heldHere = false;
}

THiveFile ReadLocked() {
    const fs::path path = Target();
    TRead read = Read(path);
    if (!read.damaged) return std::move(read.file);
    const auto aside = MoveAside(path);
    return {TKey{}, aside.has_value(), DamageMessage(path, aside)};
}

THiveFile Snapshot() {
    TRead read = Read(Target());
    if (!read.damaged) return std::move(read.file);
    TFileLock lock;
    return ReadLocked();
}

void Replace(const std::string& text) {
    const fs::path path = Target();
    RemoveLeftTemporaries(path);
    std::string temporary = path.string() + kTemporaryInfix + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError("Cannot create a file in " + path.parent_path().string());
    try {
        WriteAll(fd, text);
        if (::fsync(fd) != 0) throw SystemError("Cannot write the settings file");
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const ERegistryException error = SystemError("Cannot replace " + path.string());
        ::unlink(temporary.c_str());
        throw error;
    }
    SyncFolder(path.parent_path());
}

}  // namespace platform::registry_file
