// Folder rows sent to real servers: the tree made below the current
// directory and every file inside sent the way a single file is.
#include "tests/app/upload_fixture.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <iostream>
#include <random>

namespace {

// What a run of the mixed tree leaves unsent: its two links, passed over.
const std::string kMixedTreeOutcome =
    "4 of 6 files sent; site/Bilder ü/back: the link leads back into a folder that holds it; site/out.txt: the link "
    "points outside the folder";

using apptest::UploadTest;
using Strings = std::vector<std::string>;

// Local trees below the test's temporary folder.
template <class Window>
class WithTrees : public Window {
protected:
    // A file, its folders made on the way.
    std::string TreeFile(const std::string& name, const std::string& bytes) {
        // mkpath also succeeds when the folder is there already, so several files can share one.
        // The base class is a template parameter, hence the this-> before its members.
        QDir().mkpath(QFileInfo(QString::fromStdString(this->PathOf(name))).path());
        return this->MakeFile(name, bytes);
    }
    void TreeFolder(const std::string& name) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(this->PathOf(name)))); }
    void TreeLink(const std::string& name, const std::string& target) {
        // The target is stored as written and read from the link's own folder: "../outside.txt" in
        // site is the file next to site.
        ASSERT_EQ(::symlink(target.c_str(), this->PathOf(name).c_str()), 0);
    }
    // Three levels of ASCII and binary files, empty folders, blanks and
    // non-ASCII letters, a link inside, one pointing outside and a loop.
    void MakeMixedTree() {
        // Six entries count as files: the three written here and the three links. The two links
        // that are passed over leave the "4 of 6" of the expected outcome.
        TreeFile("site/read me.txt", "one\ntwo\n");
        TreeFile("site/Bilder ü/Foto é.bin", binary_);
        TreeFile("site/Bilder ü/tief/Notiz.TXT", "drei\n");
        TreeFolder("site/empty");
        TreeFolder("site/Bilder ü/tief/leer");
        TreeFile("outside.txt", "not for the server\n");
        TreeLink("site/inner.bin", "Bilder ü/Foto é.bin");
        TreeLink("site/out.txt", "../outside.txt");
        // From "site/Bilder ü" this leads to site, which holds the link itself; following it would
        // never end.
        TreeLink("site/Bilder ü/back", "..");
    }
    void ExpectMixedTreeOn(const testsupport::RealFtpServer& server) const {
        // Compared inside EXPECT_TRUE so that a mismatch does not print 70,000 bytes of binary
        // data.
        EXPECT_TRUE(server.ReadFile("site/Bilder ü/Foto é.bin") == binary_);
        EXPECT_TRUE(server.ReadFile("site/inner.bin") == binary_) << "a link inside the folder is followed";
        EXPECT_EQ(server.ReadFile("site/Bilder ü/tief/Notiz.TXT"), "drei\n");
        EXPECT_EQ(server.ReadFile("site/read me.txt"), "one\ntwo\n");
        for (const char* folder : {"site/empty", "site/Bilder ü/tief/leer"})
            EXPECT_TRUE(QFileInfo(QString::fromStdString(server.PathOf(folder))).isDir()) << folder;
        for (const char* passed : {"site/out.txt", "site/Bilder ü/back"})
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(server.PathOf(passed)))) << passed;
    }
    // A folder's size arrives after the window has opened, through the event loop. Waits on row 0
    // alone, so the folder has to be the first argument.
    app::TForm1& Counted(app::TForm1& window) {
        EXPECT_TRUE(apptest::ProcessUntil(
            [&] { return window.ListView1->topLevelItem(0)->text(1) != QStringLiteral("counting\u2026"); }));
        return window;
    }

    // 70,004 bytes in all, the random ones and the four that BinaryBytes adds.
    const std::string binary_ = BinaryBytes(70'000);

private:
    static std::string BinaryBytes(std::size_t count) {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        std::mt19937 generator(11);
        std::string bytes(count, '\0');
        for (char& byte : bytes) byte = static_cast<char>(generator());
        // Line ends and a NUL, which a transfer in text mode could change. The length is given
        // because the NUL would end the literal early.
        return bytes + std::string("\r\n\0\n", 4);
    }
};

class FolderUploadTest : public WithTrees<UploadTest> {
protected:
    // Opens with the profile of UploadTest and returns once the first row is counted, so the run
    // starts with known totals.
    app::TForm1& OpenCounted(std::vector<std::string> arguments) {
        return Counted(OpenWithProfile(std::move(arguments)));
    }
};

TEST_F(FolderUploadTest, AThreeLevelTreeLandsByteForByteWithEachFileInItsMode) {
    MakeMixedTree();
    app::TForm1& window = OpenCounted({PathOf("site")});
    // 8 bytes of "read me.txt", twice 70,004 for the binary file and the link to it, and 5 of
    // "Notiz.TXT" make 140,021 bytes in 4 files. The links passed over are not counted.
    EXPECT_EQ(window.ListView1->topLevelItem(0)->text(1).toStdString(),
              app::FolderSizeText(static_cast<std::int64_t>(8 + 2 * binary_.size() + 5), 4));
    window.OKBnClick();

    // The tree is walked in name order, going down into each folder as it is met, so a folder's
    // MKD comes before anything inside it. The four files alternate between binary and ASCII, so
    // each has its own TYPE; the link inner.bin goes by its own name's extension.
    EXPECT_EQ(
        CommandsOf({"MKD", "TYPE", "STOR"}),
        (Strings{"MKD site", "MKD site/Bilder ü", "TYPE I", "STOR site/Bilder ü/Foto é.bin", "MKD site/Bilder ü/tief",
                 "TYPE A", "STOR site/Bilder ü/tief/Notiz.TXT", "MKD site/Bilder ü/tief/leer", "MKD site/empty",
                 "TYPE I", "STOR site/inner.bin", "TYPE A", "STOR site/read me.txt"}));
    ExpectMixedTreeOn(*server);
    const Strings log = Log();
    // The log gives the full local path, while the status bar names the same links from the sent
    // folder down.
    for (const char* passed : {"site/Bilder ü/back: the link leads back into a folder that holds it",
                               "site/out.txt: the link points outside the folder"})
        EXPECT_NE(std::find(log.begin(), log.end(), "Passed over " + PathOf(passed)), log.end()) << passed;
    EXPECT_EQ(window.StatusBar1->PanelText(1), kMixedTreeOutcome);
    // 140,021 bytes scale down to 140 steps. A maximum set from a single file would be at most 70.
    EXPECT_EQ(window.ProgressBar1->maximum(), 140) << "the whole folder's bytes, scaled once";
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
}

TEST_F(FolderUploadTest, AnExistingRemoteFolderIsUsedAsItIs) {
    // Makes site and site/sub on the server, so the MKD of either is refused.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("site/sub"))));
    server->WriteFile("site/old.txt", "kept\n");
    TreeFile("site/new.txt", "new\n");
    TreeFile("site/sub/x.bin", "x");
    app::TForm1& window = OpenCounted({PathOf("site"), MakeFile("after.txt", "after\n")});
    window.OKBnClick();
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
    // After a refused MKD, a CWD shows whether the folder is there, and one CDUP for each level
    // leads back: one for site, two for site/sub. The STOR paths are relative to the starting
    // directory, so a missing CDUP would send the later files to the wrong place.
    EXPECT_EQ(CommandsOf({"MKD", "CWD", "CDUP", "STOR"}),
              (Strings{"MKD site", "CWD site", "CDUP", "STOR site/new.txt", "MKD site/sub", "CWD site/sub", "CDUP",
                       "CDUP", "STOR site/sub/x.bin", "STOR after.txt"}));
    EXPECT_EQ(server->ReadFile("site/old.txt"), "kept\n");
    EXPECT_EQ(server->ReadFile("site/new.txt"), "new\n");
    EXPECT_EQ(server->ReadFile("site/sub/x.bin"), "x");
    EXPECT_EQ(server->ReadFile("after.txt"), "after\n") << "the run goes on where it was";
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// A plain file of the folder's name on the server: MKD and CWD both fail.
TEST_F(FolderUploadTest, ARefusedFolderIsAFailureWithTheQuestionAndNothingOfItIsSent) {
    server->WriteFile("site", "in the way\n");
    TreeFile("site/a.txt", "a\n");
    TreeFile("site/sub/b.txt", "b\n");
    app::TForm1& window = OpenCounted({PathOf("site"), MakeFile("after.txt", "after\n")});
    // Answers the one question with yes, so the run goes on to the next row.
    dialogs.answers = {true};
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    // Compared as a beginning, because what follows is the server's own wording.
    EXPECT_EQ(dialogs.questions[0].rfind("Cannot create directory site: ", 0), 0u) << dialogs.questions[0];
    EXPECT_EQ(CommandsOf({"STOR"}), Strings{"STOR after.txt"});
    EXPECT_EQ(server->ReadFile("site"), "in the way\n");
    // Both files inside the refused folder count as unsent, but the outcome names the folder once
    // and not each file.
    EXPECT_EQ(window.StatusBar1->PanelText(1).rfind("1 of 3 files sent; site: cannot create the folder: ", 0), 0u)
        << window.StatusBar1->PanelText(1);
}

// A folder on the server where a file of the tree goes: its STOR is refused.
TEST_F(FolderUploadTest, AFileTheServerRefusesIsAskedAboutAndTheRestFollows) {
    TreeFile("site/a.txt", "a\n");
    TreeFile("site/b.txt", "b\n");
    // Creates site as well, so the run first finds that folder in place and then meets the refusal
    // at a.txt.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("site/a.txt"))));
    app::TForm1& window = OpenCounted({PathOf("site")});
    dialogs.answers = {true};
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].rfind("Cannot send site/a.txt to remote host: ", 0), 0u) << dialogs.questions[0];
    EXPECT_EQ(server->ReadFile("site/b.txt"), "b\n");
    // The question and the outcome both name the file by its path from the sent folder, not by its
    // bare name.
    EXPECT_EQ(window.StatusBar1->PanelText(1).rfind("1 of 2 files sent; site/a.txt: ", 0), 0u)
        << window.StatusBar1->PanelText(1);
}

TEST_F(FolderUploadTest, CancelInTheMiddleOfAFolderSendsNoMore) {
    for (int i = 0; i < 6; ++i) {
        const std::string name = PathOf("site/f" + std::to_string(i) + ".bin");
        TreeFile("site/f" + std::to_string(i) + ".bin", "");
        // The file is made empty and then lengthened to 64 MiB, so no data has to be written for
        // it.
        ASSERT_TRUE(QFile(QString::fromStdString(name)).resize(std::int64_t{64} << 20));
    }
    app::TForm1& window = OpenCounted({PathOf("site")});
    window.show();
    // True when the text starts with these words, since find then returns 0.
    const auto namesSecondFile = [&] {
        return window.StatusBar1->PanelText(1).find("Sending site/f1.bin, file 2 of 6") == 0;
    };
    // The status bar is shown ten times a second, and a 64 MiB file on
    // loopback can be gone sooner: the second file's chunks go slowly until
    // the status bar has named it.
    AfterEachChunk(window, [&](ftp::TCustomFtpCli&, std::int64_t, bool&) {
        // The second STOR means that f1.bin is on its way. Each chunk then waits 2 ms, until the
        // status bar has named the file; the other files run at full speed.
        if (SentSoFar("STOR") == 2 && !namesSecondFile()) ::usleep(2000);
    });
    // OKBnClick returns when the run is over, so Cancel has to be clicked from a timer that fires
    // while files are being sent.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (namesSecondFile()) {
            // Stopped before the click, so Cancel is pressed once. A timer still active after the
            // run tells that the second file was never named.
            poll.stop();
            window.CancelBn->click();
        }
    });
    poll.start(2);
    window.OKBnClick();
    EXPECT_FALSE(poll.isActive()) << "the status bar named the second file of six";
    EXPECT_TRUE(platform::Terminated());
    EXPECT_FALSE(window.FTP->ControlConnectionOpen());
    // The first file was complete before the cancel. f1.bin was cut off on its way, so its size is
    // not checked; f3.bin must not have been started.
    EXPECT_EQ(server->ReadFile("site/f0.bin").size(), std::size_t{64} << 20);
    EXPECT_FALSE(ServerHas("site/f3.bin"));
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty()) << "no box once the program ends";
}

// vsftpd, anonymous and passive: the same tree, into a folder that is there.
class VsftpdFolderTest : public WithTrees<apptest::WindowTest> {
protected:
    // The base sets up first; the settings are then replaced as a whole, so the log-in uses
    // passive mode without TLS and nothing from an earlier test.
    void SetUp() override {
        WithTrees::SetUp();
        server = testsupport::StartVsftpd();
        settings::GlobalSettings = {};
        settings::GlobalSettings.UsePassive = true;
        settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
        settings::GlobalSettings.Connections = 1;  // the transcripts of one log-in
    }
    void TearDown() override {
        // The window's log is the transcript of the session. It is printed before the base
        // TearDown, while the form can still be read.
        if (HasFailure() && form) std::cerr << form->DisplayMemo->toPlainText().toStdString() << '\n';
        WithTrees::TearDown();
        settings::GlobalSettings = {};
    }
    std::unique_ptr<testsupport::RealFtpServer> server;
};

TEST_F(VsftpdFolderTest, SendsTheTreeIntoAFolderThatIsThere) {
    MakeMixedTree();
    const QString existing = QString::fromStdString(server->PathOf("site/Bilder ü"));
    // Makes site on the way too, so two folders of the tree are there beforehand and the others
    // are left for the run to create.
    ASSERT_TRUE(QDir().mkpath(existing));
    // The anonymous user does not own folders the test has made, so both are opened to everyone
    // for writing.
    for (const QString& folder : {existing, QFileInfo(existing).path()})
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    app::TForm1& window = Counted(Open({PathOf("site")}));
    window.hostcmbox->setEditText("vsftpd");
    // The server listens on a port of its own, so the port is written behind the address.
    window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server->Port())));
    window.useredit->setText(QString::fromStdString(server->UserName()));
    window.passedit->setText(QString::fromStdString(server->PassWord()));
    window.OKBnClick();
    // The same checks as for the other server: the outcome must not depend on which folders were
    // there before.
    ExpectMixedTreeOn(*server);
    EXPECT_EQ(window.StatusBar1->PanelText(1), kMixedTreeOutcome);
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
}

}  // namespace
