// The real program's send command against real FTP servers on loopback,
// without a display or a terminal, as from cron: its options as they show on
// the wire, the files as the server holds them, and its exit status.
#include "encode/encode.h"
#include "settings/encryption_settings.h"
#include "settings/password_scrambler.h"
#include "tests/platform/core/temporary_config_home.h"
#include "tests/support/fault_proxy/fault_proxy.h"
#include "tests/support/real_servers/real_ftp_server.h"
#include "tests/support/ssh_server/cutting_relay.h"
#include "tests/support/ssh_server/ssh_server.h"
#include "transfer/journal_file.h"
#include "tests/support/tls/test_pki.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the file whole, byte for byte. A file that cannot be opened gives an empty string and no
// error, so a log that was not written reads as an empty one.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One finished run as the tests judge it. status is the exit code, or -1 when the process did not
// exit normally; log is the text of the file named with --log.
struct Finished {
    int status = -1;
    std::string out, err, log;
};

// Gives each test its own settings, a folder of local files and one process to run the program in.
// A test starts a server, calls Send and compares the result with the server's files; Start alone
// serves the tests that must act while the program is still running.
class SendToServer : public testing::Test {
protected:
    SendToServer() {
        // 200,000 equal bytes and a different ending make 200,003, so a copy cut short or resumed
        // at the wrong place does not compare equal. b.txt has 18 bytes with two line ends, which
        // an ASCII transfer has to carry over.
        WriteLocal("a.bin", std::string(200'000, '\x5a') + "end");
        WriteLocal("b.txt", "line one\nline two\n");
    }

    std::string Local(const std::string& name) const {
        return local_.filePath(QString::fromStdString(name)).toStdString();
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a program can read it. ofstream makes no folders: those in the name must exist
    // already.
    void WriteLocal(const std::string& name, const std::string& bytes) const {
        std::ofstream(Local(name), std::ios::binary) << bytes;
    }
    // The link has the user but no password, which the program must get from standard input, the
    // settings or a terminal. It ends in a slash, so a test names a folder by appending to it, as
    // in Url(*server) + "in".
    static std::string Url(const testsupport::RealFtpServer& server, const std::string& scheme = "ftp") {
        return scheme + "://" + server.UserName() + "@127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    std::string LogPath() const { return Local("dialogue.log"); }
    std::string Home() const { return Local("home"); }

    // The profile "home server" for the server, its password saved scrambled;
    // the registry is left on its key.
    static void SaveProfile(platform::TRegistry& registry, const testsupport::RealFtpServer& server) {
        // The encoder has to be set up before it scrambles the password; what is saved is the
        // scrambled form, as the program expects to find it in a profile.
        encode::Tencode encode1;
        settings::SetUpScrambler(encode1);
        // A failing ASSERT returns from this helper alone: the calling test runs on, with the
        // failure recorded.
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\home server", true));
        registry.WriteString("address", "127.0.0.1:" + std::to_string(server.Port()));
        registry.WriteString("username", server.UserName());
        registry.WriteBool("remember", true);
        registry.WriteString("password", settings::ScramblePassword(encode1, server.PassWord()));
    }

    // Started in a session of its own (no terminal), without a display, on
    // the temporary settings file; the password on standard input, or none
    // there when it comes from the settings.
    QProcess& Start(QStringList arguments, const std::optional<std::string>& password,
                    const QString& command = "send") {
        // A copy of the test process's environment at this moment, so the child inherits its
        // XDG_CONFIG_HOME and with it the settings a test wrote before the call.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        // An address where no bus answers keeps the program away from the session bus of whoever
        // runs the tests, and from the services on it.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dravik-test-bus");
        // Its own OpenSSH places (~/.ssh), never the developer's keys, agent or known_hosts.
        environment.insert("HOME", QString::fromStdString(Home()));
        environment.remove("SSH_AUTH_SOCK");
        environment.remove("XDG_STATE_HOME");  // the journals are those under Home()
        program_.setProcessEnvironment(environment);
        // Runs in the child between fork and exec. Without a new session the child would keep the
        // test runner's controlling terminal and could ask for a password there, which would leave
        // the run waiting.
        program_.setChildProcessModifier([] { setsid(); });
        // Each prepend goes in front of the ones before, so these lines read backwards: the
        // program gets the command, then --password-stdin, then --log, then the caller's
        // arguments.
        arguments.prepend("--log=" + QString::fromStdString(LogPath()));
        if (password) arguments.prepend("--password-stdin");
        arguments.prepend(command);
        program_.start(DRAVIK_PROGRAM, arguments);
        EXPECT_TRUE(program_.waitForStarted(20000));
        if (password) program_.write((*password + "\n").c_str());
        // QProcess buffers what is written and closes the channel once the buffer is empty. The
        // program thus reads the password line and then the end of its input, or the end at once
        // when no password is given.
        program_.closeWriteChannel();
        return program_;
    }
    // Runs the program to its end and gathers what it left. A password given on standard input is
    // looked for in the log here, so tests that pass one need not repeat the check; a password
    // from the settings is unknown to this method and is checked by the test itself.
    Finished Send(const QStringList& arguments, const std::optional<std::string>& password,
                  const QString& command = "send") {
        Start(arguments, password, command);
        EXPECT_TRUE(program_.waitForFinished(60000));
        // After a crash QProcess's exit code means nothing, so -1 stands in for it, a value that
        // none of the expected statuses has.
        Finished finished{program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1,
                          program_.readAllStandardOutput().toStdString(), program_.readAllStandardError().toStdString(),
                          FileText(LogPath())};
        if (password) {
            EXPECT_EQ(finished.log.find(*password), std::string::npos) << finished.log;
        }
        return finished;
    }

    testsupport::TemporaryConfigHome config_;
    QTemporaryDir local_;
    // Used again for each run of a test, one after the other. As the last member it is destroyed
    // first: a child still running is killed before its files and settings are removed.
    QProcess program_;
};

TEST_F(SendToServer, SendsFilesExactlyAndLogsTheDialogueWithoutThePassword) {
    const auto server = testsupport::StartPyftpdlib();
    // --ascii=txt makes b.txt a text transfer and leaves a.bin a binary one, so a single run
    // covers both a file whose size the server confirms and one that is not checked.
    const Finished sent = Send({"--ascii=txt", "--passive", QString::fromStdString(Url(*server)),
                                QString::fromStdString(Local("a.bin")), QString::fromStdString(Local("b.txt"))},
                               server->PassWord());
    EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    // In an ASCII transfer line ends travel as CR LF. That the two files are equal shows they
    // arrived as the plain line feeds they were.
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
    // Without a terminal, a line per file once the server confirmed it (a.bin's
    // size came with b.txt's commands); an ASCII file is not checked.
    EXPECT_EQ(sent.out,
              "sent a.bin (200,003 bytes confirmed by the server)\n"
              "sent b.txt (18 bytes, not checked)\n"
              "2 files sent to 127.0.0.1:" +
                  std::to_string(server->Port()) + "\n");
    EXPECT_EQ(sent.err, "");
    EXPECT_NE(sent.log.find("> PASS (hidden)"), std::string::npos) << sent.log;
    EXPECT_NE(sent.log.find("> TYPE A"), std::string::npos) << sent.log;
    EXPECT_NE(sent.log.find("> PASV"), std::string::npos) << sent.log;
    struct stat status {};
    ASSERT_EQ(stat(LogPath().c_str(), &status), 0);
    // The mask drops the file type and leaves the permission bits. 0600 lets the owner alone read
    // the dialogue, which names the server, the user and the files.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// --connections=2: both files at once where the server takes two log-ins,
// one after the other on the first where it refuses the second.
TEST_F(SendToServer, SendsOnTheConnectionsAskedAndTheServerAllows) {
    const struct {
        const char* name;
        std::string extraLines;
        // Text that must be in the log. Lines of the second connection begin with [2], so its PASS
        // shows that a second log-in was really tried and not just announced.
        const char* logged;
    } cases[] = {{"two allowed", "", "[2] > PASS (hidden)"},
                 {"one allowed", "max_per_ip=1\n", "Connection 2 is not used"}};
    {
        // The registry object lives in this block alone, so it is gone before the program opens
        // the same settings.
        platform::TRegistry registry;  // the password of vsftpd's anonymous log-in
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
        registry.WriteString("emailaddress", "guest@example.org");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // max_per_ip is a line of the server's configuration, read when it starts, so each case
        // needs a server of its own.
        const auto server = testsupport::StartVsftpd(nullptr, "127.0.0.1", c.extraLines);
        const Finished sent = Send({"--connections=2", "--passive", QString::fromStdString(Url(*server)),
                                    QString::fromStdString(Local("a.bin")), QString::fromStdString(Local("b.txt"))},
                                   std::nullopt);
        EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
        EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
        EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
        // With two connections either file may be finished first, so each line is looked for by
        // itself; the tests with one connection can compare the whole output.
        EXPECT_NE(sent.out.find("sent a.bin (200,003 bytes confirmed by the server)\n"), std::string::npos) << sent.out;
        EXPECT_NE(sent.out.find("sent b.txt (18 bytes confirmed by the server)\n"), std::string::npos) << sent.out;
        // The newline in front means that the summary starts a line and that something was printed
        // before it, as it must come after the files.
        EXPECT_NE(sent.out.find("\n2 files sent to 127.0.0.1:" + std::to_string(server->Port()) + "\n"),
                  std::string::npos)
            << sent.out;
        EXPECT_NE(sent.log.find(c.logged), std::string::npos) << sent.log;
    }
}

// A saved profile learns the limit its server's refusal showed, and the next
// run asks no more connections than that.
TEST_F(SendToServer, ASavedProfileLearnsTheServersLimitOfConnections) {
    const auto server = testsupport::StartVsftpd(nullptr, "127.0.0.1", "max_per_ip=1\n");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
        registry.WriteString("emailaddress", "guest@example.org");
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\limited", true));
        registry.WriteString("address", "127.0.0.1:" + std::to_string(server->Port()));
        registry.WriteBool("anonymous", true);
    }
    // The same arguments serve both runs. They ask for two connections each time, so a second run
    // that opens just one can have that from the profile alone.
    const QStringList send{"--connections=2",
                           "--passive",
                           "--tls=off",
                           "limited",
                           QString::fromStdString(Local("a.bin")),
                           QString::fromStdString(Local("b.txt"))};
    const Finished refused = Send(send, std::nullopt);
    EXPECT_EQ(refused.status, 0) << refused.err << refused.log;
    EXPECT_NE(refused.log.find("Connection 2 is not used"), std::string::npos) << refused.log;
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\limited", false));
        // One log-in was let in and the second refused, so the limit learned is 1.
        EXPECT_EQ(registry.ReadInteger("connectionlimit"), 1u);
    }
    const Finished learned = Send(send, std::nullopt);
    EXPECT_EQ(learned.status, 0) << learned.err << learned.log;
    // Both runs log to the same path, and the first one's log had this text. It must be absent
    // now, which takes a log begun afresh as well as a second connection that is not even tried.
    EXPECT_EQ(learned.log.find("Connection 2"), std::string::npos) << learned.log;
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
}

// The saved profile's address, user, scrambled password, sub-directory and
// the saved options: active mode and ASCII for .txt.
TEST_F(SendToServer, SendsToASavedProfileWithItsOptions) {
    const auto server = testsupport::StartPyftpdlib();
    // The profile's sub-directory has to be there before the run: without a terminal nobody can be
    // asked about making it, and the run would end.
    std::filesystem::create_directory(server->PathOf("www"));
    {
        platform::TRegistry registry;
        SaveProfile(registry, *server);
        // SaveProfile left the registry on the profile's key, so these two values belong to the
        // profile; the ones after the next OpenKey hold for the program as a whole.
        registry.WriteBool("insub", true);
        registry.WriteString("subdir", "www");
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", true));
        // Active mode is what makes the program send PORT where passive mode would send PASV, and
        // the encryption set to plain is why no AUTH TLS may appear in the log.
        registry.WriteBool("passivemode", false);
        registry.WriteString("encryption", "plain");
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options\\Extensions", true));
        registry.WriteString(".txt", "");
        registry.CloseKey();
    }
    // The profile was saved as "home server". Capitals in the argument must still find it, and the
    // summary gives the saved spelling, not the one typed.
    const Finished sent = Send({"Home Server", QString::fromStdString(Local("b.txt"))}, std::nullopt);
    EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
    EXPECT_EQ(sent.out, "sent b.txt (18 bytes, not checked)\n1 file sent to home server\n");
    EXPECT_EQ(server->ReadFile("www/b.txt"), FileText(Local("b.txt")));
    EXPECT_NE(sent.log.find("> PORT "), std::string::npos) << sent.log;
    EXPECT_NE(sent.log.find("> TYPE A"), std::string::npos) << sent.log;
    EXPECT_EQ(sent.log.find("AUTH TLS"), std::string::npos) << sent.log;
    // Send was given no password and so checked nothing; the one read from the settings has to be
    // looked for here.
    EXPECT_EQ(sent.log.find(server->PassWord()), std::string::npos) << sent.log;
}

struct OptionCase {
    QStringList options;
    std::string onTheWire;  // a command the option brings
};

TEST_F(SendToServer, OptionsShowOnTheWire) {
    const auto server = testsupport::StartPyftpdlib();
    // With --temporary-names the file is stored under another name first, so the rename command
    // starts from .a.bin.part. The last case has no command of its own: it shows that a file still
    // goes out with TLS and retries turned off.
    const OptionCase cases[] = {
        {{"--active"}, "> PORT "},
        {{"--temporary-names"}, "> RNFR .a.bin.part"},
        {{"--tls=off", "--retries=0"}, "> STOR a.bin"},
    };
    // The cases share one server, so from the second on a.bin is there already with the same
    // bytes. Comparing the file cannot tell whether the option worked; the command in the log
    // does.
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.onTheWire);
        const Finished sent =
            Send(c.options + QStringList{QString::fromStdString(Url(*server)), QString::fromStdString(Local("a.bin"))},
                 server->PassWord());
        EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
        EXPECT_NE(sent.log.find(c.onTheWire), std::string::npos) << sent.log;
        EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    }
}

TEST_F(SendToServer, ExistingFilesAreSkippedReplacedOrResumed) {
    const auto server = testsupport::StartPyftpdlib();
    const std::string whole = FileText(Local("a.bin"));
    const std::string url = Url(*server);
    // Runs one upload of a.bin under the given rule. The test changes the server's copy between
    // the calls, so each rule meets a file of its own making.
    const auto send = [&](const char* existing) {
        return Send(
            {QString("--existing=") + existing, QString::fromStdString(url), QString::fromStdString(Local("a.bin"))},
            server->PassWord());
    };
    // Bytes that differ from the local file, so that reading them back proves the copy was left
    // alone.
    server->WriteFile("a.bin", "old");
    const Finished skipped = send("skip");
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.out.rfind("skipped a.bin: it exists on the server\n0 files sent, 1 skipped (a.bin)", 0), 0u)
        << skipped.out;
    EXPECT_EQ(server->ReadFile("a.bin"), "old");

    // A true beginning of the local file: the run continues after REST 1000 with the remaining
    // 199,003 bytes, and the joined file equals the whole one. Any other 1,000 bytes would give a
    // mixture.
    server->WriteFile("a.bin", whole.substr(0, 1000));
    const Finished resumed = send("resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.log.find("> REST 1000"), std::string::npos) << resumed.log;
    EXPECT_EQ(server->ReadFile("a.bin"), whole);

    server->WriteFile("a.bin", "other");
    EXPECT_EQ(send("replace").status, 0);
    EXPECT_EQ(server->ReadFile("a.bin"), whole);
}

// Without a terminal each file has its line as its fate is known: sent and
// how the server confirmed it, passed over and why, failed and why (the
// failure also on standard error).
TEST_F(SendToServer, WithoutATerminalTellsEachFileSentSkippedOrFailed) {
    // The expected lines say "SHA-256 confirmed", so this test needs a server that can give a
    // checksum; with the other FTP servers here the size alone is compared.
    const auto server = testsupport::StartProftpd();
    // A folder where c.bin would go: the server refuses the file.
    std::filesystem::create_directory(server->PathOf("c.bin"));
    WriteLocal("c.bin", "refused");
    // c.bin comes last, after two files that go through, so the output shows the lines appearing
    // in the order of the arguments and the failure leaving the earlier ones as they are.
    const QStringList sendAll{QString::fromStdString(Url(*server)), QString::fromStdString(Local("a.bin")),
                              QString::fromStdString(Local("b.txt")), QString::fromStdString(Local("c.bin"))};

    // --ascii= names no extension, so b.txt is sent as binary and can be compared by checksum.
    // Without it a text transfer would be reported as not checked.
    const Finished first = Send(QStringList{"--ascii=", "--retries=0"} + sendAll, server->PassWord());
    EXPECT_EQ(first.status, 1) << first.err << first.log;
    EXPECT_EQ(first.out.rfind("sent a.bin (200,003 bytes, SHA-256 confirmed by the server)\n"
                              "sent b.txt (18 bytes, SHA-256 confirmed by the server)\n"
                              "failed c.bin: ",
                              0),
              0u)
        << first.out;
    EXPECT_NE(first.err.find("Cannot send c.bin to remote host"), std::string::npos) << first.err;

    // a.bin and b.txt are on the server from the first run and are passed over. c.bin meets a
    // folder of its name, which does not count as an existing file to skip, so it fails again and
    // the status stays 1.
    const Finished second =
        Send(QStringList{"--ascii=", "--retries=0", "--existing=skip"} + sendAll, server->PassWord());
    EXPECT_EQ(second.status, 1) << second.err << second.log;
    EXPECT_EQ(second.out.rfind("skipped a.bin: it exists on the server\n"
                               "skipped b.txt: it exists on the server\n"
                               "failed c.bin: ",
                               0),
              0u)
        << second.out;

    // Three files asked for, two skipped and one failed leave 0 of 3 sent. With --quiet the output
    // has to begin with this summary, so a line about a single file in front of it would fail the
    // test.
    const Finished quiet = Send(QStringList{"--quiet", "--existing=skip"} + sendAll, server->PassWord());
    EXPECT_EQ(quiet.out.rfind("0 of 3 files sent, 2 skipped", 0), 0u) << quiet.out;  // the outcome alone
}

// A file is told sent only once the server confirmed it: a size that
// disagrees (SIZE answered by a relay) makes it a failed file, never a sent
// one.
TEST_F(SendToServer, AFileIsToldSentOnlyOnceTheServerConfirmedIt) {
    const auto server = testsupport::StartPyftpdlib();
    testsupport::FaultProxy proxy(server->Address(), server->Port());
    // The proxy answers SIZE with 5 in the server's place while the upload itself goes through.
    // The whole file reaches the server, so it is the comparison afterwards that must turn it into
    // a failure.
    proxy.Answer("SIZE", "213 5");
    // The link is put together here because Url would give the server's own port and lead past the
    // proxy. --retries=0 lets the first mismatch be the outcome.
    const Finished sent = Send(
        {"--retries=0", "--passive",
         QString::fromStdString("ftp://" + server->UserName() + "@127.0.0.1:" + std::to_string(proxy.Port()) + "/"),
         QString::fromStdString(Local("a.bin"))},
        server->PassWord());
    EXPECT_EQ(sent.status, 1) << sent.err << sent.log;
    EXPECT_EQ(sent.out,
              "failed a.bin: The server's copy has 5 bytes, not 200,003\n"
              "0 of 1 file sent; a.bin: the server's copy has 5 bytes, not 200,003\n")
        << sent.log;
}

// Every file below a folder, with its bytes: the server's disk as a value.
std::map<std::string, std::string> DiskOf(const std::string& root) {
    // The map is ordered by path, so two snapshots of the same root are equal when they hold the
    // same names with the same bytes. The paths are full ones: snapshots of different roots never
    // match, save for empty ones.
    std::map<std::string, std::string> disk;
    // Folders get a text of their own in place of contents, so that one made or removed shows up
    // even when it is empty. Times and permissions are not compared.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        disk[entry.path().string()] = entry.is_directory() ? "(folder)" : FileText(entry.path().string());
    return disk;
}

// --dry-run lists what a run would do with each file by the rule given, and
// changes nothing: the server's disk is as it was, and neither the dialogue
// nor the server's own log has a command that stores, makes or removes.
TEST_F(SendToServer, ADryRunListsWhatWouldBeSentAndSendsNothing) {
    WriteLocal("new.bin", "new");
    // The local sizes matter below: same.bin has 10 bytes, as on the servers, and changed.bin has
    // 13 where the servers get the 7 bytes of "changed", which are also its beginning.
    WriteLocal("same.bin", "same bytes");
    WriteLocal("changed.bin", "changed bytes");
    std::filesystem::create_directories(Local("site/sub"));
    WriteLocal("site/d.bin", "dd");
    WriteLocal("site/sub/e.bin", "eee");
    const QStringList paths{QString::fromStdString(Local("new.bin")), QString::fromStdString(Local("same.bin")),
                            QString::fromStdString(Local("changed.bin")), QString::fromStdString(Local("site"))};
    // Nothing of site is on the server at first, so this part is the same under each rule. A
    // folder comes before what goes into it.
    const std::string tree =
        "would make the folder site\n"
        "would send site/d.bin (2 bytes, new)\n"
        "would make the folder site/sub\n"
        "would send site/sub/e.bin (3 bytes, new)\n";
    // The three files to send are new.bin, site/d.bin and site/sub/e.bin; folders are not counted.
    // Under resume, changed.bin has 7 of its 13 bytes on the server, so the run would go on from
    // byte 7.
    const struct {
        const char* existing;
        std::string lines;
    } cases[] = {
        {"--existing=changed",
         "would send new.bin (3 bytes, new)\n"
         "would pass over same.bin: same size, and the server's copy is not older\n"
         "would replace changed.bin (13 bytes): another size\n" +
             tree + "dry run, nothing sent: 3 to send, 1 to replace, 1 to pass over, to 127.0.0.1:"},
        {"--existing=resume",
         "would send new.bin (3 bytes, new)\n"
         "would replace same.bin (10 bytes)\n"  // as long as the file: nothing to resume
         "would resume changed.bin from byte 7 of 13\n" +
             tree + "dry run, nothing sent: 3 to send, 1 to replace, 1 to resume, to 127.0.0.1:"},
        {"--existing=replace",
         "would send new.bin (3 bytes, new)\n"
         "would replace same.bin (10 bytes)\n"
         "would replace changed.bin (13 bytes)\n" +
             tree + "dry run, nothing sent: 3 to send, 2 to replace, to 127.0.0.1:"},
    };
    const auto proftpd = testsupport::StartProftpd();
    // Its protocol log on: every command it gets.
    const auto vsftpd = testsupport::StartVsftpd(nullptr, "127.0.0.1", "xferlog_enable=YES\n");
    {
        platform::TRegistry registry;  // the password of vsftpd's anonymous log-in
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
        registry.WriteString("emailaddress", "guest@example.org");
    }
    for (const testsupport::RealFtpServer* server : {proftpd.get(), vsftpd.get()}) {
        // Written after the local files: the server's copy is not older.
        server->WriteFile("same.bin", "same bytes");
        server->WriteFile("changed.bin", "changed");
    }
    // Taken once the starting files are in place, and compared after the previews and again at the
    // end: a file or folder made, changed or removed in between makes the two maps differ.
    const auto before = DiskOf(proftpd->Root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        const Finished previewed = Send(
            QStringList{"--dry-run", c.existing, QString::fromStdString(Url(*proftpd))} + paths, proftpd->PassWord());
        EXPECT_EQ(previewed.status, 0) << previewed.err << previewed.log;
        // The expected text ends just before the port, which is known only while the test runs, so
        // the start of the output is compared and not the whole.
        EXPECT_EQ(previewed.out.rfind(c.lines, 0), 0u) << previewed.out;
        EXPECT_EQ(previewed.err, "");
        // The "> " in front marks what the program sent, so a reply or a file name with the same
        // letters does not count. The list has the commands that store, append, make, delete,
        // rename or set times.
        for (const char* changing : {"> STOR", "> APPE", "> MKD", "> DELE", "> RNFR", "> RNTO", "> MFMT", "> SITE"})
            EXPECT_EQ(previewed.log.find(changing), std::string::npos) << previewed.log;
    }
    EXPECT_EQ(DiskOf(proftpd->Root()), before);

    // vsftpd logs every command it gets: none that changes anything. Its SIZE
    // finds no folder: one it lets in is there.
    std::filesystem::create_directory(vsftpd->PathOf("site"));
    vsftpd->WriteFile("site/d.bin", "dd");
    // No --existing is given here, and the files found on the server are listed as replaced: that
    // is the rule without a choice or a saved one.
    const Finished previewed =
        Send(QStringList{"--dry-run", QString::fromStdString(Url(*vsftpd))} + paths, std::nullopt);
    EXPECT_EQ(previewed.status, 0) << previewed.err << previewed.log;
    // site has no line this time because it is there. site/d.bin turns from new into replaced for
    // the same reason, and site/sub is the one folder still to be made.
    EXPECT_NE(previewed.out.find("would send new.bin (3 bytes, new)\n"
                                 "would replace same.bin (10 bytes)\n"
                                 "would replace changed.bin (13 bytes)\n"
                                 "would replace site/d.bin (2 bytes)\n"
                                 "would make the folder site/sub\n"
                                 "would send site/sub/e.bin (3 bytes, new)\n"),
              std::string::npos)
        << previewed.out;
    const std::string serverLog = vsftpd->Log();
    // Shows that the log really records commands. Without this check an empty log would pass the
    // loop below.
    EXPECT_NE(serverLog.find("\"SIZE new.bin\""), std::string::npos) << serverLog;  // the file looked at
    // vsftpd puts each command in quotes, so the opening quote ties the match to the beginning of
    // a command.
    for (const char* changing : {"\"STOR", "\"APPE", "\"MKD", "\"DELE", "\"RNFR", "\"RNTO", "\"MFMT", "\"SITE"})
        EXPECT_EQ(serverLog.find(changing), std::string::npos) << serverLog;
    EXPECT_FALSE(std::filesystem::exists(vsftpd->PathOf("new.bin")));
    EXPECT_FALSE(std::filesystem::exists(vsftpd->PathOf("site/sub")));

    // A run's folder not on the server: without a terminal the run would end
    // there, and so does the preview; a log-in refused is 3 as in a run.
    const Finished noFolder =
        Send(QStringList{"--dry-run", QString::fromStdString(Url(*proftpd) + "nowhere")} + paths, proftpd->PassWord());
    EXPECT_EQ(noFolder.status, 3) << noFolder.err;
    EXPECT_EQ(noFolder.err.rfind("dravik send: the folder nowhere is not on the server", 0), 0u) << noFolder.err;
    EXPECT_EQ(noFolder.out, "");
    EXPECT_EQ(noFolder.log.find("> MKD"), std::string::npos) << noFolder.log;
    // "wrong" is given as the password: a preview has to log in to look at the server's files, and
    // fails with the same status as a run would.
    EXPECT_EQ(Send(QStringList{"--dry-run", QString::fromStdString(Url(*proftpd))} + paths, "wrong").status, 3);
    EXPECT_EQ(DiskOf(proftpd->Root()), before);
}

// Over SFTP the same: the server's copies are asked about, nothing is written.
TEST_F(SendToServer, ADryRunOverSftpWritesNothing) {
    const auto server = testsupport::StartSshd();
    server->WriteFile("a.bin", "old");
    const auto before = DiskOf(server->Root());
    // --trust is needed even for a preview: with a host key that is not known the program would
    // end with 4 before it could ask about any file.
    const Finished previewed = Send(
        {"--dry-run", "--existing=skip", QString::fromStdString("--trust=" + server->HostKeyFingerprint()),
         QString::fromStdString("sftp://" + server->UserName() + "@127.0.0.1:" + std::to_string(server->Port()) + "/"),
         QString::fromStdString(Local("a.bin")), QString::fromStdString(Local("b.txt"))},
        server->Password());
    EXPECT_EQ(previewed.status, 0) << previewed.err << previewed.log;
    EXPECT_EQ(previewed.out,
              "would pass over a.bin: it exists on the server\n"
              "would send b.txt (18 bytes, new)\n"
              "dry run, nothing sent: 1 to send, 1 to pass over, to 127.0.0.1:" +
                  std::to_string(server->Port()) + "\n");
    EXPECT_EQ(DiskOf(server->Root()), before);
}

// Status 1 means that the run took place and a file failed; 3 means that it never got as far as
// the files, because of the connection, the log-in or the folder.
TEST_F(SendToServer, EndsWithOneWhenAFileFailsAndThreeWhenTheLogInDoes) {
    const auto server = testsupport::StartPyftpdlib();
    const QString url = QString::fromStdString(Url(*server));
    // The missing file is named first, so b.txt arriving after it shows that one failure does not
    // end the run.
    const Finished missing =
        Send({url, QString::fromStdString(Local("no such.bin")), QString::fromStdString(Local("b.txt"))},
             server->PassWord());
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_EQ(missing.err, "dravik send: Cannot send no such.bin to remote host: No longer there\n");
    EXPECT_EQ(missing.out,
              "failed no such.bin: No longer there\n"
              "sent b.txt (18 bytes confirmed by the server)\n"
              "1 of 2 files sent; no such.bin: no longer there\n");
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));

    // With --retries=0 the first refusal is final; otherwise the test would have to wait through
    // further tries.
    const Finished wrong = Send({"--retries=0", url, QString::fromStdString(Local("b.txt"))}, "not the password");
    EXPECT_EQ(wrong.status, 3) << wrong.err;
    EXPECT_EQ(wrong.err, "dravik send: Cannot connect to 127.0.0.1: Authentication failed.\n");

    const Finished noFolder =
        Send({"--retries=0", url + "no/such/folder", QString::fromStdString(Local("b.txt"))}, server->PassWord());
    EXPECT_EQ(noFolder.status, 3) << noFolder.err;
    EXPECT_EQ(noFolder.err.rfind("dravik send: Cannot change directory to no/such/folder", 0), 0u) << noFolder.err;
    // The first newline is also the last character, so the message is a single line.
    EXPECT_EQ(noFolder.err.find('\n'), noFolder.err.size() - 1) << noFolder.err;  // told once

    // The server was started without a certificate and cannot do what is required. That no USER is
    // in the log shows the program gave up before it sent anything about the log-in unencrypted.
    const Finished required =
        Send({"--tls=required", "--retries=0", url, QString::fromStdString(Local("b.txt"))}, server->PassWord());
    EXPECT_EQ(required.status, 3) << required.err;
    EXPECT_EQ(required.log.find("> USER"), std::string::npos) << required.log;

    // A port this test opened and closed again: nobody listens there.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address was zeroed, so the port is 0 and the system picks a free one; getsockname then
    // tells which. A fixed number could belong to a service already running on the machine.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(listener);
    // The port is still in network byte order, and ntohs turns it into the number the link needs.
    const Finished refused = Send({"--retries=0", QString("ftp://me@127.0.0.1:%1/").arg(ntohs(address.sin_port)),
                                   QString::fromStdString(Local("b.txt"))},
                                  "pw");
    EXPECT_EQ(refused.status, 3) << refused.err;
}

// The web links of what was sent, percent-encoded, are all that goes to
// standard output, so that a script takes them as they are.
TEST_F(SendToServer, PrintsTheSentFilesWebLinksAloneOnStandardOutput) {
    const auto server = testsupport::StartPyftpdlib();
    std::filesystem::create_directory(server->PathOf("in"));
    // In a link a bare # would begin a fragment and a bare ? a query, and spaces and non-ASCII
    // letters are not allowed at all. These two names have one of each, so an encoding that misses
    // one gives a wrong line below.
    WriteLocal("a b#.bin", "one");
    std::filesystem::create_directory(Local("day 1"));
    WriteLocal("day 1/x?\u00fc.txt", "two");
    const QStringList destinationAndPaths{QString::fromStdString(Url(*server) + "in"),
                                          QString::fromStdString(Local("a b#.bin")),
                                          QString::fromStdString(Local("day 1"))};

    // Without a web address there is nothing to print, so the run is refused as a mistake in the
    // arguments, status 2, before anything is sent; the missing file on the server confirms it.
    const Finished unaddressed = Send(QStringList{"--print-urls"} + destinationAndPaths, server->PassWord());
    EXPECT_EQ(unaddressed.status, 2);
    EXPECT_EQ(unaddressed.out, "");
    EXPECT_EQ(unaddressed.err.rfind("dravik send: --print-urls needs a web address: save one in the profile, or give "
                                    "--web-address=URL\n",
                                    0),
              0u)
        << unaddressed.err;
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("in/a b#.bin")));

    const Finished sent =
        Send(QStringList{"--print-urls", "--web-address=https://example.org/files/"} + destinationAndPaths,
             server->PassWord());
    EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
    // The destination folder follows the web address, then the path below it: in, then day 1, then
    // the file. The slashes between stay as they are, and the ü becomes its two UTF-8 bytes,
    // %C3%BC.
    EXPECT_EQ(sent.out,
              "https://example.org/files/in/a%20b%23.bin\n"
              "https://example.org/files/in/day%201/x%3F%C3%BC.txt\n");
    // The lines a run otherwise prints on standard output have moved here in full, so they are not
    // lost to a person watching.
    EXPECT_EQ(sent.err,
              "sent a b#.bin (3 bytes confirmed by the server)\n"
              "sent day 1/x?\u00fc.txt (3 bytes confirmed by the server)\n"
              "2 files sent to 127.0.0.1:" +
                  std::to_string(server->Port()) + "\n");
    EXPECT_EQ(server->ReadFile("in/a b#.bin"), "one");
    EXPECT_EQ(server->ReadFile("in/day 1/x?\u00fc.txt"), "two");
}

// The password of an anonymous log-in: --password-stdin's line, else the
// saved e-mail address; without either nothing connects.
TEST_F(SendToServer, AnAnonymousLogInSendsTheLineGivenElseTheSavedAddress) {
    const auto server = testsupport::StartVsftpd();
    const QString url = QString::fromStdString(Url(*server));
    const QStringList sendA{url, QString::fromStdString(Local("a.bin"))};

    // This run has to come first, while the temporary settings hold no e-mail address yet; a saved
    // one would be used and the log-in would succeed.
    const Finished none = Send(sendA, std::nullopt);
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(none.err,
              "dravik send: no password for the anonymous log-in: give one (an e-mail address) with "
              "--password-stdin, or save it as the e-mail address for anonymous log-ins in the window\n");
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("a.bin")));

    const Finished given = Send(sendA, "me@example.org");
    EXPECT_EQ(given.status, 0) << given.err << given.log;
    EXPECT_NE(given.log.find("> USER anonymous"), std::string::npos) << given.log;
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));

    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
        registry.WriteString("emailaddress", "saved@example.org");
        registry.CloseKey();
    }
    // b.txt and not a.bin, which the run before has already put there: finding it again would
    // prove nothing about this one.
    const Finished saved = Send({url, QString::fromStdString(Local("b.txt"))}, std::nullopt);
    EXPECT_EQ(saved.status, 0) << saved.err << saved.log;
    // The address came from the settings, so Send did not look for it in the log.
    EXPECT_EQ(saved.log.find("saved@example.org"), std::string::npos) << saved.log;
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
}

TEST_F(SendToServer, RefusesAnUnknownCertificateUnlessTrustNamesIt) {
    // The certificate is signed with its own key and no authority stands behind it, so it can be
    // accepted by its fingerprint alone.
    const testsupport::ServerTls tls{testsupport::Pki().selfSigned.certificate, testsupport::Pki().selfSigned.key};
    const auto server = testsupport::StartPyftpdlib(&tls);
    const std::string fingerprint = testsupport::Sha256FingerprintOf(testsupport::Pki().selfSigned.certificate);
    // With ftpes the connection starts unencrypted on the usual port and changes to TLS by command
    // before the log-in.
    const QString url = QString::fromStdString(Url(*server, "ftpes"));
    const QString file = QString::fromStdString(Local("a.bin"));

    const Finished refused = Send({url, file}, server->PassWord());
    EXPECT_EQ(refused.status, 4) << refused.err;
    // The message gives the fingerprint for comparing and the option ready to copy; both must be
    // that of the certificate the server really uses.
    EXPECT_NE(refused.err.find("SHA-256 fingerprint: " + fingerprint), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--trust=" + fingerprint), std::string::npos) << refused.err;
    // The certificate is judged before the log-in, so a refused server never gets the password.
    EXPECT_EQ(refused.log.find("> PASS"), std::string::npos) << refused.log;

    const Finished trusted = Send({QString::fromStdString("--trust=" + fingerprint), url, file}, server->PassWord());
    EXPECT_EQ(trusted.status, 0) << trusted.err << trusted.log;
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    EXPECT_EQ(Send({url, file}, server->PassWord()).status, 4);  // --trust keeps nothing

    // A certificate trusted in the window is trusted here too.
    settings::TrustFingerprint("127.0.0.1", std::to_string(server->Port()), fingerprint);
    const Finished saved = Send({url, file}, server->PassWord());
    EXPECT_EQ(saved.status, 0) << saved.err << saved.log;
    EXPECT_NE(saved.log.find("certificate trusted by you"), std::string::npos) << saved.log;
}

// A run stopped after its first file (its journal left behind, unlocked, as
// a killed process leaves it) is listed, then finished: the confirmed file
// is not sent again, the other is, and the journal goes.
TEST_F(SendToServer, ResumeListsAndFinishesAStoppedRun) {
    const auto server = testsupport::StartPyftpdlib();
    {
        platform::TRegistry registry;
        SaveProfile(registry, *server);
        registry.WriteBool("plainftpagreed", true);
    }
    // Start sets HOME to Home() and removes XDG_STATE_HOME, so the program looks for its journals
    // in the default place below that home. The journal made here has to be in the same folder.
    const std::string folder = Home() + "/.local/state/dravik";
    {
        transfer::RunJournal journal;
        journal.destinationName = "home server";
        journal.serverName = "127.0.0.1";
        journal.startedUtc = journal.updatedUtc = 1'799'000'000;
        for (const char* name : {"a.bin", "b.txt"}) {
            struct stat status {};
            ASSERT_EQ(stat(Local(name).c_str(), &status), 0);
            journal.items.push_back({Local(name), false, {}, {}, {}});
            // Size and modification time come from the file itself, so the journal agrees with
            // what is on the disk. Seconds and nanoseconds are joined into one number: 2 s and 5
            // ns give 2,000,000,005.
            transfer::JournalEntry entry{Local(name), name, false, status.st_size,
                                         status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
            journal.files.push_back(entry);
        }
        // a.bin alone is marked as confirmed, with its full size. b.txt keeps the state an entry
        // starts with and counts as left, which gives the "1 sent, 1 left" of the list.
        journal.files[0].state = transfer::JournalEntry::State::Confirmed;
        journal.files[0].confirmed.size = journal.files[0].localSize;
        std::string problem;
        // The JournalFile lives to the end of this block and no longer: the program has to find
        // the journal on the disk with nobody holding it, or it would take the run for one still
        // going on.
        std::optional<transfer::JournalFile> file = transfer::JournalFile::Create(folder, problem);
        ASSERT_TRUE(file && file->Write(journal, problem)) << problem;
    }

    const Finished listed = Send({"--list"}, std::nullopt, "resume");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("home server  1 sent, 1 left  " + folder + "/"), std::string::npos) << listed.out;
    // A single newline means a single run in the list, and nothing printed besides it.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;

    // No destination and no files are given: the journal has them, and the password is the one
    // saved in the profile that it names.
    const Finished finished = Send({}, std::nullopt, "resume");
    EXPECT_EQ(finished.status, 0) << finished.err << finished.log;
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
    // a.bin was never really uploaded in this test; the journal merely says so. Its absence from
    // the server therefore proves that the program went by the journal.
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("a.bin"))) << "a confirmed file is not sent again";
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    const Finished nothing = Send({}, std::nullopt, "resume");
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "No upload to finish\n");
}

// Over SFTP an unknown host key is refused with its fingerprint unless
// --trust names it, and a changed one always is.
TEST_F(SendToServer, SendsOverSftpAndRefusesAHostKeyNotTrusted) {
    const auto server = testsupport::StartSshd();
    const std::string fingerprint = server->HostKeyFingerprint();
    const QString url =
        QString::fromStdString("sftp://" + server->UserName() + "@127.0.0.1:" + std::to_string(server->Port()) + "/");
    const QString file = QString::fromStdString(Local("a.bin"));
    const QString trust = QString::fromStdString("--trust=" + fingerprint);

    // The first run knows nothing of the server, since Home() has no known_hosts, so the key is
    // new to it and the run must stop before the files.
    const Finished refused = Send({url, file}, server->Password());
    EXPECT_EQ(refused.status, 4) << refused.err << refused.log;
    EXPECT_NE(refused.err.find("the host key of 127.0.0.1:" + std::to_string(server->Port()) + " is not known"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--trust=" + fingerprint), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("a.bin")));

    const Finished trusted = Send({trust, url, file}, server->Password());
    EXPECT_EQ(trusted.status, 0) << trusted.err << trusted.log;
    EXPECT_EQ(trusted.out, "sent a.bin (200,003 bytes confirmed by the server)\n1 file sent to 127.0.0.1:" +
                               std::to_string(server->Port()) + "\n");
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    // This FileText is the one of TemporaryConfigHome and not the function above. Accepting the
    // key for one run must leave no trace of it in the settings.
    EXPECT_EQ(testsupport::TemporaryConfigHome::FileText().find(fingerprint), std::string::npos);  // kept nowhere

    // known_hosts holds another key for the server: refused whatever --trust says.
    std::filesystem::create_directories(Home() + "/.ssh");
    // OpenSSH writes a server on a port other than 22 as [host]:port. Without the brackets and the
    // port the entry would be for another server, and the key would count as unknown, not as
    // changed.
    std::ofstream(Home() + "/.ssh/known_hosts")
        << "[127.0.0.1]:" << server->Port() << " " << server->OtherKeyLine() << "\n";
    // --trust names the key the server really has, and the run is refused all the same because
    // known_hosts disagrees. b.txt is used because a.bin is on the server already.
    const Finished changed = Send({trust, url, QString::fromStdString(Local("b.txt"))}, server->Password());
    EXPECT_EQ(changed.status, 4) << changed.err << changed.log;
    EXPECT_NE(changed.err.find("has changed"), std::string::npos) << changed.err;
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("b.txt")));
}

// sftp:// without a user logs in as the local user, as ssh does. The test's
// sshd logs in only its own account: the user running the tests, whose
// log-in then works; for root it is another, so root is refused by name.
TEST_F(SendToServer, SftpWithoutAUserLogsInAsTheLocalUser) {
    const auto server = testsupport::StartSshd();
    const passwd* local = getpwuid(geteuid());
    ASSERT_TRUE(local);
    // Copied at once: getpwuid returns a pointer to storage that a later call may overwrite.
    const std::string user = local->pw_name;
    const Finished sent = Send({QString::fromStdString("--trust=" + server->HostKeyFingerprint()),
                                QString::fromStdString("sftp://127.0.0.1:" + std::to_string(server->Port()) + "/"),
                                QString::fromStdString(Local("a.bin"))},
                               server->Password());
    // Which branch runs depends on the account the tests run under. Either way the name that the
    // program tried is checked: in the log after a log-in, in the error message after a refusal.
    if (user == server->UserName()) {
        EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
        EXPECT_NE(sent.log.find("! Logged in as " + user + " with "), std::string::npos) << sent.log;
        EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
    } else {
        EXPECT_EQ(sent.status, 3) << sent.err << sent.log;
        EXPECT_NE(sent.err.find("none of the ways to log in as " + user), std::string::npos) << sent.err;
    }
}

// A handshake that fails (no cipher in common, the link cut during the key
// exchange) is a failed connection, 3; only a host key refused is 4.
TEST_F(SendToServer, AnSshHandshakeThatFailsIsAConnectionFailure) {
    const struct {
        const char* name;
        std::string sshdLines;
        // After 100 bytes the client's version line is through but its key exchange is not
        // complete, so the cut falls into the handshake.
        std::int64_t cutAfter;  // bytes from the client; -1: no cut
        int status;
        const char* told;
    } cases[] = {
        // libssh2 1.10 has neither ChaCha20-Poly1305 nor AES-GCM.
        {"no cipher in common", "Ciphers chacha20-poly1305@openssh.com\n", -1, 3, "The SSH handshake failed"},
        {"cut during the key exchange", "", 100, 3, "The SSH handshake failed"},
        {"host key not known", "", -1, 4, "is not known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SshdOptions options;
        options.extraConfiguration = c.sshdLines;
        const auto server = testsupport::StartSshd(options);
        testsupport::CuttingRelay relay(server->Address(), server->Port());
        // Set before the program starts, so that it already holds for the connection to come.
        relay.CutAfter(c.cutAfter);
        const Finished failed = Send({"--retries=0",
                                      QString::fromStdString("sftp://" + server->UserName() +
                                                             "@127.0.0.1:" + std::to_string(relay.Port()) + "/"),
                                      QString::fromStdString(Local("a.bin"))},
                                     server->Password());
        EXPECT_EQ(failed.status, c.status) << failed.err << failed.log;
        EXPECT_NE(failed.err.find(c.told), std::string::npos) << failed.err;
        // The one cut shows that the relay did cause the second case's failure, and none in the
        // other cases shows that it had no part in theirs.
        EXPECT_EQ(relay.Cuts(), c.cutAfter < 0 ? 0 : 1);
        EXPECT_FALSE(std::filesystem::exists(server->PathOf("a.bin")));
    }
}

// --connections over SFTP: that many files at once on one SSH session, one log-in.
TEST_F(SendToServer, SendsSeveralFilesAtOnceOverOneSshSession) {
    const auto server = testsupport::StartSshd();
    const QString url =
        QString::fromStdString("sftp://" + server->UserName() + "@127.0.0.1:" + std::to_string(server->Port()) + "/");
    std::filesystem::create_directories(Local("tree"));
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("tree/f" + std::to_string(i) + ".bin");
        // The files have 100,000 to 100,008 bytes and a letter each, a to i. With several on their
        // way at once, bytes that ended up in the wrong file or a missing end would show.
        WriteLocal(names.back(), std::string(100'000 + static_cast<std::size_t>(i), static_cast<char>('a' + i)));
    }
    const Finished sent = Send({QString::fromStdString("--trust=" + server->HostKeyFingerprint()), "--connections=3",
                                url, QString::fromStdString(Local("tree"))},
                               server->Password());
    EXPECT_EQ(sent.status, 0) << sent.err << sent.log;
    for (const std::string& name : names) EXPECT_EQ(server->ReadFile(name), FileText(Local(name))) << name;
    const std::string sshd = server->Log();
    // The first and the last place of the word being the same means that the server's log has no
    // second log-in, though three files travelled at a time.
    EXPECT_EQ(sshd.find("Accepted "), sshd.rfind("Accepted ")) << sshd;
    // The third connection gets a number in the log like the others, but joins the session that is
    // open instead of logging in.
    EXPECT_NE(sent.log.find("[3] ! Joined the open SSH session"), std::string::npos) << sent.log;
}

// While it waits on a silent server the process holds the password: it is in
// neither its command line nor its environment.
TEST_F(SendToServer, ThePasswordIsNeitherInTheCommandLineNorTheEnvironment) {
    const auto server = testsupport::StartPyftpdlib();
    server->Pause();
    // Start and not Send, because the process has to be looked at while it is running.
    QProcess& program =
        Start({QString::fromStdString(Url(*server)), QString::fromStdString(Local("b.txt"))}, server->PassWord());
    const std::string proc = "/proc/" + std::to_string(program.processId());
    // Once the password is read, the connection waits for the welcome.
    QTest::qWait(500);
    const std::string cmdline = FileText(proc + "/cmdline");
    // Finding an argument that must be there shows that the command line was really read, so the
    // password missing from it means something.
    EXPECT_NE(cmdline.find("--password-stdin"), std::string::npos);
    EXPECT_EQ(cmdline.find(server->PassWord()), std::string::npos) << cmdline;
    EXPECT_EQ(FileText(proc + "/environ").find(server->PassWord()), std::string::npos);
    // The server has to answer again before the wait below, or the program would go on waiting for
    // its welcome.
    server->Resume();
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
}

// What the terminal shows until `wanted` appears, the program ends or 20 s pass.
std::string ShownUntil(int terminal, const std::string& wanted) {
    // Starts empty on each call, and what is read is gone from the terminal: text that came along
    // behind the wanted words is returned too, and the caller has to keep it.
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
        // A wait of at most 100 ms, so that the time limit is looked at again even when nothing is
        // shown.
        pollfd readable{terminal, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char buffer[1024];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // Once the program has ended and its side of the terminal is closed, read returns 0 or an
        // error, and there is nothing more to wait for.
        if (got <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return shown;
}

// Ctrl+C cancels the run in order, here while it waits for a silent server:
// nothing is sent, nor told as sent.
TEST_F(SendToServer, AnInterruptCancelsTheRun) {
    for (const QStringList& options : {QStringList{}, QStringList{"--dry-run"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const auto server = testsupport::StartPyftpdlib();
        server->Pause();
        QProcess& program =
            Start(options + QStringList{QString::fromStdString(Url(*server)), QString::fromStdString(Local("b.txt"))},
                  server->PassWord());
        // Time for the program to start, read its password and reach the wait for the server;
        // qWait also passes the buffered password on meanwhile.
        QTest::qWait(500);
        // Without a terminal there is no Ctrl+C to press, so the signal it would cause is sent to
        // the process directly.
        kill(static_cast<pid_t>(program.processId()), SIGINT);
        ASSERT_TRUE(program.waitForFinished(20000));
        // The server stays silent until the program is gone, so the end cannot be owed to an
        // answer that came in time.
        server->Resume();
        // A process killed by SIGINT would be reported as a crash. A normal exit shows that the
        // program caught the signal and ended by itself.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(), "dravik send: interrupted\n");
        const std::string out = program.readAllStandardOutput().toStdString();
        EXPECT_EQ(out.find(" sent to "), std::string::npos) << out;  // never told as sent
        EXPECT_FALSE(std::filesystem::exists(server->PathOf("b.txt")));
    }
}

// The program on a pseudo-terminal of its own (its controlling terminal),
// without a display; `terminal` is the person's side.
pid_t StartOnTerminal(int& terminal, const std::vector<std::string>& arguments) {
    const std::string configHome = qgetenv("XDG_CONFIG_HOME").toStdString();
    // argv only points into the strings of arguments, which outlive the call. The casts are for
    // execv, which takes pointers to non-const characters but does not write to them; the null
    // pointer added last ends the list.
    std::vector<char*> argv{const_cast<char*>(DRAVIK_PROGRAM), const_cast<char*>("send")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // forkpty gives the child a session of its own with the new terminal as controlling terminal
    // and standard streams. It returns 0 in the child, the child's id in the test, and -1 on
    // failure, which the callers check.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dravik-test-bus", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(DRAVIK_PROGRAM, argv.data());
        // Reached when execv failed. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test process, which would print the test's
        // output twice.
        _exit(127);
    }
    return child;
}

// Types the password at its prompt and each reply once its text shows (an
// empty reply only waits for it), then waits for the program: its exit
// status, -1 when it did not exit. `shown` gets what the terminal showed.
int TypePasswordAndWait(int terminal, pid_t child, const testsupport::RealFtpServer& server,
                        const std::vector<std::pair<std::string, std::string>>& replies, std::string& shown) {
    // The user name is fixed in the prompt, so the server passed in has to be one whose user is
    // dravik.
    const std::string prompt = "Password for dravik@127.0.0.1:" + std::to_string(server.Port()) + ": ";
    std::vector<std::pair<std::string, std::string>> steps{{prompt, server.PassWord() + "\n"}};
    steps.insert(steps.end(), replies.begin(), replies.end());
    for (const auto& [wanted, reply] : steps) {
        shown += ShownUntil(terminal, wanted);
        // ShownUntil searches what it has just read, while this check searches all that was shown
        // so far, so words that arrived together with an earlier step still count.
        EXPECT_NE(shown.find(wanted), std::string::npos) << shown;
        if (!reply.empty()) {
            EXPECT_EQ(write(terminal, reply.data(), reply.size()), ssize_t(reply.size()));
        }
    }
    // The last words waited for may stand in the middle of a line; this reads on to its end.
    shown += ShownUntil(terminal, "\n");
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // Closed after the child has ended: closing earlier would hang up its terminal, and the signal
    // for that could end the program before its exit status is known.
    close(terminal);
    // A terminal that echoed would put the typed password among the text read from it, so this
    // checks that echo was off at the prompt.
    EXPECT_EQ(shown.find(server.PassWord()), std::string::npos) << shown;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// On its terminal the program asks for the password without echo and shows
// its progress as one line rewritten in place.
TEST_F(SendToServer, OnATerminalAsksForThePasswordAndShowsProgress) {
    const auto server = testsupport::StartPyftpdlib();
    int terminal = -1;
    const pid_t child = StartOnTerminal(terminal, {Url(*server), Local("a.bin")});
    ASSERT_GE(child, 0);
    std::string shown;
    EXPECT_EQ(TypePasswordAndWait(terminal, child, *server, {{"1 file sent", ""}}, shown), 0) << shown;
    EXPECT_NE(shown.find("\ra.bin  "), std::string::npos) << shown;
    // The sequence ESC [K clears from the cursor to the end of the line. After a carriage return
    // it wipes the old progress, so that a shorter text leaves no remains; the summary below takes
    // the place of the progress line in the same way.
    EXPECT_NE(shown.find("\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1b[K1 file sent to 127.0.0.1:"), std::string::npos) << shown;
    EXPECT_EQ(server->ReadFile("a.bin"), FileText(Local("a.bin")));
}

// On a terminal a saved "Ask" is a question the run would put: --dry-run
// says so, and asks nothing.
TEST_F(SendToServer, ADryRunOnATerminalSaysItWouldAsk) {
    const auto server = testsupport::StartPyftpdlib();
    server->WriteFile("a.bin", "old");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", true));
        // Saved as an option, so that the rule comes from the settings: --existing takes replace,
        // skip, resume or changed, and not ask.
        registry.WriteString("existingfiles", "ask");
    }
    int terminal = -1;
    const pid_t child = StartOnTerminal(terminal, {"--dry-run", Url(*server), Local("a.bin"), Local("b.txt")});
    ASSERT_GE(child, 0);
    std::string shown;
    // The password is the one thing typed. If the preview put a question, nobody would answer it,
    // and the words waited for here would not appear.
    EXPECT_EQ(TypePasswordAndWait(terminal, child, *server, {{"dry run, nothing sent", ""}}, shown), 0) << shown;
    EXPECT_NE(shown.find("would ask about a.bin (200,003 bytes): it exists on the server"), std::string::npos) << shown;
    EXPECT_NE(shown.find("would send b.txt (18 bytes, new)"), std::string::npos) << shown;
    EXPECT_EQ(server->ReadFile("a.bin"), "old");
    EXPECT_FALSE(std::filesystem::exists(server->PathOf("b.txt")));
}

// A saved "Ask" for existing files asks on the terminal.
TEST_F(SendToServer, OnATerminalAsksAboutAnExistingFile) {
    const auto server = testsupport::StartPyftpdlib();
    server->WriteFile("a.bin", "old");
    server->WriteFile("b.txt", "old");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", true));
        registry.WriteString("existingfiles", "ask");
    }
    int terminal = -1;
    const pid_t child = StartOnTerminal(terminal, {Url(*server), Local("a.bin"), Local("b.txt")});
    ASSERT_GE(child, 0);
    std::string shown;
    // Two files and two different answers: small letters decide for one file, so the second
    // question must come although the first was answered. The sizes are the 200,003 bytes of a.bin
    // in units of 1,000 and the 3 bytes of "old".
    EXPECT_EQ(TypePasswordAndWait(terminal, child, *server,
                                  {{"a.bin is on the server already (here 200.0 kB, there 3 B). Replace, skip or "
                                    "resume? [r/s/u, capital for the rest of the run] ",
                                    "s\n"},
                                   {"b.txt is on the server already", "r\n"},
                                   {"to 127.0.0.1:", ""}},
                                  shown),
              0)
        << shown;
    // s left the first file as it was and r replaced the second, so an answer applied to the wrong
    // file would show in one of the two.
    EXPECT_EQ(server->ReadFile("a.bin"), "old");
    EXPECT_EQ(server->ReadFile("b.txt"), FileText(Local("b.txt")));
    EXPECT_NE(shown.find("skipped a.bin"), std::string::npos) << shown;
}

}  // namespace
