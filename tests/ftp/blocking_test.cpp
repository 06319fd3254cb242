// The blocking calls of TFtpClient: refused starts, the time-out, the
// terminating program and an abort from a handler during the wait.

#include "tests/ftp/data_fixture.h"

#include "platform/core/message_loop.h"
#include "platform/core/tick.h"

#include <QTimer>

#include <chrono>
#include <thread>

namespace datatest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;

// A server that takes the connection and never says a word.
class SilentServer : public ::testing::Test {
protected:
    // With no steps in its script the server sends no greeting, so LogInSync stays in its wait for
    // the first reply until the time-out, an abort or the terminated flag ends it.
    SilentServer() : server(FtpScript{}) {
        client.Port = server.PortText();
        client.UserName = "u";
        client.PassWord = "p";
    }

    // Runs `call` and gives the milliseconds it took.
    std::uint32_t Timed(const std::function<bool()>& call, bool& result) {
        const std::uint32_t start = platform::GetTickCount();
        result = call();
        // The unsigned difference stays right when the tick count wraps between the two readings:
        // from 0xFFFFFFF0 to 0x10 it gives 32 ms.
        return platform::GetTickCount() - start;
    }

    // Declared before the client, so the port is known when the constructor body copies it, and
    // the client is destroyed first, while its server still exists.
    ScriptedFtpServer server;
    ProbeClient client;
};

TEST_F(SilentServer, ShortTimeoutEndsTheCallWith426Timeout) {
    // Timeout counts seconds, hence the lower bound of 1000 ms below. The upper bound of 10000 ms
    // is slack for a slow machine.
    client.Timeout = 1;
    bool loggedIn = true;
    const std::uint32_t took = Timed([&] { return client.LogInSync(); }, loggedIn);
    EXPECT_FALSE(loggedIn);
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 10000u);
    EXPECT_EQ(client.ErrorMessage, "426 Timeout");
    // The client makes up this code itself. It stands where a server's reply code would, so a
    // caller reads a time-out the same way as a refusal.
    EXPECT_EQ(client.ReplyCode, 426);
    EXPECT_FALSE(client.ControlConnectionOpen());
    EXPECT_EQ(client.View().ClientState, stIdle);
}

TEST_F(SilentServer, AbortFromAHandlerDuringTheWaitMakesTheCallReturnFalse) {
    // Far above the 10000 ms bound below, so a call that ends in time was ended by the abort and
    // not by the time-out.
    client.Timeout = 60;
    bool aborted = false;
    // Queued before the blocking call. It can fire only because LogInSync keeps handling events
    // while it waits.
    QTimer::singleShot(100, [&] { aborted = client.AbortSync(); });
    bool loggedIn = true;
    const std::uint32_t took = Timed([&] { return client.LogInSync(); }, loggedIn);
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(aborted) << "AbortSync itself succeeds";
    EXPECT_LT(took, 10000u);
    EXPECT_FALSE(client.ControlConnectionOpen());
}

TEST_F(SilentServer, TerminatingProgramEndsTheWaitAsATimeout) {
    client.Timeout = 0;  // no time-out: only the end of the program stops the wait
    QTimer::singleShot(100, [] { platform::SetTerminated(true); });
    bool loggedIn = true;
    const std::uint32_t took = Timed([&] { return client.LogInSync(); }, loggedIn);
    // The flag belongs to the whole process. Left set, it would cut short the waits of the tests
    // that run after this one.
    platform::SetTerminated(false);
    EXPECT_FALSE(loggedIn);
    EXPECT_LT(took, 10000u);
    EXPECT_EQ(client.ErrorMessage, "426 Timeout");
}

TEST_F(SilentServer, SecondCallFromAHandlerFindsTheClientBusy) {
    // Nothing else ends the outer log-in, so its time-out must come well after the 50 ms timer but
    // still keep the test short.
    client.Timeout = 2;
    client.HostDirName = "incoming";  // so that only the busy guard can refuse it
    bool second = true;
    std::uint32_t secondTook = 0;
    QTimer::singleShot(50, [&] { secondTook = Timed([&] { return client.ChangeDirSync(); }, second); });
    EXPECT_FALSE(client.LogInSync());
    EXPECT_FALSE(second);
    EXPECT_LT(secondTook, 500u) << "refused at once, not waited out";
    EXPECT_FALSE(client.LoggedStartingWith("> CWD")) << client.Transcript();
}

// The time-out bounds the silence between two chunks, not the transfer.
TEST(BlockingCalls, UploadThatKeepsMovingOutlastsTheTimeout) {
    for (bool serverReads : {true, false}) {
        FtpScript script;
        auto& stor = ScriptUpToTransfer(script, true).AcceptData().Send("150 Ok\r\n");
        if (serverReads) {
            stor.ReceiveData().Send("226 Done\r\n");
        } else {
            stor.Pause(3000);  // reads nothing: the chunks stop once the buffers are full
        }
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        LogInTo(client, server, true);
        // Set after the log-in, so the one-second limit is applied to the upload. The 3000 ms
        // pause of the silent server outlasts it.
        client.Timeout = 1;
        if (serverReads) {
            // About 2 s of chunks, each a little late.
            client.OnProgress = [](TCustomFtpCli&, std::int64_t, bool&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
        }
        LocalFolder local;
        // With a reading server, 400 delayed chunks of 5 ms make about 2000 ms, above the 1500 ms
        // checked below. Without one, 64 << 20 is 67108864 bytes, meant to be more than the socket
        // buffers can take, so that sending really stalls.
        client.LocalFileName = local.Write("up.bin", RandomBytes(serverReads ? 400 * 1514 : 64 << 20, 1));
        client.HostFileName = "up.bin";
        const std::uint32_t start = platform::GetTickCount();
        EXPECT_EQ(client.StoreFileSync(), serverReads) << client.Transcript();
        if (serverReads) {
            EXPECT_GT(platform::GetTickCount() - start, 1500u) << "longer than the time-out";
        } else {
            EXPECT_EQ(client.ErrorMessage, "426 Timeout");
            EXPECT_EQ(client.ReplyCode, 426);
            EXPECT_EQ(client.View().DataSocketState, net::wsClosed);
            EXPECT_FALSE(client.ControlConnectionOpen());
        }
    }
}

TEST(BlockingCalls, RefusedStartsReturnFalseAtOnceAndSendNothing) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    ScriptedFtpServer server(std::move(script));
    ProbeClient client;
    LogInTo(client, server, false);
    EXPECT_FALSE(client.LogInSync()) << "already connected";
    client.HostDirName.clear();
    EXPECT_FALSE(client.ChangeDirSync()) << "HostDirName emtpy";
    // USER and PASS of the log-in. A third entry would mean that one of the refused calls had
    // reached the server.
    EXPECT_EQ(server.Commands().size(), 2u);
    EXPECT_EQ(client.View().ClientState, stIdle);
}

TEST(BlockingCalls, RefusedConnectionReturnsFalse) {
    ProbeClient client;
    // Nothing listens on this port, so the connect itself fails and the call returns without any
    // reply from a server.
    client.Port = std::to_string(testsupport::ClosedLoopbackPort());
    client.UserName = "u";
    client.PassWord = "p";
    EXPECT_FALSE(client.LogInSync());
    EXPECT_EQ(client.View().StepError, 500);
}

}  // namespace
}  // namespace datatest
