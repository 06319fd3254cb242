#include "settings/connection_limit.h"

#include "tests/platform/core/temporary_config_home.h"

#include <gtest/gtest.h>

namespace {

using settings::TConnectionLimit;
using Limit = std::optional<TConnectionLimit>;
constexpr std::int64_t kRefused = 1'800'000'000;
constexpr std::int64_t kDay = settings::kConnectionLimitTrialSeconds;

// The options' number, bounded by the limit; a day after the refusal one more.
TEST(ConnectionLimit, ARunAsksAtMostTheLimitAndOneMoreAfterADay) {
    const struct {
        int options;
        Limit limit;
        std::int64_t now;
        int asked;
    } cases[] = {
        {3, std::nullopt, kRefused, 3},
        {3, TConnectionLimit{2, kRefused}, kRefused + 60, 2},
        {3, TConnectionLimit{2, kRefused}, kRefused + kDay - 1, 2},
        {3, TConnectionLimit{2, kRefused}, kRefused + kDay, 3},
        {5, TConnectionLimit{2, kRefused}, kRefused + 3 * kDay, 3},
        {1, TConnectionLimit{2, kRefused}, kRefused, 1},
        {3, TConnectionLimit{3, kRefused}, kRefused + kDay, 3},
        {3, TConnectionLimit{1, kRefused}, kRefused - 5, 1},  // a clock set back: still the limit
    };
    for (const auto& each : cases)
        EXPECT_EQ(settings::ConnectionsToAsk(each.options, each.limit, each.now), each.asked)
            << each.options << " asked, now " << each.now;
}

// A refusal sets the limit to those that logged in; a run above the limit
// without one raises it; anything else leaves it as it was.
TEST(ConnectionLimit, ARefusalSetsTheLimitAndARunAboveItRaisesIt) {
    const std::int64_t now = kRefused + 2 * kDay;
    const struct {
        Limit before;
        int tried, refused;
        Limit after;
    } cases[] = {
        {std::nullopt, 3, 1, TConnectionLimit{2, now}},
        {std::nullopt, 3, 2, TConnectionLimit{1, now}},
        {std::nullopt, 3, 0, std::nullopt},
        {TConnectionLimit{2, kRefused}, 3, 1, TConnectionLimit{2, now}},
        {TConnectionLimit{2, kRefused}, 3, 0, TConnectionLimit{3, kRefused}},
        {TConnectionLimit{2, kRefused}, 2, 0, TConnectionLimit{2, kRefused}},
        {TConnectionLimit{2, kRefused}, 1, 0, TConnectionLimit{2, kRefused}},
    };
    for (const auto& each : cases) {
        EXPECT_TRUE(settings::LimitAfterRun(each.before, each.tried, each.refused, now) == each.after)
            << each.tried << " tried, " << each.refused << " refused";
    }
}

// Kept in the profile's key as two dwords; a profile without a key, or a
// key without the values, has no limit, and a profile not saved gets no key.
TEST(ConnectionLimit, IsKeptInTheProfilesKeyOnly) {
    testsupport::TemporaryConfigHome home;
    testsupport::TemporaryConfigHome::WriteFile(
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Home]\n"
        "\"address\"=\"ftp.example.org\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Wide]\n"
        "\"connectionlimit\"=dword:0000ffff\n");
    EXPECT_FALSE(settings::StoredConnectionLimit("Home"));
    EXPECT_FALSE(settings::StoredConnectionLimit("nowhere"));
    EXPECT_EQ(settings::StoredConnectionLimit("wide")->connections, 10);
    EXPECT_EQ(settings::StoredConnectionLimit("wide")->refusedAt, 0);

    settings::StoreConnectionLimit("home", {2, kRefused});
    settings::StoreConnectionLimit("nowhere", {1, kRefused});
    EXPECT_EQ(testsupport::TemporaryConfigHome::FileText(),
              "REGEDIT4\n\n"
              "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Home]\n"
              "\"address\"=\"ftp.example.org\"\n"
              "\"connectionlimit\"=dword:00000002\n"
              "\"connectionlimittime\"=dword:6b49d200\n\n"
              "[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\Wide]\n"
              "\"connectionlimit\"=dword:0000ffff\n");
    const Limit stored = settings::StoredConnectionLimit("Home");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->connections, 2);
    EXPECT_EQ(stored->refusedAt, kRefused);
}

}  // namespace
