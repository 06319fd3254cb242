#pragma once

// A TCP relay on 127.0.0.1 between a client and a server that cuts a
// connection on request, the way a lost link does: once the client has sent
// `bytes` through it, both sides are reset (RST). It relays any protocol
// (SSH here; the FTP relay of tests/support/fault_proxy reads FTP's
// commands). The relay runs on a thread of its own; every call is safe from
// any thread; the destructor stops it and closes every connection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class CuttingRelay {
public:
    CuttingRelay(const std::string& upstreamAddress, std::uint16_t upstreamPort);
    ~CuttingRelay();

    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    // The next connection (counting its bytes from its start) is cut after `bytes` from the client.
    void CutAfter(std::int64_t bytes) { cutAfter_ = bytes; }
    int Cuts() const { return cuts_; }

private:
    void Serve();
    void Relay(int client);

    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string upstreamAddress_;
    std::uint16_t upstreamPort_;
    std::atomic<std::int64_t> cutAfter_{-1};
    std::atomic<int> cuts_{0};
    struct Threads;
    std::unique_ptr<Threads> threads_;
};

}  // namespace testsupport
