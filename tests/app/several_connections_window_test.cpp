// The window sending several files at once to real servers: every file once
// and byte-exact, and a server's limit of connections learned by the profile.
#include "tests/app/upload_fixture.h"

#include "platform/core/registry.h"
#include "transfer/transfer_rate.h"

#include <QProgressBar>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

using Strings = std::vector<std::string>;

class SeveralConnectionsWindowTest : public apptest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings::GlobalSettings = {};
        settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
        settings::GlobalSettings.Connections = 3;
    }
    void TearDown() override {
        if (HasFailure() && form) std::cerr << form->DisplayMemo->toPlainText().toStdString() << '\n';
        WindowTest::TearDown();
        settings::GlobalSettings = {};
    }
    // Eight files, each with bytes of its own, and the window with a saved
    // profile "limited" for the server.
    app::TForm1& OpenFor(const testsupport::RealFtpServer& server) {
        platform::TRegistry registry;
        EXPECT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\limited", true));
        registry.WriteString("address", "127.0.0.1");
        registry.CloseKey();
        std::vector<std::string> paths;
        for (int file = 0; file < 8; ++file) {
            const std::string name = "f" + std::to_string(file) + ".bin";
            files[name] = apptest::RandomBytes(20000 + 977 * static_cast<std::size_t>(file)) + name;
            paths.push_back(MakeFile(name, files[name]));
        }
        app::TForm1& window = Open(paths);
        window.hostcmbox->setEditText("limited");
        window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(server.Port())));
        window.useredit->setText(QString::fromStdString(server.UserName()));
        window.passedit->setText(QString::fromStdString(server.PassWord()));
        return window;
    }
    void ExpectEveryFileOnceOn(const testsupport::RealFtpServer& server, const Strings& log) const {
        for (const auto& [name, bytes] : files) {
            EXPECT_TRUE(server.ReadFile(name) == bytes) << name;
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& line) { return line.ends_with("> STOR " + name); }),
                      1)
                << name;
        }
    }
    static std::string StoredLimit() {
        platform::TRegistry registry;
        if (!registry.OpenKey("Software\\Dravik\\Hosts\\limited", false) || !registry.ValueExists("connectionlimit"))
            return "(none)";
        return std::to_string(registry.ReadInteger("connectionlimit"));
    }
    Strings LogLines() const {
        Strings lines;
        std::istringstream text(form->DisplayMemo->toPlainText().toStdString());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    static long Count(const Strings& lines, const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::map<std::string, std::string> files;
};

// Three connections to a server that takes any: each file goes up once, on
// whichever connection took it, and the profile learns no limit.
TEST_F(SeveralConnectionsWindowTest, EveryFileLandsOnceAndByteExact) {
    const auto server = testsupport::StartVsftpd();
    app::TForm1& window = OpenFor(*server);
    window.OKBnClick();
    const Strings log = LogLines();
    ExpectEveryFileOnceOn(*server, log);
    for (const char* connection : {"[2] > PASS", "[3] > PASS"}) EXPECT_EQ(Count(log, connection), 1) << connection;
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
    EXPECT_EQ(StoredLimit(), "(none)");
}

// With several files in flight the status bar names them with the run's rate
// and time left, and the bar and its percentage stand for the whole run,
// whatever the item's own counts say.
TEST_F(SeveralConnectionsWindowTest, TheStatusNamesTheFilesInFlightAndOneBarStandsForTheRun) {
    app::TForm1& window = Open({MakeFile("a.jpg")});
    window.Status("3 files sending: a.jpg, b.jpg, c.jpg");
    transfer::RunProgress progress;
    progress.sending = {"a.jpg", "b.jpg", "c.jpg"};
    progress.doneBytes = 900;
    progress.totalBytes = 1000;
    progress.runDoneBytes = 250;
    progress.runTotalBytes = 1000;
    progress.bytesPerSecond = 2'000'000;
    progress.secondsLeft = 5;
    window.Progress(progress);
    EXPECT_TRUE(apptest::ProcessUntil([&] { return window.StatusBar1->PanelText(0) == "25%"; }))
        << window.StatusBar1->PanelText(0);
    EXPECT_EQ(window.StatusBar1->PanelText(1), "3 files sending: a.jpg, b.jpg, c.jpg (" +
                                                   transfer::TransferRate::SpeedText(2'000'000) + ", " +
                                                   transfer::TransferRate::DurationText(5) + " left)");
    EXPECT_EQ(window.ProgressBar1->value() * 4, window.ProgressBar1->maximum());
}

// Two connections per address: the third is refused, no failure and no
// question; the profile then holds the limit and the next run starts there.
TEST_F(SeveralConnectionsWindowTest, AServersLimitIsLearnedAndTheNextRunStartsThere) {
    const auto server = testsupport::StartVsftpd(nullptr, "127.0.0.1", "max_per_ip=2\n");
    app::TForm1& window = OpenFor(*server);
    window.OKBnClick();
    const Strings first = LogLines();
    ExpectEveryFileOnceOn(*server, first);
    EXPECT_EQ(Count(first, "Connection 3 is not used"), 1);
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
    EXPECT_EQ(StoredLimit(), "2");

    window.OKBnClick();
    Strings second = LogLines();
    second.erase(second.begin(), second.begin() + static_cast<long>(first.size()));
    ExpectEveryFileOnceOn(*server, second);
    EXPECT_EQ(Count(second, "> PASS"), 2) << "two log-ins";
    EXPECT_EQ(Count(second, "is not used"), 0);
    EXPECT_TRUE(dialogs.messages.empty() && dialogs.questions.empty());
    EXPECT_EQ(StoredLimit(), "2");
}

}  // namespace
