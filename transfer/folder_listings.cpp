/*
 * Keeps each listed folder as a map from name to facts and finds a file by splitting its remote
 * name at the last slash.
 */
#include "transfer/folder_listings.h"

#include <utility>

namespace transfer {

std::string FolderListings::FolderOf(const std::string& remoteName) {
    const std::size_t slash = remoteName.rfind('/');
    return slash == std::string::npos ? std::string() : remoteName.substr(0, slash);
}

void FolderListings::Keep(const std::string& folder, std::optional<std::vector<ListedEntry>> entries) {
    // Makes the entry even for an unusable listing, so Asked stays true and the folder is not
    // listed again.
    auto& kept = folders_[folder];
    if (!entries) return;
    kept.emplace();
    // Of two entries with one name, the first stays.
    for (ListedEntry& entry : *entries) kept->emplace(std::move(entry.name), entry.info);
}

std::optional<RemoteFileInfo> FolderListings::Find(const std::string& remoteName) const {
    const auto folder = folders_.find(FolderOf(remoteName));
    if (folder == folders_.end() || !folder->second) return std::nullopt;
    const std::size_t slash = remoteName.rfind('/');
    const auto entry = folder->second->find(slash == std::string::npos ? remoteName : remoteName.substr(slash + 1));
    if (entry == folder->second->end()) return std::nullopt;
    return entry->second;
}

}  // namespace transfer
