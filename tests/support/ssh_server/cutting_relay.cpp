#include "tests/support/ssh_server/cutting_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

void Reset(int handle) {
    const linger abortive{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(handle);
}

int ConnectTo(const std::string& address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle >= 0 && ::connect(handle, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return handle;
    if (handle >= 0) ::close(handle);
    return -1;
}

}  // namespace

struct CuttingRelay::Threads {
    std::thread server;
    std::mutex mutex;
    std::vector<std::thread> relays;
};

CuttingRelay::CuttingRelay(const std::string& upstreamAddress, std::uint16_t upstreamPort)
    : upstreamAddress_(upstreamAddress), upstreamPort_(upstreamPort), threads_(std::make_unique<Threads>()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the cutting relay cannot listen");
    port_ = ntohs(at.sin_port);
    threads_->server = std::thread([this] { Serve(); });
}

CuttingRelay::~CuttingRelay() {
    ::close(stopPipe_[1]);  // every poll below wakes on it
    threads_->server.join();
    for (std::thread& relay : threads_->relays) relay.join();
    ::close(stopPipe_[0]);
    ::close(listener_);
}

void CuttingRelay::Serve() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || watched[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const std::lock_guard<std::mutex> lock(threads_->mutex);
        threads_->relays.emplace_back([this, client] { Relay(client); });
    }
}

void CuttingRelay::Relay(int client) {
    const int server = ConnectTo(upstreamAddress_, upstreamPort_);
    if (server < 0) return Reset(client);
    const std::int64_t cutAfter = cutAfter_.exchange(-1);
    std::int64_t fromClient = 0;
    char buffer[64 << 10];
    for (;;) {
        pollfd watched[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0 || watched[2].revents) break;
        const int from = watched[0].revents ? client : server;
        const int to = from == client ? server : client;
        std::size_t wanted = sizeof buffer;
        if (from == client && cutAfter >= 0) wanted = std::min<std::int64_t>(wanted, cutAfter - fromClient);
        const ssize_t got = wanted == 0 ? 0 : ::read(from, buffer, wanted);
        if (from == client && cutAfter >= 0 && fromClient + std::max<ssize_t>(got, 0) >= cutAfter && got >= 0) {
            if (got > 0) (void)!::write(to, buffer, static_cast<std::size_t>(got));
            ++cuts_;
            break;
        }
        if (got <= 0 || ::write(to, buffer, static_cast<std::size_t>(got)) != got) break;
        if (from == client) fromClient += got;
    }
    Reset(client);
    Reset(server);
}

}  // namespace testsupport
