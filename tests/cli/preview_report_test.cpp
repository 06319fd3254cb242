#include "cli/preview_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Action = transfer::PreviewEntry::Action;
using End = transfer::PreviewOutcome::End;

TEST(PreviewReport, SaysWhatTheRunWouldDoWithEachFile) {
    const struct {
        transfer::PreviewEntry entry;
        std::string line;
    } cases[] = {
        {{Action::Send, "a.bin", 1234, 0, ""}, "would send a.bin (1,234 bytes, new)"},
        {{Action::Send, "a.bin", 5, 0, "the server did not say whether it has it"},
         "would send a.bin (5 bytes): the server did not say whether it has it"},
        {{Action::Replace, "b.bin", 5, 0, ""}, "would replace b.bin (5 bytes)"},
        {{Action::Replace, "b.bin", 5, 0, "another size"}, "would replace b.bin (5 bytes): another size"},
        {{Action::Resume, "c.bin", 200003, 1000, ""}, "would resume c.bin from byte 1,000 of 200,003"},
        {{Action::Ask, "d.bin", 7, 0, ""}, "would ask about d.bin (7 bytes): it exists on the server"},
        {{Action::PassOver, "e.bin", 7, 0, "it exists on the server"},
         "would pass over e.bin: it exists on the server"},
        {{Action::MakeFolder, "site/img", 0, 0, ""}, "would make the folder site/img"},
        {{Action::Fail, "site/x", 0, 0, "a file of that name is on the server"},
         "would fail site/x: a file of that name is on the server"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::PreviewLine(c.entry), c.line);
}

// 0 once the server was asked; a run's folder the server lacks is asked
// about on a terminal, and without one ends the run as it would (3).
TEST(PreviewReport, EndsWithTheStatusTheRunWouldHave) {
    transfer::PreviewOutcome looked;
    looked.entries = {{Action::Send, "a.bin", 3, 0, ""}, {Action::PassOver, "b.bin", 3, 0, "it exists on the server"}};
    transfer::PreviewOutcome missing = looked;
    missing.directoryMissing = true;
    transfer::PreviewOutcome refused;
    refused.end = End::NotConnected;
    refused.failure = "Cannot connect to box: The host key of box:22 has changed";
    refused.loginIdentityRefused = true;
    transfer::PreviewOutcome failed = refused;
    failed.loginIdentityRefused = false;
    const transfer::PreviewOutcome empty;
    transfer::PreviewOutcome cancelled;
    cancelled.end = End::Cancelled;
    const std::string summary = "dry run, nothing sent: 1 to send, 1 to pass over, to box\n";
    const struct {
        const char* name;
        const transfer::PreviewOutcome& outcome;
        bool terminal, quiet;
        cli::ExitStatus status;
        std::string out, err;
    } cases[] = {
        {"looked", looked, false, false, cli::ExitStatus::AllSent,
         "would send a.bin (3 bytes, new)\nwould pass over b.bin: it exists on the server\n" + summary, ""},
        {"quiet", looked, false, true, cli::ExitStatus::AllSent, summary, ""},
        {"no file", empty, false, false, cli::ExitStatus::AllSent, "dry run: nothing to send to box\n", ""},
        {"folder missing, a terminal", missing, true, false, cli::ExitStatus::AllSent,
         "would ask to make the folder www, and then:\nwould send a.bin (3 bytes, new)\n"
         "would pass over b.bin: it exists on the server\n" +
             summary,
         ""},
        {"folder missing, no terminal", missing, false, false, cli::ExitStatus::NotLoggedIn, "",
         "dravik send: the folder www is not on the server, and without a terminal to ask a run makes none: it "
         "would end there\n"},
        {"host key refused", refused, false, false, cli::ExitStatus::CertificateRefused, "",
         "dravik send: " + refused.failure + "\n"},
        {"log-in failed", failed, false, false, cli::ExitStatus::NotLoggedIn, "",
         "dravik send: " + failed.failure + "\n"},
        {"interrupted", cancelled, false, false, cli::ExitStatus::SomeFailed, "", "dravik send: interrupted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        EXPECT_EQ(cli::ReportPreview(c.outcome, {"dravik send", "box", "www", c.terminal, c.quiet, false}, out, err),
                  c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

}  // namespace
