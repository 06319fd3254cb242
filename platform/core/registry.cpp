/*
 * Answers look-ups and gathers changes on an in-memory tree of keys. Reads go through LookUp,
 * which picks the pending tree if there is one and otherwise a snapshot loaded on demand. Writes,
 * key creation and deletion go through Changing, whose first call takes the lock, reads the file
 * again and replaces the snapshot by the pending tree. StoreChanges, reached from CloseKey or the
 * destructor, formats that tree, replaces the file and turns the tree back into the snapshot.
 * While pending_ is set, the lock is held.
 */
#include "platform/core/registry.h"

#include "platform/core/registry_file.h"

#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;
using hive::TKey;

constexpr const char* kRootKey = "HKEY_CURRENT_USER";

// The root's name comes first, so "Software\Dravik" gives three names and an empty path gives one,
// the root alone.
std::vector<std::string> PathFromRoot(const std::string& key) {
    std::vector<std::string> names = hive::SplitKeyPath(key);
    names.insert(names.begin(), kRootKey);
    return names;
}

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
    registry_file::TFileLock lock;
    TKey top;
};

fs::path RegistryFilePath() {
    const fs::path config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return config / "dravik" / "registry.reg";
}

// The count lets the destructor notice exceptions begun since, while one already unwinding at
// construction does not stop a store.
TRegistry::TRegistry() : exceptionsAtStart_(std::uncaught_exceptions()) {}

TRegistry::TRegistry(TRegistry&&) noexcept = default;

TRegistry::~TRegistry() {
    // Returning here leaves pending_ to its own destructor, which frees the lock without storing.
    if (std::uncaught_exceptions() > exceptionsAtStart_) return;
    try {
        StoreChanges();
    } catch (const ERegistryException&) {
    }
}

template <typename Look>
auto TRegistry::LookUp(Look&& look) const {
    if (pending_) return look(std::as_const(pending_->top));
    if (!snapshot_) {
        registry_file::THiveFile file = registry_file::Snapshot();
        // Assigned only when set: after a damaged file is moved aside, the next read finds none
        // and reports nothing, which must not erase the earlier message.
        if (file.problem) readProblem_ = file.problem;
        snapshot_ = std::move(file.top);
    }
    return look(std::as_const(*snapshot_));
}

TKey& TRegistry::Changing() {
    if (pending_) return pending_->top;
    const fs::path folder = RegistryFilePath().parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw ERegistryException("Cannot create " + folder.string() + ": " + error.message());
    // Constructing this takes the lock, so the folder for the lock file must exist by now and the
    // read must follow. It stays local until the read has succeeded; a throw below frees the lock
    // and leaves pending_ null.
    auto pending = std::make_unique<TPendingChanges>();
    registry_file::THiveFile file = registry_file::ReadLocked();
    if (file.problem) readProblem_ = file.problem;
    if (!file.writable)
        throw ERegistryException("The settings file " + RegistryFilePath().string() + " cannot be read");
    pending->top = std::move(file.top);
    pending_ = std::move(pending);
    snapshot_.reset();
    return pending_->top;
}

// The changes go whether or not they could be stored, and the lock with them;
// once stored they are what the accessor sees from then on.
void TRegistry::StoreChanges() {
    // Moved into a local so that a throw from Replace still frees the lock and empties pending_.
    // Changing dropped the snapshot, so the next look-up after a failure reads the file again.
    const std::unique_ptr<TPendingChanges> pending = std::move(pending_);
    if (!pending) return;
    registry_file::Replace(hive::FormatHive(pending->top));
    snapshot_ = std::move(pending->top);
}

void TRegistry::ChangeWhole(const std::function<void()>& part) {
    const bool hadChanges = pending_ != nullptr;
    // The whole tree is copied only when earlier changes must survive. Otherwise dropping pending_
    // undoes the part and frees the lock.
    std::optional<TKey> before = hadChanges ? std::optional(pending_->top) : std::nullopt;
    const std::vector<std::string> keyBefore = currentKey_;
    const bool openBefore = open_;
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
    changeFailure_.clear();
    const std::vector<std::string> names = PathFromRoot(key);
    // An existing key opens without the lock, and the name checks below come before Changing so
    // that an unusable name does not take it either. On failure the current key stays as it was.
    if (!KeyExists(key)) {
        if (!canCreate) return false;
        if (!std::all_of(names.begin(), names.end(), hive::IsValidKeyName)) return false;
        // The count includes the root. ParseHive refuses deeper paths, so storing one would make
        // the whole file unreadable.
        if (names.size() > hive::kDeepestKey) return false;
        try {
            FindOrCreate(Changing(), names);
        } catch (const ERegistryException& error) {
            changeFailure_ = error.what();
            return false;
        }
    }
    currentKey_ = names;
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    // Cleared first, so the key is closed even when the store throws.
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
        // Can be null although a key is open, since DeleteKey may have removed it.
        const TKey* key = Find(top, currentKey_);
        return key && key->FindValue(name);
    });
}

hive::TValue TRegistry::ReadValue(const std::string& name) const {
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
    // With no zero byte, find gives npos and substr keeps the whole text.
    return value.data.substr(0, value.data.find('\0'));
}

std::uint32_t TRegistry::ReadInteger(const std::string& name) const {
    const hive::TValue value = ReadValue(name);
    // DwordValue reads four bytes unchecked, so the size is tested first.
    if (value.type != hive::REG_DWORD || value.data.size() != 4)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return hive::DwordValue(value.data);
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

void TRegistry::WriteValue(const std::string& name, std::uint32_t type, std::string data) {
    const std::string failure = "Failed to set data for '" + name + "'";
    if (!open_) throw ERegistryException(failure + ": no key is open");
    if (!hive::IsValidValueName(name)) throw ERegistryException(failure + ": the name cannot be stored");
    try {
        FindOrCreate(Changing(), currentKey_).SetValue(name, type, std::move(data));
    } catch (const ERegistryException& error) {
        throw ERegistryException(failure + ": " + error.what());
    }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(name, hive::REG_SZ, value);
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteInteger(const std::string& name, std::uint32_t value) {
    WriteValue(name, hive::REG_DWORD, hive::DwordBytes(value));
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    return LookUp([&](const TKey& top) {
        std::vector<std::string> names;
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

const std::optional<std::string>& TRegistry::ReadProblem() const {
    return readProblem_;
}

bool TRegistry::DeleteKey(const std::string& key) {
    changeFailure_.clear();
    std::vector<std::string> names = PathFromRoot(key);
    // Fewer than two names means the root itself, which cannot be deleted.
    if (names.size() < 2 || !KeyExists(key)) return false;
    const std::string last = names.back();
    names.pop_back();
    try {
        // Looked up anew: Changing may just have read a newer file, in which another copy has
        // removed the parent.
        TKey* parent = Find(Changing(), names);
        return parent && parent->RemoveSubKey(last);
    } catch (const ERegistryException& error) {
        changeFailure_ = error.what();
        return false;
    }
}

}  // namespace platform
