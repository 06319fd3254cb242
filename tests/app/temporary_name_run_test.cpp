// Uploading under a temporary name: each file goes up as .NAME.part and
// takes its name by RNFR and RNTO once complete and checked, so a run that
// fails leaves nothing under the final name. The window against a real
// pyftpdlib; the refusals a real server will not give against a scripted one.
#include "transfer/temporary_name.h"
#include "app/temporary_name.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"

namespace {

using apptest::RandomBytes;
using apptest::UploadTest;
using Strings = std::vector<std::string>;

class TemporaryNameRun : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        settings::GlobalSettings.TemporaryNames = true;
    }
};

TEST(TemporaryName, ADotBeforeTheNameAndPartAfterIt) {
    EXPECT_EQ(transfer::TemporaryName("index.html"), ".index.html.part");
    EXPECT_EQ(transfer::TemporaryName("site/img/logo.png"), "site/img/.logo.png.part");
}

// The old file under the name stays whole until the new one replaces it.
TEST_F(TemporaryNameRun, TheFileTakesItsNameOnceCompleteAndReplacesTheOldOne) {
    server->WriteFile("a.bin", "old");
    const std::string bytes = RandomBytes(200000);
    app::TForm1& window = OpenWithProfile({MakeFile("a.bin", bytes), MakeFile("b.txt", "bee\n")});
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("a.bin"), bytes);
    EXPECT_EQ(server->ReadFile("b.txt"), "bee\n");
    EXPECT_FALSE(ServerHas(".a.bin.part") || ServerHas(".b.txt.part"));
    EXPECT_EQ(CommandsOf({"STOR", "SIZE", "RNFR", "RNTO"}),
              (Strings{"STOR .a.bin.part", "SIZE .a.bin.part", "RNFR .a.bin.part", "RNTO a.bin", "STOR .b.txt.part",
                       "RNFR .b.txt.part", "RNTO b.txt"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// A server that lets the user write but not rename: the file fails with the
// server's words, and only the .part is there.
TEST_F(TemporaryNameRun, ARefusedRenameIsAFailedFileWithTheServersText) {
    server = apptest::StartFirewalledPyftpdlib("dravik@127.0.0.1", nullptr, {"--perm=elradmwMT"});  // no "f"
    app::TForm1& window = OpenWithProfile({MakeFile("a.bin", "one"), MakeFile("b.bin", "two")});
    window.RetryPolicy = app::TRetryPolicy({10, 10, 10, 10, 10});
    dialogs.answers = {true};
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].rfind("Cannot send a.bin to remote host: Not enough privileges", 0), 0u)
        << dialogs.questions[0];
    EXPECT_TRUE(LogLinesWith(": try ").empty()) << "a refusal is not tried again";
    EXPECT_FALSE(ServerHas("a.bin"));
    EXPECT_EQ(server->ReadFile(".a.bin.part"), "one");
}

// A run cut short for good leaves the .part; the final name never appears.
TEST_F(TemporaryNameRun, ACutUploadLeavesOnlyThePart) {
    app::TForm1& window = OpenWithProfile({MakeFile("big.bin", RandomBytes(3 << 20))});
    CutTransfers(window, 1 << 20, 100);
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith("big.bin: try ").size(), 5u);
    EXPECT_FALSE(ServerHas("big.bin"));
    EXPECT_TRUE(ServerHas(".big.bin.part"));
    EXPECT_TRUE(CommandsOf({"RNFR", "RNTO"}).empty());
}

// The window's retry continues the leftover .part where it ends.
TEST_F(TemporaryNameRun, ARetryResumesThePart) {
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenWithProfile({MakeFile("big.bin", bytes)});
    CutTransfers(window, 6 << 20, 1);
    window.OKBnClick();
    EXPECT_TRUE(server->ReadFile("big.bin") == bytes) << "byte-exact after the resume";
    EXPECT_FALSE(ServerHas(".big.bin.part"));
    EXPECT_GE(OnlyRestOffset(), 1);
    EXPECT_EQ(CommandsOf({"STOR", "RNTO"}), (Strings{"STOR .big.bin.part", "STOR .big.bin.part", "RNTO big.bin"}));
}

// A server that will not rename onto an existing file: the old one is
// deleted first where the server allows it, else the rename's refusal is
// the file's failure.
TEST(TemporaryName, ARenameRefusedByAnExistingTargetDeletesItWhereAllowed) {
    struct Case {
        const char* deleteReply;
        bool moved;
        Strings commands;
    };
    const Case cases[] = {
        {"250 Deleted\r\n", true, {"RNFR .a.bin.part", "RNTO a.bin", "DELE a.bin", "RNFR .a.bin.part", "RNTO a.bin"}},
        {"550 a.bin: Permission denied\r\n", false, {"RNFR .a.bin.part", "RNTO a.bin", "DELE a.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteReply);
        testsupport::FtpScript script;
        script.Accept().Send("220 ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        script.Command().Send("350 Ready for RNTO\r\n");
        script.Command().Send("553 a.bin: File exists\r\n");
        script.Command().Send(c.deleteReply);
        script.Command().Send("350 Ready for RNTO\r\n");
        script.Command().Send("250 Renamed\r\n");
        testsupport::ScriptedFtpServer scripted(std::move(script));
        ftp::TFtpClient client;
        client.HostName = "127.0.0.1";
        client.Port = scripted.PortText();
        client.UserName = "u";
        client.PassWord = "p";
        client.LocalFileName = "/the/local/a.bin";
        ASSERT_TRUE(client.LogInSync());
        EXPECT_EQ(app::MoveIntoPlace(client, ".a.bin.part", "a.bin"), c.moved);
        if (!c.moved) {
            EXPECT_EQ(client.ErrorMessage, "553 a.bin: File exists");
        }
        EXPECT_EQ(client.LocalFileName, "/the/local/a.bin");
        Strings commands = scripted.Commands();
        commands.erase(commands.begin(), commands.begin() + 2);  // USER, PASS
        EXPECT_EQ(commands, c.commands);
    }
}

}  // namespace
