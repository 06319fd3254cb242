// The control connection and the step machinery against the scripted server:
// the welcome, line cutting as the bytes come, log-in, close, abort, failures.

#include "tests/ftp/core_fixture.h"

#include <QTemporaryDir>

#include <fstream>
#include <stdexcept>

namespace ftptest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;
using Lines = std::vector<std::string>;

// Runs the FTP client over loopback against a server that plays a script, and compares the
// recorded events, the bytes sent and the client's final state with exact expectations. A typical
// test builds a script of replies, pauses and closes, points the client at the server's port,
// starts a request and turns the event loop until its OnRequestDone arrives. The requests run
// asynchronously, so nothing completes unless the loop is turned. Error 0 means success; otherwise
// the error is a reply code or a Winsock number. The log-in counts as the first end, so later
// requests are awaited as number 2 or 3.
TEST(ControlConnection, LogsInThroughSplitAndMultiLineReplies) {
    FtpScript script;
    // The first pause falls inside a line and the second between two lines, so the client has to
    // keep an unfinished line across reads and keep the reply open after a finished one.
    script.Accept().Send("220-Welcome\r\n220-").Pause(40).Send("second line\r\n").Pause(40).Send("220 ready\r\n");
    script.Command().Send("331 Password required\r\n");
    // The cut goes through the reply code itself: "23" alone must not be judged before the rest of
    // the line has come.
    script.Command().Send("23").Pause(40).Send("0 Logged in\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);

    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 0));

    // The raw bytes are compared here, so the CR LF after each command is checked too, which the
    // lists from Commands() do not show.
    EXPECT_EQ(server.ControlBytes(), "USER u\r\nPASS p\r\n");
    const Records& r = *client.records;
    EXPECT_EQ(r.sessionConnected, 1) << "once, on the last welcome line";
    // Continuation lines raise OnResponse as well, and the recorded lines carry no line end.
    EXPECT_EQ(r.responses,
              (Lines{"220-Welcome", "220-second line", "220 ready", "331 Password required", "230 Logged in"}));
    // In the log "< " marks a received line and "> " a sent one; the client's own errors get "! ".
    EXPECT_EQ(r.log, (Lines{"< 220-Welcome", "< 220-second line", "< 220 ready", "> USER u", "< 331 Password required",
                            "> PASS p", "< 230 Logged in"}));
    // After the welcome the client passes through stBetweenSteps before each command and once more
    // after the last reply. USER and PASS therefore give two stWaitReply entries, and stIdle comes
    // last.
    EXPECT_EQ(r.states, (Lines{"stResolving", "stWaitWelcome", "stWelcomed", "stBetweenSteps", "stWaitReply",
                               "stBetweenSteps", "stWaitReply", "stBetweenSteps", "stIdle"}));
    EXPECT_TRUE(client->View().SessionOpen);
    EXPECT_TRUE(client->ControlConnectionOpen());
    // The last reply stays readable after the request has ended.
    EXPECT_EQ(client->ReplyLine, "230 Logged in");
    EXPECT_EQ(client->ReplyCode, 230);
}

// Inside a multi-line reply a line may begin with any digits: only the
// reply's own code followed by a space ends it.
TEST(ControlConnection, MultiLineReplyEndsOnlyAtItsOwnCodeAndASpace) {
    using namespace std::string_literals;
    FtpScript script;
    // The s suffix keeps the bytes after the \0, where a plain C string would stop. "10 users max"
    // and "2201 odd" start with digits but do not end the reply: the second has 220 followed by a
    // 1, not a space. The last line becomes "220 ready" once its zero byte is dropped, and that
    // ends it.
    script.Accept().Send("220-Welcome\r\n10 users max\r\n220-still\r\n2201 odd\r\n220\0 ready\r\n"s);
    script.Command().Send("331 Password required\r\n");
    // "2027 maintenance planned" starts with three digits that could pass for a code, but the open
    // reply is a 230 and goes on until "230 logged in".
    script.Command().Send("230-Hello\r\n2027 maintenance planned\r\n230 logged in\r\n");
    script.Command().Send("215 UNIX Type: L8\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    EXPECT_EQ(client->ReplyLine, "230 logged in");

    // A further command shows that replies and commands are still in step. Had a reply ended too
    // early, one of its left-over lines would have been taken as the answer to a later command.
    client->StartSyst();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqSyst, 0));
    EXPECT_EQ(client->ReplyLine, "215 UNIX Type: L8");
    EXPECT_EQ(client.records->sessionConnected, 1);
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "SYST"}));
}

// Zero bytes are Telnet padding: dropped, and the line read on.
TEST(ControlConnection, ZeroBytesInAReplyAreDropped) {
    using namespace std::string_literals;
    FtpScript script;
    script.Accept().Send("220 ready\0 now\r\n"s);
    // The lone zero byte arrives ahead of the pause, so a read that may hold nothing but padding
    // must neither produce an empty line nor disturb the reply that follows.
    script.Command().Send("\0"s).Pause(40).Send("331 Password\0\0 required\r\n"s);
    script.Command().Send("230 in\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    EXPECT_EQ(client.records->responses, (Lines{"220 ready now", "331 Password required", "230 in"}));
}

TEST(ControlConnection, CutsSeveralLinesOfOneWriteEachWithItsOwnResponse) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    // Five lines come in one write. The empty line and "not a code" have no code at all, yet they
    // belong to the open 331 reply and are shown like the others; only "331 three" lets the log-in
    // go on.
    script.Command().Send("331-one\r\n331-two\r\n\r\nnot a code\r\n331 three\r\n");
    script.Command().Send("230 in\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    // The recorder copies ReplyLine at the moment of each event, so this fails if the client cuts
    // the whole buffer first and then raises the events with the last line in place.
    EXPECT_EQ(client.records->responses,
              (Lines{"220 ready", "331-one", "331-two", "", "not a code", "331 three", "230 in"}));
}

// The same bytes give different lines with and without ftpAcceptLF.
TEST(ControlConnection, BareLineFeedEndsALineOnlyWithAcceptLF) {
    struct Case {
        bool acceptLF;
        Lines responses;
    };
    const std::vector<Case> cases = {
        {true, {"220-a", "220 b", "331 c", "230 d"}},
        // Without it "220-a\n220 b" is one inner line; the welcome ends at "220 c".
        {false, {"220-a\n220 b", "220 c", "331 c", "230 d"}},
    };
    for (const Case& c : cases) {
        FtpScript script;
        // With the option on, "220-a" and "220 b" already make a full welcome, so the second send
        // is empty. Without it the welcome is still open and needs the extra line.
        script.Accept().Send("220-a\n220 b\r\n").Pause(40).Send(c.acceptLF ? "" : "220 c\r\n");
        // With the option on, this reply ends in a bare LF only, so the option is checked on a
        // command's reply as well as on the welcome.
        script.Command().Send(c.acceptLF ? "331 c\n" : "331 c\r\n");
        script.Command().Send("230 d\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        client->Options = c.acceptLF ? TFtpOptions{ftpAcceptLF} : TFtpOptions{};
        LogIn(client, server);
        EXPECT_EQ(client.records->responses, c.responses) << "acceptLF " << c.acceptLF;
    }
}

// A line holds at most 4095 bytes and its LF; a longer one never completes,
// fills the buffer, and the connection is given up, also when the server then
// falls silent.
TEST(ControlConnection, LineLengthIsBoundByTheReceiveBuffer) {
    // 4 bytes of "220 " and 4091 of filler make 4095, the longest line that still fits together
    // with its LF.
    const std::string longest = "220 " + std::string(4091, 'x');
    {
        FtpScript script;
        // Options is left at its default here, and the bare LF still ends the line.
        script.Accept().Send(longest + "\n");
        script.Command().Send("230 in\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        EXPECT_EQ(client.records->responses.front(), longest);
    }
    // One byte more is too much either way. With "y\n" the LF would be byte 4097; with "y" the
    // 4096 bytes are full and nothing follows, so the client must give up without waiting for more
    // data.
    for (const std::string tail : {"y\n", "y"}) {
        SCOPED_TRACE(tail);
        FtpScript script;
        script.Accept().Send(longest + tail);
        ScriptedFtpServer server(std::move(script));
        Client client;
        client.Use(server);
        client->StartLogIn();
        EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 500));
        // The overlong line is never handed out, not even in part.
        EXPECT_TRUE(client.records->responses.empty());
        EXPECT_FALSE(client->ControlConnectionOpen());
        EXPECT_EQ(client->ErrorMessage, "500 Control connection lost");
    }
}

// A reply without end (a welcome or a command's reply that only ever goes on)
// fills neither the memory nor the log: past a bound no real server comes near
// the request fails with its "500" line and the connection is given up.
TEST(ControlConnection, EndlessReplyFailsTheRequestAtItsBound) {
    const std::size_t lines = TFtpReplyLimit::kMostLines;
    struct Case {
        std::string name;
        bool inTheWelcome;
        std::string reply;  // what the server sends, and then nothing more
    };
    std::string manyLines;
    // The loop runs to lines inclusive and so makes one line more than the bound. The dash after
    // the code keeps the reply open throughout.
    for (std::size_t n = 0; n <= lines; ++n) manyLines += "250-line\r\n";
    std::string longLines;
    // Each line has 4000 bytes before its CR LF, below the 4095 limit for a line. With a bound of
    // 1048576 bytes the loop makes 263 lines, 1052000 bytes without line ends, so the byte bound
    // is hit long before the line bound.
    for (std::size_t n = 0; n * 4000 <= TFtpReplyLimit::kMostBytes; ++n)
        longLines += "250-" + std::string(3996, 'x') + "\r\n";
    std::string manyWelcomeLines;
    for (std::size_t n = 0; n <= lines; ++n) manyWelcomeLines += "220-hello\r\n";
    const std::vector<Case> cases = {
        {"welcome of too many lines", true, manyWelcomeLines},
        {"reply of too many lines", false, manyLines},
        {"reply of too many bytes", false, longLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpScript script;
        if (c.inTheWelcome) {
            script.Accept().Send(c.reply);
        } else {
            // The welcome and log-in must succeed first, so that the bound is met by a command's
            // reply; the log-in is then end number 1 and the failing request number 2.
            script = LoggedInScript();
            script.Command().Send(c.reply);
        }
        ScriptedFtpServer server(std::move(script));
        Client client;
        client.Use(server);
        client->HostDirName = "sub";
        if (c.inTheWelcome) {
            client->StartLogIn();
            EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 500));
        } else {
            LogIn(client, server);
            client->StartChangeDir();
            EXPECT_EQ(client.WaitDone(2), Done(ftpReqChangeDir, 500));
        }
        EXPECT_EQ(client->ErrorMessage, "500 Reply longer than 10000 lines or 1048576 bytes");
        EXPECT_TRUE(client.records->Logged("! 500 Reply longer than 10000 lines or 1048576 bytes"));
        // The 3 allows for the welcome and the two log-in replies, which are logged before the
        // endless reply starts. Lines past the bound must not reach the log.
        EXPECT_LE(std::count_if(client.records->log.begin(), client.records->log.end(),
                                [](const std::string& l) { return l.starts_with("< "); }),
                  static_cast<std::ptrdiff_t>(lines + 3));
        EXPECT_FALSE(client->ControlConnectionOpen());
        EXPECT_EQ(client->View().Phase, TFtpPhase::Ended);
    }
}

TEST(ControlConnection, LineWhileIdleIsShownAndTheCloseEndsNothing) {
    FtpScript script = LoggedInScript();
    // The 421 and the close come after the SYST reply, when no request is waiting for anything.
    script.Command().Send("215 UNIX\r\n").Pause(100).Send("421 Idle too long\r\n").Pause(40).Close();
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->StartSyst();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqSyst, 0));

    ASSERT_TRUE(WaitUntil([&] { return client.records->sessionClosed == 1; }));
    // Handles what is still posted, so that a wrongly posted end would show up in the count below.
    platform::ProcessMessages();
    EXPECT_TRUE(client.records->Logged("< 421 Idle too long"));
    EXPECT_EQ(client.records->done.size(), 2u) << "no OnRequestDone for the close";
    // The lost connection leaves the state at stBetweenSteps, not stIdle.
    EXPECT_EQ(client->View().ClientState, stBetweenSteps);
    // The unsolicited line replaces ReplyLine but not ReplyCode, so the two no longer belong
    // together: the code is still that of the SYST reply.
    EXPECT_EQ(client->ReplyLine, "421 Idle too long");
    EXPECT_EQ(client->ReplyCode, 215) << "an unsolicited line is not parsed";
}

TEST(ControlConnection, UserAnswered230SkipsPass) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    // A 230 to USER completes the log-in at once, so the script has no second command and a PASS
    // must not be sent.
    script.Command().Send("230 No password needed\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    EXPECT_EQ(server.Commands(), Lines{"USER u"});
}

TEST(ControlConnection, PasswordRefusedEndsTheLogInWithTheConnectionOpen) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("530 Login incorrect.\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->StartLogIn();
    // The request's error is the server's own code and ErrorMessage the full reply line. A refused
    // log-in ends the chain of steps but not the session.
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 530));
    EXPECT_EQ(client->ErrorMessage, "530 Login incorrect.");
    EXPECT_TRUE(client->ControlConnectionOpen());
    EXPECT_TRUE(client->View().SessionOpen);
    EXPECT_FALSE(client->View().InChain);
}

TEST(ControlConnection, RefusedWelcomeEndsTheLogInWithItsCode) {
    FtpScript script;
    // The refusal has two lines; the log-in ends on the closing one, which is also the line kept
    // as ErrorMessage.
    script.Accept().Send("421-Too many users\r\n421 Try later\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 421));
    EXPECT_EQ(client->ErrorMessage, "421 Try later");
    // OnSessionConnected is raised only for an accepted welcome, while OnSessionClosed is raised
    // even though the session never counted as connected.
    EXPECT_EQ(client.records->sessionConnected, 0);
    EXPECT_EQ(client.records->sessionClosed, 1);
    EXPECT_FALSE(client->ControlConnectionOpen());
    EXPECT_TRUE(server.Commands().empty());
}

TEST(ControlConnection, ConnectionFailuresReadAsWinsockLines) {
    struct Case {
        std::string host;
        std::string port;
        // The error passed to OnRequestDone. It is the Winsock number where there is one, while
        // ReplyCode is 500 in all three cases, so the two must not be mixed up.
        std::uint16_t error;
        std::string line;
    };
    // No server runs here: a loopback port that refuses, a name under the reserved .invalid
    // domain, and an empty name. The empty name has no Winsock number, so its error is plain 500.
    const std::vector<Case> cases = {
        {"127.0.0.1", std::to_string(testsupport::ClosedLoopbackPort()), 10061,
         "500 Connection refused (Winsock error #10061)"},
        {"no-such-host.invalid", "21", 11001, "500 Host not found (Winsock error #11001)"},
        {"", "21", 500, "500 ESocketException: DNS lookup: invalid host name."},
    };
    for (const Case& c : cases) {
        Client client;
        client->HostName = c.host;
        client->Port = c.port;
        client->StartLogIn();
        EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, c.error)) << c.host;
        EXPECT_EQ(client->ReplyLine, c.line);
        EXPECT_EQ(client->ErrorMessage, c.line);
        EXPECT_EQ(client->ReplyCode, 500);
        EXPECT_EQ(client->View().ClientState, stIdle);
        EXPECT_FALSE(client->ControlConnectionOpen());
        EXPECT_FALSE(client->View().InChain);
    }
}

TEST(ControlConnection, AbortDuringTheLookUpEndsWith10004) {
    Client client;
    client->HostName = "slow-to-find.invalid";
    client->StartLogIn();
    // Checked before the event loop turns: StartLogIn returns while the look-up is still pending.
    // In a later state the abort would end with 426 instead of 10004.
    ASSERT_EQ(client->View().ClientState, stResolving);
    client->AbortNow();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 10004));
    EXPECT_EQ(client->ReplyLine, "500 Interrupted system call (Winsock error #10004)");
    EXPECT_EQ(client->View().ClientState, stIdle);
}

TEST(ControlConnection, AbortInsideAChainEndsWith426AndAbortWhileIdlePostsNothing) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command();  // USER is never answered
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->StartLogIn();
    // Both sides are awaited: the server must have read USER and the client must be in
    // stWaitReply, or the abort could strike at an earlier step.
    ASSERT_TRUE(WaitUntil([&] { return server.Commands().size() == 1 && client->View().ClientState == stWaitReply; }));

    client->AbortNow();
    // The state and the connection change inside AbortNow itself; only the request's end arrives
    // later, through the event loop.
    EXPECT_EQ(client->View().ClientState, stIdle);
    EXPECT_FALSE(client->View().SessionOpen);
    EXPECT_FALSE(client->ControlConnectionOpen());
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 426));
    EXPECT_EQ(client->ErrorMessage, "426 Operation aborted.");
    EXPECT_EQ(client.records->sessionClosed, 1);
    EXPECT_TRUE(std::find(client.records->states.begin(), client.records->states.end(), "stNoSession") ==
                client.records->states.end())
        << "an abort's close is no lost session";

    // With no request running a second abort must not report another end, so the count stays at 1
    // after the posted messages are handled.
    client->AbortNow();
    platform::ProcessMessages();
    EXPECT_EQ(client.records->done.size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed(); }));
}

// A connection lost while a command waits ends the request with an error,
// never with the 0 left from the previous reply.
TEST(ControlConnection, LostConnectionWhileWaitingIsAnError) {
    struct Case {
        bool reset;
        std::string message;
    };
    const std::vector<Case> cases = {
        {false, "500 Control connection lost"},
        {true, "500 Control connection lost: Connection reset by peer (Winsock error #10054)"},
    };
    for (const Case& c : cases) {
        FtpScript script = LoggedInScript();
        if (c.reset) {
            // A reset gives the socket error 10054, which is added to the message; an orderly
            // close gives no socket error and so the bare text.
            script.Command().Reset();
        } else {
            script.Command().Close();
        }
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        client->StartSyst();
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqSyst, 500)) << c.message;
        EXPECT_EQ(client->ErrorMessage, c.message);
        // The server sent no such reply. The client sets the code itself, so the 230 of the log-in
        // does not linger.
        EXPECT_EQ(client->ReplyCode, 500);
        EXPECT_EQ(client.records->sessionClosed, 1);
        EXPECT_FALSE(client->View().SessionOpen);
    }
}

TEST(ControlConnection, ClosedBeforeTheWelcomeIsAnError) {
    FtpScript script;
    // The close comes before a single line was received, and the log-in must still end with an
    // error instead of waiting on for the welcome.
    script.Accept().Pause(40).Close();
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 500));
    EXPECT_EQ(client->ErrorMessage, "500 Control connection lost");
}

TEST(ControlConnection, NoRequestDoneOnceTheClientIsGone) {
    FtpScript script = LoggedInScript();
    script.Command();  // SYST is never answered
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->LocalFileName = "";
    client->StartRestart();  // no local file: ends at once, its end is posted
    client->StartSyst();     // and this one is still running
    // Destroys the client with one end posted but not delivered and a SYST still waiting. Neither
    // may be reported, so the log-in's end stays the only one; the records are shared and outlive
    // the client.
    client.cli.reset();
    EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed(); })) << "the control socket went with the client";
    platform::ProcessMessages();
    EXPECT_EQ(client.records->done.size(), 1u);
}

// The end of a request is the one place where the owner may free the
// component from inside its own event.
TEST(ControlConnection, OnRequestDoneMayDestroyTheClient) {
    ScriptedFtpServer server(LoggedInScript());
    Client client;
    client.Use(server);
    int calls = 0;
    // This replaces the recording handler, so WaitDone would never see an end and the test waits
    // on cli instead. The count goes up before the reset because the handler is held by the very
    // client it frees.
    client->OnRequestDone = [&](TCustomFtpCli&, TFtpRequest, std::uint16_t) {
        ++calls;
        client.cli.reset();
    };
    client->StartLogIn();
    ASSERT_TRUE(WaitUntil([&] { return client.cli == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed(); })) << "the control socket went with the client";
    platform::ProcessMessages();
    EXPECT_EQ(calls, 1);
}

// What a handler of the component's posted work throws never reaches the
// event loop: the request's end stays told, and the client goes on.
TEST(ControlConnection, ThrowingOnRequestDoneStaysInsideTheClient) {
    FtpScript script = LoggedInScript();
    script.Command().Send("215 UNIX Type: L8\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    std::vector<Done> done;
    // The end is noted before the throw, in a local list, since the recording handler is replaced.
    client->OnRequestDone = [&](TCustomFtpCli&, TFtpRequest kind, std::uint16_t error) {
        done.emplace_back(kind, error);
        throw FtpException("FTP component not ready");
    };
    client->StartLogIn();
    ASSERT_TRUE(WaitUntil([&] { return done.size() == 1; }));
    // A second request after the throw shows that the client is still usable and reports its end
    // as usual.
    client->StartSyst();
    ASSERT_TRUE(WaitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<Done>{{ftpReqLogIn, 0}, {ftpReqSyst, 0}}));
}

// The first chunk of an active upload goes out from a posted message: a
// progress handler that throws there ends the upload as cut short, never as
// sent, and nothing reaches the event loop.
TEST(ControlConnection, ThrowingHandlerAtTheFirstChunkEndsTheUploadWithAnError) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("up.bin").toStdString();
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the upload reads it.
    std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
    FtpScript script = LoggedInScript();
    script.Command().Send("200 PORT ok\r\n");
    // The server opens the data connection before its 150, then reads the data and answers 226.
    // The request must still end with 426, so the server's success reply may not hide the broken
    // transfer.
    script.Command().ConnectData().Send("150 Ok\r\n").ReceiveData().Send("226 Done\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->LocalFileName = file;
    client->HostFileName = "up.bin";
    client->OnProgress = [](TCustomFtpCli&, std::int64_t, bool&) { throw std::runtime_error("progress failed"); };
    client->StartStoreFile();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqStoreFile, 426));
    // The script has to finish before the received data is read. The single empty entry shows that
    // the data connection was made but carried nothing.
    ASSERT_TRUE(server.WaitForScriptEnd());
    EXPECT_EQ(server.DataReceived(), Lines{""});
}

// The posted end does not carry its request kind. The REST's end is delivered after StartSyst has
// set a new kind, so it is reported as a SYST, and the SYST's own end follows as number 3. A
// caller that starts requests back to back cannot tell them apart by kind.
TEST(ControlConnection, RequestKindIsReadWhenTheDoneMessageIsHandled) {
    FtpScript script = LoggedInScript();
    script.Command().Send("215 UNIX Type: L8\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->LocalFileName = "";
    client->StartRestart();  // ends at once, its end is posted
    client->StartSyst();     // starts before that end is delivered
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqSyst, 0)) << "the REST's end reports the SYST's kind";
    EXPECT_EQ(client.WaitDone(3), Done(ftpReqSyst, 0));
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "SYST"})) << "no REST without a local file";
}

// An abort may come from inside any of the client's events (a handler that
// pumps messages lets the user's Cancel in there): the request ends once with
// the abort's error (or with the refusal that came first) and the client is
// idle.
TEST(ControlConnection, AbortFromInsideAnEventEndsTheRequestOnce) {
    struct Case {
        std::string name;
        std::function<void(Client&, std::function<void()>)> arm;  // installs a handler that calls the abort once
        // 426 is the abort's own error; a case overrides it where the outcome was settled before
        // the abort.
        std::uint16_t error = 426;
    };
    // The handlers replace recording ones, but none touches OnRequestDone, so WaitDone works in
    // each case.
    const std::vector<Case> cases = {
        {"OnStateChange stBetweenSteps",
         [](Client& c, std::function<void()> abort) {
             c->OnStateChange = [abort](TCustomFtpCli& s) {
                 if (s.View().ClientState == stBetweenSteps) abort();
             };
         }},
        {"OnStateChange stIdle, once the request is done",
         [](Client& c, std::function<void()> abort) {
             c->OnStateChange = [abort](TCustomFtpCli& s) {
                 // By this state the log-in has succeeded, so its end keeps error 0, though the
                 // abort still closes the connection.
                 if (s.View().ClientState == stIdle) abort();
             };
         },
         0},
        {"OnStateChange stWaitReply",
         [](Client& c, std::function<void()> abort) {
             c->OnStateChange = [abort](TCustomFtpCli& s) {
                 if (s.View().ClientState == stWaitReply) abort();
             };
         }},
        {"OnResponse",
         [](Client& c, std::function<void()> abort) {
             c->OnResponse = [abort](TCustomFtpCli& s) {
                 // The 331 answers USER, so the abort comes from inside the handling of a reply
                 // that would lead on to PASS.
                 if (s.ReplyLine.starts_with("331")) abort();
             };
         }},
        {"OnDisplay",
         [](Client& c, std::function<void()> abort) {
             c->OnDisplay = [abort](TCustomFtpCli&, std::string& msg) {
                 if (msg.starts_with("> PASS")) abort();
             };
         }},
        {"OnCommand",
         [](Client& c, std::function<void()> abort) {
             c->OnCommand = [abort](TCustomFtpCli&, std::string& cmd) {
                 // OnCommand gets the bare command, without the "> " that OnDisplay shows.
                 if (cmd.starts_with("PASS")) abort();
             };
         }},
        {"OnSessionConnected",
         [](Client& c, std::function<void()> abort) {
             c->OnSessionConnected = [abort](TCustomFtpCli&, std::uint16_t) { abort(); };
         }},
        {"OnDisplay of a refused step",
         [](Client& c, std::function<void()> abort) {
             // Without a password the client refuses the PASS step itself. That refusal sets error
             // 500 before its line is displayed, and the abort from inside the display must not
             // turn it into 426. The text is matched exactly as the client displays it.
             c->PassWord.clear();
             c->OnDisplay = [abort](TCustomFtpCli&, std::string& msg) {
                 if (msg == "! Password emtpy") abort();
             };
         },
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server(LoggedInScript());
        Client client;
        client.Use(server);
        bool aborted = false;
        c.arm(client, [&] {
            if (aborted) return;
            // Set before AbortNow, because the abort can itself raise events, such as the change
            // to stIdle, that lead back into this handler.
            aborted = true;
            client->AbortNow();
        });
        client->StartLogIn();
        EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, c.error));
        platform::ProcessMessages();
        // Shows that the handler was really reached; the case with error 0 would otherwise report
        // the same end without any abort.
        EXPECT_TRUE(aborted);
        EXPECT_EQ(client.records->done.size(), 1u);
        EXPECT_EQ(client->View().ClientState, stIdle);
        EXPECT_FALSE(client->View().InChain);
        EXPECT_FALSE(client->ControlConnectionOpen());
    }
}

}  // namespace
}  // namespace ftptest
