// After each binary file the run asks the server what it holds: SIZE, and
// HASH where offered. The window against a real proftpd (SIZE and, through
// mod_digest, HASH) and a real pyftpdlib (SIZE only, or configured without).
#include "tests/app/upload_fixture.h"

#include <QFile>

namespace {

using apptest::RandomBytes;
using apptest::UploadTest;
using Strings = std::vector<std::string>;

class DeliveryRun : public UploadTest {
protected:
    // The window logs in to proftpd directly, no firewall.
    app::TForm1& OpenAtProftpd(std::vector<std::string> arguments) {
        server = testsupport::StartProftpd();
        app::TForm1& window = OpenWithProfile(std::move(arguments));
        settings::GlobalSettings.UseFirewall = false;
        window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server->Port())));
        return window;
    }
    // The server's copy of `name` with one byte changed, its size the same.
    void SpoilServerCopy(const std::string& name) {
        std::string bytes = server->ReadFile(name);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        QFile file(QString::fromStdString(server->PathOf(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void ShortenServerCopy(const std::string& name, std::int64_t size) {
        ASSERT_TRUE(QFile::resize(QString::fromStdString(server->PathOf(name)), size));
    }
    void LengthenServerCopy(const std::string& name) {
        QFile file(QString::fromStdString(server->PathOf(name)));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("0123456789");
    }
};

TEST_F(DeliveryRun, ABinaryFileIsConfirmedBySizeAndSha256AndAnAsciiFileIsNotChecked) {
    const std::string bytes = RandomBytes(3000000);
    app::TForm1& window = OpenAtProftpd({MakeFile("c.bin", bytes), MakeFile("d.txt", "dee\n")});
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_EQ(LogLinesWith("confirmed by the server"),
              (Strings{"c.bin: 3,000,000 bytes, SHA-256 confirmed by the server"}));
    EXPECT_EQ(CommandsOf({"SIZE", "OPTS HASH", "HASH"}), (Strings{"SIZE c.bin", "OPTS HASH SHA-256", "HASH c.bin"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// The hash taken while sending covers the whole file also when the upload
// broke and resumed: the server's HASH of the resumed copy agrees.
TEST_F(DeliveryRun, AResumedFileIsStillConfirmedBySha256) {
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenAtProftpd({MakeFile("big.bin", bytes)});
    CutTransfers(window, 6 << 20, 1);
    window.OKBnClick();
    EXPECT_TRUE(server->ReadFile("big.bin") == bytes) << "byte-exact after the resume";
    EXPECT_GE(OnlyRestOffset(), 1);
    EXPECT_EQ(LogLinesWith("confirmed by the server"),
              (Strings{"big.bin: 20,971,520 bytes, SHA-256 confirmed by the server"}));
}

// A copy whose hash differs goes whole again: its start may be what is wrong.
TEST_F(DeliveryRun, AHashThatDiffersFailsTheFileWhichGoesWholeAgain) {
    const std::string bytes = RandomBytes(3000000);
    app::TForm1& window = OpenAtProftpd({MakeFile("c.bin", bytes)});
    window.RetryPauses = {10, 10, 10, 10, 10};
    BeforeSending("HASH c.bin", 1, [this] { SpoilServerCopy("c.bin"); });
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith(": try "),
              (Strings{"c.bin: try 2 of 6 in 10 ms after: The server's copy has another SHA-256 than the file"}));
    EXPECT_EQ(CommandsOf({"STOR", "REST"}), (Strings{"STOR c.bin", "STOR c.bin"}));
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_EQ(LogLinesWith("confirmed by the server"),
              (Strings{"c.bin: 3,000,000 bytes, SHA-256 confirmed by the server"}));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
}

// A server's copy shorter than the file is a failed file; the retry sends
// the rest from where the copy ends.
TEST_F(DeliveryRun, ASizeThatDiffersFailsTheFileWhichIsResumed) {
    const std::string bytes = RandomBytes(3000000);
    app::TForm1& window = OpenWithProfile({MakeFile("c.bin", bytes)});
    window.RetryPauses = {10, 10, 10, 10, 10};
    BeforeSending("SIZE c.bin", 1, [this] { ShortenServerCopy("c.bin", 2000000); });
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith(": try "),
              (Strings{"c.bin: try 2 of 6 in 10 ms after: The server's copy has 2,000,000 bytes, not 3,000,000"}));
    EXPECT_EQ(CommandsOf({"REST"}), (Strings{"REST 2000000"}));
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_EQ(LogLinesWith("confirmed by the server"), (Strings{"c.bin: 3,000,000 bytes confirmed by the server"}));
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// A server's copy longer than the file fails the check as well, whether
// SIZE is waited for (the last file) or went with the next file's commands.
class LongerCopy : public DeliveryRun, public ::testing::WithParamInterface<bool> {};

TEST_P(LongerCopy, FailsTheSizeCheck) {
    const bool ahead = GetParam();
    const std::string bytes = RandomBytes(100000);
    std::vector<std::string> files{MakeFile("c.bin", bytes)};
    if (ahead) files.push_back(MakeFile("d.bin", "dee"));
    app::TForm1& window = OpenWithProfile(files);
    window.RetryPauses = {10, 10, 10, 10, 10};
    BeforeSending("SIZE c.bin", 1, [this] { LengthenServerCopy("c.bin"); });
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith(": try "),
              (Strings{"c.bin: try 2 of 6 in 10 ms after: The server's copy has 100,010 bytes, not 100,000"}));
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_EQ(LogLinesWith("c.bin: 100,000 bytes confirmed by the server").size(), 1u);
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

INSTANTIATE_TEST_SUITE_P(Check, LongerCopy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SentAhead" : "WaitedFor"; });

// "Resume it when it is shorter" over a copy that is not the file's start:
// the part the server kept is hashed here too, the server's HASH of the
// whole differs, and the file goes whole.
TEST_F(DeliveryRun, AResumeOverAnotherFilesStartIsCaughtByTheHashAndSentWhole) {
    const std::string bytes = RandomBytes(3000000);
    app::TForm1& window = OpenAtProftpd({MakeFile("r.bin", bytes)});
    server->WriteFile("r.bin", std::string(1500000, '\0'));
    settings::GlobalSettings.ExistingFiles = settings::TExistingFiles::ResumeShorter;
    window.RetryPauses = {10, 10, 10, 10, 10};
    window.OKBnClick();
    EXPECT_TRUE(server->ReadFile("r.bin") == bytes) << "the server's copy is the file";
    EXPECT_EQ(CommandsOf({"REST", "STOR", "HASH"}),
              (Strings{"REST 1500000", "STOR r.bin", "HASH r.bin", "STOR r.bin", "HASH r.bin"}));
    EXPECT_EQ(LogLinesWith(": try "),
              (Strings{"r.bin: try 2 of 6 in 10 ms after: The server's copy has another SHA-256 than the file"}));
    EXPECT_EQ(LogLinesWith("confirmed"), (Strings{"r.bin: 3,000,000 bytes, SHA-256 confirmed by the server"}));
}

// Without a hash on offer a resume over a copy from before can only have
// its size confirmed, and the log says no more than that.
TEST_F(DeliveryRun, AResumeOverACopyFromBeforeWithoutAHashHasOnlyItsSizeConfirmed) {
    const std::string bytes = RandomBytes(300000);
    app::TForm1& window = OpenWithProfile({MakeFile("r.bin", bytes)});
    server->WriteFile("r.bin", bytes.substr(0, 100000));
    settings::GlobalSettings.ExistingFiles = settings::TExistingFiles::ResumeShorter;
    window.OKBnClick();
    EXPECT_EQ(CommandsOf({"REST"}), (Strings{"REST 100000"}));
    EXPECT_EQ(server->ReadFile("r.bin"), bytes);
    EXPECT_EQ(LogLinesWith("confirmed"), (Strings{"r.bin: size 300,000 bytes confirmed; content not checked"}));
}

// Every try's copy comes out wrong: after the last retry, the old question
// with the check's own words.
TEST_F(DeliveryRun, ACopyThatKeepsDifferingEndsWithTheQuestion) {
    app::TForm1& window = OpenWithProfile({MakeFile("c.bin", RandomBytes(100000)), MakeFile("d.bin", "dee")});
    window.RetryPauses = {10, 10};
    // Before each check's SIZE, not before the SIZE that finds where to resume.
    window.FTP->OnCommand = [this, sent = window.FTP->OnCommand](ftp::TCustomFtpCli& client, std::string& command) {
        if (command == "SIZE c.bin" && ServerHas("c.bin") && server->ReadFile("c.bin").size() == 100000)
            ShortenServerCopy("c.bin", 10);
        sent(client, command);
    };
    dialogs.answers = {true};
    window.OKBnClick();
    EXPECT_EQ(LogLinesWith("c.bin: try ").size(), 2u);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("Cannot send c.bin to remote host: The server's copy has 10 bytes, not "
                                        "100,000. Do you want to try the rest?"),
              std::string::npos)
        << dialogs.questions[0];
    EXPECT_EQ(server->ReadFile("d.bin"), "dee");
}

// A file's SIZE goes out in one write with one of the next file's commands,
// and its 213 is read as SIZE's: behind PASV, in front of STOR in active mode
// (a server may answer PORT only once it has connected). PASV and PORT lead
// their write, so that a firewall's FTP helper finds them. The last file
// waits for its own.
TEST_F(DeliveryRun, TheSizeCheckGoesWithTheNextFile) {
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        const auto own = testsupport::StartVsftpd();
        app::TForm1& window =
            OpenWithProfile({MakeFile("a.bin", "aaa"), MakeFile("b.bin", "bbbb"), MakeFile("c.bin", "ccccc")});
        settings::GlobalSettings.UseFirewall = false;
        settings::GlobalSettings.UsePassive = passive;
        window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(own->Port())));
        window.useredit->setText("anonymous");
        window.OKBnClick();
        // The dialogue from the first file's end on: commands by their verb
        // and name, replies by their code.
        const std::string address = passive ? "> PASV" : "> PORT";
        Strings dialogue;
        for (const std::string& line : Log()) {
            if (dialogue.empty() && line.rfind("< 226", 0) != 0) continue;
            if (line.rfind("> ", 0) == 0) dialogue.push_back(line.rfind(address, 0) == 0 ? address : line);
            if (line.rfind("< ", 0) == 0) dialogue.push_back(line.substr(0, 5));
        }
        // STOR goes on the 227, before or after the 213 behind it came.
        for (std::size_t n = 1; passive && n < dialogue.size(); ++n)
            if (dialogue[n] == "< 213" && dialogue[n - 1].rfind("> STOR", 0) == 0)
                std::swap(dialogue[n], dialogue[n - 1]);
        const Strings next =
            passive ? Strings{"> PASV", "> SIZE a.bin", "< 227", "< 213", "> STOR b.bin", "< 150", "< 226",
                              "> PASV", "> SIZE b.bin", "< 227", "< 213", "> STOR c.bin", "< 150", "< 226"}
                    : Strings{"> PORT", "< 200", "> SIZE a.bin", "> STOR b.bin", "< 213", "< 150", "< 226",
                              "> PORT", "< 200", "> SIZE b.bin", "> STOR c.bin", "< 213", "< 150", "< 226"};
        Strings expected{"< 226"};
        expected.insert(expected.end(), next.begin(), next.end());
        expected.insert(expected.end(), {"> SIZE c.bin", "< 213", "> QUIT", "< 221"});
        EXPECT_EQ(dialogue, expected);
        EXPECT_EQ(LogLinesWith("confirmed by the server"),
                  (Strings{"a.bin: 3 bytes confirmed by the server", "b.bin: 4 bytes confirmed by the server",
                           "c.bin: 5 bytes confirmed by the server"}));
        EXPECT_EQ(own->ReadFile("b.bin"), "bbbb");
        EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    }
}

// Without SIZE the run claims nothing and asks nothing more.
TEST_F(DeliveryRun, AServerWithoutSizeIsNotAsked) {
    server = apptest::StartFirewalledPyftpdlib("dravik@127.0.0.1", nullptr, {"--without=SIZE"});
    const std::string bytes = RandomBytes(100000);
    app::TForm1& window = OpenWithProfile({MakeFile("c.bin", bytes)});
    window.OKBnClick();
    EXPECT_EQ(server->ReadFile("c.bin"), bytes);
    EXPECT_TRUE(CommandsOf({"SIZE", "HASH", "OPTS HASH"}).empty());
    EXPECT_TRUE(LogLinesWith("confirmed").empty());
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

}  // namespace
