#pragma once

// A host look-up on a thread of its own. getaddrinfo blocks and cannot be
// interrupted, so the thread is detached: dropping the look-up only makes sure
// that its result is never posted, and the thread ends on its own later.

#include "platform/core/posted_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net {

struct HostLookupResult {
    std::uint16_t error = 0;  // 0 or a Winsock resolver number
    // When error is 0: every address of the name, at least one, in the order
    // to try them (ConnectionOrder); dotted IPv4 or IPv6 text.
    std::vector<std::string> addresses;
};

// Every IPv4 and IPv6 address of name, blocking. Names under the reserved
// ".invalid" domain are refused without asking any resolver.
HostLookupResult ResolveAddresses(const std::string& name);

// The order in which a connect tries the addresses of one name (RFC 8305,
// section 4): the resolver's order within each family, duplicates dropped,
// the families taking turns, IPv6 first.
std::vector<std::string> ConnectionOrder(const std::vector<std::string>& ipv6, const std::vector<std::string>& ipv4);

class HostLookup {
public:
    // Starts resolving name; when done, posts msg with wParam = tag to
    // receiver, which must outlive this object. Throws std::system_error when
    // no thread can be started.
    HostLookup(const std::string& name, platform::PostedMessages& receiver, unsigned msg, std::intptr_t tag);
    // Once this returns, the thread posts nothing any more.
    ~HostLookup();

    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    std::intptr_t Tag() const { return tag_; }
    // The result; call after the message has arrived.
    HostLookupResult Result() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::intptr_t tag_;
};

}  // namespace net
