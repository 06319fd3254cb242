// Files that the server holds already, by the run's choice: the window
// against a real pyftpdlib (which answers MLST) and vsftpd (SIZE only).
#include "app/existing_file_dialog.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/fault_proxy/fault_proxy.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace {

using apptest::RandomBytes;
using apptest::UploadTest;
using settings::TExistingFiles;
using Strings = std::vector<std::string>;
using Answer = transfer::ExistingFileAnswer::Choice;

const std::string kLocal = RandomBytes(300'000);
// The server's copy: the first part of the file, as an upload cut short leaves it.
const std::string kShorter = kLocal.substr(0, 100'000);

class ExistingFilesRun : public UploadTest {
protected:
    void TearDown() override {
        app::SetExistingFileDialogHook(nullptr);
        UploadTest::TearDown();
    }

    // The window with "a.bin" shorter on the server and "new.bin" not there.
    app::TForm1& OpenWithShorterCopy(TExistingFiles choice) {
        server->WriteFile("a.bin", kShorter);
        app::TForm1& window = OpenWithProfile({MakeFile("a.bin", kLocal), MakeFile("new.bin", "fresh")});
        settings::GlobalSettings.ExistingFiles = choice;
        return window;
    }

    // Every question: what it showed, answered by `answer` (with "for the
    // rest of the run" ticked when `forTheRest`).
    void AnswerQuestions(Answer answer, bool forTheRest = false) {
        app::SetExistingFileDialogHook([this, answer, forTheRest](app::TExistingFileDialog& dialog) {
            asked.push_back(dialog.messagelabel->text().toStdString());
            offeredResume.push_back(dialog.ResumeBn != nullptr);
            serverSizes.push_back(dialog.serversizelabel->text().toStdString());
            serverDates.push_back(dialog.serverdatelabel->text().toStdString());
            dialog.restckbox->setChecked(forTheRest);
            QPushButton* button = answer == Answer::Replace ? dialog.ReplaceBn
                                  : answer == Answer::Skip  ? dialog.SkipBn
                                                            : dialog.ResumeBn;
            ASSERT_NE(button, nullptr);
            button->click();
        });
    }

    bool Logged(const std::string& line) const {
        const Strings log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    Strings asked;
    std::vector<bool> offeredResume;
    Strings serverSizes;
    Strings serverDates;
};

// Each choice, and each answer to Ask, for a binary file that is shorter on
// the server; the file that is not there goes as before, without a question.
TEST_F(ExistingFilesRun, EachChoiceAndEachAnswerForAShorterCopy) {
    struct Case {
        const char* name;
        TExistingFiles choice;
        std::optional<Answer> answer;
        std::string landed;  // a.bin on the server afterwards
        Strings lookUps;     // the MLST commands that asked the server
        Strings stores;
        bool temporaryNames = false;
    };
    const Strings both = {"MLST a.bin", "MLST new.bin"};
    const Case cases[] = {
        {"replace", TExistingFiles::Replace, {}, kLocal, {}, {"STOR a.bin", "STOR new.bin"}},
        {"skip", TExistingFiles::Skip, {}, kShorter, both, {"STOR new.bin"}},
        {"resume", TExistingFiles::ResumeShorter, {}, kLocal, both, {"REST 100000", "STOR a.bin", "STOR new.bin"}},
        {"ask, replace", TExistingFiles::Ask, Answer::Replace, kLocal, both, {"STOR a.bin", "STOR new.bin"}},
        {"ask, skip", TExistingFiles::Ask, Answer::Skip, kShorter, both, {"STOR new.bin"}},
        {"ask, resume",
         TExistingFiles::Ask,
         Answer::Resume,
         kLocal,
         both,
         {"REST 100000", "STOR a.bin", "STOR new.bin"}},
        // The store goes to .a.bin.part: the copy under the name is no start for it.
        {"resume under a temporary name",
         TExistingFiles::ResumeShorter,
         {},
         kLocal,
         both,
         {"STOR .a.bin.part", "STOR .new.bin.part"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = apptest::StartFirewalledPyftpdlib();
        asked.clear();
        offeredResume.clear();
        app::TForm1& window = OpenWithShorterCopy(c.choice);
        settings::GlobalSettings.TemporaryNames = c.temporaryNames;
        AnswerQuestions(c.answer.value_or(Answer::Skip));
        window.OKBnClick();

        EXPECT_TRUE(server->ReadFile("a.bin") == c.landed) << server->ReadFile("a.bin").size() << " bytes";
        EXPECT_EQ(server->ReadFile("new.bin"), "fresh");
        EXPECT_EQ(CommandsOf({"MLST"}), c.lookUps);
        EXPECT_EQ(CommandsOf({"REST", "STOR"}), c.stores);
        EXPECT_EQ(asked, c.answer ? Strings{"a.bin exists on the server already."} : Strings{});
        if (c.answer) {
            EXPECT_EQ(offeredResume, std::vector<bool>{true});
            EXPECT_EQ(serverSizes, Strings{QLocale().toString(100'000).toStdString() + " bytes"});
            EXPECT_NE(serverDates.back(), "date unknown") << "MLST's modify fact";
        }
        const bool skipped = c.landed == kShorter;
        EXPECT_EQ(Logged("Skipped a.bin: it exists on the server"), skipped);
        EXPECT_EQ(window.StatusBar1->PanelText(1),
                  skipped ? "File transfer completed, 1 file skipped" : "File transfer completed");
        EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
        serverSizes.clear();
        serverDates.clear();
    }
}

// Resume is for a binary file that is shorter there: an ASCII file, and a
// file that is as long or longer on the server, are replaced whole; Ask
// then offers no Resume.
TEST_F(ExistingFilesRun, WhatCannotBeResumedIsReplacedWhole) {
    std::string text;
    for (int line = 0; text.size() < 50'000; ++line) text += "line " + std::to_string(line) + "\n";
    server->WriteFile("t.txt", text.substr(0, 10'000));
    server->WriteFile("long.bin", kLocal + "and more");
    server->WriteFile("same.bin", std::string(kShorter.size(), 'x'));
    app::TForm1& window =
        OpenWithProfile({MakeFile("t.txt", text), MakeFile("long.bin", kLocal), MakeFile("same.bin", kShorter)});
    for (const TExistingFiles choice : {TExistingFiles::ResumeShorter, TExistingFiles::Ask}) {
        settings::GlobalSettings.ExistingFiles = choice;
        AnswerQuestions(Answer::Replace);
        window.OKBnClick();
        EXPECT_EQ(server->ReadFile("t.txt"), text);
        EXPECT_TRUE(server->ReadFile("long.bin") == kLocal);
        EXPECT_TRUE(server->ReadFile("same.bin") == kShorter);
        EXPECT_TRUE(CommandsOf({"REST"}).empty());
    }
    EXPECT_EQ(offeredResume, (std::vector<bool>{false, false, false}));
}

// One answer for the rest of the run: asked once, the other files follow it.
TEST_F(ExistingFilesRun, AnAnswerForTheRestOfTheRunIsAskedOnce) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) server->WriteFile(name, "old");
    app::TForm1& window =
        OpenWithProfile({MakeFile("a.bin", "new a"), MakeFile("b.bin", "new b"), MakeFile("c.bin", "new c")});
    settings::GlobalSettings.ExistingFiles = TExistingFiles::Ask;
    AnswerQuestions(Answer::Skip, true);
    window.OKBnClick();
    EXPECT_EQ(asked.size(), 1u);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(server->ReadFile(name), "old") << name;
    EXPECT_TRUE(CommandsOf({"STOR"}).empty());
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed, 3 files skipped");

    // The next run asks again.
    AnswerQuestions(Answer::Replace, false);
    window.OKBnClick();
    EXPECT_EQ(asked.size(), 4u);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        EXPECT_EQ(server->ReadFile(name), std::string("new ") + name[0]);
}

// vsftpd has no MLST: SIZE (in binary type) tells, 550 means not there, and
// MDTM gives the question the date of the server's copy.
TEST_F(ExistingFilesRun, SizeTellsWhereTheServerHasNoMlst) {
    const auto own = testsupport::StartVsftpd();
    own->WriteFile("a.bin", kShorter);
    own->WriteFile("s.txt", "old\n");
    app::TForm1& window =
        OpenWithProfile({MakeFile("s.txt", "new\n"), MakeFile("a.bin", kLocal), MakeFile("new.bin", "fresh")});
    settings::GlobalSettings.UseFirewall = false;
    settings::GlobalSettings.UsePassive = true;
    window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(own->Port())));
    window.useredit->setText("anonymous");
    settings::GlobalSettings.ExistingFiles = TExistingFiles::Ask;
    app::SetExistingFileDialogHook([this](app::TExistingFileDialog& dialog) {
        serverDates.push_back(dialog.serverdatelabel->text().toStdString());
        (dialog.ResumeBn ? dialog.ResumeBn : dialog.SkipBn)->click();
    });
    window.OKBnClick();

    EXPECT_EQ(own->ReadFile("s.txt"), "old\n");
    EXPECT_TRUE(own->ReadFile("a.bin") == kLocal);
    EXPECT_EQ(own->ReadFile("new.bin"), "fresh");
    // MDTM, in the same write as each SIZE, tells the copies' times.
    ASSERT_EQ(serverDates.size(), 2u);
    for (const std::string& date : serverDates) EXPECT_NE(date, "date unknown");
    EXPECT_EQ(CommandsOf({"MDTM"}), (Strings{"MDTM s.txt", "MDTM a.bin", "MDTM new.bin"}));
    // Each SIZE after a STOR is the delivery check's.
    EXPECT_EQ(CommandsOf({"MLST", "SIZE", "TYPE", "REST", "STOR"}),
              (Strings{"TYPE I", "SIZE s.txt", "SIZE a.bin", "REST 100000", "STOR a.bin", "SIZE a.bin", "SIZE new.bin",
                       "STOR new.bin", "SIZE new.bin"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed, 1 file skipped");
}

// A look-up the server refuses (MLST offered, then not implemented) leaves
// the question open: the file goes as it always did, and the log says why.
TEST_F(ExistingFilesRun, AServerThatDoesNotSayGetsTheFileWhole) {
    server->WriteFile("a.bin", "old");
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    proxy.Answer("MLST", "502 Command not implemented.", 1);
    app::TForm1& window = OpenWithProfile({MakeFile("a.bin", "new")});
    settings::GlobalSettings.FirewallPort = std::to_string(proxy.Port());
    settings::GlobalSettings.UsePassive = true;  // the relay carries passive data connections
    settings::GlobalSettings.ExistingFiles = TExistingFiles::Skip;
    window.OKBnClick();

    EXPECT_EQ(server->ReadFile("a.bin"), "new");
    EXPECT_TRUE(
        Logged("a.bin: the server did not say whether it has this file (502 Command not implemented.), so "
               "it is sent whole"));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
}

}  // namespace
