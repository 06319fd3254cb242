#pragma once

// What a profile's server allowed of several connections at once, learned by
// the runs: the number that logged in when the server refused one more, and
// when it refused. Kept in the profile's key ("connectionlimit",
// "connectionlimittime"); absent values are no limit. The reading and
// writing functions use the settings file at once; a failure of the file
// raises platform::ERegistryException.

#include <cstdint>
#include <optional>
#include <string>

namespace settings {

struct TConnectionLimit {
    int connections = 1;
    std::int64_t refusedAt = 0;  // seconds since the epoch

    bool operator==(const TConnectionLimit&) const = default;
};

// How long a limit holds before a run tries one connection more.
inline constexpr std::int64_t kConnectionLimitTrialSeconds = 24 * 60 * 60;

// The connections a run asks for: the options' number, at most the limit,
// or the limit and one more once a day has passed since the refusal.
int ConnectionsToAsk(int options, const std::optional<TConnectionLimit>& limit, std::int64_t now);

// The limit after a run that tried `tried` connections, of which `refused`
// were refused: a refusal sets it to those that logged in, at `now`; a run
// without a refusal above the limit raises it to `tried`, keeping the time
// of the refusal so that the next run tries one more again.
std::optional<TConnectionLimit> LimitAfterRun(const std::optional<TConnectionLimit>& limit, int tried, int refused,
                                              std::int64_t now);

// The stored limit after a run to `profile` as LimitAfterRun makes it,
// written where it changed (and where the profile has a key).
void LearnConnectionLimit(const std::string& profile, int tried, int refused, std::int64_t now);

// Nothing for a profile without a stored limit (or without a key).
std::optional<TConnectionLimit> StoredConnectionLimit(const std::string& profile);
// Writes the limit where the profile has a key; a profile not saved yet
// keeps none.
void StoreConnectionLimit(const std::string& profile, const TConnectionLimit& limit);

}  // namespace settings
