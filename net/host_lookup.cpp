#include "net/host_lookup.h"

#include "net/socket_address.h"
#include "net/socket_errors.h"

#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>

#include <mutex>
#include <string_view>
#include <thread>

namespace net {
namespace {

// RFC 6761: ".invalid" names never exist, and a look-up must not leave the
// machine to learn that.
bool IsReservedInvalidName(std::string_view name) {
    if (name.ends_with('.')) name.remove_suffix(1);
    constexpr std::string_view kDomain = "invalid";
    if (name.size() < kDomain.size()) return false;
    const std::size_t label = name.size() - kDomain.size();
    return (label == 0 || name[label - 1] == '.') &&
           ::strncasecmp(name.data() + label, kDomain.data(), kDomain.size()) == 0;
}

}  // namespace

HostLookupResult ResolveIPv4(const std::string& name) {
    if (IsReservedInvalidName(name)) return {WSAHOST_NOT_FOUND, {}};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (status != 0) return {ResolverErrorToSocketError(status), {}};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET)
            return {0, FormatDottedIPv4(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr)};
    }
    return {WSAHOST_NOT_FOUND, {}};
}

struct HostLookup::Shared {
    std::mutex mutex;
    platform::PostedMessages* receiver;  // null once the look-up is dropped
    HostLookupResult result;
};

HostLookup::HostLookup(const std::string& name, platform::PostedMessages& receiver, unsigned msg,
                       std::intptr_t tag)
    : shared_(std::make_shared<Shared>()), tag_(tag) {
    shared_->receiver = &receiver;
    std::thread([shared = shared_, name, msg, tag] {
        HostLookupResult result = ResolveIPv4(name);
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        if (shared->receiver) shared->receiver->Post(msg, tag);
    }).detach();
}

HostLookup::~HostLookup() {
    const std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
}

HostLookupResult HostLookup::Result() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

}  // namespace net
