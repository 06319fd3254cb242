#include "ssh/tcp_dial.h"

#include "net/socket_address.h"
#include "net/socket_errors.h"

namespace ssh {
namespace {

constexpr unsigned kLookupDone = 1;
constexpr unsigned kLiteralAddress = 2;

}  // namespace

TcpDial::TcpDial(const std::string& host, std::uint16_t port, Done done)
    : host_(host), port_(port), done_(std::move(done)), messages_([this](unsigned msg, std::intptr_t, std::intptr_t) {
          if (msg == kLookupDone) LookedUp();
          if (msg == kLiteralAddress) Race({host_});
      }) {
    // An address literal needs no resolver; it still answers from the loop.
    if (net::ParseIpAddress(host)) {
        messages_.Post(kLiteralAddress);
        return;
    }
    lookup_ = std::make_unique<net::HostLookup>(host, messages_, kLookupDone, 0);
}

TcpDial::~TcpDial() = default;

void TcpDial::LookedUp() {
    const net::HostLookupResult result = lookup_->Result();
    lookup_.reset();
    if (result.error != 0) {
        Finish({-1, {}, result.error, "Cannot find " + host_ + ": " + net::SocketErrorDesc(result.error)});
        return;
    }
    Race(result.addresses);
}

void TcpDial::Race(const std::vector<std::string>& addresses) {
    std::vector<net::IpEndpoint> endpoints;
    for (const std::string& address : addresses) {
        net::IpEndpoint endpoint = *net::ParseIpAddress(address);
        endpoint.SetPort(port_);
        endpoints.push_back(endpoint);
    }
    addresses_ = addresses;
    race_ = std::make_unique<net::ConnectRace>(
        std::move(endpoints), net::kConnectAttemptDelay, [this](const net::ConnectRace::Outcome& outcome) {
            if (outcome.handle < 0) {
                Finish({-1,
                        {},
                        outcome.error,
                        "Cannot connect to " + host_ + " port " + std::to_string(port_) + ": " +
                            net::SocketErrorDesc(outcome.error)});
                return;
            }
            Finish({outcome.handle, addresses_[outcome.winner], 0, {}});
        });
}

void TcpDial::Finish(const DialResult& result) {
    Done done = std::move(done_);
    done(result);  // may destroy this
}

}  // namespace ssh
