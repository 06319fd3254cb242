#pragma once

// The settings file on disk, as the registry accessor uses it: found through
// a symbolic link, read without ever blocking, moved aside when damaged,
// replaced atomically, and the lock that keeps two running copies of the
// program from saving at once. Internal to the registry.

#include "platform/core/registry_hive.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::registry_file {

// Held while the file is read for a change and written back, so that two
// copies of the program never both start from the same old state. A second
// lock in the same program would wait for itself for ever, so it fails with
// ERegistryException, as does a lock that cannot be taken.
class TFileLock {
public:
    TFileLock();
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    static inline bool heldHere = false;
    int fd_ = -1;
};

// The hive a read found, and what the user is to be told about the file.
struct THiveFile {
    hive::TKey top;        // empty unless the file was sound
    bool writable = true;  // false while a file that cannot be read is in the way
    std::optional<std::string> problem;
};

// The file as it is now. A damaged file is moved aside (under the lock, since
// another copy may be at it too); anything that is not a plain file there,
// or a file that cannot be read, is left as it is and not written over.
THiveFile Snapshot();
// The same, with the lock already held by the caller.
THiveFile ReadLocked();

// With the lock held: writes the text to a temporary file beside the file
// (through a symbolic link: beside its target; "registry.reg.saving-XXXXXX"),
// fsync, and renames it over, after removing the temporary files of that
// form that writers killed before their rename left there; other files there
// are never touched. Raises ERegistryException when the text could not be stored;
// the file then keeps its old state.
void Replace(const std::string& text);

}  // namespace platform::registry_file
