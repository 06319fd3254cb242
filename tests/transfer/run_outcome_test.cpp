// The outcome's texts: every file not sent is named with its reason, and a
// run with failures never reads as completed.
#include "transfer/run_outcome.h"

#include <gtest/gtest.h>

namespace {

using transfer::RunOutcome;

TEST(RunOutcome, EverythingSentReadsAsCompleted) {
    RunOutcome outcome;
    outcome.files = 6;
    outcome.sent = 5;
    // Of 6 files 5 are sent and this one is skipped. A skip is no failure, so the status still
    // says completed.
    outcome.Skipped("c.bin");
    EXPECT_EQ(outcome.Text("home server"), "5 files sent, 1 skipped (c.bin), to home server");
    EXPECT_EQ(outcome.StatusText(), "File transfer completed, 1 file skipped");
    outcome.skipped.clear();
    outcome.sent = 6;
    EXPECT_EQ(outcome.Text("home server"), "6 files sent to home server");
    EXPECT_EQ(outcome.StatusText(), "File transfer completed");
}

TEST(RunOutcome, TellsTheCountsAndEveryFailure) {
    struct Case {
        int files, sent;
        std::vector<transfer::FileNotSent> failed;
        std::vector<std::string> skipped;
        std::string text;
    };
    // A reason's first letter is lowered to run on after the colon, but "SHA-256 differs" keeps
    // its capitals, and an empty reason leaves just the name. At most three skipped names are
    // written, so a, b, c, d ends in an ellipsis. Without failures the destination is named; with
    // them the text counts "2 of 4" instead.
    const Case cases[] = {
        {6, 6, {}, {}, "6 files sent to home server"},
        {1, 1, {}, {}, "1 file sent to home server"},
        {6, 5, {{"c.bin", "Permission denied"}}, {}, "5 of 6 files sent; c.bin: permission denied"},
        {2, 0, {{"a.bin", ""}}, {}, "0 of 2 files sent; a.bin"},
        {6, 5, {}, {"c.bin"}, "5 files sent, 1 skipped (c.bin), to home server"},
        {2, 0, {}, {"a", "b"}, "0 files sent, 2 skipped (a, b), to home server"},
        {5, 1, {}, {"a", "b", "c", "d"}, "1 file sent, 4 skipped (a, b, c, \u2026), to home server"},
        {4, 2, {{"d", "No"}}, {"a"}, "2 of 4 files sent, 1 skipped (a); d: no"},
        {3, 1, {{"b", "Bye"}, {"c", "SHA-256 differs"}}, {}, "1 of 3 files sent; b: bye; c: SHA-256 differs"},
    };
    for (const Case& c : cases) {
        RunOutcome outcome;
        outcome.files = c.files;
        outcome.sent = c.sent;
        outcome.failed = c.failed;
        outcome.skipped = c.skipped;
        EXPECT_EQ(outcome.Text("home server"), c.text);
    }
}

TEST(RunOutcome, EveryFileNotSentIsNamedWithItsReason) {
    RunOutcome outcome;
    outcome.files = 4;
    outcome.sent = 2;
    // The full stop given here is gone from the expected text, where a semicolon and the next file
    // follow.
    outcome.Failed("c.bin", "Permission denied.");
    outcome.PassedOver("fifo", "Not a regular file");
    const std::string text = "2 of 4 files sent; c.bin: permission denied; fifo: not a regular file";
    EXPECT_EQ(outcome.Text("home server"), text);
    EXPECT_EQ(outcome.StatusText(), text);
    // Added after fifo was passed over, yet d.bin comes before it in the text: the failed files
    // are listed first, then those passed over.
    outcome.Failed("d.bin", "The server's copy has another SHA-256 than the file");
    outcome.end = RunOutcome::End::Stopped;
    EXPECT_EQ(outcome.StatusText(),
              "File transfer aborted; 2 of 4 files sent; c.bin: permission denied; d.bin: the server's copy has "
              "another SHA-256 than the file; fifo: not a regular file");
}

TEST(RunOutcome, ARunThatNeverLoggedInSaysWhy) {
    RunOutcome outcome;
    outcome.end = RunOutcome::End::NotConnected;
    outcome.files = 2;
    outcome.failure = "Cannot connect to 127.0.0.1: Login incorrect.";
    // The failure is handed on as it is, with its capital and full stop, and neither the two files
    // nor the destination is mentioned.
    EXPECT_EQ(outcome.Text("home server"), outcome.failure);
    EXPECT_EQ(outcome.StatusText(), outcome.failure);
}

}  // namespace
