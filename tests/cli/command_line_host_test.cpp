/*
 * Drives the command line's host through the questions and reports of a run and checks the texts,
 * the answers and the exit status. The fixture builds a host over string streams and, where
 * wanted, a pseudo-terminal; a test calls one of the Ask methods with a callback that stores the
 * answer in an optional, so an answer not yet given can be told from a no. Where a terminal is
 * asked, the test reads the prompt, types a reply and reads the terminal again before it looks at
 * the answer. Agreements that should last are then looked up in the settings.
 */
#include "cli/command_line_host.h"

#include "cli/exit_status.h"
#include "cli/file_ending_line.h"
#include "cli/terminal.h"
#include "settings/encryption_settings.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using transfer::ExistingFileAnswer;
using Choice = ExistingFileAnswer::Choice;

// 32 pairs of hex digits with 31 colons, 95 characters: the length of a SHA-256 fingerprint
// written this way.
const std::string kFingerprint =
    "3A:5F:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01:23:45:67:89:AB:CD:EF:10:20:30:40:50:60";

transfer::PeerIdentity SelfSigned() {
    transfer::PeerIdentity identity;
    identity.server = "127.0.0.1:2121";
    identity.fingerprint = kFingerprint;
    identity.subject = "CN=test server";
    identity.issuer = "CN=test server";
    identity.validFrom = "2026-01-01";
    identity.validUntil = "2028-01-01";
    identity.problems = {"self-signed"};
    return identity;
}

// Starts from the default choices and lets the caller's function alter them, so a test names just
// the fields it is about.
template <typename Set>
cli::HostChoices With(Set set) {
    cli::HostChoices choices;
    set(choices);
    return choices;
}

// A host over string streams, with a pseudo-terminal or none.
class Host : public testing::Test {
protected:
    // `progressLine`: standard error is the terminal, which shows the progress line.
    cli::CommandLineHost& Make(cli::HostChoices choices = {}, bool withTerminal = false, bool progressLine = false,
                               std::ostream* out = nullptr) {
        // The Terminal gets a duplicate descriptor, separate from the one pty_ holds. terminal_ is
        // not reset when withTerminal is false, so within one test a case that needs no terminal
        // has to come before the first Make with one.
        if (withTerminal) terminal_ = std::make_unique<cli::Terminal>(dup(pty_.ProgramSide()));
        // Replaces the host of an earlier call, so a reference from that call must not be used any
        // more. The streams are kept: text from the earlier host stays in out_ and err_ until a
        // test clears them. A descriptor of -1 means no progress line.
        host_ = std::make_unique<cli::CommandLineHost>(
            std::move(choices), cli::HostOutputs{terminal_.get(), progressLine ? pty_.ProgramSide() : -1, nullptr,
                                                 out ? out : &out_, &err_});
        return *host_;
    }

    // Members are destroyed in reverse order, so host_ goes first, while the terminal and the
    // streams it was given pointers to still exist.
    testsupport::TemporaryConfigHome home_;
    testsupport::PseudoTerminal pty_;
    std::unique_ptr<cli::Terminal> terminal_;
    std::ostringstream out_, err_;
    std::unique_ptr<cli::CommandLineHost> host_;
};

// The four files add up as two sent, one skipped and one failed; the failure makes the run end
// with SomeFailed.
transfer::RunOutcome TwoOfFourSent() {
    transfer::RunOutcome outcome;
    outcome.files = 4;
    outcome.sent = 2;
    outcome.Skipped("b.bin");
    outcome.Failed("c.bin", "Permission denied");
    return outcome;
}

TEST_F(Host, TellsFailuresAsTheyComeAndTheOutcomeAtTheEnd) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        out_.str("");
        err_.str("");
        cli::CommandLineHost& host = Make(With([&](cli::HostChoices& c) { c.quiet = quiet; }), false, true);
        std::optional<bool> goOn;
        // With no terminal to ask, the host answers yes at once and writes the failure to standard
        // error, so one bad file does not halt an unattended run.
        host.AskTryTheRest("Cannot send c.bin to remote host: Permission denied", [&](bool yes) { goOn = yes; });
        EXPECT_EQ(goOn, true);
        host.Tell("Cannot send d.bin to remote host: Connection reset by peer");
        EXPECT_EQ(host.Finished(TwoOfFourSent(), "home server"), cli::ExitStatus::SomeFailed);
        // Exactly two lines: Finished gets an outcome that also holds the failure of c.bin, but
        // does not write it here again.
        EXPECT_EQ(err_.str(),
                  "dravik send: Cannot send c.bin to remote host: Permission denied\n"
                  "dravik send: Cannot send d.bin to remote host: Connection reset by peer\n");
        // Quiet drops the line about the skipped file, yet the outcome is still told because
        // something failed. In the run below, where all three files were sent, quiet leaves
        // nothing at all.
        EXPECT_EQ(out_.str(), (quiet ? "" : "skipped b.bin\n") + TwoOfFourSent().Text("home server") + "\n");

        out_.str("");
        transfer::RunOutcome all;
        all.files = all.sent = 3;
        EXPECT_EQ(host.Finished(all, "home server"), cli::ExitStatus::AllSent);
        EXPECT_EQ(out_.str(), quiet ? "" : all.Text("home server") + "\n");
    }
}

// Without the progress line each file has its line as its fate is known,
// where the outcome goes; a failure is told on standard error besides, and
// only there when the outcome goes there too (--print-urls).
TEST_F(Host, WithoutAProgressLineTellsEachFileAsItEnds) {
    using Fate = transfer::FileEnding::Fate;
    // The tests further down pick entries 0, 3 and 4 as the sent, skipped and failed example, so a
    // new case belongs at the end. The three sent entries cover a size confirmed with a checksum,
    // a size confirmed alone, and no check.
    const struct {
        transfer::FileEnding ending;
        std::string line;
    } cases[] = {
        {{Fate::Sent, "a.bin", "/l/a.bin", "a.bin", {1234, true, "SHA-256"}, ""},
         "sent a.bin (1,234 bytes, SHA-256 confirmed by the server)"},
        {{Fate::Sent, "d/e.bin", "/l/d/e.bin", "d/e.bin", {5, true, ""}, ""},
         "sent d/e.bin (5 bytes confirmed by the server)"},
        {{Fate::Sent, "b.txt", "/l/b.txt", "b.txt", {18, false, ""}, ""}, "sent b.txt (18 bytes, not checked)"},
        {{Fate::Skipped, "b.bin", "/l/b.bin", "b.bin", {}, "it exists on the server"},
         "skipped b.bin: it exists on the server"},
        {{Fate::Failed, "c.bin", "/l/c.bin", "c.bin", {}, "Permission denied"}, "failed c.bin: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cli::FileEndingLine(c.ending), c.line);
    }

    transfer::RunOutcome outcome;
    outcome.files = 2;
    outcome.sent = 1;
    outcome.Skipped("b.bin");
    const transfer::FileEnding& sent = cases[0].ending;
    const transfer::FileEnding& skipped = cases[3].ending;
    const transfer::FileEnding& failed = cases[4].ending;
    const std::string outcomeLine = outcome.Text("box") + "\n";

    cli::CommandLineHost& plain = Make();
    // FileEnded writes the failure's line to the outcome stream and leaves standard error empty;
    // the message there comes from Tell, which is not called here.
    for (const auto& ending : {sent, skipped, failed}) plain.FileEnded(ending);
    plain.Finished(outcome, "box");
    EXPECT_EQ(out_.str(), cases[0].line + "\n" + cases[3].line + "\n" + cases[4].line + "\n" + outcomeLine);
    EXPECT_EQ(err_.str(), "");

    out_.str("");
    // Here the outcome stream is err_ itself. The failed file gets no line from FileEnded, since
    // Tell reports failures on that same stream and the user would read it twice.
    cli::CommandLineHost& linksOnStdout = Make({}, false, false, &err_);  // --print-urls
    for (const auto& ending : {sent, failed}) linksOnStdout.FileEnded(ending);
    EXPECT_EQ(err_.str(), cases[0].line + "\n");
    err_.str("");

    // Two separate reasons for silence: the first pass is quiet without a progress line, the
    // second is not quiet but has one. Either is enough to keep FileEnded from writing.
    for (const bool quiet : {true, false}) {
        cli::CommandLineHost& silent = Make(With([&](cli::HostChoices& c) { c.quiet = quiet; }), false, !quiet);
        for (const auto& ending : {sent, skipped, failed}) silent.FileEnded(ending);
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_EQ(err_.str(), "");
}

TEST_F(Host, TellsALogInThatFailed) {
    transfer::RunOutcome noDirectory;
    noDirectory.end = transfer::RunOutcome::End::NoDirectory;
    noDirectory.failure = "Cannot change directory to www: No such file or directory";
    // A run that ended before any transfer has its failure written to standard error by Finished,
    // and no outcome line on standard output, as the check of out_ below shows.
    EXPECT_EQ(Make().Finished(noDirectory, "home"), cli::ExitStatus::NotLoggedIn);
    EXPECT_EQ(err_.str(), "dravik send: Cannot change directory to www: No such file or directory\n");
    err_.str("");

    transfer::RunOutcome outcome;
    outcome.end = transfer::RunOutcome::End::NotConnected;
    outcome.failure = "Cannot connect to 127.0.0.1: Login incorrect";
    EXPECT_EQ(Make().Finished(outcome, "home"), cli::ExitStatus::NotLoggedIn);
    EXPECT_EQ(err_.str(), "dravik send: Cannot connect to 127.0.0.1: Login incorrect\n");
    EXPECT_EQ(out_.str(), "");

    err_.str("");
    // Tell has already written this failure, so Finished, given the same text in the outcome, must
    // not repeat it.
    cli::CommandLineHost& told = Make();
    told.Tell(outcome.failure);
    told.Finished(outcome, "home");
    EXPECT_EQ(err_.str(), "dravik send: Cannot connect to 127.0.0.1: Login incorrect\n");  // once
}

TEST(ExitStatus, TellsHowTheRunEnded) {
    using cli::ExitStatus;
    using End = transfer::RunOutcome::End;
    // Builds an outcome with the given end and numbers of failed and passed-over files; the names
    // and reasons do not matter to the status.
    const auto outcome = [](End end, int failed, int passedOver) {
        transfer::RunOutcome o;
        o.end = end;
        for (int i = 0; i < failed; ++i) o.Failed("f", "why");
        for (int i = 0; i < passedOver; ++i) o.PassedOver("p", "not a regular file");
        return o;
    };
    // The bool says that the server's identity was refused, and it outranks the rest: Stopped with
    // one failed file gives SomeFailed without it and CertificateRefused with it. A file passed
    // over counts like a failure, and a run stopped or cancelled is not a success even with no
    // failed file.
    const std::tuple<transfer::RunOutcome, bool, ExitStatus> cases[] = {
        {outcome(End::Completed, 0, 0), false, ExitStatus::AllSent},
        {outcome(End::Completed, 1, 0), false, ExitStatus::SomeFailed},
        {outcome(End::Completed, 0, 1), false, ExitStatus::SomeFailed},
        {outcome(End::Stopped, 0, 0), false, ExitStatus::SomeFailed},
        {outcome(End::Cancelled, 0, 0), false, ExitStatus::SomeFailed},
        {outcome(End::NotConnected, 0, 0), false, ExitStatus::NotLoggedIn},
        {outcome(End::NoDirectory, 0, 0), false, ExitStatus::NotLoggedIn},
        {outcome(End::NotConnected, 0, 0), true, ExitStatus::CertificateRefused},
        {outcome(End::Stopped, 1, 0), true, ExitStatus::CertificateRefused},
    };
    for (const auto& [o, refused, status] : cases) EXPECT_EQ(cli::ExitStatusOf(o, refused), status);
    // The numbers are what calling scripts see, so they are pinned one by one. BadUsage appears
    // here alone, as no outcome in the table leads to it.
    EXPECT_EQ(cli::Code(ExitStatus::AllSent), 0);
    EXPECT_EQ(cli::Code(ExitStatus::SomeFailed), 1);
    EXPECT_EQ(cli::Code(ExitStatus::BadUsage), 2);
    EXPECT_EQ(cli::Code(ExitStatus::NotLoggedIn), 3);
    EXPECT_EQ(cli::Code(ExitStatus::CertificateRefused), 4);
}

TEST_F(Host, MakesAMissingFolderOnlyWhenTheTerminalSaysSo) {
    std::optional<bool> make;
    Make().AskMakeDirectory("www/new", [&](bool yes) { make = yes; });
    EXPECT_EQ(make, false);
    // Cleared so that the no from the host without a terminal cannot pass for an answer to the
    // question below.
    make.reset();
    Make({}, true).AskMakeDirectory("www/new", [&](bool yes) { make = yes; });
    EXPECT_EQ(pty_.Shown(), "The folder www/new is not on the server. Make it? [y/N] ");
    pty_.Type("y\n");
    // Reads the terminal once more before the answer is checked; the text, such as the echo of the
    // typed line, is of no interest here.
    pty_.Shown();
    EXPECT_EQ(make, true);
}

TEST_F(Host, TrustsTheCertificateThatTrustNames) {
    std::optional<bool> trusted;
    // The fingerprint matches, so the yes comes without a terminal and without a word on standard
    // error. The lookup below must stay empty: a fingerprint given for one run is not stored.
    Make(With([](cli::HostChoices& c) { c.trustedFingerprint = kFingerprint; })).AskTrust(SelfSigned(), [&](bool yes) {
        trusted = yes;
    });
    EXPECT_EQ(trusted, true);
    EXPECT_FALSE(host_->IdentityRefused());
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", "2121"), "");  // for this run only
}

TEST_F(Host, WithoutATerminalRefusesAnUnknownCertificateAndPrintsItsFingerprint) {
    for (bool changed : {false, true}) {
        err_.str("");
        transfer::PeerIdentity identity = SelfSigned();
        identity.changed = changed;
        std::optional<bool> trusted;
        // As long as a real fingerprint but a different one, so the refusal comes from comparing
        // the value and not from a missing or misshapen --trust.
        Make(With([](cli::HostChoices& c) {
            c.trustedFingerprint = std::string(95, 'A');
        })).AskTrust(identity, [&](bool yes) { trusted = yes; });
        EXPECT_EQ(trusted, false);
        EXPECT_TRUE(host_->IdentityRefused());
        const std::string headline = changed ? "THE CERTIFICATE OF 127.0.0.1:2121 HAS CHANGED"
                                             : "the certificate of 127.0.0.1:2121 cannot be verified (self-signed)";
        // The whole message is compared, as it is all an unattended user gets to decide by. A
        // changed certificate ends with the same advice to give --trust; for a changed host key
        // there is no such way, as a later test shows.
        EXPECT_EQ(err_.str(), "dravik send: " + headline +
                                  "; refused\n  subject: CN=test server\n  issuer: CN=test server\n"
                                  "  valid from 2026-01-01 until 2028-01-01\n  SHA-256 fingerprint: " +
                                  kFingerprint + "\n  Give --trust=" + kFingerprint + " to accept it.\n");
    }
}

TEST_F(Host, OnATerminalAsksAboutTheCertificateAndKeepsAYes) {
    // The no goes first because it expects nothing stored, while the yes leaves its fingerprint in
    // the settings, which both passes share.
    for (const char* reply : {"n\n", "y\n"}) {
        SCOPED_TRACE(reply);
        std::optional<bool> trusted;
        Make({}, true).AskTrust(SelfSigned(), [&](bool yes) { trusted = yes; });
        const std::string shown = pty_.Shown();
        EXPECT_NE(shown.find("SHA-256 fingerprint: " + kFingerprint), std::string::npos) << shown;
        EXPECT_NE(shown.find("Trust this certificate for this server? [y/N] "), std::string::npos) << shown;
        // Tests that the optional is empty: the callback has not run while the question stands
        // open.
        EXPECT_FALSE(trusted);
        pty_.Type(reply);
        pty_.Shown();
        const bool yes = std::string(reply) == "y\n";
        EXPECT_EQ(trusted, yes);
        EXPECT_EQ(host_->IdentityRefused(), !yes);
        EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", "2121"), yes ? kFingerprint : "");
    }
}

// The SSH counterpart of SelfSigned: it has a key type and a fingerprint in OpenSSH's SHA256 form,
// and no subject, issuer or dates, so the prompt has fewer lines to show.
transfer::PeerIdentity UnknownHostKey() {
    transfer::PeerIdentity identity;
    identity.kind = transfer::PeerIdentity::Kind::HostKey;
    identity.server = "127.0.0.1:2222";
    identity.fingerprint = "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s";
    identity.keyType = "ssh-ed25519";
    return identity;
}

TEST_F(Host, OnATerminalAsksAboutAnUnknownHostKeyAndKeepsAYesWithTheTrustedHostKeys) {
    std::optional<bool> trusted;
    Make({}, true).AskTrust(UnknownHostKey(), [&](bool yes) { trusted = yes; });
    const std::string shown = pty_.Shown();
    for (const std::string& line : {std::string("the host key of 127.0.0.1:2222 is not known"),
                                    std::string("type: ssh-ed25519"), "fingerprint: " + UnknownHostKey().fingerprint})
        EXPECT_NE(shown.find(line), std::string::npos) << shown;
    EXPECT_NE(shown.find("Trust this host key for this server? [y/N] "), std::string::npos) << shown;
    pty_.Type("y\n");
    pty_.Shown();
    EXPECT_EQ(trusted, true);
    // Host keys and certificates are stored apart: the yes is found as a host key for port 2222,
    // while the certificate lookup for the same address and port stays empty.
    EXPECT_EQ(settings::TrustedHostKey("127.0.0.1", "2222"), UnknownHostKey().fingerprint);
    EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", "2222"), "");
}

// Neither --trust nor a terminal accepts a changed host key; a changed key
// the SFTP store refused itself ends with 4, a failed handshake with 3.
TEST_F(Host, RefusesAChangedHostKeyWhateverItIsTold) {
    transfer::PeerIdentity changed = UnknownHostKey();
    changed.changed = true;
    std::optional<bool> trusted;
    // Offers both ways to a yes at once, the exact fingerprint and a terminal. The answer must
    // still be no, and it is there without anything being typed.
    Make(With([&](cli::HostChoices& c) { c.trustedFingerprint = changed.fingerprint; }), true)
        .AskTrust(changed, [&](bool yes) { trusted = yes; });
    EXPECT_EQ(trusted, false);
    EXPECT_TRUE(host_->IdentityRefused());
    EXPECT_NE(err_.str().find("THE HOST KEY OF 127.0.0.1:2222 HAS CHANGED; refused"), std::string::npos) << err_.str();
    EXPECT_EQ(settings::TrustedHostKey("127.0.0.1", "2222"), "");

    transfer::RunOutcome refused;
    refused.end = transfer::RunOutcome::End::NotConnected;
    refused.loginOrigin = transfer::FailureOrigin::Tls;
    refused.loginIdentityRefused = true;
    refused.failure = "Cannot connect to 127.0.0.1:2222: The host key of 127.0.0.1:2222 has changed";
    // This new host was never asked about an identity, so the status has to come from the
    // outcome's loginIdentityRefused. Clearing that flag alone, with the origin still Tls, turns
    // the result from 4 into 3.
    EXPECT_EQ(Make().Finished(refused, "box"), cli::ExitStatus::CertificateRefused);
    refused.loginIdentityRefused = false;  // the handshake failed, or FTP: a server without TLS
    EXPECT_EQ(Make().Finished(refused, "box"), cli::ExitStatus::NotLoggedIn);
}

TEST_F(Host, LogsInWithoutTlsOnlyWhenAgreed) {
    std::optional<bool> agreed;
    Make(With([](cli::HostChoices& c) { c.plainLoginAgreed = true; })).AskPlainLogin("127.0.0.1:2121", [&](bool yes) {
        agreed = yes;
    });
    EXPECT_EQ(agreed, true);

    // agreed still holds the yes from above, so finding false shows that this host did answer, and
    // answered no.
    Make().AskPlainLogin("127.0.0.1:2121", [&](bool yes) { agreed = yes; });
    EXPECT_EQ(agreed, false);
    EXPECT_EQ(err_.str(),
              "dravik send: 127.0.0.1:2121 offers no TLS: the password and the files would go unencrypted; not logged "
              "in (--tls=off logs in without TLS)\n");

    // Writes a profile named home for the host below to run under; the typed yes is then stored
    // for that profile, so PlainFtpAgreed finds it by name.
    testsupport::TemporaryConfigHome::WriteFile(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\home]\n\"address\"=\"127.0.0.1\"\n");
    agreed.reset();
    Make(With([](cli::HostChoices& c) { c.profileName = "home"; }), true)
        .AskPlainLogin("127.0.0.1:2121", [&](bool yes) { agreed = yes; });
    EXPECT_NE(pty_.Shown().find("Log in without TLS? [y/N] "), std::string::npos);
    pty_.Type("y\n");
    pty_.Shown();
    EXPECT_EQ(agreed, true);
    EXPECT_TRUE(settings::PlainFtpAgreed("home"));
}

TEST(ExistingFileReply, ReadsTheKeysOfTheQuestion) {
    struct Case {
        std::string line;
        bool resumable;
        std::optional<ExistingFileAnswer> answer;
    };
    // An empty line means replace, the default. A capital extends the answer to the rest of the
    // run: r gives Replace for one file, R for those that follow too. u fits only a file that can
    // be resumed, and rs is refused although both letters are valid alone.
    const Case cases[] = {
        {"", false, ExistingFileAnswer{Choice::Replace, false}},
        {"r", false, ExistingFileAnswer{Choice::Replace, false}},
        {"R", false, ExistingFileAnswer{Choice::Replace, true}},
        {"s", false, ExistingFileAnswer{Choice::Skip, false}},
        {"S", true, ExistingFileAnswer{Choice::Skip, true}},
        {"u", true, ExistingFileAnswer{Choice::Resume, false}},
        {"U", true, ExistingFileAnswer{Choice::Resume, true}},
        {"u", false, std::nullopt},
        {"x", true, std::nullopt},
        {"rs", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto answer = cli::ExistingFileReply(c.line, c.resumable);
        // Stops the test on a mismatch, because c.answer is dereferenced below whenever answer has
        // a value.
        ASSERT_EQ(answer.has_value(), c.answer.has_value());
        if (answer) {
            EXPECT_EQ(answer->choice, c.answer->choice);
            EXPECT_EQ(answer->forTheRest, c.answer->forTheRest);
        }
    }
}

TEST_F(Host, AsksAboutAnExistingFileUntilAKeyFitsAndSkipsWithoutATerminal) {
    // The sizes come out in the prompt as 3.0 MB here and 1.0 MB there; the last field marks the
    // file as resumable, which adds the resume choice and its key u.
    const transfer::ExistingFileQuestion question{"c.bin",      "/d/c.bin",   3'000'000, 1'000'000,
                                                  std::nullopt, std::nullopt, true};
    std::optional<ExistingFileAnswer> answer;
    // With nobody to ask, the file on the server is left as it is: the answer is Skip, not the
    // Replace that an empty reply would mean.
    Make().AskExistingFile(question, [&](ExistingFileAnswer a) { answer = a; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, Choice::Skip);

    answer.reset();
    Make({}, true).AskExistingFile(question, [&](ExistingFileAnswer a) { answer = a; });
    const std::string prompt =
        "c.bin is on the server already (here 3.0 MB, there 1.0 MB). Replace, skip or resume? "
        "[r/s/u, capital for the rest of the run] ";
    EXPECT_EQ(pty_.Shown(), prompt);
    pty_.Type("x\n");
    // The terminal echoes x and turns the newline into a carriage return and newline; then the
    // same question comes again, and the callback has still not run.
    EXPECT_EQ(pty_.Shown(), "x\r\n" + prompt);
    EXPECT_FALSE(answer);
    pty_.Type("U\n");
    pty_.Shown();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, Choice::Resume);
    EXPECT_TRUE(answer->forTheRest);
}

}  // namespace
