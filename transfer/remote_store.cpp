/*
 * Defaults for stores that lack the optional operations: Size is answered through Stat, SizeAhead
 * declines, and List throws.
 */
#include "transfer/remote_store.h"

#include <stdexcept>
#include <utility>

namespace transfer {

void RemoteStore::Size(const std::string& name,
                       std::function<void(const StoreOutcome&, const std::optional<std::int64_t>&)> done) {
    Stat(name, [done = std::move(done)](const StoreOutcome& outcome, const std::optional<RemoteFileInfo>& info) {
        // A missing file and one whose size Stat does not know both give nothing; the outcome
        // passes through unchanged.
        done(outcome, info ? info->size : std::nullopt);
    });
}

void RemoteStore::List(const std::string&,
                       std::function<void(const StoreOutcome&, const std::optional<std::vector<ListedEntry>>&)>) {
    throw std::logic_error("List on a store without listings");
}

bool RemoteStore::SizeAhead(const std::string&) {
    return false;
}

RemoteStore::AheadSize RemoteStore::TakeSizeAhead() {
    return {};
}

}  // namespace transfer
