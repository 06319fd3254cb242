#pragma once

// What the listings of a run's remote folders say of the files in them, for
// "Replace it when different": each folder is listed once (RemoteStore::List)
// and every file in it decided from that one listing instead of a Stat each.
// A listing is trusted only for the names it holds: a file it does not list,
// or a folder the server lists nothing usable of, is asked with Stat.
//
//     if (!listings.Asked(folder)) { listings.Begin(folder); listings.Keep(folder, ...store.List(folder)...); }
//     if (auto copy = listings.Find(remoteName)) ... else ...Stat...

#include "transfer/remote_store.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

class FolderListings {
public:
    // The folder part of a remote name ("tree/sub" of "tree/sub/a.bin"; ""
    // for the current directory).
    static std::string FolderOf(const std::string& remoteName);

    bool Asked(const std::string& folder) const { return folders_.count(folder) != 0; }
    // The folder is being listed: asked, and nothing found in it until Keep.
    void Begin(const std::string& folder) { folders_[folder].reset(); }
    // The folder's listing, or nothing when it could not be used.
    void Keep(const std::string& folder, std::optional<std::vector<ListedEntry>> entries);
    // What its folder's listing says of `remoteName`; nothing when the
    // folder was not listed, its listing was unusable, or it lacks the name.
    std::optional<RemoteFileInfo> Find(const std::string& remoteName) const;

private:
    // Per folder, per name; nothing for a folder whose listing is unusable.
    std::map<std::string, std::optional<std::map<std::string, RemoteFileInfo>>> folders_;
};

}  // namespace transfer
