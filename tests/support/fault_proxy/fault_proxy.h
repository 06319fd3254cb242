#pragma once

// An FTP relay for the tests that sits between the client and a real server
// on loopback and breaks things on request, the way real links and servers
// do. It listens on 127.0.0.1 on a port the system chose, opens a connection
// to the server for each control connection it accepts, and rewrites the
// server's 227 and 229 replies so that passive data connections run through
// it as well. Usage:
//
//     auto server = testsupport::StartVsftpd();
//     testsupport::FaultProxy proxy(server->Address(), server->Port());
//     proxy.ResetUploadsAfter(6 << 20);        // the next upload's data connection, once
//     client.Port = std::to_string(proxy.Port());
//     client.PassiveMode = true;               // active mode (PORT, EPRT) is not relayed
//
// The faults:
// - ResetUploadsAfter: once `bytes` of an upload's data connection were
//   passed to the server, the client's side is reset (RST, as with SO_LINGER
//   0) and the server's side ends in order, so the server's copy holds
//   exactly `bytes` and its reply may well be 226. Only the client's bytes
//   count: a download is never cut.
// - DropControlAfter: once `bytes` of an upload were passed on, its
//   control connection is reset on both sides, and the data connection with
//   it, as when the link goes.
// - DropControlAt: once a command with that verb arrives, its control
//   connection is reset on both sides before the command reaches the server,
//   with whatever came in the same write behind it.
// - HideRestStream: FEAT replies lose their "REST STREAM" line.
// - Answer: the next commands with that verb are answered by the relay with
//   the given reply line and never reach the server.
// Each fault with a count fires that many times (kAlways: for ever) and may
// be set at any time; FaultsMade says how often one fired. Plain FTP only:
// the relay reads the control connection, so TLS cannot pass.
//
// The relay runs on a thread of its own; every call is safe from any thread.
// The destructor stops it and closes every connection.

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class FaultProxy {
public:
    static constexpr int kAlways = -1;

    // upstreamAddress: the server's numeric loopback address ("127.0.0.1", "::1").
    FaultProxy(const std::string& upstreamAddress, std::uint16_t upstreamPort);
    ~FaultProxy();

    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::uint16_t Port() const;

    void ResetUploadsAfter(std::int64_t bytes, int times = 1);
    void DropControlAfter(std::int64_t bytes, int times = 1);
    void DropControlAt(const std::string& verb, int times = 1);
    void HideRestStream(bool hide = true);
    // reply: one whole reply line without its CRLF, "553 Permission denied."
    void Answer(const std::string& verb, const std::string& reply, int times = kAlways);

    // How often a reset, a drop or an answer was made so far.
    int FaultsMade() const;
    // How many control connections the client opened so far.
    int ControlConnections() const;

private:
    class Relay;
    std::unique_ptr<Relay> relay_;
};

}  // namespace testsupport
