#include "cli/terminal.h"
#include "encode/encode.h"
#include "settings/password_scrambler.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/send_fixture.h"
#include "tests/support/headless_program.h"

#include "platform/core/registry.h"

#include <QTimer>

#include <fstream>
#include <iterator>

namespace {

using testsupport::SendTest;

// The leading newline ends the message's own line, so the cases hold their messages without one
// and err must equal message plus this text exactly.
const std::string kTry = "\nTry 'dravik send --help' for more information.\n";

// A profile "home" for me@127.0.0.1 with the password saved scrambled.
void SaveHomeProfile(const std::string& password) {
    encode::Tencode encode1;
    // The scrambler has to be set up before ScramblePassword uses it below. The command gets the
    // plain text back from what is stored here, so both sides depend on the same set-up.
    settings::SetUpScrambler(encode1);
    platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts", true));
    // The address belongs to the key above the profiles, not to "home": log-ins without any
    // profile send it as the anonymous password.
    registry.WriteString("emailaddress", "me@example.org");
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Hosts\\home", true));
    registry.WriteString("address", "127.0.0.1:2121");
    registry.WriteBool("anonymous", false);
    registry.WriteString("username", "me");
    registry.WriteBool("remember", true);
    registry.WriteString("password", settings::ScramblePassword(encode1, password));
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Options", true));
    registry.WriteString("existingfiles", "ask");
    registry.CloseKey();
}

TEST_F(SendTest, AnswersHelpAndBadUsageWithoutStartingTheRun) {
    // Help is an answer, not a mistake: status 0 and text on out, where the cases below give 2 and
    // text on err.
    EXPECT_EQ(Send({"--help"}), 0);
    EXPECT_EQ(out.str(), cli::SendUsage());

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"home"}, "dravik send: no PATH given: name the files or folders to send"},
        {{"nowhere", "a.txt"},
         "dravik send: no saved profile is named 'nowhere' (a server without one is given as a URL: ftp://nowhere/)"},
        {{"--tls=off", "ftps://127.0.0.1", "a.txt"},
         "dravik send: --tls=off contradicts the destination's ftpes:// or ftps://"},
        {{"--log=/nonexistent/run.log", "ftp://127.0.0.1", "a.txt"},
         "dravik send: --log=/nonexistent/run.log: No such file or directory"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(Send(arguments), 2);
        EXPECT_EQ(err.str(), message + kTry);
        EXPECT_FALSE(started);
    }
}

TEST_F(SendTest, StartsTheRunWithTheSavedProfileAndItsPassword) {
    SaveHomeProfile("s3cret pass");
    const std::string log = folder.filePath("run.log").toStdString();
    play = [](cli::CommandLineHost& host) {
        // The host is handed the password in clear on purpose. The log must still read "> PASS
        // (hidden)", so hiding it is the command's work and not the run's.
        host.Log("> PASS s3cret pass");
        transfer::RunOutcome outcome;
        outcome.files = outcome.sent = 1;
        return outcome;
    };
    // The name is matched without regard to case: "HOME" finds the profile "home", and the plan
    // and the closing message use the saved spelling.
    EXPECT_EQ(Send({"HOME", "/d/a.txt", "--log=" + log}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "s3cret pass");
    EXPECT_EQ(started->plan.connection.address.port, 2121);
    EXPECT_EQ(started->plan.connection.user, "me");
    EXPECT_EQ(started->plan.run.destinationName, "home");
    EXPECT_EQ(started->plan.run.options.existing, transfer::ExistingFiles::Skip);  // "ask", no terminal
    EXPECT_EQ(out.str(), "1 file sent to home\n");
    std::ifstream in(log);
    // Compares the whole file, so a second line or a missing line end would fail too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "> PASS (hidden)\n");
}

// Over SFTP the keys and the agent come first: without a password given,
// none is asked before the run, even where the FTP log-in would fail.
TEST_F(SendTest, OverSftpStartsWithoutAPasswordUnlessOneIsGiven) {
    EXPECT_EQ(Send({"sftp://me@127.0.0.1:2222/in", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    // No value means that no password was given, which is not the same as an empty one.
    EXPECT_EQ(started->password, std::nullopt);
    EXPECT_EQ(started->plan.connection.protocol, settings::TProtocol::Sftp);
    EXPECT_EQ(started->plan.run.remoteDirectory, "in");
    // The same user over FTP, with no saved password, standard input or terminal to ask: this one
    // ends with 3 before a run.
    EXPECT_EQ(Send({"ftp://me@127.0.0.1:2121/in", "/d/a.txt"}), 3);

    GiveStandardInput("typed\n");
    EXPECT_EQ(Send({"--password-stdin", "sftp://me@127.0.0.1:2222/", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "typed");
}

TEST_F(SendTest, TakesThePasswordFromStandardInputOverTheSavedOne) {
    SaveHomeProfile("saved");
    // Only the first line counts, without its "\r\n": the password is "from stdin", and "more" is
    // left out.
    GiveStandardInput("from stdin\r\nmore\n");
    EXPECT_EQ(Send({"--password-stdin", "home", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "from stdin");

    // An empty pipe ends at once. The saved password does not step in for it, as --password-stdin
    // asked for another source.
    GiveStandardInput("");
    EXPECT_EQ(Send({"--password-stdin", "home", "/d/a.txt"}), 3);
    EXPECT_EQ(err.str(), "dravik send: no password on standard input (--password-stdin reads its first line)\n");
    EXPECT_FALSE(started);
    // Standard input a terminal: asked there, without echo.
    testsupport::PseudoTerminal pty;
    GiveStandardInputFrom(pty.ProgramSide());
    // Send blocks this thread, so the typing has to come from a timer that fires while the command
    // waits. The delay leaves time for the prompt to come out first.
    QTimer::singleShot(100, [&] { pty.Type("on the terminal\n"); });
    EXPECT_EQ(Send({"--password-stdin", "home", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "on the terminal");
    const std::string shown = pty.Shown(100);
    EXPECT_NE(shown.find("Password for me@127.0.0.1:2121: "), std::string::npos) << shown;
    // A terminal with echo on would show the typed line here, so its absence is the check that
    // echo was off.
    EXPECT_EQ(shown.find("on the terminal"), std::string::npos) << shown;
}

TEST_F(SendTest, AnonymousLogInsSendTheSavedEmailAddressUnlessStandardInputGivesOne) {
    SaveHomeProfile("unused");
    // Without a user in the URL the log-in is anonymous and the password is the saved email
    // address, not the "unused" one of the profile.
    EXPECT_EQ(Send({"ftp://127.0.0.1/incoming", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->plan.connection.anonymous);
    EXPECT_EQ(started->password, "me@example.org");
    EXPECT_EQ(started->plan.run.remoteDirectory, "incoming");

    GiveStandardInput("given@example.org\n");
    EXPECT_EQ(Send({"--password-stdin", "ftp://anonymous@127.0.0.1", "/d/a.txt"}), 0) << err.str();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "given@example.org");
}

TEST_F(SendTest, PromptsForAPasswordOnTheTerminalAndEndsWithoutOneWhenNoneCanBeTyped) {
    EXPECT_EQ(Send({"ftp://me@127.0.0.1", "/d/a.txt"}), 3);
    EXPECT_EQ(err.str(),
              "dravik send: no password for me@127.0.0.1: save it in the profile, give it with --password-stdin, or "
              "run on a terminal to type it\n");
    EXPECT_FALSE(started);

    testsupport::PseudoTerminal pty;
    QTimer::singleShot(100, [&] { pty.Type("typed secret\n"); });  // once the prompt is out
    // The dup gives the Terminal a descriptor of its own, apart from the one the pty keeps. The
    // prompt then names no port, as the URL has none.
    EXPECT_EQ(Send({"ftp://me@127.0.0.1", "/d/a.txt"}, std::make_unique<cli::Terminal>(dup(pty.ProgramSide()))), 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->password, "typed secret");
    const std::string shown = pty.Shown(100);
    EXPECT_NE(shown.find("Password for me@127.0.0.1: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("typed secret"), std::string::npos) << shown;
}

// One way for a run to end: play replaces the fixture's own, and status is what Send must then
// return.
struct EndCase {
    std::string what;
    std::function<transfer::RunOutcome(cli::CommandLineHost&)> play;
    int status;
};

TEST_F(SendTest, EndsWithTheStatusOfHowTheRunEnded) {
    SaveHomeProfile("unused");  // the anonymous log-in's address
    transfer::PeerIdentity identity;
    identity.server = "127.0.0.1:990";
    identity.fingerprint = "AB";
    const auto notConnected = [] {
        transfer::RunOutcome outcome;
        outcome.end = transfer::RunOutcome::End::NotConnected;
        return outcome;
    };
    const EndCase cases[] = {
        {"a file failed",
         [](cli::CommandLineHost&) {
             transfer::RunOutcome outcome;
             // Two files, one sent and one failed: a partly successful run still ends with 1.
             outcome.files = 2;
             outcome.sent = 1;
             outcome.Failed("a.txt", "Permission denied");
             return outcome;
         },
         1},
        {"no log-in", [&](cli::CommandLineHost&) { return notConnected(); }, 3},
        {"certificate refused",
         [&](cli::CommandLineHost& host) {
             // Without a terminal nobody can accept the certificate. The run then ends as
             // NotConnected, just like the case before it, so the 4 instead of 3 can only come
             // from the question having been asked.
             host.AskTrust(identity, [](bool) {});
             return notConnected();
         },
         4},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        play = c.play;
        EXPECT_EQ(Send({"ftps://127.0.0.1", "/d/a.txt", "/d/b.txt"}), c.status);
    }
}

}  // namespace

namespace {

// The command line's library and everything it links is Qt Core alone: no Qt
// GUI library is in this process, which has run whole commands.
TEST_F(SendTest, NeedsNoQtGuiLibrary) {
    SaveHomeProfile("unused");  // the anonymous log-in's address
    EXPECT_EQ(Send({"ftp://127.0.0.1", "/d/a.txt"}), 0);
    // Looked up after a whole command has run, so that a library loaded only on the way would be
    // found as well.
    EXPECT_EQ(testsupport::QtGuiLibraryLine(), std::nullopt);
}

}  // namespace
