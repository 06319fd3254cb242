// A command sent ahead of the next request: it goes out with the request's
// first command (PORT and PASV excepted), its reply (however it comes) is taken as its own and kept,
// and the request sees only the replies after it. Against the scripted
// server, for replies a real server does not give on demand.
#include "tests/ftp/core_fixture.h"

namespace {

using namespace ftptest;
using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;
using State = TFtpAheadCommand::State;
using Strings = std::vector<std::string>;

Strings LogFrom(const Records& records, const std::string& first) {
    const auto start = std::find(records.log.begin(), records.log.end(), first);
    return Strings(start, records.log.end());
}

TEST(CommandAhead, ItsReplyIsKeptAndTheRequestSeesOnlyItsOwn) {
    struct Case {
        const char* name;
        std::string sizeReply;  // sent once SIZE is read
        std::string typeReply;  // sent once TYPE is read
        std::int32_t code;
        std::string line;
    };
    const Case cases[] = {
        {"one line", "213 5\r\n", "200 Type set\r\n", 213, "213 5"},
        {"both replies in one write", "213 5\r\n200 Type set\r\n", "", 213, "213 5"},
        {"split", "21", "3 5\r\n200 Type set\r\n", 213, "213 5"},
        // A line inside a multi-line reply that looks like another reply's
        // end is not the end of this one.
        {"multi-line", "213-Size follows\r\n200 not the end\r\n213 5\r\n", "200 Type set\r\n", 213, "213 5"},
        {"not implemented", "502 SIZE not implemented\r\n", "200 Type set\r\n", 502, "502 SIZE not implemented"},
        {"refused", "550 No such file\r\n", "200 Type set\r\n", 550, "550 No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpScript script = LoggedInScript();
        script.Command().Send(c.sizeReply);
        script.Command().Send(c.typeReply);
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
        EXPECT_EQ(client->Ahead().Now(), State::Held);
        client->StartBinaryType();
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqSetType, 0));
        EXPECT_EQ(client->ReplyLine, "200 Type set");
        EXPECT_EQ(client->ReplyCode, 200);
        // With both replies in the first write the request can end before the
        // server has read TYPE.
        EXPECT_TRUE(server.WaitForScriptEnd());
        EXPECT_EQ(server.Commands(), (Strings{"USER u", "PASS p", "SIZE a.bin", "TYPE I"}));
        ASSERT_EQ(client->Ahead().Now(), State::Answered);
        EXPECT_EQ(client->Ahead().ReplyCode(), c.code);
        EXPECT_EQ(client->Ahead().ReplyLine(), c.line);
        // Both commands are shown before any reply: they went together.
        const Strings shown = LogFrom(*client.records, "> SIZE a.bin");
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[1], "> TYPE I");
        EXPECT_EQ(shown.back(), "< 200 Type set");
        client->ClearAhead();
        EXPECT_EQ(client->Ahead().Now(), State::None);
    }
}

// A command naming a data address, or one whose reply names it, leads its
// write: a firewall's FTP helper finds it only there. The held command waits
// for the request's next command and goes with that.
TEST(CommandAhead, WaitsBehindACommandNamingADataAddress) {
    struct Case {
        bool passive;
        std::string verb;
        std::string reply;
    };
    const Case cases[] = {
        {true, "PASV", "227 Entering Passive Mode ({pasv})\r\n"},
        {false, "PORT", "200 PORT command successful\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        FtpScript script = LoggedInScript();
        FtpScript::Step& address = script.Command();
        if (c.passive) address.ListenData();
        address.Send(c.reply);
        script.Command().Send("213 5\r\n");
        script.Command().Send("200 Type set\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        client->PassiveMode = c.passive;
        ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
        client->StartPortCommand();
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqPort, 0));
        EXPECT_EQ(client->Ahead().Now(), State::Held);
        client->StartBinaryType();
        EXPECT_EQ(client.WaitDone(3), Done(ftpReqSetType, 0));
        EXPECT_EQ(client->ReplyLine, "200 Type set");
        EXPECT_TRUE(server.WaitForScriptEnd());
        ASSERT_EQ(client->Ahead().Now(), State::Answered);
        EXPECT_EQ(client->Ahead().ReplyLine(), "213 5");
        // The address command went alone: its reply came before the held
        // command was shown, and that one went with TYPE.
        const Strings& log = client.records->log;
        const auto sent = std::find_if(log.begin(), log.end(),
                                       [&](const std::string& line) { return line.rfind("> " + c.verb, 0) == 0; });
        ASSERT_GE(std::distance(sent, log.end()), 4);
        EXPECT_EQ(sent[1].substr(0, 5), "< " + c.reply.substr(0, 3));
        EXPECT_EQ(Strings(sent + 2, sent + 4), (Strings{"> SIZE a.bin", "> TYPE I"}));
        client->ClearAhead();
    }
}

// A command whose reply the connection's end overtook is Lost, never
// answered; one held for a connection that went is never sent on the next.
TEST(CommandAhead, TheConnectionsEndLosesIt) {
    {
        SCOPED_TRACE("reset after SIZE was read");
        FtpScript script = LoggedInScript();
        script.Command().Reset();
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
        client->StartBinaryType();
        EXPECT_EQ(client.WaitDone(2).second, 500);
        EXPECT_EQ(client->Ahead().Now(), State::Lost);
    }
    {
        SCOPED_TRACE("held, then aborted and logged in again");
        FtpScript first = LoggedInScript();
        ScriptedFtpServer server(std::move(first));
        Client client;
        LogIn(client, server);
        ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
        client->AbortNow();
        EXPECT_EQ(client->Ahead().Now(), State::Lost);
        client->ClearAhead();
        EXPECT_EQ(client->Ahead().Now(), State::None);
        EXPECT_EQ(server.Commands(), (Strings{"USER u", "PASS p"}));
    }
}

TEST(CommandAhead, IsRefusedWhereItCannotBeKeptApart) {
    FtpScript script = LoggedInScript();
    ScriptedFtpServer server(std::move(script));
    Client client;
    EXPECT_FALSE(client->SendAhead("SIZE a.bin")) << "no session";
    LogIn(client, server);
    EXPECT_FALSE(client->SendAhead("SIZE a\r\nDELE b")) << "two commands";
    EXPECT_FALSE(client->SendAhead("")) << "none";
    ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
    EXPECT_FALSE(client->SendAhead("SIZE b.bin")) << "one at a time";
    EXPECT_EQ(client->Ahead().Command(), "SIZE a.bin");
    client->ClearAhead();  // withdrawn unsent
    EXPECT_EQ(client->Ahead().Now(), State::None);
}

}  // namespace
