/*
 * Walks a local folder depth first and lists what an upload has to create and send. The free
 * WalkFolder checks the root and starts a Walker, whose WalkFolder and WalkEntry call each other
 * down the tree and fill one FolderTree, which Take moves out at the end. The stack of folders
 * being walked grows and shrinks with the recursion, so that a link back into one of them is
 * noticed.
 */
#include "transfer/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace transfer {
namespace {

// Device and inode together name a folder whatever path leads to it; an inode number alone may
// repeat on another file system.
struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId&) const = default;
};

DirectoryId IdOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// The last name of a path, trailing slashes left out.
std::string RealPath(const std::string& path) {
    // realpath allocates the result itself when given null, so it has to be released with free. A
    // path that cannot be resolved gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The character after the prefix must be a slash, so "/a/bc" is not inside "/a/b". The root "/"
// ends in its slash already and needs no further one.
bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// Names in a folder, "." and ".." left out, in byte order; false when the
// folder cannot be read.
bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    // All names are read and the directory is closed again before the walk goes deeper, so a deep
    // tree does not hold one open descriptor per level.
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

class Walker {
public:
    // The root is resolved once, because link targets are compared with it as resolved paths.
    Walker(const std::string& root, const std::atomic<bool>* stop) : realRoot_(RealPath(root)), stop_(stop) {}

    void WalkFolder(const std::string& local, const std::string& remote, const struct stat& info) {
        std::vector<std::string> names;
        if (!ReadNames(local, names)) {
            PassOver(local, "the folder cannot be read");
            return;
        }
        tree_.items.push_back({FolderItem::Kind::Folder, local, remote, 0});
        // Pushed only after the early return above, and the loop is left with break, so each push
        // meets its pop.
        holding_.push_back(IdOf(info));
        for (const std::string& name : names) {
            if (Stopped()) break;
            WalkEntry(local + "/" + name, remote + "/" + name);
        }
        holding_.pop_back();
    }

    FolderTree Take() {
        tree_.stopped = Stopped();
        return std::move(tree_);
    }

private:
    void WalkEntry(const std::string& local, const std::string& remote) {
        struct stat info {};
        // lstat describes a link itself, where stat would already describe its target.
        if (::lstat(local.c_str(), &info) != 0) {
            PassOver(local, "it is gone");
            return;
        }
        // After a followed link `info` is the target's, so the tests below treat it as a plain
        // file or folder, while the item keeps the link's own path and name.
        if (S_ISLNK(info.st_mode) && !FollowLink(local, info)) return;
        if (S_ISDIR(info.st_mode)) {
            WalkFolder(local, remote, info);
        } else if (S_ISREG(info.st_mode)) {
            tree_.items.push_back({FolderItem::Kind::File, local, remote, info.st_size});
            tree_.totalBytes += info.st_size;
            ++tree_.fileCount;
        } else {
            PassOver(local, "it is no plain file");
        }
    }

    // Replaces the link's own information by its target's; false, after a
    // note, for a link that is not followed.
    bool FollowLink(const std::string& local, struct stat& info) {
        const std::string target = RealPath(local);
        if (target.empty() || ::stat(target.c_str(), &info) != 0) {
            PassOver(local, "the link points at nothing");
            return false;
        }
        // Needs the resolved target: a link's text may hold ".." or lead through further links.
        if (!Inside(target, realRoot_)) {
            PassOver(local, "the link points outside the folder");
            return false;
        }
        // With root/a/b/up pointing at root/a, the stack holds root, a and b, so a is found and
        // the link passed over. A folder that does not hold the link is walked again under the
        // link's name.
        if (S_ISDIR(info.st_mode) && std::find(holding_.begin(), holding_.end(), IdOf(info)) != holding_.end()) {
            PassOver(local, "the link leads back into a folder that holds it");
            return false;
        }
        return true;
    }

    void PassOver(const std::string& local, const char* reason) { tree_.passedOver.push_back({local, reason}); }

    // The flag guards no other data, so relaxed order is enough. A null pointer means the walk
    // cannot be stopped.
    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    const std::string realRoot_;
    const std::atomic<bool>* stop_;
    std::vector<DirectoryId> holding_;  // the folders from the root down to the one being walked
    FolderTree tree_;
};

}  // namespace

std::string LastPathPart(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder itself is not inside: "site/img" against "site/img" gives false.
bool InsideAny(std::string_view remotePath, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return remotePath.size() > folder.size() && remotePath.substr(0, folder.size()) == folder &&
               remotePath[folder.size()] == '/';
    });
}

FolderTree WalkFolder(const std::string& root, const std::atomic<bool>* stop) {
    Walker walker(root, stop);
    struct stat info {};
    // stat lets the root be a link to a folder. A root that is no folder gives an empty tree
    // without a note.
    if (::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) walker.WalkFolder(root, LastPathPart(root), info);
    return walker.Take();
}

}  // namespace transfer
