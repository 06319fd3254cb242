#pragma once

// A host look-up on a thread of its own. getaddrinfo blocks and cannot be
// interrupted, so the thread is detached: dropping the look-up only makes sure
// that its result is never posted, and the thread ends on its own later.

#include "platform/posted_messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace net {

struct HostLookupResult {
    std::uint16_t error = 0;  // 0 or a Winsock resolver number
    std::string address;      // dotted IPv4 when error is 0
};

// The first IPv4 address of name, blocking. Names under the reserved
// ".invalid" domain are refused without asking any resolver.
HostLookupResult ResolveIPv4(const std::string& name);

class HostLookup {
public:
    // Starts resolving name; when done, posts msg with wParam = tag to
    // receiver, which must outlive this object. Throws std::system_error when
    // no thread can be started.
    HostLookup(const std::string& name, platform::PostedMessages& receiver, unsigned msg,
               std::intptr_t tag);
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
