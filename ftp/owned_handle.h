#pragma once

// A socket handle owned until it is handed on: closed when dropped. Holds a
// data connection that the server opened before the transfer step was ready
// for it, the way the listener's backlog would.

#include "net/wsocket.h"

#include <unistd.h>

#include <utility>

namespace ftp {

class TOwnedHandle {
public:
    TOwnedHandle() = default;
    ~TOwnedHandle() { Close(); }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;

    bool Valid() const { return handle_ != net::kInvalidSocket; }
    void Reset(net::TSocketHandle handle) {
        Close();
        handle_ = handle;
    }
    // The handle, no longer owned here.
    net::TSocketHandle Release() { return std::exchange(handle_, net::kInvalidSocket); }
    void Close() {
        if (Valid()) ::close(Release());
    }

private:
    net::TSocketHandle handle_ = net::kInvalidSocket;
};

}  // namespace ftp
