/*
 * Resolves a host name into address texts and runs that blocking work on a detached thread. The
 * thread and the HostLookup that started it own one state block together, so either may go first.
 * Its mutex guards the receiver pointer and the result: the thread stores the result before it
 * posts, and the destructor clears the pointer under the same lock.
 */
#include "net/host_lookup.h"

#include "net/socket_address.h"
#include "net/socket_errors.h"

#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <thread>

namespace net {
namespace {

// RFC 6761: ".invalid" names never exist, and a look-up must not leave the
// machine to learn that.
bool IsReservedInvalidName(std::string_view name) {
    // The trailing dot of a fully qualified name is dropped, so "a.invalid." is matched like
    // "a.invalid".
    if (name.ends_with('.')) name.remove_suffix(1);
    constexpr std::string_view kDomain = "invalid";
    if (name.size() < kDomain.size()) return false;
    const std::size_t label = name.size() - kDomain.size();
    // For "a.invalid" label is 2 and name[1] is a dot, so it matches; "notinvalid" has a letter
    // before the suffix and goes to the resolver.
    return (label == 0 || name[label - 1] == '.') &&
           ::strncasecmp(name.data() + label, kDomain.data(), kDomain.size()) == 0;
}

}  // namespace

HostLookupResult ResolveAddresses(const std::string& name) {
    if (IsReservedInvalidName(name)) return {WSAHOST_NOT_FOUND, {}};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (status != 0) return {ResolverErrorToSocketError(status), {}};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    std::vector<std::string> ipv6;
    std::vector<std::string> ipv4;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET6) ipv6.push_back(FormatIpAddress(entry->ai_addr));
        if (entry->ai_family == AF_INET) ipv4.push_back(FormatIpAddress(entry->ai_addr));
    }
    std::vector<std::string> order = ConnectionOrder(ipv6, ipv4);
    // Reached when the list held neither family; error 0 must come with at least one address.
    if (order.empty()) return {WSAHOST_NOT_FOUND, {}};
    return {0, std::move(order)};
}

std::vector<std::string> ConnectionOrder(const std::vector<std::string>& ipv6, const std::vector<std::string>& ipv4) {
    std::vector<std::string> order;
    const auto add = [&order](const std::vector<std::string>& family, std::size_t i) {
        if (i < family.size() && std::find(order.begin(), order.end(), family[i]) == order.end())
            order.push_back(family[i]);
    };
    // With ipv6 {A, B, C} and ipv4 {x} this gives A, x, B, C: the shorter family just runs out.
    for (std::size_t i = 0; i < std::max(ipv6.size(), ipv4.size()); ++i) {
        add(ipv6, i);
        add(ipv4, i);
    }
    return order;
}

struct HostLookup::Shared {
    std::mutex mutex;
    platform::PostedMessages* receiver;  // null once the look-up is dropped
    HostLookupResult result;
};

HostLookup::HostLookup(const std::string& name, platform::PostedMessages& receiver, unsigned msg, std::intptr_t tag)
    : shared_(std::make_shared<Shared>()), tag_(tag) {
    shared_->receiver = &receiver;
    std::thread([shared = shared_, name, msg, tag] {
        HostLookupResult result = ResolveAddresses(name);
        // The lock is held through Post, so a destructor running meanwhile waits and the receiver
        // is still alive during the call.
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
