/*
 * Keeps a registry-like tree of keys and values in one settings file. Reads go through LookUp,
 * which uses the pending changes if there are any, else a snapshot loaded on first need. The first
 * change goes through Changing, which takes the file lock, reads the file afresh and holds both in
 * pending_ until StoreChanges writes the whole tree back. CloseKey and the destructor trigger
 * that, so the lock is held from the first change until then. A damaged file is moved aside under
 * the same lock.
 */
#include "platform/registry.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using hive::TKey;

constexpr const char* kRootKey = "HKEY_CURRENT_USER";

// Reads errno as it stands, so the exception has to be built before any clean-up call that may
// change errno.
ERegistryException SystemError(const std::string& what) {
    return ERegistryException(what + ": " + std::strerror(errno));
}

// The lock has a file of its own because ReplaceHiveFile renames a new file over the hive; a lock
// on the hive itself would stay with the replaced file.
fs::path LockFilePath() {
    return RegistryFilePath().string() + ".lock";
}

// Held while the file is read for a change and written back, so that two
// copies of the program never both start from the same old state. A second
// lock in the same program would wait for itself for ever, so it fails.
class TFileLock {
public:
    TFileLock() {
        if (heldHere) throw ERegistryException("The settings file is already being changed by this program");
        // O_CLOEXEC keeps the descriptor, and the lock that hangs on it, from passing to programs
        // started meanwhile.
        fd_ = ::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw SystemError("Cannot open " + LockFilePath().string());
        // A signal can interrupt the wait for another copy of the program; then the wait starts
        // over.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const ERegistryException error = SystemError("Cannot lock " + LockFilePath().string());
                ::close(fd_);
                throw error;
            }
        }
        // Set last: when the constructor throws, the destructor does not run and could not reset
        // it.
        heldHere = true;
    }
    // Closing the only descriptor of this open file also releases the lock.
    ~TFileLock() {
        ::close(fd_);
        heldHere = false;
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    static inline bool heldHere = false;
    int fd_ = -1;
};

// The result of one reading. A missing file gives an empty top that may be written; an unreadable
// one gives an empty top that may not, so settings that could not be read are not overwritten with
// defaults.
struct THiveFile {
    TKey top;
    bool damaged = false;
    bool writable = true;  // false while a file we cannot read is in the way
    std::optional<std::string> problem;  // what the user is to be told
};

THiveFile ReadHiveFile() {
    const fs::path path = RegistryFilePath();
    std::error_code error;
    // If the check itself fails, a file may be there after all, so writing is barred.
    if (!fs::exists(path, error)) return {TKey{}, false, !error, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {TKey{}, false, false, {}};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {TKey{}, false, false, {}};
    if (auto top = hive::ParseHive(text)) return {std::move(*top), false, true, {}};
    // Not writable yet: ReadHiveFileLocked lifts that once the damaged file is out of the way.
    return {TKey{}, true, false, {}};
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
        // With a stamp of 1000 the suffixes tried are ".damaged-1000", then ".damaged-1000-1", and
        // so on up to "-99".
        const fs::path aside = path.string() + ".damaged-" + std::to_string(stamp) +
                               (attempt ? "-" + std::to_string(attempt) : std::string());
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        // Only a name already taken is worth another attempt; any other error would meet the next
        // name as well.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Reads the file with the lock held; a damaged file is moved aside here.
THiveFile ReadHiveFileLocked() {
    THiveFile file = ReadHiveFile();
    if (!file.damaged) return file;
    const fs::path path = RegistryFilePath();
    const auto aside = MoveAside(path);
    // Once the file is aside, its place is free and may be written. The problem text is set in
    // either case, so the user hears of the loss.
    return {TKey{}, true, aside.has_value(), DamageMessage(path, aside)};
}

// The current hive; a damaged file is dealt with under the lock, since
// another copy of the program may be at it too.
THiveFile Snapshot() {
    THiveFile file = ReadHiveFile();
    // Reading without the lock is enough here, since writers swap in a finished file by rename and
    // a reader gets the old or the new one whole.
    if (!file.damaged) return file;
    TFileLock lock;
    // Reads again instead of using the first result: while this copy waited for the lock, another
    // may have moved the file aside or written a good one.
    return ReadHiveFileLocked();
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so each round goes on from where the last one
        // stopped.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw SystemError("Cannot write the settings file");
        done += static_cast<std::size_t>(n);
    }
}

// Makes the rename itself last through a power cut. Failures are ignored, because the new file is
// already in place by then.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Temporary file beside the real one (mode 0600), fsync, rename over it.
void ReplaceHiveFile(const std::string& text) {
    const fs::path path = RegistryFilePath();
    // mkostemp overwrites the six X's in this string with the name it chose, which rename and
    // unlink need later. The same folder means the same file system, without which rename could
    // not replace the file in one step.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError("Cannot create a file in " + path.parent_path().string());
    try {
        WriteAll(fd, text);
        // The data has to be on disk before the rename, or a crash could leave the real name
        // pointing at an incomplete file.
        if (::fsync(fd) != 0) throw SystemError("Cannot write the settings file");
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // A failed close can report a late write error, so the rename is then not tried and the old
    // file stays.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const ERegistryException error = SystemError("Cannot replace " + path.string());
        ::unlink(temporary.c_str());
        throw error;
    }
    SyncFolder(path.parent_path());
}

// The root key always comes first, so a path of one name means the root itself; DeleteKey relies
// on that.
std::vector<std::string> PathFromRoot(const std::string& key) {
    std::vector<std::string> names = hive::SplitKeyPath(key);
    names.insert(names.begin(), kRootKey);
    return names;
}

// Returns null as soon as one level is missing. An empty list yields top itself, so callers that
// pass currentKey_ check open_ first.
template <typename Key>  // TKey or const TKey
Key* Find(Key& top, const std::vector<std::string>& names) {
    Key* key = &top;
    for (const std::string& name : names) {
        key = key->FindSubKey(name);
        if (!key) return nullptr;
    }
    return key;
}

TKey& FindOrCreate(TKey& top, const std::vector<std::string>& names) {
    TKey* key = &top;
    for (const std::string& name : names) key = &key->SubKey(name);
    return *key;
}

}  // namespace

// The lock and the hive as this accessor's changes leave it, until stored.
struct TRegistry::TPendingChanges {
    // Declared before top, so the lock is taken first and released last.
    TFileLock lock;
    TKey top;
};

fs::path RegistryFilePath() {
    const fs::path config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return config / "dravik" / "registry.reg";
}

// The count is kept for the destructor, which compares it to learn whether an exception is passing
// through.
TRegistry::TRegistry() : exceptionsAtStart_(std::uncaught_exceptions()) {}

TRegistry::TRegistry(TRegistry&&) noexcept = default;

TRegistry::~TRegistry() {
    // More exceptions than at the start mean the stack is being unwound, so half-made changes are
    // dropped. Comparing counts, not testing for zero, lets an accessor created during another
    // exception's clean-up still store its work.
    if (std::uncaught_exceptions() > exceptionsAtStart_) return;
    // A destructor must not let the exception out; a caller that wants to know of a failed store
    // calls CloseKey, which passes it on.
    try {
        StoreChanges();
    } catch (const ERegistryException&) {
    }
}

template <typename Look>
auto TRegistry::LookUp(Look&& look) const {
    // Pending changes come first, so an accessor reads back what it has just written.
    if (pending_) return look(std::as_const(pending_->top));
    // The file is read once and then served from memory; what other copies write later stays
    // unseen until Changing reads anew.
    if (!snapshot_) {
        THiveFile file = Snapshot();
        if (file.problem) readProblem_ = file.problem;
        snapshot_ = std::move(file.top);
    }
    return look(std::as_const(*snapshot_));
}

TKey& TRegistry::Changing() {
    if (pending_) return pending_->top;
    const fs::path folder = RegistryFilePath().parent_path();
    std::error_code error;
    // The lock file lives in this folder, so the folder must exist before TPendingChanges opens
    // it.
    fs::create_directories(folder, error);
    if (error) throw ERegistryException("Cannot create " + folder.string() + ": " + error.message());
    // Takes the lock before the file is read, so no other copy can store anything between this
    // reading and the write.
    auto pending = std::make_unique<TPendingChanges>();
    THiveFile file = ReadHiveFileLocked();
    if (file.problem) readProblem_ = file.problem;
    if (!file.writable) throw ERegistryException("The settings file " + RegistryFilePath().string() + " cannot be read");
    pending->top = std::move(file.top);
    // Handed over only when nothing can fail any more. A throw above destroys the local object,
    // which frees the lock and leaves the accessor as it was.
    pending_ = std::move(pending);
    // The snapshot may be older than what was just read under the lock.
    snapshot_.reset();
    return pending_->top;
}

// The changes go whether or not they could be stored, and the lock with them;
// once stored they are what the accessor sees from then on.
void TRegistry::StoreChanges() {
    const std::unique_ptr<TPendingChanges> pending = std::move(pending_);
    if (!pending) return;
    // If this throws, snapshot_ is still empty from Changing, so the next look-up shows what the
    // file really holds.
    ReplaceHiveFile(hive::FormatHive(pending->top));
    snapshot_ = std::move(pending->top);
}

void TRegistry::ChangeWhole(const std::function<void()>& part) {
    const bool hadChanges = pending_ != nullptr;
    // Only changes made before this call need a copy. Without any, dropping pending_ is the whole
    // way back, and it frees the lock too.
    std::optional<TKey> before = hadChanges ? std::optional(pending_->top) : std::nullopt;
    const std::vector<std::string> keyBefore = currentKey_;
    const bool openBefore = open_;
    // If part writes two values and the second write throws, the first is undone as well, the open
    // key is restored, and the caller still gets the exception.
    try {
        part();
    } catch (const ERegistryException&) {
        if (hadChanges)
            pending_->top = std::move(*before);
        else
            pending_.reset();
        currentKey_ = keyBefore;
        open_ = openBefore;
        throw;
    }
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::vector<std::string> names = PathFromRoot(key);
    if (!KeyExists(key)) {
        if (!canCreate) return false;
        // Checked before Changing, so a name that cannot be stored costs neither the lock nor a
        // rewrite of the file.
        if (!std::all_of(names.begin(), names.end(), hive::IsValidKeyName)) return false;
        try {
            FindOrCreate(Changing(), names);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    // Reached only on success; after a false return the key opened before is still the current
    // one.
    currentKey_ = names;
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    // The key is closed before storing, so it is closed even when StoreChanges throws.
    currentKey_.clear();
    open_ = false;
    StoreChanges();
}

bool TRegistry::KeyExists(const std::string& key) const {
    return LookUp([&](const TKey& top) { return Find(top, PathFromRoot(key)) != nullptr; });
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!open_) return false;
    return LookUp([&](const TKey& top) {
        const TKey* key = Find(top, currentKey_);
        return key && key->FindValue(name);
    });
}

hive::TValue TRegistry::ReadValue(const std::string& name) const {
    // The value is copied out of the tree, so it stays valid when a later change replaces the
    // snapshot.
    const auto value = LookUp([&](const TKey& top) -> std::optional<hive::TValue> {
        const TKey* key = open_ ? Find(top, currentKey_) : nullptr;
        const hive::TValue* found = key ? key->FindValue(name) : nullptr;
        return found ? std::optional(*found) : std::nullopt;
    });
    if (!value) throw ERegistryException("Value '" + name + "' does not exist");
    return *value;
}

std::string TRegistry::ReadString(const std::string& name) const {
    const hive::TValue value = ReadValue(name);
    if (value.type != hive::REG_SZ && value.type != hive::REG_EXPAND_SZ)
        throw ERegistryException("Invalid data type for '" + name + "'");
    // Cuts at the first NUL, so "ab\0cd" reads as "ab"; without a NUL, find gives npos and the
    // whole text is kept.
    return value.data.substr(0, value.data.find('\0'));
}

bool TRegistry::ReadBool(const std::string& name) const {
    const hive::TValue value = ReadValue(name);
    // The size is checked too, so DwordValue gets exactly four bytes. Any number but 0 then reads
    // as true.
    if (value.type != hive::REG_DWORD || value.data.size() != 4)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return hive::DwordValue(value.data) != 0;
}

void TRegistry::WriteValue(const std::string& name, std::uint32_t type, std::string data) {
    const std::string failure = "Failed to set data for '" + name + "'";
    if (!open_) throw ERegistryException(failure + ": no key is open");
    if (!hive::IsValidValueName(name)) throw ERegistryException(failure + ": the name cannot be stored");
    try {
        // Creates the path again where needed: Changing may have just read a file from which
        // another copy removed the open key.
        FindOrCreate(Changing(), currentKey_).SetValue(name, type, std::move(data));
    } catch (const ERegistryException& error) {
        throw ERegistryException(failure + ": " + error.what());
    }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(name, hive::REG_SZ, value);
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteValue(name, hive::REG_DWORD, hive::DwordBytes(value ? 1 : 0));
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    return LookUp([&](const TKey& top) {
        std::vector<std::string> names;
        // A closed key, or one that is gone from the tree, gives an empty list rather than an
        // error.
        if (const TKey* key = open_ ? Find(top, currentKey_) : nullptr)
            for (const TKey& sub : key->SubKeys()) names.push_back(sub.Name());
        return names;
    });
}

std::vector<std::string> TRegistry::GetValueNames() const {
    return LookUp([&](const TKey& top) {
        std::vector<std::string> names;
        if (const TKey* key = open_ ? Find(top, currentKey_) : nullptr)
            for (const hive::TValue& value : key->Values()) names.push_back(value.name);
        return names;
    });
}

// Filled in by LookUp or Changing, so it is empty until one of them has met a damaged file.
const std::optional<std::string>& TRegistry::ReadProblem() const {
    return readProblem_;
}

bool TRegistry::DeleteKey(const std::string& key) {
    std::vector<std::string> names = PathFromRoot(key);
    // The root key cannot be deleted, and a missing key is turned down before the lock is taken.
    if (names.size() < 2 || !KeyExists(key)) return false;
    const std::string last = names.back();
    names.pop_back();
    try {
        // Searched afresh, since the tree read under the lock may differ from the one KeyExists
        // saw; the parent may be gone.
        TKey* parent = Find(Changing(), names);
        return parent && parent->RemoveSubKey(last);
    } catch (const ERegistryException&) {
        return false;
    }
}

}  // namespace platform
