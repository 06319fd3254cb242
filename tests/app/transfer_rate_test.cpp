/*
 * Pins the texts a user reads during and after a run: speed, time left and the closing summary.
 * Times are passed in as milliseconds, so stalls are simulated without waiting and the results are
 * exact.
 */
#include "app/run_outcome.h"
#include "transfer/transfer_rate.h"

#include <gtest/gtest.h>

namespace {

using app::TRunOutcome;
using transfer::TransferRate;

TEST(TransferRate, SpeedAndDurationTexts) {
    EXPECT_EQ(TransferRate::SpeedText(0), "0 B/s");
    EXPECT_EQ(TransferRate::SpeedText(999), "999 B/s");
    EXPECT_EQ(TransferRate::SpeedText(12'500), "12.5 kB/s");
    EXPECT_EQ(TransferRate::SpeedText(2'400'000), "2.4 MB/s");
    EXPECT_EQ(TransferRate::SpeedText(1.5e9), "1.50 GB/s");
    EXPECT_EQ(TransferRate::DurationText(0), "0:00");
    EXPECT_EQ(TransferRate::DurationText(42), "0:42");
    EXPECT_EQ(TransferRate::DurationText(725), "12:05");
    EXPECT_EQ(TransferRate::DurationText(3723), "1:02:03");
}

// Start takes the file's size, the bytes already there and the time. At 2000 the rate is 1,000,000
// bytes in one second, so the 9,000,000 left take 9 s; at half that speed they take 18 s. At speed
// zero no time left is shown.
TEST(TransferRate, TimeLeftFollowsTheSpeedAndIgnoresCloseSamples) {
    TransferRate rate;
    EXPECT_EQ(rate.Text(), "") << "no file";
    rate.Start(10'000'000, 0, 1000);
    rate.Sample(100'000, 1100);
    EXPECT_EQ(rate.Text(), "") << "a tenth of a second says nothing yet";
    rate.Sample(1'000'000, 2000);
    EXPECT_EQ(rate.Text(), "1.0 MB/s, 0:09 left");
    rate.Sample(1'000'000, 3500);  // stalled for 1.5 s: the speed halves, smoothed
    EXPECT_EQ(rate.Text(), "500.0 kB/s, 0:18 left");
    rate.Sample(1'000'000, 6500);  // stalled for longer than the smoothing
    EXPECT_EQ(rate.Text(), "0 B/s");
    rate.Stop();
    EXPECT_EQ(rate.Text(), "");
}

TEST(TransferRate, AResumedFileCountsOnlyWhatThisAttemptSent) {
    TransferRate rate;
    rate.Start(3'000'000, 2'000'000, 0);
    // 500,000 bytes went out in this second and 500,000 remain, hence one second. Counting the
    // 2,000,000 already there would give 2.5 MB/s.
    rate.Sample(2'500'000, 1000);
    EXPECT_EQ(rate.Text(), "500.0 kB/s, 0:01 left");
}

TEST(RunOutcome, TellsTheCountAndTheFirstFailure) {
    struct Case {
        TRunOutcome outcome;
        std::string text;
    };
    // The fields are total, sent, first failed file, its reason and the skipped names. A fourth
    // skipped name is cut to an ellipsis, but the count still includes it.
    const Case cases[] = {
        {{6, 6, "", "", {}}, "6 files sent to home server"},
        {{1, 1, "", "", {}}, "1 file sent to home server"},
        {{6, 5, "c.bin", "553 Permission denied", {}}, "5 of 6 files sent: c.bin failed (553 Permission denied)"},
        {{2, 0, "a.bin", "", {}}, "0 of 2 files sent: a.bin failed"},
        {{6, 5, "", "", {"c.bin"}}, "5 files sent, 1 skipped (c.bin), to home server"},
        {{2, 0, "", "", {"a", "b"}}, "0 files sent, 2 skipped (a, b), to home server"},
        {{5, 1, "", "", {"a", "b", "c", "d"}}, "1 file sent, 4 skipped (a, b, c, \u2026), to home server"},
        {{4, 2, "d", "553 No", {"a"}}, "2 of 4 files sent, 1 skipped (a): d failed (553 No)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.outcome.Text("home server"), c.text);

    TRunOutcome outcome{3, 1, "", "", {}};
    outcome.Failed("b", "421 Bye");
    outcome.Failed("c", "553 No");
    EXPECT_EQ(outcome.Text("x"), "1 of 3 files sent: b failed (421 Bye)") << "the first failure is told";
}

}  // namespace
