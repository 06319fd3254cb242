#pragma once

// What the component tests share: a client whose events are all recorded,
// and a wait that turns the event loop until something has happened. The
// client's inner state is read through View().

#include "ftp/ftpcli.h"
#include "platform/core/message_loop.h"
#include "platform/core/tick.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ftp {
// Request kinds print as their ordinals in test messages.
inline void PrintTo(TFtpRequest kind, std::ostream* os) {
    *os << static_cast<int>(kind);
}
}  // namespace ftp

namespace ftptest {

using namespace ftp;

using Done = std::pair<TFtpRequest, std::uint16_t>;

// Turns the event loop until pred holds or timeoutMs pass.
inline bool WaitUntil(const std::function<bool()>& pred, std::uint32_t timeoutMs = 20000) {
    const std::uint32_t start = platform::GetTickCount();
    while (!pred()) {
        if (platform::GetTickCount() - start > timeoutMs) return false;
        platform::WaitForMessages(50);
    }
    return true;
}

// A client whose events are all recorded. The records live apart from the
// client, so that they outlive it.
struct Records {
    std::vector<std::string> log;            // OnDisplay
    std::vector<Done> done;                  // OnRequestDone
    std::vector<std::string> states;         // by name
    std::vector<std::string> requestErrors;  // OnRequestError
    std::vector<std::string> responses;      // ReplyLine at each OnResponse
    int sessionConnected = 0;
    int sessionClosed = 0;

    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

class Client {
public:
    Client() : records(std::make_shared<Records>()), cli(std::make_unique<TCustomFtpCli>()) {
        auto r = records;
        cli->OnDisplay = [r](TCustomFtpCli&, std::string& msg) { r->log.push_back(msg); };
        cli->OnRequestDone = [r](TCustomFtpCli&, TFtpRequest kind, std::uint16_t error) {
            r->done.emplace_back(kind, error);
        };
        cli->OnStateChange = [r](TCustomFtpCli& sender) {
            r->states.push_back(ClientStateName(sender.View().ClientState));
        };
        cli->OnResponse = [r](TCustomFtpCli& sender) { r->responses.push_back(sender.ReplyLine); };
        cli->OnSessionConnected = [r](TCustomFtpCli&, std::uint16_t) { ++r->sessionConnected; };
        cli->OnSessionClosed = [r](TCustomFtpCli&, std::uint16_t) { ++r->sessionClosed; };
        cli->HostName = "127.0.0.1";
        cli->UserName = "u";
        cli->PassWord = "p";
    }

    void Use(const testsupport::ScriptedFtpServer& server) { cli->Port = server.PortText(); }

    // Hands guard failures to OnRequestError instead of FtpException.
    void CatchRequestErrors() {
        auto r = records;
        cli->OnRequestError = [r](TCustomFtpCli&, std::string& msg) { r->requestErrors.push_back(msg); };
    }

    // Waits for the n-th OnRequestDone and returns it.
    Done WaitDone(std::size_t n = 1) {
        const bool arrived = WaitUntil([&] { return records->done.size() >= n; });
        EXPECT_TRUE(arrived) << "no OnRequestDone number " << n;
        return arrived ? records->done[n - 1] : Done{ftpReqNone, 0xFFFF};
    }

    TCustomFtpCli* operator->() { return cli.get(); }

    std::shared_ptr<Records> records;
    std::unique_ptr<TCustomFtpCli> cli;
};

// The welcome and a log-in with USER u / PASS p.
inline testsupport::FtpScript LoggedInScript() {
    testsupport::FtpScript script;
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    return script;
}

// Logs the client in on the server; the first OnRequestDone is the log-in's.
inline void LogIn(Client& client, const testsupport::ScriptedFtpServer& server) {
    client.Use(server);
    client->StartLogIn();
    ASSERT_EQ(client.WaitDone(1), Done(ftpReqLogIn, 0));
}

}  // namespace ftptest
