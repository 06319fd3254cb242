#include "cli/command_line_host.h"

#include "cli/exit_status.h"
#include "cli/terminal.h"
#include "settings/encryption_settings.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using transfer::ExistingFileAnswer;
using Choice = ExistingFileAnswer::Choice;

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

// A host over string streams, with a pseudo-terminal or none.
class Host : public testing::Test {
protected:
    cli::CommandLineHost& Make(cli::HostChoices choices = {}, bool withTerminal = false) {
        if (withTerminal) terminal_ = std::make_unique<cli::Terminal>(dup(pty_.ProgramSide()));
        host_ = std::make_unique<cli::CommandLineHost>(
            std::move(choices), cli::HostOutputs{terminal_.get(), -1, nullptr, &out_, &err_});
        return *host_;
    }

    testsupport::TemporaryConfigHome home_;
    testsupport::PseudoTerminal pty_;
    std::unique_ptr<cli::Terminal> terminal_;
    std::ostringstream out_, err_;
    std::unique_ptr<cli::CommandLineHost> host_;
};

TEST_F(Host, WritesALinePerFileAndCountsTheFailures) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        out_.str("");
        err_.str("");
        cli::CommandLineHost& host = Make({.quiet = quiet});
        host.FileEnded({"a.txt", cli::FileEnd::Result::Sent, "3,000 bytes confirmed by the server"});
        host.FileEnded({"b.bin", cli::FileEnd::Result::Skipped, "on the server already"});
        host.FileEnded({"c.bin", cli::FileEnd::Result::Failed, "553 Permission denied"});
        host.FileEnded({"d.bin", cli::FileEnd::Result::Sent, ""});
        EXPECT_EQ(out_.str(), quiet ? "" : "sent a.txt: 3,000 bytes confirmed by the server\n"
                                           "skipped b.bin: on the server already\nsent d.bin\n");
        EXPECT_EQ(err_.str(), "failed c.bin: 553 Permission denied\n");
        EXPECT_EQ(host.FailedFiles(), 1);
    }
}

TEST(ExitStatus, TellsHowTheRunEnded) {
    using cli::ExitStatus;
    const std::pair<cli::RunEnd, ExitStatus> cases[] = {
        {{true, false, 0}, ExitStatus::AllSent},
        {{true, false, 2}, ExitStatus::SomeFailed},
        {{false, false, 0}, ExitStatus::NotLoggedIn},
        {{false, true, 0}, ExitStatus::CertificateRefused},
        {{true, true, 1}, ExitStatus::CertificateRefused},
    };
    for (const auto& [end, status] : cases) EXPECT_EQ(cli::ExitStatusOf(end), status);
    EXPECT_EQ(cli::Code(ExitStatus::AllSent), 0);
    EXPECT_EQ(cli::Code(ExitStatus::SomeFailed), 1);
    EXPECT_EQ(cli::Code(ExitStatus::BadUsage), 2);
    EXPECT_EQ(cli::Code(ExitStatus::NotLoggedIn), 3);
    EXPECT_EQ(cli::Code(ExitStatus::CertificateRefused), 4);
}

TEST_F(Host, TrustsTheCertificateThatTrustNames) {
    std::optional<bool> trusted;
    Make({.trustedFingerprint = kFingerprint}).AskTrust(SelfSigned(), [&](bool yes) { trusted = yes; });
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
        Make({.trustedFingerprint = std::string(95, 'A')}).AskTrust(identity, [&](bool yes) { trusted = yes; });
        EXPECT_EQ(trusted, false);
        EXPECT_TRUE(host_->IdentityRefused());
        const std::string headline = changed ? "THE CERTIFICATE OF 127.0.0.1:2121 HAS CHANGED"
                                             : "the certificate of 127.0.0.1:2121 cannot be verified (self-signed)";
        EXPECT_EQ(err_.str(), "dravik send: " + headline +
                                  "; refused\n  subject: CN=test server\n  issuer: CN=test server\n"
                                  "  valid from 2026-01-01 until 2028-01-01\n  SHA-256 fingerprint: " +
                                  kFingerprint + "\n  Give --trust=" + kFingerprint + " to accept it.\n");
    }
}

TEST_F(Host, OnATerminalAsksAboutTheCertificateAndKeepsAYes) {
    for (const char* reply : {"n\n", "y\n"}) {
        SCOPED_TRACE(reply);
        std::optional<bool> trusted;
        Make({}, true).AskTrust(SelfSigned(), [&](bool yes) { trusted = yes; });
        const std::string shown = pty_.Shown();
        EXPECT_NE(shown.find("SHA-256 fingerprint: " + kFingerprint), std::string::npos) << shown;
        EXPECT_NE(shown.find("Trust this certificate for this server? [y/N] "), std::string::npos) << shown;
        EXPECT_FALSE(trusted);
        pty_.Type(reply);
        pty_.Shown();
        const bool yes = std::string(reply) == "y\n";
        EXPECT_EQ(trusted, yes);
        EXPECT_EQ(host_->IdentityRefused(), !yes);
        EXPECT_EQ(settings::TrustedFingerprint("127.0.0.1", "2121"), yes ? kFingerprint : "");
    }
}

TEST_F(Host, LogsInWithoutTlsOnlyWhenAgreed) {
    std::optional<bool> agreed;
    Make({.plainLoginAgreed = true}).AskPlainLogin("127.0.0.1:21", [&](bool yes) { agreed = yes; });
    EXPECT_EQ(agreed, true);

    Make().AskPlainLogin("127.0.0.1:21", [&](bool yes) { agreed = yes; });
    EXPECT_EQ(agreed, false);
    EXPECT_EQ(err_.str(),
              "dravik send: 127.0.0.1:21 offers no TLS: the password and the files would go unencrypted; not logged "
              "in (--tls=off logs in without TLS)\n");

    testsupport::TemporaryConfigHome::WriteFile(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\home]\n\"address\"=\"127.0.0.1\"\n");
    agreed.reset();
    Make({.profileName = "home"}, true).AskPlainLogin("127.0.0.1:21", [&](bool yes) { agreed = yes; });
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
        ASSERT_EQ(answer.has_value(), c.answer.has_value());
        if (answer) {
            EXPECT_EQ(answer->choice, c.answer->choice);
            EXPECT_EQ(answer->forTheRest, c.answer->forTheRest);
        }
    }
}

TEST_F(Host, AsksAboutAnExistingFileUntilAKeyFitsAndSkipsWithoutATerminal) {
    const transfer::ExistingFileQuestion question{"c.bin", 3'000'000, 1'000'000, std::nullopt, std::nullopt, true};
    std::optional<ExistingFileAnswer> answer;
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
    EXPECT_EQ(pty_.Shown(), "x\r\n" + prompt);
    EXPECT_FALSE(answer);
    pty_.Type("U\n");
    pty_.Shown();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, Choice::Resume);
    EXPECT_TRUE(answer->forTheRest);
}

}  // namespace
