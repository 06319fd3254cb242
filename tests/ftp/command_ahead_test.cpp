// A command sent ahead of the next request: it goes out with the request's
// first command (behind PASV, never with PORT), its reply (however it comes)
// is taken as its own and kept, and the request sees only the other replies.
// Against the scripted server, for replies a real server does not give on
// demand.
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

// PASV and PORT lead their write: a firewall's FTP helper finds a data
// address only at the start of a segment. Behind PASV the held command goes
// in the same write, and its reply is the one after PASV's, refused or not;
// PORT, which a server may answer only once it has connected, it waits past
// and goes with TYPE.
TEST(CommandAhead, GoesBehindPasvAndWaitsPastPort) {
    struct AddressReply {
        std::string text;
        bool listens;  // a passive listener opens before it is sent
    };
    struct Case {
        const char* name;
        bool passive;
        std::vector<AddressReply> addressReplies;  // to PASV or PORT, then EPSV
        Strings wireStart;                         // the log from the address command on
    };
    const Case cases[] = {
        {"PASV", true, {{"227 Entering Passive Mode ({pasv})\r\n", true}}, {"> PASV", "> SIZE a.bin", "< 227"}},
        // The refusal is PASV's, and EPSV, sent after it, is answered after SIZE.
        {"PASV refused",
         true,
         {{"502 No PASV here\r\n", false}, {"229 Entering Extended Passive Mode ({epsv})\r\n", true}},
         {"> PASV", "> SIZE a.bin", "< 502 No PASV here", "> EPSV", "< 213 5"}},
        {"PORT", false, {{"200 PORT command successful\r\n", false}}, {"> PORT", "< 200", "> SIZE a.bin", "> TYPE I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpScript script = LoggedInScript();
        const auto reply = [&](std::size_t n) {
            FtpScript::Step& step = script.Command();
            if (c.addressReplies[n].listens) step.ListenData();
            step.Send(c.addressReplies[n].text);
        };
        reply(0);
        script.Command().Send("213 5\r\n");
        if (c.addressReplies.size() > 1) reply(1);
        script.Command().Send("200 Type set\r\n");
        ScriptedFtpServer server(std::move(script));
        Client client;
        LogIn(client, server);
        client->PassiveMode = c.passive;
        ASSERT_TRUE(client->SendAhead("SIZE a.bin"));
        client->StartPortCommand();
        EXPECT_EQ(client.WaitDone(2), Done(ftpReqPort, 0));
        EXPECT_EQ(client->Ahead().Now() == State::Held, !c.passive);
        client->StartBinaryType();
        EXPECT_EQ(client.WaitDone(3), Done(ftpReqSetType, 0));
        EXPECT_EQ(client->ReplyLine, "200 Type set");
        EXPECT_TRUE(server.WaitForScriptEnd());
        ASSERT_EQ(client->Ahead().Now(), State::Answered);
        EXPECT_EQ(client->Ahead().ReplyLine(), "213 5");
        const Strings& log = client.records->log;
        const auto sent = std::find_if(
            log.begin(), log.end(), [&](const std::string& line) { return line.rfind(c.wireStart.front(), 0) == 0; });
        ASSERT_GE(std::distance(sent, log.end()), static_cast<std::ptrdiff_t>(c.wireStart.size()));
        for (std::size_t n = 1; n < c.wireStart.size(); ++n)
            EXPECT_EQ(sent[n].substr(0, c.wireStart[n].size()), c.wireStart[n]) << n;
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
