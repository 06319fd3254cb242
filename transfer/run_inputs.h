#pragma once

// What an upload run is given when it starts, as one value: it reads no
// widget and no global setting while it runs.

#include "transfer/remote_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace transfer {

enum class ExistingFiles { Replace, Skip, Resume, Ask };

struct RunOptions {
    ExistingFiles existing = ExistingFiles::Replace;
    bool temporaryNames = false;
    std::vector<std::string> asciiExtensions;  // lower-case, with the dot: ".txt"
    std::vector<int> retryPausesMs{1000, 2000, 4000, 8000, 16000};
    int connections = 1;  // files sent at once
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
};

struct RunInputs {
    std::string destinationName;  // the profile's name, for the outcome ("6 files sent to home server")
    std::string serverName;       // the host as messages name it ("Cannot connect to example.org: …")
    std::string remoteDirectory;  // the server's bytes; empty: the log-in directory
    std::vector<RunItem> items;
    RunOptions options;
    // Makes a store for one connection, not yet connected.
    std::function<std::unique_ptr<RemoteStore>()> makeStore;
};

}  // namespace transfer
