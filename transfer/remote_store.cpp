#include "transfer/remote_store.h"

namespace transfer {

bool RemoteStore::SizeAhead(const std::string&) {
    return false;
}

RemoteStore::AheadSize RemoteStore::TakeSizeAhead() {
    return {};
}

}  // namespace transfer
