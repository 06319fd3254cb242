/*
 * Checks how a transfer's speed and time left become text, feeding byte counts and millisecond
 * times by hand so that no real clock is involved.
 */
#include "transfer/transfer_rate.h"

#include <gtest/gtest.h>

namespace {

using transfer::TransferRate;

TEST(TransferRate, SpeedAndDurationTexts) {
    EXPECT_EQ(TransferRate::SpeedText(0), "0 B/s");
    EXPECT_EQ(TransferRate::SpeedText(999), "999 B/s");
    EXPECT_EQ(TransferRate::SpeedText(12'500), "12.5 kB/s");
    EXPECT_EQ(TransferRate::SpeedText(2'400'000), "2.4 MB/s");
    // Gigabytes keep two decimals where kB and MB keep one.
    EXPECT_EQ(TransferRate::SpeedText(1.5e9), "1.50 GB/s");
    EXPECT_EQ(TransferRate::DurationText(0), "0:00");
    EXPECT_EQ(TransferRate::DurationText(42), "0:42");
    EXPECT_EQ(TransferRate::DurationText(725), "12:05");
    // 3723 = 3600 + 2 * 60 + 3; minutes gain a leading zero once hours are shown.
    EXPECT_EQ(TransferRate::DurationText(3723), "1:02:03");
}

TEST(TransferRate, TimeLeftFollowsTheSpeedAndIgnoresCloseSamples) {
    TransferRate rate;
    EXPECT_EQ(rate.Text(), "") << "no file";
    rate.Start(10'000'000, 0, 1000);
    rate.Sample(100'000, 1100);
    EXPECT_EQ(rate.Text(), "") << "a tenth of a second says nothing yet";
    rate.Sample(1'000'000, 2000);
    // 1,000,000 bytes in the second since Start leave 9,000,000, so nine seconds.
    EXPECT_EQ(rate.Text(), "1.0 MB/s, 0:09 left");
    rate.Sample(1'000'000, 3500);  // stalled for 1.5 s: the speed halves, smoothed
    EXPECT_EQ(rate.Text(), "500.0 kB/s, 0:18 left");
    rate.Sample(1'000'000, 6500);  // stalled for longer than the smoothing
    // At zero speed no time left can be worked out, so only the speed remains.
    EXPECT_EQ(rate.Text(), "0 B/s");
    rate.Stop();
    EXPECT_EQ(rate.Text(), "");
}

TEST(TransferRate, AResumedFileCountsOnlyWhatThisAttemptSent) {
    TransferRate rate;
    // The 2,000,000 bytes already there must not count as speed: 500,000 came in one second, and
    // 500,000 remain.
    rate.Start(3'000'000, 2'000'000, 0);
    rate.Sample(2'500'000, 1000);
    EXPECT_EQ(rate.Text(), "500.0 kB/s, 0:01 left");
}

}  // namespace
