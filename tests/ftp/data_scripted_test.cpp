// Reply-level cases of the port step and the receives, with the scripted server.

#include "tests/ftp/data_fixture.h"
#include "tests/support/scripted_server/plain_peer.h"

#include "platform/core/tick.h"

namespace datatest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;

// The parameter is the mode: true for passive, false for active.
class ScriptedReceive : public ::testing::TestWithParam<bool> {
protected:
    bool passive() const { return GetParam(); }
    ProbeClient client;
    LocalFolder local;
};

// A passive transfer sends its command while its data connection is still
// being made. When that connect is then refused, the transfer ends with the
// connect's error only once the server has answered the command, so that the
// next command is not given that late answer for its own.
TEST(PassiveDataConnect, RefusedLateEndsTheTransferOnceTheServerHasAnswered) {
    struct Case {
        const char* what;
        bool upload;
        // In the order they are sent. The last one is the final reply, which the client must have
        // read before it gives up the transfer.
        std::vector<std::string> replies;
    };
    const std::vector<Case> cases = {
        {"STOR refused", true, {"425 Cannot open data connection"}},
        {"STOR 150, then 425", true, {"150 Ok to send data", "425 No data connection"}},
        {"LIST refused", false, {"425 Cannot open data connection"}},
        {"LIST 150, then 426", false, {"150 Here it comes", "426 No data connection"}},
    };
    for (const Case& c : cases) {
        // Lives for the whole round, so that its port stays taken and nothing else can answer the
        // client there.
        const testsupport::PlainListener refusing(false);
        const std::string pasv = "227 Entering Passive Mode (127,0,0,1," + std::to_string(refusing.Port() >> 8) + "," +
                                 std::to_string(refusing.Port() & 0xff) + ")\r\n";
        FtpScript script;
        script.Accept().Send("220 Scripted server ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        script.Command().Send(pasv);
        auto& transfer = script.Command().Pause(50);  // the refusal is in long before the answer
        // The short pause after each reply keeps a 150 apart from the final reply, so the client
        // meets the two one after the other.
        for (const std::string& reply : c.replies) transfer.Send(reply + "\r\n").Pause(20);
        // Answers the TYPE command sent at the end of the round, which shows whether the replies
        // still match their commands.
        script.Command().Send("200 Type set to I\r\n");
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        LocalFolder local;
        LogInTo(client, server, true);
        bool done;
        if (c.upload) {
            client.LocalFileName = local.Write("up.bin", "data");
            client.HostFileName = "up.bin";
            done = client.StoreFileSync();
        } else {
            client.LocalFileName = local.Path("listing");
            done = client.ListDirSync();
        }
        EXPECT_FALSE(done) << c.what;
        // Only the start is compared, as the error number follows it.
        EXPECT_EQ(client.ErrorMessage.rfind("Unable to establish data connection, error #", 0), 0u)
            << c.what << ": " << client.ErrorMessage;
        EXPECT_EQ(client.FailureOrigin, ftpFailureDataConnection) << c.what << ": the client's own, whatever its code";
        EXPECT_TRUE(client.Logged("< " + c.replies.back())) << c.what << client.Transcript();
        const auto commands = server.Commands();
        // Guards the index below: USER, PASS and PASV come first, so the transfer command is
        // number 3 counted from 0.
        ASSERT_GE(commands.size(), 4u) << c.what;
        EXPECT_EQ(commands[3], c.upload ? "STOR up.bin" : "LIST") << c.what;

        EXPECT_TRUE(client.BinaryTypeSync()) << c.what << client.Transcript();
        // Had the transfer ended without reading its final reply, the TYPE command would be given
        // that 425 or 426 instead of its own 200.
        EXPECT_EQ(client.ReplyCode, 200) << c.what;
    }
}

TEST_P(ScriptedReceive, EndsOnceWhicheverOfFinalReplyAndCloseComesFirst) {
    for (bool replyFirst : {true, false}) {
        FtpScript script;
        auto& list = OpenData(ScriptUpToTransfer(script, passive()), passive());
        list.Send("150 Here it comes\r\n").SendData("one\r\ntwo\r\n");
        // The pause separates the two events, so that each order really reaches the client: the
        // reply while the data connection is open, or the close while the reply is still due.
        if (replyFirst) {
            list.Send("226 Done\r\n").Pause(50).CloseData();
        } else {
            list.CloseData().Pause(50).Send("226 Done\r\n");
        }
        ScriptedFtpServer server(std::move(script));
        // Each order needs its own server and log-in, so the fixture's client is not used here.
        ProbeClient fresh;
        LogInTo(fresh, server, passive());
        fresh.LocalFileName = local.Path("listing");
        EXPECT_TRUE(fresh.ListDirSync()) << fresh.Transcript();
        EXPECT_EQ(local.Read("listing"), "one\r\ntwo\r\n");
        // One statistics line means that the transfer was finished once and not again when the
        // second event came in. "one" and "two" with their CR LF make the 10 bytes.
        EXPECT_EQ(std::count_if(fresh.log.begin(), fresh.log.end(),
                                [](const std::string& l) { return l.rfind("! 10 bytes received/sent in ", 0) == 0; }),
                  1)
            << fresh.Transcript();
        const auto commands = server.Commands();
        ASSERT_EQ(commands.size(), 4u);
        EXPECT_EQ(commands[3], "LIST");
        if (!passive()) {
            EXPECT_EQ(commands[2].rfind("PORT 127,0,0,1,", 0), 0u) << commands[2];
        }
    }
}

TEST_P(ScriptedReceive, MultiLinePreliminaryReplyIsActedOnAtItsLastLine) {
    FtpScript script;
    auto& retr = ScriptUpToTransfer(script, passive());
    // The hyphen after the code marks a reply that goes on; the line with a blank after the code
    // ends it. The data connection is opened between the two, so the client must not take the
    // first lines for the whole reply.
    retr.Send("150-Opening data connection\r\n150-for the file\r\n");
    OpenData(retr, passive()).Send("150 Here it comes\r\n").SendData("payload").CloseData().Send("226 Done\r\n");
    ScriptedFtpServer server(std::move(script));
    LogInTo(client, server, passive());
    client.HostFileName = "remote.txt";
    client.LocalFileName = local.Path("fetched");
    EXPECT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartFetchFile)) << client.Transcript();
    EXPECT_EQ(local.Read("fetched"), "payload");
    EXPECT_TRUE(client.Logged("< 150-for the file"));
    EXPECT_EQ(server.Commands().back(), "RETR remote.txt");
}

TEST_P(ScriptedReceive, ResetAfterTheFinalReplyFailsWithItsCode) {
    FtpScript script;
    // The 226 alone would count as success. The reset that follows 50 ms later must still turn the
    // transfer into a failure, as the data connection did not end in order.
    OpenData(ScriptUpToTransfer(script, passive()), passive())
        .Send("150 Here it comes\r\n")
        .Send("226 Done\r\n")
        .Pause(50)
        .ResetData();
    ScriptedFtpServer server(std::move(script));
    LogInTo(client, server, passive());
    client.LocalFileName = local.Path("listing");
    EXPECT_FALSE(client.ListDirSync());
    EXPECT_EQ(client.View().StepError, 10054);
    // The statistics are logged for the failed transfer as well, with no bytes counted.
    EXPECT_TRUE(client.LoggedStartingWith("! 0 bytes received/sent in ")) << client.Transcript();
}

TEST_P(ScriptedReceive, ProgressHandlerThatAbortsFailsTheTransfer) {
    FtpScript script;
    OpenData(ScriptUpToTransfer(script, passive()), passive())
        .Send("150 Here it comes\r\n")
        .SendData("first bytes")
        .Pause(50)
        .CloseData()
        .Send("226 Done\r\n");
    ScriptedFtpServer server(std::move(script));
    LogInTo(client, server, passive());
    // The flag is passed by reference, so setting it is how the handler tells the client to stop.
    client.OnProgress = [](TCustomFtpCli&, std::int64_t, bool& abort) { abort = true; };
    client.LocalFileName = local.Path("listing");
    EXPECT_FALSE(client.ListDirSync());
    EXPECT_TRUE(client.Logged("! Abort requested")) << client.Transcript();
    // The log line carries the mark "! ", while ErrorMessage has the code 426 in front of the same
    // text.
    EXPECT_EQ(client.ErrorMessage, "426 Abort requested");
}

INSTANTIATE_TEST_SUITE_P(Modes, ScriptedReceive, ::testing::Bool(), ModeName);

TEST(ScriptedPortStep, PasvReplyWithoutAPortEndsTheRequest) {
    // One reply has no parentheses at all, the other has them with a port byte that is not a
    // number.
    for (const char* reply : {"227 Entering Passive Mode\r\n", "227 Entering Passive Mode (127,0,0,1,x,1)\r\n"}) {
        FtpScript script;
        script.Accept().Send("220 Scripted server ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        script.Command().Send(reply);
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        LogInTo(client, server, true);
        LocalFolder local;
        client.LocalFileName = local.Path("listing");
        EXPECT_FALSE(client.ListDirSync());
        // Takes off the CR LF, since the error message quotes the reply without it.
        const std::string line = std::string(reply).substr(0, std::string(reply).size() - 2);
        EXPECT_EQ(client.ErrorMessage, "550 No data port in the passive mode reply: " + line);
        EXPECT_EQ(client.View().ClientState, stIdle);
        // With no port there is nowhere to connect to, so the request must end before the transfer
        // command.
        EXPECT_EQ(server.Commands().back(), "PASV") << "LIST is never sent";
    }
}

// In active mode a server reports the end only after its data connection, so
// a connection it made is in the listener's queue by the time the 226 is in;
// without one there is nothing to wait for, and the download fails at once,
// as an upload does.
TEST(ScriptedActiveReceive, FinalReplyWithoutADataConnectionFailsAtOnce) {
    struct Case {
        bool connects;
        bool succeeds;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        FtpScript script;
        auto& retr = ScriptUpToTransfer(script, false);
        // Data and close go out before any reply, so the client has to accept a connection that
        // may already be finished when it reads the 226.
        if (c.connects) retr.ConnectData().SendData("payload").CloseData();
        // Both replies go out in one piece, so the final one can be in the client's buffer while
        // it still handles the 150.
        retr.Send("150 Here it comes\r\n226 Done\r\n");
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        LogInTo(client, server, false);
        LocalFolder local;
        client.HostFileName = "remote.bin";
        client.LocalFileName = local.Path("fetched");
        const std::uint32_t start = platform::GetTickCount();
        EXPECT_EQ(client.ExecuteBlocking(&TCustomFtpCli::StartFetchFile), c.succeeds) << client.Transcript();
        // The log-in helper sets a time-out of 60 seconds, so staying below 10 shows that the end
        // did not come from it. The unsigned difference stays right even if the tick count wraps.
        EXPECT_LT(platform::GetTickCount() - start, 10000u) << "ends at once, not by the time-out";
        if (c.succeeds) {
            EXPECT_EQ(local.Read("fetched"), "payload");
        } else {
            EXPECT_EQ(client.ErrorMessage, "426 Transfer reported complete without a data connection");
            // The failure must also close the listening socket, which has had no connection to
            // accept.
            EXPECT_EQ(client.View().DataSocketState, net::wsClosed);
        }
    }
}

// A transfer started while another request runs (a window's handler can run
// inside a blocking call) is refused before it touches the running request.
TEST(ScriptedTransferStart, RefusedWhileAnotherRequestRuns) {
    FtpScript script;
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    script.Command();  // SYST is never answered
    ScriptedFtpServer server(std::move(script));
    ProbeClient client;
    LogInTo(client, server, false);
    LocalFolder local;
    // The content matters: a refused download that had already opened the file for writing would
    // leave it empty.
    client.LocalFileName = local.Write("up.txt", "data\n");
    client.HostFileName = "up.txt";
    // Returns without waiting for the reply. As none is scripted, the request is still running
    // during all the attempts below.
    client.StartSyst();
    const std::vector<void (TCustomFtpCli::*)()> transfers = {
        &TCustomFtpCli::StartRetrCommand, &TCustomFtpCli::StartListCommand, &TCustomFtpCli::StartNlstCommand,
        &TCustomFtpCli::StartStorCommand, &TCustomFtpCli::StartAppeCommand};
    // Runs all the starts against the same pending SYST, so a trace left by one of them would show
    // in its own checks or in those after it.
    for (const auto start : transfers) {
        try {
            (client.*start)();
            ADD_FAILURE() << "no FtpException";
        } catch (const FtpException& e) {
            EXPECT_STREQ(e.what(), "FTP component not ready");
        }
        // State, step and kind must still be those of SYST, and the append attempt must not have
        // set its mode, so the refusal has to come before anything is assigned.
        EXPECT_EQ(client.View().ClientState, stWaitReply);
        EXPECT_EQ(client.View().CurrentStep, stepSyst);
        EXPECT_EQ(client.View().RequestKind, ftpReqSyst);
        EXPECT_FALSE(client.View().AppendMode);
    }
    EXPECT_EQ(local.Read("up.txt"), "data\n") << "a refused RETR must not empty the local file";
}

}  // namespace
}  // namespace datatest
