// A run that stopped before its end, asked about at start-up: Yes finishes
// it in the window (a file its journal holds as confirmed is not stored
// again, the others and a new file are sent, the journal goes), No keeps it
// for later, "Forget it" removes it; a damaged journal is told of.
#include "app/stopped_run.h"
#include "tests/app/upload_fixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using app::StoppedRunAnswer;
using apptest::ProcessUntil;
using apptest::UploadTest;

std::int64_t ModifiedNs(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return -1;
    return status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

class StoppedRunTest : public UploadTest {
protected:
    // A run of a.bin, b.bin and c.bin to profile "test" that stopped after
    // a.bin was sent and confirmed.
    void StopAfterTheFirstFile() {
        transfer::RunInputs inputs;
        inputs.destinationName = "test";
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            inputs.items.push_back({MakeFile(name, std::string(name) + " bytes"), false, {}, {}, {}});
        std::string problem;
        auto recorder = transfer::JournalRecorder::ForNewRun(inputs, JournalDir(), problem);
        ASSERT_TRUE(recorder) << problem;
        server->WriteFile("a.bin", "a.bin bytes");
        recorder->Sent({PathOf("a.bin"), "a.bin"}, {11, true, {}});
        transfer::RunOutcome stopped;
        stopped.end = transfer::RunOutcome::End::Cancelled;
        recorder->Ended(stopped);
    }
    QStringList Journals() const { return QDir(QString::fromStdString(JournalDir())).entryList({"*.json"}); }

    std::unique_ptr<transfer::ResumedRun> Asked(StoppedRunAnswer answer) {
        return app::StoppedRunToFinish([this, answer](const std::string& question) {
            asked.push_back(question);
            return answer;
        });
    }
    std::vector<std::string> asked;
};

TEST_F(StoppedRunTest, YesFinishesTheRunWithoutSendingAConfirmedFileAgain) {
    StopAfterTheFirstFile();
    const std::int64_t firstStored = ModifiedNs(server->PathOf("a.bin"));
    std::unique_ptr<transfer::ResumedRun> resumed = Asked(StoppedRunAnswer::Finish);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].substr(0, 33), "An upload of 3 files to test stop");
    EXPECT_NE(asked[0].find(": 1 sent, 2 left. Finish it now?"), std::string::npos) << asked[0];

    const std::string added = MakeFile("new.bin", "new bytes");
    app::TForm1& window = OpenWithProfile(app::FilesToFinish(*resumed, {added, PathOf("b.bin")}));
    window.FinishStoppedRun(std::move(resumed));
    // OK's run waits in its own loop: once the journal is gone, the run is over.
    ASSERT_TRUE(ProcessUntil([&] { return Journals().isEmpty(); })) << "the journal stays";
    EXPECT_EQ(server->ReadFile("b.bin"), "b.bin bytes");
    EXPECT_EQ(server->ReadFile("c.bin"), "c.bin bytes");
    EXPECT_EQ(server->ReadFile("new.bin"), "new bytes");
    EXPECT_EQ(ModifiedNs(server->PathOf("a.bin")), firstStored) << "a.bin was stored again";
    EXPECT_EQ(CommandsOf({"STOR"}), (std::vector<std::string>{"STOR b.bin", "STOR c.bin", "STOR new.bin"}));
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "a.bin: sent and confirmed before, not sent again"), 1);
}

TEST_F(StoppedRunTest, NoKeepsTheJournalAndForgetItRemovesIt) {
    StopAfterTheFirstFile();
    EXPECT_FALSE(Asked(StoppedRunAnswer::Keep));
    EXPECT_EQ(Journals().size(), 1);
    EXPECT_FALSE(Asked(StoppedRunAnswer::Forget));
    EXPECT_EQ(Journals().size(), 0);
    EXPECT_EQ(QDir(QString::fromStdString(JournalDir())).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(Asked(StoppedRunAnswer::Finish));
    EXPECT_EQ(asked.size(), 2u) << "nothing left to ask about";
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
}

TEST_F(StoppedRunTest, ADamagedJournalIsToldOfAndNeverOffered) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(JournalDir())));
    QFile damaged(QString::fromStdString(JournalDir() + "/run-x.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": \"dravik-run-journal\", \"version\": 1, \"items\": [");
    damaged.close();
    EXPECT_FALSE(Asked(StoppedRunAnswer::Finish));
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find("run-x.json cannot be read (it is not JSON"), std::string::npos)
        << dialogs.messages[0];
}

// Every run behind OK keeps a journal while it goes and removes it once
// every file is sent.
TEST_F(StoppedRunTest, ARunOfTheWindowLeavesNoJournalOnceComplete) {
    app::TForm1& window = OpenWithProfile({MakeFile("d.bin", "dee")});
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("d.bin"), "dee");
    EXPECT_TRUE(Journals().isEmpty());
}

}  // namespace
