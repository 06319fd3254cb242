// Uploading under a temporary name: each file goes up as .NAME.part and
// takes its name by RNFR and RNTO once complete and checked, so a run that
// fails leaves nothing under the final name. The window against a real
// pyftpdlib; the refusals a real server will not give against a scripted one.
#include "transfer/temporary_name.h"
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
    window.RetryPauses = {10, 10, 10, 10, 10};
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

}  // namespace
