// The single commands, their guards, and the compound requests with their
// fixed step order, against the scripted server.

#include "tests/ftp/core_fixture.h"

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace ftptest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;
using Lines = std::vector<std::string>;

// One single command after a log-in: what is sent, how the reply is judged,
// and what is read out of it.
TEST(SingleCommands, SendTheirCommandAndJudgeTheReply) {
    // Each row gets its own server and client. setUp fills the properties after the log-in, start
    // is called through the member pointer, and check reads what the ended request left behind.
    // done pairs the request with its error: 0 for success, otherwise the code of the reply, so a
    // refused CWD gives {ftpReqChangeDir, 550}.
    struct Case {
        std::string name;
        void (TCustomFtpCli::*start)();
        std::function<void(TCustomFtpCli&)> setUp;
        std::string reply;  // the bytes the server answers with
        std::string sent;
        Done done;
        std::function<void(TCustomFtpCli&)> check;
    };
    auto none = [](TCustomFtpCli&) {};
    const std::vector<Case> cases = {
        {"CWD accepts 257 and reads its path",
         &TCustomFtpCli::StartChangeDir,
         [](TCustomFtpCli& c) { c.HostDirName = "pub"; },
         "257 \"/pub\" is current\r\n",
         "CWD pub",
         {ftpReqChangeDir, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.DirReplyPath, "/pub"); }},
        {"CWD refused",
         &TCustomFtpCli::StartChangeDir,
         [](TCustomFtpCli& c) { c.HostDirName = "x"; },
         "550 No such directory\r\n",
         "CWD x",
         {ftpReqChangeDir, 550},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.ErrorMessage, "550 No such directory"); }},
        {"CDUP 200 is a failure",
         &TCustomFtpCli::StartParentDir,
         none,
         "200 OK\r\n",
         "CDUP",
         {ftpReqParentDir, 200},
         none},
        {"CDUP 250",
         &TCustomFtpCli::StartParentDir,
         none,
         "250 \"/\" ok\r\n",
         "CDUP",
         {ftpReqParentDir, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.DirReplyPath, "/"); }},
        {"PWD multi-line",
         &TCustomFtpCli::StartPrintDir,
         none,
         "257-first\r\n \r\ninner text\r\n257 \"/a \"\"q\"\" b\"\r\n",
         "PWD",
         {ftpReqPrintDir, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.DirReplyPath, "/a \"q\" b"); }},
        {"a line with another code is inside the reply",
         &TCustomFtpCli::StartSyst,
         none,
         "215-status\r\n211 inner\r\n215 UNIX\r\n",
         "SYST",
         {ftpReqSyst, 0},
         [](TCustomFtpCli& c) {
             // The reply was opened by "215-", so it ends at the line that starts with "215 ". Had
             // "211 inner" been taken as the end, the code here would be 211 and the last line
             // would be left over for the next command.
             EXPECT_EQ(c.ReplyCode, 215);
             EXPECT_EQ(c.ReplyLine, "215 UNIX");
         }},
        {"SIZE above 4 GiB",
         &TCustomFtpCli::StartSize,
         [](TCustomFtpCli& c) { c.HostFileName = "big.iso"; },
         "213 5000000000\r\n",
         "SIZE big.iso",
         {ftpReqSize, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.SizeReplyValue, 5000000000); }},
        {"SIZE refused leaves 0",
         &TCustomFtpCli::StartSize,
         [](TCustomFtpCli& c) { c.SizeReplyValue = 7; },
         "550 No file\r\n",
         "SIZE ",
         {ftpReqSize, 550},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.SizeReplyValue, 0); }},
        {"MLST keeps its fact line",
         &TCustomFtpCli::StartMlst,
         [](TCustomFtpCli& c) { c.HostFileName = "a b.bin"; },
         "250-Listing a b.bin\r\n type=file;size=12;modify=20261220100000; /pub/a b.bin\r\n250 End\r\n",
         "MLST a b.bin",
         {ftpReqMachineListOne, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.MlstFactLine, " type=file;size=12;modify=20261220100000; /pub/a b.bin"); }},
        {"MLST refused leaves no facts",
         &TCustomFtpCli::StartMlst,
         [](TCustomFtpCli& c) {
             // Filled with the facts of an earlier file. The refused command has to clear them, or
             // a caller would take them for the facts of "gone".
             c.HostFileName = "gone";
             c.MlstFactLine = " type=file; old";
         },
         "550 No such file\r\n",
         "MLST gone",
         {ftpReqMachineListOne, 550},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.MlstFactLine, ""); }},
        {"MKD",
         &TCustomFtpCli::StartMakeDir,
         [](TCustomFtpCli& c) { c.HostFileName = "new"; },
         "257 \"/new\" created\r\n",
         "MKD new",
         {ftpReqMakeDir, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.DirReplyPath, "/new"); }},
        {"RMD",
         &TCustomFtpCli::StartRemoveDir,
         [](TCustomFtpCli& c) { c.HostFileName = "old"; },
         "250 Removed\r\n",
         "RMD old",
         {ftpReqRemoveDir, 0},
         none},
        {"DELE",
         &TCustomFtpCli::StartDelete,
         [](TCustomFtpCli& c) { c.HostFileName = "f.txt"; },
         "250 Deleted\r\n",
         "DELE f.txt",
         {ftpReqDelete, 0},
         none},
        {"RNFR",
         &TCustomFtpCli::StartRenameFrom,
         [](TCustomFtpCli& c) { c.HostFileName = "a"; },
         "350 Ready\r\n",
         "RNFR a",
         {ftpReqRenameFrom, 0},
         none},
        {"RNTO takes LocalFileName",
         &TCustomFtpCli::StartRenameTo,
         [](TCustomFtpCli& c) { c.LocalFileName = "b"; },
         "250 Renamed\r\n",
         "RNTO b",
         {ftpReqRenameTo, 0},
         none},
        {"TYPE A",
         &TCustomFtpCli::StartAsciiType,
         none,
         "200 Type A\r\n",
         "TYPE A",
         {ftpReqSetType, 0},
         [](TCustomFtpCli& c) { EXPECT_FALSE(c.Binary()); }},
        {"TYPE I",
         &TCustomFtpCli::StartBinaryType,
         [](TCustomFtpCli& c) { c.SetBinary(false); },
         "200 Type I\r\n",
         "TYPE I",
         {ftpReqSetType, 0},
         [](TCustomFtpCli& c) { EXPECT_TRUE(c.Binary()); }},
        {"raw command 4xx is success",
         &TCustomFtpCli::StartQuote,
         [](TCustomFtpCli& c) { c.LocalFileName = "SITE CHMOD 644 f"; },
         "450 Busy\r\n",
         "SITE CHMOD 644 f",
         {ftpReqQuote, 0},
         none},
        {"raw command 5xx fails",
         &TCustomFtpCli::StartQuote,
         [](TCustomFtpCli& c) { c.LocalFileName = "NOOP"; },
         "502 Not implemented\r\n",
         "NOOP",
         {ftpReqQuote, 502},
         none},
        {"QUIT",
         &TCustomFtpCli::StartQuit,
         none,
         "221 Bye\r\n",
         "QUIT",
         {ftpReqQuit, 0},
         [](TCustomFtpCli& c) { EXPECT_EQ(c.ReplyLine, "221 Bye"); }},
        {"QUIT answered otherwise still closes",
         &TCustomFtpCli::StartQuit,
         none,
         "500 What?\r\n",
         "QUIT",
         {ftpReqQuit, 500},
         [](TCustomFtpCli& c) { EXPECT_FALSE(c.ControlConnectionOpen()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpScript script = LoggedInScript();
        script.Command().Send(c.reply);
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        // Runs after the log-in, so a row can change properties without disturbing USER and PASS.
        c.setUp(*client.cli);
        (client.cli.get()->*c.start)();
        // The argument counts ended requests since the client was made: the log-in is the first,
        // the command under test the second.
        EXPECT_EQ(client.WaitDone(2), c.done);
        EXPECT_EQ(server.Commands().back(), c.sent);
        c.check(*client.cli);
    }
}

TEST(SingleCommands, OnCommandMayReplaceWhatIsShownAndSent) {
    FtpScript script = LoggedInScript();
    script.Command().Send("200 OK\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    // The handler gets the command by reference before it is shown or sent. SYST is started, yet
    // both the log and the server have NOOP, so what the user sees is what went out.
    client->OnCommand = [](TCustomFtpCli&, std::string& cmd) { cmd = "NOOP"; };
    client->StartSyst();
    client.WaitDone(2);
    EXPECT_EQ(server.Commands().back(), "NOOP");
    EXPECT_TRUE(client.records->Logged("> NOOP"));
}

TEST(SingleCommands, QuitClosesTheConnectionAndEndsTheSession) {
    FtpScript script = LoggedInScript();
    script.Command().Send("221 Bye\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->StartQuit();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqQuit, 0));
    // The server notices the close in its own time, so this is waited for, while the client's own
    // state can be read as soon as the request has ended.
    EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed(); }));
    EXPECT_FALSE(client->View().SessionOpen);
    // Exactly one notice: the reply to QUIT and the close that follows it must not both report the
    // end of the session.
    EXPECT_EQ(client.records->sessionClosed, 1);
    EXPECT_EQ(client->View().ClientState, stIdle);
}

// A guard refuses the call: nothing is sent, nothing is posted, the state
// stays, and the message is exactly the guard's.
TEST(Guards, RefuseTheCallWithTheirMessage) {
    // loggedIn tells whether the call needs a session to get as far as its guard. "Not connected"
    // is the row that must run without one.
    struct Case {
        std::string message;
        bool loggedIn;
        std::function<void(TCustomFtpCli&)> call;
    };
    const std::vector<Case> cases = {
        {"UserName emtpy", true,
         [](TCustomFtpCli& c) {
             c.UserName.clear();
             c.StartUser();
         }},
        {"Password emtpy", true,
         [](TCustomFtpCli& c) {
             c.PassWord.clear();
             c.StartPass();
         }},
        {"HostDirName emtpy", true,
         [](TCustomFtpCli& c) {
             c.HostDirName.clear();
             c.StartChangeDir();
         }},
        {"FTP component already connected", true, [](TCustomFtpCli& c) { c.StartLogIn(); }},
        {"FTP component already connected", true, [](TCustomFtpCli& c) { c.StartOpen(); }},
        {"FTP component not connected", false, [](TCustomFtpCli& c) { c.StartSyst(); }},
        {"FTP component not ready", true,
         [](TCustomFtpCli& c) {
             // The script has no reply for SYST, so this first command stays under way and the
             // second call meets the busy guard.
             c.StartSyst();
             c.StartPrintDir();
         }},
    };
    // A guard has two ways out. Without OnRequestError it throws FtpException to the caller; with
    // the handler set, the handler gets the message and the call returns normally. The rows must
    // give the same text both ways.
    for (const bool withHandler : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message + (withHandler ? " (OnRequestError)" : " (FtpException)"));
            FtpScript script = LoggedInScript();
            ScriptedFtpServer server(std::move(script));
            Client client;
            if (c.loggedIn) LogIn(client, server);
            if (withHandler) client.CatchRequestErrors();
            const std::size_t logged = client.records->log.size();
            // A refused call is not a request that failed: its message goes to the exception or
            // the handler, and ErrorMessage keeps what the last request left there.
            const std::string errorBefore = client->ErrorMessage;

            if (withHandler) {
                c.call(*client.cli);
                EXPECT_EQ(client.records->requestErrors, Lines{c.message});
            } else {
                try {
                    c.call(*client.cli);
                    ADD_FAILURE() << "no FtpException";
                } catch (const FtpException& e) {
                    EXPECT_EQ(std::string(e.what()), c.message);
                }
            }
            // Completions are posted through the message queue. Without this pump, one posted by
            // mistake would still be waiting when the count below is taken.
            platform::ProcessMessages();
            // The log-in accounts for the one entry. In the row without a session there is none.
            EXPECT_EQ(client.records->done.size(), c.loggedIn ? 1u : 0u);
            EXPECT_EQ(client->ErrorMessage, errorBefore);
            // Whatever is sent is shown first; only the busy case sent its first command.
            const bool oneSentBefore = c.message == "FTP component not ready";
            EXPECT_EQ(client.records->log.size(), logged + (oneSentBefore ? 1 : 0));
        }
    }
}

// A command refused while another runs (a window's handler can run inside a
// blocking call) leaves the running request's step alone: after USER 230 the
// log-in still sends no PASS.
TEST(Guards, RefusedCommandLeavesTheRunningStepAlone) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().Send("230 No password needed\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    bool refused = false;
    // The client shows a command before it sends it, so at this point the log-in is already in its
    // USER step and has not yet seen the reply. That is the moment at which a refused call could
    // spoil the running step.
    client->OnDisplay = [&](TCustomFtpCli& c, std::string& msg) {
        if (msg != "> USER u") return;
        try {
            c.StartPrintDir();
        } catch (const FtpException&) {
            refused = true;
        }
    };
    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 0));
    EXPECT_TRUE(refused);
    // 230 to USER means that no password is wanted. The client can draw that conclusion only if it
    // still knows that the reply belongs to USER, which is what the refused StartPrintDir must not
    // change.
    EXPECT_EQ(server.Commands(), Lines{"USER u"});
}

// A file name from outside with a line break in it never reaches the server
// as a second command.
TEST(CommandArguments, LineBreakOrZeroByteIsNeverSent) {
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Built from a plain character pointer, "a\0b"
    // would end at the zero byte and arrive as the harmless name "a". The bare line feed is a case
    // of its own, as it must be refused without a carriage return too.
    for (const std::string& name : {"a.txt\r\nDELE b.txt"s, "a.txt\nDELE b.txt"s, "a\0b"s}) {
        SCOPED_TRACE(name);
        FtpScript script = LoggedInScript();
        // This step answers whatever command comes next. As DELE is never sent, it is QUIT that
        // gets this 200, which is why the result of the third request is not checked.
        script.Command().Send("200 Should not be asked\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        client->HostFileName = name;
        client->StartDelete();
        // Unlike a guard, this check neither throws nor calls OnRequestError. The request ends in
        // the normal way with 501, a code the client sets itself, and the connection stays open.
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqDelete, 501));
        const std::string why = "501 DELE not sent: its argument holds a line break or a zero byte";
        EXPECT_EQ(client->ErrorMessage, why);
        EXPECT_TRUE(client.records->Logged("! " + why));
        EXPECT_EQ(client->View().ClientState, stIdle);
        client->StartQuit();  // the connection is still usable
        client.WaitDone(3);
        EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "QUIT"}));
        // The raw bytes are compared as well as the commands, so that a fragment of the refused
        // DELE without a line end would also be noticed.
        EXPECT_EQ(server.ControlBytes(), "USER u\r\nPASS p\r\nQUIT\r\n");
    }
}

TEST(CommandArguments, LineBreakInAFullRequestEndsItBeforeTheCommand) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    // CWD has a good argument and is still sent. The bad name is met only when MKD's turn comes,
    // so the request ends in the middle of its steps.
    script.Command().Send("250 CWD ok\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->HostDirName = "in";
    client->HostFileName = "report\n.txt";
    client->StartFullMakeDir();
    // Log-in, CWD and the refused MKD are steps of one request, so there is a single completion,
    // and it carries the kind of the whole request.
    EXPECT_EQ(client.WaitDone(), Done(ftpReqFullMakeDir, 501));
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "CWD in"})) << "neither MKD nor QUIT";
    EXPECT_FALSE(client->View().InChain);
}

// A guard that refuses a later step of a compound request ends the request at
// once with an error, instead of leaving it hanging.
TEST(Chains, RefusedLaterStepEndsTheRequest) {
    for (const bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "OnRequestError" : "no handler");
        FtpScript script;
        script.Accept().Send("220 ready\r\n");
        // 331 asks for a password and so leads the log-in to its PASS step, where the guard for
        // the empty PassWord refuses to go on.
        script.Command().Send("331 Password required\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        if (withHandler) client.CatchRequestErrors();
        client.Use(server);
        client->PassWord.clear();
        client->StartLogIn();
        // The refusal comes while the reply to USER is handled, not in a call made by the test, so
        // it is reported as the end of the request with 500. WaitDone would otherwise wait for a
        // completion that never comes.
        EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 500));
        // Here the guard's text does go into ErrorMessage, unlike a refused single call, because a
        // running request has failed by it.
        EXPECT_EQ(client->ErrorMessage, "Password emtpy");
        EXPECT_TRUE(client.records->Logged("! Password emtpy"));
        // The handler is told in addition to the completion, not in place of it.
        EXPECT_EQ(client.records->requestErrors, withHandler ? Lines{"Password emtpy"} : Lines{});
        EXPECT_FALSE(client->View().InChain);
        EXPECT_EQ(client->View().ClientState, stIdle);
        EXPECT_TRUE(client->ControlConnectionOpen()) << "the session stays usable";
        EXPECT_EQ(server.Commands(), Lines{"USER u"});
    }
}

// A step that fails inside its own start (here the connect refuses the port
// at once) ends the request once; a command that a handler then calls and
// that is refused is refused to that handler, not taken for the request's.
TEST(Chains, HandlersOwnRefusedCallAfterAStepFailedInItsStart) {
    Client client;
    // The client turns this port down itself, so no server is needed and the first step fails
    // before StartLogIn has returned.
    client->Port = "0";
    bool refused = false;
    client->OnStateChange = [&](TCustomFtpCli& c) {
        // Acts on the first return to idle, while the failed request is still being wound up. The
        // second condition stops it from calling StartUser again on a later change of state.
        if (c.View().ClientState != stIdle || refused) return;
        c.UserName.clear();
        try {
            // There is no connection either, but the expected text is that of the empty name, so
            // the guard for UserName is checked before the one for the connection.
            c.StartUser();
        } catch (const FtpException& e) {
            refused = std::string(e.what()) == "UserName emtpy";
        }
    };
    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 500));
    // Lets a second completion arrive, if one was posted, before the count below is taken.
    platform::ProcessMessages();
    EXPECT_TRUE(refused);
    EXPECT_EQ(client.records->done.size(), 1u);
    // Still the error of the connect. Had the handler's refusal been taken for a failed step of
    // the log-in, the message would be "UserName emtpy".
    EXPECT_EQ(client->ErrorMessage, "500 ESocketException: Connect: invalid port \"0\"");
}

TEST(Chains, FullRequestRunsItsStepsAndKeepsTheLastRealReply) {
    struct Case {
        std::string hostDir;
        Lines commands;
    };
    const std::vector<Case> cases = {
        {"", {"USER u", "PASS p", "DELE old.txt", "QUIT"}},
        {"in", {"USER u", "PASS p", "CWD in", "DELE old.txt", "QUIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("HostDirName '" + c.hostDir + "'");
        FtpScript script = LoggedInScript();
        // The script answers by position, so this step may exist only when CWD is sent. With an
        // empty HostDirName the CWD reply would otherwise go to DELE.
        if (!c.hostDir.empty()) script.Command().Send("250 CWD ok\r\n");
        script.Command().Send("250 Deleted old.txt\r\n");
        script.Command().Send("221 Bye\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        client.Use(server);
        client->HostDirName = c.hostDir;
        client->HostFileName = "old.txt";
        client->StartFullDelete();
        // The log-in inside the request reports no completion of its own, so the first one already
        // belongs to the whole request.
        EXPECT_EQ(client.WaitDone(), Done(ftpReqFullDelete, 0));
        EXPECT_EQ(server.Commands(), c.commands);
        // QUIT is answered last with 221, but the caller wants to know how the delete went, so the
        // reply of the step before QUIT is the one kept.
        EXPECT_EQ(client->ReplyLine, "250 Deleted old.txt");
        EXPECT_EQ(client->ReplyCode, 250);
        EXPECT_FALSE(client->View().SessionOpen);
        EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed(); }));
    }
}

TEST(Chains, RequestKindsOfTheFullRequests) {
    struct Case {
        void (TCustomFtpCli::*start)();
        TFtpRequest kind;
        std::string command;
        std::string reply;
    };
    // StartFullSize reports ftpReqSize, the same kind as the single command, while the other three
    // have a kind of their own. A handler that tells requests apart by kind cannot tell the two
    // SIZE calls apart.
    const std::vector<Case> cases = {
        {&TCustomFtpCli::StartFullSize, ftpReqSize, "SIZE f", "213 12\r\n"},
        {&TCustomFtpCli::StartFullSyst, ftpReqFullSyst, "SYST", "215 UNIX\r\n"},
        {&TCustomFtpCli::StartFullRemoveDir, ftpReqFullRemoveDir, "RMD f", "250 Gone\r\n"},
        {&TCustomFtpCli::StartFullQuote, ftpReqFullQuote, "NOOP", "200 OK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        FtpScript script = LoggedInScript();
        script.Command().Send(c.reply);
        script.Command().Send("221 Bye\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        client.Use(server);
        // Both names are set for all rows, and each command takes the one it needs: SIZE and RMD
        // read HostFileName, the raw command is the text in LocalFileName, and SYST uses neither.
        client->HostFileName = "f";
        client->LocalFileName = "NOOP";
        (client.cli.get()->*c.start)();
        EXPECT_EQ(client.WaitDone(), Done(c.kind, 0));
        EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", c.command, "QUIT"}));
    }
}

TEST(Chains, RenameRunsRnfrThenRnto) {
    FtpScript script = LoggedInScript();
    script.Command().Send("350 Ready for RNTO\r\n");
    script.Command().Send("250 Renamed\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->HostFileName = "old";
    // For a rename this property holds the new name on the server, not a local file.
    client->LocalFileName = "new";
    client->StartRename();
    // RNFR and RNTO give one completion together, the second after the log-in. The 350 to RNFR
    // lets the request go on and is not reported as its end.
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqRename, 0));
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "RNFR old", "RNTO new"}));
}

TEST(Chains, FailingStepDropsTheRestAndIsNotResumed) {
    FtpScript script = LoggedInScript();
    script.Command().Send("550 Permission denied\r\n");
    // Meant for the SYST sent further down. If the failed request still sent its QUIT, that
    // command would take this reply and the list of commands would show it.
    script.Command().Send("215 UNIX\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    client.Use(server);
    client->HostFileName = "d";
    client->StartFullMakeDir();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqFullMakeDir, 550));
    EXPECT_EQ(client->ErrorMessage, "550 Permission denied");
    EXPECT_TRUE(client->ControlConnectionOpen()) << "QUIT is not sent";
    EXPECT_FALSE(client->View().InChain);
    // Steps left here could be taken up again when a later command succeeds: the good reply to
    // SYST would then be followed by the QUIT of a request that has already failed.
    EXPECT_TRUE(client->View().PendingSteps.empty());

    client->StartSyst();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqSyst, 0));
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "MKD d", "SYST"}));
}

// REST accepts any code below 500, but RETR resumes only after 350.
TEST(Restart, RetrResumesOnlyAfter350) {
    struct Case {
        std::string restReply;
        std::string localAfter;
    };
    // Both replies let the request go on, but they leave different files. After 350 the three new
    // bytes are added behind "abc"; after 200 the server may send from the start, so the old
    // content is replaced and "XYZ" is all that remains.
    const std::vector<Case> cases = {
        {"350 Restarting at 3\r\n", "abcXYZ"},
        {"200 REST ignored\r\n", "XYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restReply);
        QTemporaryDir dir;
        const std::string file = dir.filePath("partial.bin").toStdString();
        // The stream is a temporary, closed at the end of this statement, so the three bytes are
        // on disk before the client takes the size of the file.
        std::ofstream(file, std::ios::binary) << "abc";

        FtpScript script = LoggedInScript();
        // The listener has to be open before the reply goes out, because the reply carries its
        // address in place of {pasv}.
        script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
        script.Command().Send(c.restReply);
        script.Command().Send("150 Sending\r\n").AcceptData().SendData("XYZ").CloseData().Send("226 Done\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        client->PassiveMode = true;
        client->LocalFileName = file;
        client->HostFileName = "f";
        client->StartResumeFetch();
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqResumeFetch, 0)) << client->ErrorMessage;
        // The 3 is the size of "abc". The data address is asked for first, so that REST stands
        // directly before the RETR it applies to.
        EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "PASV", "REST 3", "RETR f"}));
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.localAfter);
    }
}

TEST(Restart, SendsTheLocalFileSizeOrNothing) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("part.bin").toStdString();
    std::ofstream(file, std::ios::binary) << std::string(1234, 'x');
    const std::string empty = dir.filePath("empty.bin").toStdString();
    // Opening the stream is enough to create the file; it stays at 0 bytes.
    std::ofstream(empty, std::ios::binary).flush();

    FtpScript script = LoggedInScript();
    // The only reply scripted after the log-in, as neither the empty nor the missing file may
    // cause a command.
    script.Command().Send("350 Restarting at 1234\r\n");
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);

    client->LocalFileName = file;
    client->StartRestart();
    EXPECT_EQ(client.WaitDone(2), Done(ftpReqRestart, 0));
    EXPECT_EQ(client->View().RestartOffset, 1234);

    for (const std::string& name : {empty, dir.filePath("missing").toStdString()}) {
        client->LocalFileName = name;
        client->StartRestart();
        // Read before any messages are handled: with nothing to resume, the client is idle again
        // by the time StartRestart returns.
        EXPECT_EQ(client->View().ClientState, stIdle) << "ends at once";
    }
    // Replaces the 1234 of the first call, so that an old offset cannot be applied to another
    // file. It also differs from 0, the value found after a log-in without any restart.
    EXPECT_EQ(client->View().RestartOffset, -1);
    // Four completions: the log-in, the REST that was sent and the two that ended locally. Having
    // nothing to resume counts as success, so a resume can go on and fetch the whole file.
    EXPECT_EQ(client.WaitDone(4), Done(ftpReqRestart, 0));
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "REST 1234"}));
}

// REST touches nothing of a request that runs, with or without a local file:
// it is refused like any other command.
TEST(Restart, RefusedWhileAnotherRequestRuns) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("part.bin").toStdString();
    std::ofstream(file, std::ios::binary) << std::string(1234, 'x');
    FtpScript script = LoggedInScript();
    // A step without a Send takes the command and stays quiet, which keeps SYST running through
    // both rounds of the loop.
    script.Command();  // SYST is never answered
    ScriptedFtpServer server(std::move(script));
    Client client;
    LogIn(client, server);
    client->StartSyst();
    // The missing file matters because StartRestart normally ends at once for it without sending
    // anything. The busy check has to come before that shortcut, or the running SYST would be
    // ended by it.
    for (const std::string& name : {file, dir.filePath("missing").toStdString()}) {
        SCOPED_TRACE(name);
        client->LocalFileName = name;
        try {
            client->StartRestart();
            ADD_FAILURE() << "no FtpException";
        } catch (const FtpException& e) {
            EXPECT_STREQ(e.what(), "FTP component not ready");
        }
        EXPECT_EQ(client->View().ClientState, stWaitReply);
        EXPECT_EQ(client->View().CurrentStep, stepSyst);
        // Still the value from before the call: neither 1234 nor -1 may be stored by a call that
        // is refused.
        EXPECT_EQ(client->View().RestartOffset, 0);
    }
    // The server reads SYST in its own time. Waiting for the third command makes the comparison
    // below independent of how fast it is.
    ASSERT_TRUE(WaitUntil([&] { return server.Commands().size() == 3; }));
    platform::ProcessMessages();
    EXPECT_EQ(client.records->done.size(), 1u) << "only the log-in has ended";
    EXPECT_EQ(server.Commands(), (Lines{"USER u", "PASS p", "SYST"}));
}

}  // namespace
}  // namespace ftptest
