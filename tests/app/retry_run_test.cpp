// A file whose transfer breaks is tried again on a new connection and
// resumed where the server's copy ends: the window against a real pyftpdlib,
// the data connection cut from the client's side at a chosen byte.
#include "tests/app/upload_fixture.h"

#include <QDir>

#include <random>

namespace {

using apptest::RandomBytes;
using apptest::UploadTest;
using Strings = std::vector<std::string>;

using RetryRun = UploadTest;

TEST_F(RetryRun, ABrokenTransferResumesWithRestAndArrivesWhole) {
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenWithProfile({MakeFile("big.bin", bytes)});
    CutTransfers(window, 6 << 20, 1);
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("big.bin") == bytes) << "byte-exact after the resume";
    EXPECT_EQ(LogLinesWith(": try ").size(), 1u);
    EXPECT_GE(OnlyRestOffset(), 1);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// An ASCII file goes whole again: its size on the server is not its size here.
TEST_F(RetryRun, AnAsciiFileIsSentWholeAgain) {
    std::string text;
    for (int line = 0; text.size() < (4 << 20); ++line) text += "line " + std::to_string(line) + "\n";
    app::TForm1& window = OpenWithProfile({MakeFile("long.txt", text)});
    CutTransfers(window, 1 << 20, 1);
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("long.txt"), text);
    EXPECT_TRUE(CommandsOf({"REST"}).empty());
    EXPECT_EQ(CommandsOf({"STOR"}), (Strings{"STOR long.txt", "STOR long.txt"}));
}

TEST_F(RetryRun, AfterTheLastRetryTheRunAsksAsBefore) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.bin", RandomBytes(3 << 20)), MakeFile("b.txt", "bee\n")});
    CutTransfers(window, 1 << 20, 100);
    dialogs.answers = {true};  // try the rest
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith("a.bin: try ").size(), 5u);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("Do you want to try the rest?"), std::string::npos) << dialogs.questions[0];
    EXPECT_EQ(server->ReadFile("b.txt"), "bee\n");
}

// A refusal is final: no new try, the question at once.
TEST_F(RetryRun, ARefusalIsNotTriedAgain) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("c.bin"))));
    app::TForm1& window = OpenWithProfile({MakeFile("c.bin", "new"), MakeFile("d.bin", "dee")});
    window.RetryPauses = {10, 10, 10, 10, 10};
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_TRUE(LogLinesWith(": try ").empty());
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(CommandsOf({"STOR"}), (Strings{"STOR c.bin", "STOR d.bin"}));
}

}  // namespace
