#pragma once

// The current user's registry, kept in one REGEDIT4 text file:
// $XDG_CONFIG_HOME/dravik/registry.reg (~/.config/dravik/registry.reg).
//
// An accessor is a snapshot: it reads the file once, at its first look-up,
// and answers every later look-up from that. Its first change takes the lock
// on registry.reg.lock and reads the file once more; its later look-ups and
// changes work on that state, and CloseKey (or the accessor's end) stores
// them all in one atomic rewrite (a temporary file in the same folder, fsync,
// rename) and lets the lock go. So one accessor loads the whole of the
// settings with one read and saves them with one write, a kill at any instant
// leaves the old or the new state of a whole save, and two running copies
// never undo each other's other values. The file's mode is
// 0600. A file that cannot be parsed is moved aside (never overwritten) and
// the registry starts empty; the accessor tells its caller so (ReadProblem)
// and never shows anything itself, so no message ever waits with the lock held.

#include "platform/core/registry_hive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A value of the wrong type read, or a change that could not be stored; the
// message names the value.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::filesystem::path RegistryFilePath();

// One accessor, rooted at HKEY_CURRENT_USER. Key paths are written
// "Software\Dravik\Hosts" and always count from the root; names ignore letter
// case and keep the case they were first written in. One accessor with
// changes at a time per program: a second one's change fails rather than
// wait for a lock its own program holds.
class TRegistry {
public:
    TRegistry();
    TRegistry(TRegistry&&) noexcept;
    // Stores the changes not yet stored, silently; an accessor left by an
    // exception stores nothing. Call CloseKey to hear of a failed store.
    ~TRegistry();

    // Makes the key current. Without canCreate it fails when the key is
    // missing; with it, missing keys are created (failing when the file
    // cannot be written or a name cannot be stored).
    bool OpenKey(const std::string& key, bool canCreate);
    // Stores the accessor's changes in one rewrite of the file and makes no
    // key current. Raises ERegistryException when they could not be stored;
    // they are dropped then, and the file keeps its old state.
    void CloseKey();

    bool KeyExists(const std::string& key) const;
    // Of the current key; false while none is open.
    bool ValueExists(const std::string& name) const;

    // REG_SZ or REG_EXPAND_SZ, up to the first zero byte.
    std::string ReadString(const std::string& name) const;
    // REG_DWORD, true when not zero.
    bool ReadBool(const std::string& name) const;
    // REG_DWORD, as a number.
    std::uint32_t ReadInteger(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    void WriteBool(const std::string& name, bool value);
    void WriteInteger(const std::string& name, std::uint32_t value);

    // Of the current key: sub-keys in case-insensitive alphabetical order,
    // values in the order first written.
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    // Deletes the key with everything under it; false when it is missing or
    // the file cannot be written.
    bool DeleteKey(const std::string& key);

    // Runs part, a series of changes made through this accessor. When it
    // raises ERegistryException, the changes it made are undone (those made
    // before it stay, and so does the current key) and the exception goes on:
    // one part of a save is stored whole or not at all.
    void ChangeWhole(const std::function<void()>& part);

    // What this accessor found wrong with the file itself when it read it (a
    // damaged file moved aside, or one that could not be read), as a message
    // for the user; it then went on with an empty registry. Nothing when the
    // file was sound or missing.
    const std::optional<std::string>& ReadProblem() const;
    // Why the last OpenKey that had to create its key, or the last DeleteKey,
    // could not change the file: the path and the system's reason ("Cannot
    // open /home/me/.config/dravik/registry.reg.lock: Permission denied").
    // Empty when it failed for no fault of the file (a missing key, a name
    // that cannot be stored) or has not failed.
    const std::string& ChangeFailure() const { return changeFailure_; }

private:
    struct TPendingChanges;

    // The hive as this accessor sees it: its pending changes, else the file now.
    template <typename Look>
    auto LookUp(Look&& look) const;
    // The hive to change, with the lock held from the first change on.
    hive::TKey& Changing();
    void StoreChanges();

    hive::TValue ReadValue(const std::string& name) const;
    void WriteValue(const std::string& name, std::uint32_t type, std::string data);

    std::vector<std::string> currentKey_;
    bool open_ = false;
    std::unique_ptr<TPendingChanges> pending_;
    mutable std::optional<hive::TKey> snapshot_;  // the file as first read, until a change
    mutable std::optional<std::string> readProblem_;
    std::string changeFailure_;
    int exceptionsAtStart_;
};

}  // namespace platform
