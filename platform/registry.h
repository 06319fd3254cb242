#pragma once

// The current user's registry, kept in one REGEDIT4 text file:
// $XDG_CONFIG_HOME/dravik/registry.reg (~/.config/dravik/registry.reg).
//
// Every operation reads the file afresh; every change rewrites the whole file
// atomically (a temporary file in the same folder, fsync, rename) under a lock
// on registry.reg.lock, so that a kill at any instant leaves the old or the
// new state and two running copies never undo each other's other values. The
// file's mode is 0600. A file that cannot be parsed is moved aside (never
// overwritten), the user is told once, and the registry starts empty.

#include "platform/registry_hive.h"

#include <filesystem>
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
// case and keep the case they were first written in.
class TRegistry {
public:
    // Makes the key current. Without canCreate it fails when the key is
    // missing; with it, missing keys are created (failing when the file
    // cannot be written or a name cannot be stored).
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();

    bool KeyExists(const std::string& key) const;
    // Of the current key; false while none is open.
    bool ValueExists(const std::string& name) const;

    // REG_SZ or REG_EXPAND_SZ, up to the first zero byte.
    std::string ReadString(const std::string& name) const;
    // REG_DWORD, true when not zero.
    bool ReadBool(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    void WriteBool(const std::string& name, bool value);

    // Of the current key: sub-keys in case-insensitive alphabetical order,
    // values in the order first written.
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    // Deletes the key with everything under it; false when it is missing or
    // the file cannot be written.
    bool DeleteKey(const std::string& key);

private:
    hive::TValue ReadValue(const std::string& name) const;
    void WriteValue(const std::string& name, std::uint32_t type, std::string data);

    std::vector<std::string> currentKey_;
    bool open_ = false;
};

}  // namespace platform
