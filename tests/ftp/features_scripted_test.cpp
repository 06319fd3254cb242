// FEAT and OPTS UTF8 after the log-in, and the EPSV a refused PASV falls back
// to, with the scripted server's exact transcripts.

#include "tests/ftp/data_fixture.h"

namespace datatest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;
using Strings = std::vector<std::string>;

// The welcome and a log-in; the caller scripts what follows.
FtpScript LoggedInScript() {
    FtpScript script;
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    return script;
}

FtpScript LogInScript(const std::string& featReply) {
    FtpScript script = LoggedInScript();
    script.Command().Send(featReply);
    return script;
}

TEST(Features, AreAskedAfterTheLogInAndUtf8IsTurnedOnOnlyWhenOffered) {
    struct Case {
        const char* what;
        std::string featReply;
        Strings commands;
        Strings lines;
    };
    const Case cases[] = {
        {"UTF8 listed",
         "211-Features:\r\n MDTM\r\n UTF8\r\n REST STREAM\r\n211 End\r\n",
         {"USER u", "PASS p", "FEAT", "OPTS UTF8 ON"},
         {"MDTM", "UTF8", "REST STREAM"}},
        {"no UTF8", "211-Extensions supported:\r\n SIZE\r\n211 End.\r\n", {"USER u", "PASS p", "FEAT"}, {"SIZE"}},
        {"FEAT unknown", "500 FEAT not understood\r\n", {"USER u", "PASS p", "FEAT"}, {}},
        {"FEAT not implemented", "502 Command not implemented\r\n", {"USER u", "PASS p", "FEAT"}, {}},
    };
    for (const Case& c : cases) {
        FtpScript script = LogInScript(c.featReply);
        script.Command().Send("200 UTF8 set to on\r\n");
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        client.AskFeatures = true;
        LogInTo(client, server, true);
        EXPECT_EQ(client.ErrorMessage, "") << c.what << ": a refusal costs nothing";
        EXPECT_EQ(server.Commands(), c.commands) << c.what;
        EXPECT_TRUE(client.Features().Known()) << c.what;
        EXPECT_EQ(client.Features().Lines(), c.lines) << c.what;
    }
}

TEST(Features, AreNotAskedUnlessTheOwnerWantsThem) {
    FtpScript script = LogInScript("221 Bye\r\n");
    ScriptedFtpServer server(std::move(script));
    ProbeClient client;
    LogInTo(client, server, true);
    ASSERT_TRUE(client.QuitSync());
    EXPECT_EQ(server.Commands(), (Strings{"USER u", "PASS p", "QUIT"}));
    EXPECT_FALSE(client.Features().Known());
}

// A passive upload of "payload" as up.bin on a server playing script.
struct PassiveStore {
    explicit PassiveStore(FtpScript script) : server(std::move(script)) {
        LogInTo(client, server, true);
        client.LocalFileName = local.Write("up.bin", "payload");
        client.HostFileName = "up.bin";
        stored = client.StoreFileSync();
    }
    ScriptedFtpServer server;
    ProbeClient client;
    LocalFolder local;
    bool stored = false;
};

// A refused PASV is asked once more as EPSV; the data then goes to the port
// EPSV names, on the control connection's address.
TEST(PassiveFallBack, RefusedPasvTriesEpsvOnce) {
    for (const char* refusal : {"500 PASV not understood\r\n", "502 Command not implemented\r\n"}) {
        FtpScript script = LoggedInScript();
        script.Command().Send(refusal);
        script.Command().ListenData().Send("229 Entering Extended Passive Mode ({epsv})\r\n");
        script.Command().Send("150 Ok to send data\r\n").AcceptData().ReceiveData().Send("226 Done\r\n");
        const PassiveStore store(std::move(script));
        ASSERT_TRUE(store.stored) << store.client.Transcript();
        EXPECT_EQ(store.server.Commands(), (Strings{"USER u", "PASS p", "PASV", "EPSV", "STOR up.bin"}));
        EXPECT_EQ(store.server.DataReceived(), Strings{"payload"});
        EXPECT_EQ(store.client.ErrorMessage, "");
    }
}

TEST(PassiveFallBack, RefusedEpsvEndsTheStoreWithItsReply) {
    FtpScript script = LoggedInScript();
    script.Command().Send("502 No PASV\r\n");
    script.Command().Send("500 No EPSV either\r\n");
    const PassiveStore store(std::move(script));
    EXPECT_FALSE(store.stored);
    EXPECT_EQ(store.client.ErrorMessage, "500 No EPSV either");
    EXPECT_EQ(store.server.Commands(), (Strings{"USER u", "PASS p", "PASV", "EPSV"})) << "EPSV once, no STOR";
}

// vsftpd answers a PASV it cannot serve with "500 OOPS: ..." and resets at
// once: that line, not the reset, is the reason.
TEST(PassiveFallBack, RefusalRightBeforeAResetIsTheReason) {
    FtpScript script = LoggedInScript();
    script.Command().Send("500 OOPS: vsf_sysutil_bind\r\n").Reset();
    const PassiveStore store(std::move(script));
    EXPECT_FALSE(store.stored);
    EXPECT_EQ(store.client.ErrorMessage, "500 OOPS: vsf_sysutil_bind") << store.client.Transcript();
}

TEST(PassiveFallBack, APasvRefusedOtherwiseIsNotRetried) {
    FtpScript script = LoggedInScript();
    script.Command().Send("425 Cannot open passive connection\r\n");
    const PassiveStore store(std::move(script));
    EXPECT_FALSE(store.stored);
    EXPECT_EQ(store.server.Commands(), (Strings{"USER u", "PASS p", "PASV"}));
}

}  // namespace
}  // namespace datatest
