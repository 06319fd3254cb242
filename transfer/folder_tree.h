#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// One thing a folder's upload makes on the server: a sub-folder to create or
// a file to send, named by its path below the folder's parent ("site/img/a.png",
// always with "/").
struct FolderItem {
    enum class Kind { Folder, File };
    Kind kind;
    std::string localPath;
    std::string remotePath;
    std::int64_t size = 0;  // a file's size when it was walked; 0 for a folder
};

// Something the walk passed over, with the reason for the log.
struct PassedOver {
    std::string localPath;
    std::string reason;
};

// A folder's whole tree in sending order: the folder itself first, then each
// folder's entries in byte order of their names, a sub-folder right before
// what it holds. `stopped` is true when the walk was told to stop early.
struct FolderTree {
    std::vector<FolderItem> items;
    std::vector<PassedOver> passedOver;
    std::int64_t totalBytes = 0;
    int fileCount = 0;
    bool stopped = false;
};

// Walks the folder at `root` (a full path). A symbolic link is followed only
// when what it points at lies inside the folder and is no folder that holds
// the link (a loop); other links, special files (pipes, devices, sockets) and
// sub-folders that cannot be read are passed over. Runs on any thread; it
// reads only the file system and returns early once `*stop` turns true.
FolderTree WalkFolder(const std::string& root, const std::atomic<bool>* stop = nullptr);

// The last part of a path, its trailing slashes ignored ("a/b/" gives "b").
std::string LastPathPart(std::string_view path);

// Whether `path` names a folder here (a link to one too).
bool IsFolder(const std::string& path);

// Whether a tree's remote path lies inside one of `folders`, remote paths of
// the same tree ("site/img/a.png" inside "site/img", not inside "site/im").
bool InsideAny(std::string_view remotePath, const std::vector<std::string>& folders);

}  // namespace transfer
