#pragma once

// What an upload run is given when it starts, as one value: it reads no
// widget and no global setting while it runs.

#include "transfer/folder_tree.h"
#include "transfer/remote_store.h"
#include "transfer/run_observer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

enum class ExistingFiles {
    Replace,
    Skip,
    Resume,
    Ask,
    ReplaceChanged,  // replaced where it differs (see changed_file.h), else passed over
};

struct RunOptions {
    ExistingFiles existing = ExistingFiles::Replace;
    bool temporaryNames = false;
    bool keepTimes = false;  // each file sent gets its local modification time on the server
    std::vector<std::string> asciiExtensions;  // lower-case, with the dot: ".txt"
    std::vector<int> retryPausesMs{1000, 2000, 4000, 8000, 16000};
    int connections = 1;  // files sent at once

    // Whether a folder's file goes in ASCII mode: the extension of the last
    // part of `remotePath` ("" where it has no dot), lower-cased, is on
    // asciiExtensions.
    bool AsciiByExtension(std::string_view remotePath) const;
};

// One thing to send: a file or a folder, as given.
struct RunItem {
    std::string localPath;  // its own bytes
    bool ascii = false;     // a file's ASCII tick (a folder's files follow asciiExtensions)
    // How the log and the outcome name it (the desktop's display name); empty:
    // the last part of the path.
    std::string shownName;
    // Why it cannot be sent, found before the run (a missing path, a special
    // file); the run passes over it and counts it as not sent. Empty: send it.
    std::string rejection;
    // A folder's tree as the host walked it already (WalkFolder); null: the
    // run walks it when it starts.
    std::shared_ptr<const FolderTree> tree;
};

struct RunInputs {
    std::string destinationName;  // the profile's name, for the outcome ("6 files sent to home server")
    std::string serverName;       // the host as messages name it ("Cannot connect to example.org: …")
    std::string remoteDirectory;  // the server's bytes; empty: the log-in directory
    std::vector<RunItem> items;
    RunOptions options;
    // Makes a store for one connection, not yet connected.
    std::function<std::unique_ptr<RemoteStore>()> makeStore;
    // Told how each file goes (the journal); null: nobody. It outlives the run.
    RunObserver* observer = nullptr;
};

}  // namespace transfer
