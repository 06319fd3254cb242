// Runs of the window through a relay that breaks what real links and servers
// break, in front of pyftpdlib and vsftpd: a reset data connection, a control
// connection gone mid-file, a server without REST STREAM, a refusal, and a
// file that fails on every try.
#include "tests/app/upload_fixture.h"
#include "tests/support/fault_proxy/fault_proxy.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <QDir>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

using apptest::RandomBytes;
using Strings = std::vector<std::string>;

enum class Server { Pyftpdlib, Vsftpd };

class ProxiedRetry : public apptest::UploadTest, public ::testing::WithParamInterface<Server> {
protected:
    std::unique_ptr<testsupport::RealFtpServer> StartServer() override {
        return GetParam() == Server::Vsftpd ? testsupport::StartVsftpd() : testsupport::StartPyftpdlib();
    }
    void SetUp() override {
        UploadTest::SetUp();
        proxy = std::make_unique<testsupport::FaultProxy>(server->Address(), server->Port());
        settings::GlobalSettings.UsePassive = true;  // the relay carries passive data connections
    }

    // The window, logging in through the relay, with short pauses between tries.
    app::TForm1& OpenThroughProxy(std::vector<std::string> arguments) {
        app::TForm1& window = OpenWatched(std::move(arguments));
        window.hostcmbox->setEditText("proxied");
        window.addressedit->setText(QString::fromStdString("127.0.0.1:" + std::to_string(proxy->Port())));
        window.useredit->setText(QString::fromStdString(server->UserName()));
        window.passedit->setText(QString::fromStdString(server->PassWord()));
        window.RetryPauses = {10, 10, 10, 10, 10};
        return window;
    }
    // A folder on the server that an anonymous vsftpd may write into.
    void MakeServerFolder(const std::string& name) {
        const QString path = QString::fromStdString(server->PathOf(name));
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
    }
    // The verbs sent from the `nth` USER on (0: the first log-in).
    Strings VerbsFromLogIn(std::size_t nth) const {
        const Strings verbs = Verbs();
        std::size_t seen = 0;
        for (std::size_t i = 0; i < verbs.size(); ++i)
            if (verbs[i] == "USER" && seen++ == nth) return Strings(verbs.begin() + static_cast<long>(i), verbs.end());
        return {};
    }
    void ExpectNoQuestion() const {
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
        EXPECT_TRUE(dialogs.questions.empty()) << dialogs.questions.front();
    }

    std::unique_ptr<testsupport::FaultProxy> proxy;
};

TEST_P(ProxiedRetry, AResetDataConnectionResumesWithRest) {
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenThroughProxy({MakeFile("big.bin", bytes)});
    proxy->ResetUploadsAfter(6 << 20);  // 30 %
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("big.bin") == bytes) << "byte-exact after the resume";
    EXPECT_EQ(proxy->FaultsMade(), 1);
    EXPECT_EQ(LogLinesWith("big.bin: try ").size(), 1u);
    const Strings rest = CommandsOf({"REST"});
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_GE(std::stoll(rest[0].substr(5)), 1) << rest[0];
    EXPECT_LE(std::stoll(rest[0].substr(5)), 6 << 20) << "no further than the server got";
    ExpectNoQuestion();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// The link goes while a file's check is on its way ahead of the next file:
// that file is not taken as sent until the check, asked again after the new
// log-in and before anything else, has said so; the next file goes again.
TEST_P(ProxiedRetry, ACheckCutOffOnItsWayIsAskedAgainAfterTheNewLogIn) {
    const std::string a = RandomBytes(100000), b = RandomBytes(200000);
    app::TForm1& window = OpenThroughProxy({MakeFile("a.bin", a), MakeFile("b.bin", b)});
    proxy->DropControlAt("SIZE");  // the first SIZE: a.bin's, behind b.bin's PASV
    window.OKBnClick();

    EXPECT_EQ(proxy->FaultsMade(), 1);
    EXPECT_EQ(CommandsOf({"SIZE", "STOR"}),
              (Strings{"STOR a.bin", "SIZE a.bin", "SIZE a.bin", "STOR b.bin", "SIZE b.bin"}));
    const Strings again = VerbsFromLogIn(1);
    const auto firstAsked = std::find_if(again.begin(), again.end(), [](const std::string& verb) {
        return verb != "USER" && verb != "PASS" && verb != "FEAT" && verb != "OPTS" && verb != "TYPE";
    });
    ASSERT_NE(firstAsked, again.end());
    EXPECT_EQ(*firstAsked, "SIZE") << "the check comes first after the new log-in";
    const Strings log = Log();
    const auto confirmedA = std::find(log.begin(), log.end(), "a.bin: 100,000 bytes confirmed by the server");
    ASSERT_NE(confirmedA, log.end());
    EXPECT_EQ(std::count(log.begin(), confirmedA, "> USER " + server->UserName()), 2) << "confirmed only after it";
    EXPECT_EQ(LogLinesWith("b.bin: 200,000 bytes confirmed by the server").size(), 1u);
    EXPECT_EQ(server->ReadFile("a.bin"), a);
    EXPECT_EQ(server->ReadFile("b.bin"), b);
    ExpectNoQuestion();
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File transfer completed");
}

// A long upload over a link that breaks again and again still lands whole,
// without a question.
TEST_P(ProxiedRetry, ABigFileSurvivesThreeResets) {
    const std::string bytes = RandomBytes(200 << 20);
    app::TForm1& window = OpenThroughProxy({MakeFile("huge.bin", bytes)});
    proxy->ResetUploadsAfter(50 << 20, 3);
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("huge.bin") == bytes);
    EXPECT_EQ(proxy->FaultsMade(), 3);
    EXPECT_EQ(LogLinesWith("huge.bin: try ").size(), 3u);
    EXPECT_EQ(CommandsOf({"REST"}).size(), 3u);
    ExpectNoQuestion();
}

// The new log-in enters the same folder and sets TYPE again before it resumes.
TEST_P(ProxiedRetry, AControlConnectionLostMidFileLogsInAgainAndResumes) {
    MakeServerFolder("site");
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenThroughProxy({MakeFile("big.bin", bytes)});
    window.dircmbox->setEditText("site");
    proxy->DropControlAfter(6 << 20);
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("site/big.bin") == bytes);
    EXPECT_EQ(proxy->ControlConnections(), 2);
    EXPECT_EQ(LogLinesWith("big.bin: try 2 of 6").size(), 1u);
    Strings again = VerbsFromLogIn(1);
    std::erase_if(again, [](const std::string& verb) { return verb == "PASV" || verb == "FEAT" || verb == "OPTS"; });
    // SIZE before REST asks where to resume; the one after STOR checks the copy.
    EXPECT_EQ(again, (Strings{"USER", "PASS", "CWD", "TYPE", "SIZE", "REST", "STOR", "SIZE", "QUIT"}));
    EXPECT_EQ(CommandsOf({"CWD"}), (Strings{"CWD site", "CWD site"}));
    ExpectNoQuestion();
}

// The folder is gone when the link is back: every new log-in's CWD fails,
// and the file is stored nowhere else, never "confirmed".
TEST_P(ProxiedRetry, ANewLogInThatCannotEnterTheFolderStoresNothingElsewhere) {
    MakeServerFolder("site");
    app::TForm1& window = OpenThroughProxy({MakeFile("big.bin", RandomBytes(20 << 20))});
    window.dircmbox->setEditText("site");
    proxy->DropControlAfter(6 << 20);
    BeforeSending("USER", 2, [this] {
        ASSERT_TRUE(QDir().rename(QString::fromStdString(server->PathOf("site")),
                                  QString::fromStdString(server->PathOf("moved"))));
    });
    window.OKBnClick();

    EXPECT_FALSE(ServerHas("big.bin")) << "nothing in the log-in folder";
    EXPECT_EQ(CommandsOf({"STOR"}), (Strings{"STOR big.bin"}));
    EXPECT_EQ(CommandsOf({"CWD"}).size(), 6u) << "the first log-in's and each retry's";
    EXPECT_TRUE(LogLinesWith("confirmed").empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Cannot send big.bin to remote host", 0), 0u) << dialogs.messages[0];
    EXPECT_EQ(window.StatusBar1->PanelText(1).rfind("File transfer aborted; 0 of 1 file sent; big.bin: ", 0), 0u)
        << window.StatusBar1->PanelText(1);
}

TEST_P(ProxiedRetry, WithoutRestStreamTheFileGoesWholeAgain) {
    const std::string bytes = RandomBytes(4 << 20);
    app::TForm1& window = OpenThroughProxy({MakeFile("big.bin", bytes)});
    proxy->HideRestStream();
    proxy->ResetUploadsAfter(1 << 20);
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("big.bin") == bytes);
    EXPECT_TRUE(CommandsOf({"REST"}).empty());
    EXPECT_EQ(CommandsOf({"SIZE"}).size(), 1u) << "only the check of the whole file";
    EXPECT_EQ(CommandsOf({"STOR"}), (Strings{"STOR big.bin", "STOR big.bin"}));
    ExpectNoQuestion();
}

// A try refused before its first byte leaves the server's older file as it
// was: the next try replaces it whole, never continues it.
TEST_P(ProxiedRetry, AnOlderFileIsNotContinuedAfterATryThatSentNothing) {
    const std::string bytes = RandomBytes(300'000);
    server->WriteFile("old.bin", RandomBytes(100'000) + "older");
    app::TForm1& window = OpenThroughProxy({MakeFile("old.bin", bytes)});
    proxy->Answer("STOR", "425 Can't open data connection.", 1);
    window.OKBnClick();

    EXPECT_TRUE(server->ReadFile("old.bin") == bytes);
    EXPECT_EQ(LogLinesWith("old.bin: try 2 of 6").size(), 1u);
    EXPECT_TRUE(CommandsOf({"REST"}).empty());
    ExpectNoQuestion();
}

// vsftpd alone: pyftpdlib answers a STOR without a passive data connection
// on offer with 150 and then waits for one for minutes.
using ProxiedVsftpdRetry = ProxiedRetry;

// The client's own "Unable to establish data connection" is a connection
// problem whatever its code: a new try, not the question. The STOR goes out
// while the connect is under way, so under load vsftpd's own 425 (it never
// saw the PASV) may be read before the refused connect is: either names the
// try.
TEST_P(ProxiedVsftpdRetry, ADataConnectionThatCannotBeMadeIsTriedAgain) {
    const testsupport::PlainListener refusing(false);
    app::TForm1& window = OpenThroughProxy({MakeFile("a.bin", "bytes")});
    proxy->Answer("PASV",
                  "227 Entering Passive Mode (127,0,0,1," + std::to_string(refusing.Port() / 256) + "," +
                      std::to_string(refusing.Port() % 256) + ").",
                  1);
    window.OKBnClick();

    const Strings tries = LogLinesWith("a.bin: try 2 of 6");
    ASSERT_EQ(tries.size(), 1u);
    const bool ownFailure = tries[0].find("Unable to establish data connection") != std::string::npos;
    const bool serversReply = tries[0].find("Use PORT or PASV first") != std::string::npos;
    EXPECT_TRUE(ownFailure || serversReply) << tries[0];
    EXPECT_EQ(server->ReadFile("a.bin"), "bytes");
    ExpectNoQuestion();
}

// A folder whose name is no UTF-8, chosen in the picker (its item keeps the
// server's bytes, its text shows a replacement mark): the new log-in after
// a drop sends the same bytes as the first, and the file lands in it.
TEST_P(ProxiedVsftpdRetry, ANewLogInEntersTheFolderByTheSameBytes) {
    const std::string folder = "caf\xE9";
    const std::string path = server->PathOf(folder);
    ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    const std::string bytes = RandomBytes(20 << 20);
    app::TForm1& window = OpenThroughProxy({MakeFile("big.bin", bytes)});
    window.dircmbox->addItem(QString::fromStdString(folder), QByteArray::fromStdString(folder));
    window.dircmbox->setCurrentIndex(0);
    proxy->DropControlAfter(6 << 20);
    window.OKBnClick();

    EXPECT_EQ(proxy->ControlConnections(), 2);
    EXPECT_EQ(SentSoFar("CWD "), 2u);
    EXPECT_EQ(SentSoFar(("CWD " + folder).c_str()), 2u);
    std::ifstream stored(path + "/big.bin", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(stored), {}) == bytes);
    EXPECT_FALSE(ServerHas("big.bin"));
    ExpectNoQuestion();
    // The server's folder goes by its bytes: Qt would name it otherwise.
    ::unlink((path + "/big.bin").c_str());
    ::rmdir(path.c_str());
}

// A refusal is final: no new try, the question at once, the run goes on.
TEST_P(ProxiedRetry, ARefusalIsNotTriedAgain) {
    app::TForm1& window = OpenThroughProxy({MakeFile("c.bin", "new"), MakeFile("d.bin", "dee")});
    proxy->Answer("STOR", "553 Permission denied.", 1);
    dialogs.answers = {true};
    window.OKBnClick();

    EXPECT_TRUE(LogLinesWith(": try ").empty());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("Cannot send c.bin to remote host: Permission denied"), std::string::npos)
        << dialogs.questions[0];
    EXPECT_NE(dialogs.questions[0].find("Do you want to try the rest?"), std::string::npos) << dialogs.questions[0];
    EXPECT_EQ(dialogs.questions[0].find(".."), std::string::npos) << "one full stop: " << dialogs.questions[0];
    EXPECT_FALSE(ServerHas("c.bin"));
    EXPECT_EQ(server->ReadFile("d.bin"), "dee");
    EXPECT_EQ(proxy->ControlConnections(), 1);
}

TEST_P(ProxiedRetry, AfterTheFifthRetryTheRunAsks) {
    app::TForm1& window = OpenThroughProxy({MakeFile("a.bin", RandomBytes(3 << 20)), MakeFile("b.txt", "bee\n")});
    proxy->ResetUploadsAfter(64 << 10, testsupport::FaultProxy::kAlways);
    dialogs.answers = {true};  // try the rest
    window.OKBnClick();

    EXPECT_EQ(LogLinesWith("a.bin: try ").size(), 5u);
    EXPECT_EQ(proxy->FaultsMade(), 6) << "the first try and five retries";
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("Do you want to try the rest?"), std::string::npos) << dialogs.questions[0];
    EXPECT_EQ(server->ReadFile("b.txt"), "bee\n");
}

TEST_P(ProxiedRetry, CancelDuringAPauseEndsTheRunAtOnce) {
    app::TForm1& window = OpenThroughProxy({MakeFile("a.bin", RandomBytes(3 << 20)), MakeFile("b.bin", "bee")});
    window.RetryPauses = {60000, 60000, 60000, 60000, 60000};
    proxy->ResetUploadsAfter(64 << 10, testsupport::FaultProxy::kAlways);
    QTimer cancelInPause;
    QObject::connect(&cancelInPause, &QTimer::timeout, [&] {
        if (LogLinesWith("a.bin: try 2 of 6 in 60 s").empty()) return;
        cancelInPause.stop();
        window.CancelBnClick();
    });
    cancelInPause.start(20);
    QElapsedTimer run;
    run.start();
    window.OKBnClick();

    EXPECT_FALSE(cancelInPause.isActive()) << "the pause was reached";
    EXPECT_LT(run.elapsed(), 20000) << "Cancel does not wait for the pause to end";
    EXPECT_EQ(CommandsOf({"STOR"}), (Strings{"STOR a.bin"}));
    EXPECT_FALSE(ServerHas("b.bin"));
    EXPECT_EQ(proxy->ControlConnections(), 1);
    ExpectNoQuestion();
}

INSTANTIATE_TEST_SUITE_P(Servers, ProxiedRetry, ::testing::Values(Server::Pyftpdlib, Server::Vsftpd),
                         [](const auto& info) { return info.param == Server::Vsftpd ? "Vsftpd" : "Pyftpdlib"; });
INSTANTIATE_TEST_SUITE_P(Servers, ProxiedVsftpdRetry, ::testing::Values(Server::Vsftpd),
                         [](const auto&) { return "Vsftpd"; });

}  // namespace
