// Runs that stopped before their end, each asked about at start-up, newest
// first: Yes finishes it in the window (a file its journal holds as
// confirmed is not stored again, the others and a new file are sent, the
// journal goes), one after another; No keeps it for later, "Forget it"
// removes it; a damaged journal is told of.
#include "app/stopped_run.h"
#include "tests/app/upload_fixture.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTreeWidget>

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
    // A run of a.bin, b.bin and c.bin (or of files with another `prefix`)
    // to profile "test" that stopped after a.bin was sent and confirmed.
    void StopAfterTheFirstFile(const std::string& prefix = {}) {
        transfer::RunInputs inputs;
        inputs.destinationName = "test";
        inputs.options.keepTimes = keepTimes;
        for (const std::string name : {"a.bin", "b.bin", "c.bin"})
            inputs.items.push_back({MakeFile(prefix + name, prefix + name + " bytes"), false, {}, {}, {}});
        std::string problem;
        auto recorder = transfer::JournalRecorder::ForNewRun(inputs, JournalDir(), problem);
        ASSERT_TRUE(recorder) << problem;
        const std::string a = prefix + "a.bin";
        server->WriteFile(a, a + " bytes");
        recorder->Sent({PathOf(a), a}, {static_cast<std::int64_t>(a.size() + 6), true, {}});
        transfer::RunOutcome stopped;
        stopped.end = transfer::RunOutcome::End::Cancelled;
        recorder->Ended(stopped);
    }
    QStringList Journals() const { return QDir(QString::fromStdString(JournalDir())).entryList({"*.json"}); }

    // The runs to finish by these answers, given in turn (the last one for any more questions).
    std::vector<std::unique_ptr<transfer::ResumedRun>> Asked(std::vector<StoppedRunAnswer> answers) {
        return app::StoppedRunsToFinish([this, answers](const std::string& question) {
            asked.push_back(question);
            return answers[std::min(asked.size(), answers.size()) - 1];
        });
    }
    std::unique_ptr<transfer::ResumedRun> Asked(StoppedRunAnswer answer) {
        std::vector<std::unique_ptr<transfer::ResumedRun>> runs = Asked(std::vector<StoppedRunAnswer>{answer});
        EXPECT_LE(runs.size(), 1u);
        return runs.empty() ? nullptr : std::move(runs.front());
    }
    std::vector<std::string> asked;
    bool keepTimes = false;  // the stopped run's choice
};

TEST_F(StoppedRunTest, YesFinishesTheRunWithoutSendingAConfirmedFileAgain) {
    keepTimes = true;
    StopAfterTheFirstFile();
    const std::int64_t firstStored = ModifiedNs(server->PathOf("a.bin"));
    std::unique_ptr<transfer::ResumedRun> resumed = Asked(StoppedRunAnswer::Finish);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].substr(0, 33), "An upload of 3 files to test stop");
    EXPECT_NE(asked[0].find(": 1 sent, 2 left. Finish it now?"), std::string::npos) << asked[0];

    const std::string added = MakeFile("new.bin", "new bytes");
    app::TForm1& window = OpenWithProfile(app::FilesToFinish(*resumed, {added, PathOf("b.bin")}));
    std::vector<std::unique_ptr<transfer::ResumedRun>> runs;
    runs.push_back(std::move(resumed));
    window.FinishStoppedRuns(std::move(runs));
    // OK's run waits in its own loop: once the journal is gone, the run is over.
    ASSERT_TRUE(ProcessUntil([&] { return Journals().isEmpty(); })) << "the journal stays";
    EXPECT_EQ(server->ReadFile("b.bin"), "b.bin bytes");
    EXPECT_EQ(server->ReadFile("c.bin"), "c.bin bytes");
    EXPECT_EQ(server->ReadFile("new.bin"), "new bytes");
    EXPECT_EQ(ModifiedNs(server->PathOf("a.bin")), firstStored) << "a.bin was stored again";
    EXPECT_EQ(CommandsOf({"STOR"}), (std::vector<std::string>{"STOR b.bin", "STOR c.bin", "STOR new.bin"}));
    // The stopped run's options, not the window's (which keep no times).
    EXPECT_EQ(CommandsOf({"MFMT"}).size(), 3u);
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

// Asked all first, so that no question comes while a run goes; finished one
// after another in the one window, the newest first, each file once.
TEST_F(StoppedRunTest, SeveralStoppedRunsAreEachAskedAboutAndThoseToFinishFinishedInTurn) {
    // Oldest first; the journals' times have whole seconds.
    for (const char* prefix : {"old-", "kept-", "gone-", "new-"}) {
        if (std::string(prefix) != "old-") QThread::msleep(1000);
        StopAfterTheFirstFile(prefix);
    }
    std::vector<std::unique_ptr<transfer::ResumedRun>> runs =
        Asked({StoppedRunAnswer::Finish, StoppedRunAnswer::Forget, StoppedRunAnswer::Keep, StoppedRunAnswer::Finish});
    ASSERT_EQ(asked.size(), 4u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->Journal().items.front().localPath, PathOf("new-a.bin"));
    EXPECT_EQ(runs[1]->Journal().items.front().localPath, PathOf("old-a.bin"));
    EXPECT_EQ(Journals().size(), 3) << "the one forgotten goes at once";
    // Another start meanwhile (another window) is offered only the run kept:
    // the runs to finish are claimed.
    asked.clear();
    EXPECT_FALSE(Asked(StoppedRunAnswer::Keep));
    EXPECT_EQ(asked.size(), 1u);

    app::TForm1& window = OpenWithProfile(app::FilesToFinish(*runs.front(), {}));
    window.FinishStoppedRuns(std::move(runs));
    ASSERT_TRUE(ProcessUntil([&] { return Journals().size() == 1; })) << "the runs to finish are not done";
    EXPECT_EQ(CommandsOf({"STOR"}),
              (std::vector<std::string>{"STOR new-b.bin", "STOR new-c.bin", "STOR old-b.bin", "STOR old-c.bin"}));
    for (const char* name : {"new-b.bin", "new-c.bin", "old-b.bin", "old-c.bin"})
        EXPECT_EQ(server->ReadFile(name), std::string(name) + " bytes");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(server->PathOf("kept-b.bin"))));
    EXPECT_EQ(window.ListView1->topLevelItemCount(), 3) << "the window lists the run it finished last";
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
    // The run kept is offered at the next start.
    asked.clear();
    EXPECT_FALSE(Asked(StoppedRunAnswer::Keep));
    ASSERT_EQ(asked.size(), 1u);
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
