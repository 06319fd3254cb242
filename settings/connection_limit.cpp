/*
 * Learns how many simultaneous connections a server accepts and keeps that number with the
 * profile. ConnectionsToAsk and LimitAfterRun are pure calculations that take the clock as an
 * argument; LearnConnectionLimit wraps the second between a read and a write of the registry.
 */
#include "settings/connection_limit.h"

#include "platform/core/registry.h"
#include "settings/global_settings.h"
#include "settings/registry_layout.h"

#include <algorithm>

namespace settings {

namespace ly = layout;

// With options 5 and a limit of 3, this gives 3 within the first day after the refusal and 4 from
// then on. The upper bound is at least 1 because std::clamp needs its bounds in order even when
// options is 0.
int ConnectionsToAsk(int options, const std::optional<TConnectionLimit>& limit, std::int64_t now) {
    if (!limit) return options;
    const bool trial = now - limit->refusedAt >= kConnectionLimitTrialSeconds;
    return std::clamp(limit->connections + (trial ? 1 : 0), 1, std::max(1, options));
}

std::optional<TConnectionLimit> LimitAfterRun(const std::optional<TConnectionLimit>& limit, int tried, int refused,
                                              std::int64_t now) {
    // Five tried and two refused gives 3; when all are refused the limit is still 1, so a later
    // run can connect.
    if (refused > 0) return TConnectionLimit{std::max(1, tried - refused), now};
    // A run that stayed within the limit shows nothing new about the server.
    if (!limit || tried <= limit->connections) return limit;
    return TConnectionLimit{tried, limit->refusedAt};
}

std::optional<TConnectionLimit> StoredConnectionLimit(const std::string& profile) {
    const auto path = ly::ProfileKeyPath(profile);
    platform::TRegistry key;
    if (!path || profile.empty() || !key.OpenKey(*path, false) || !key.ValueExists(ly::kConnectionLimit))
        return std::nullopt;
    TConnectionLimit limit;
    // Clamped while still unsigned, so a huge stored number becomes the highest allowed count
    // instead of a negative int, and 0 becomes 1.
    limit.connections =
        static_cast<int>(std::clamp<std::uint32_t>(key.ReadInteger(ly::kConnectionLimit), 1, kConnectionsHighest));
    // Without a stored time refusedAt stays 0, which makes a trial due at once.
    if (key.ValueExists(ly::kConnectionLimitTime)) limit.refusedAt = key.ReadInteger(ly::kConnectionLimitTime);
    return limit;
}

void StoreConnectionLimit(const std::string& profile, const TConnectionLimit& limit) {
    const auto path = ly::ProfileKeyPath(profile);
    platform::TRegistry key;
    if (!path || profile.empty() || !key.OpenKey(*path, false)) return;
    key.WriteInteger(ly::kConnectionLimit, static_cast<std::uint32_t>(limit.connections));
    key.WriteInteger(ly::kConnectionLimitTime, static_cast<std::uint32_t>(limit.refusedAt));
}

void LearnConnectionLimit(const std::string& profile, int tried, int refused, std::int64_t now) {
    const std::optional<TConnectionLimit> before = StoredConnectionLimit(profile);
    const std::optional<TConnectionLimit> after = LimitAfterRun(before, tried, refused, now);
    // Skipping an unchanged limit spares a registry write after most ordinary runs.
    if (after && after != before) StoreConnectionLimit(profile, *after);
}

}  // namespace settings
