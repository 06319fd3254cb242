/*
 * Collects what became of a run's files and puts it into one line of text. Failed and Skipped
 * record names as the run goes on; Text and SkippedText only read them, together with the counts
 * kept in the struct.
 */
#include "app/run_outcome.h"

namespace app {
namespace {

// The outcome names this many skipped files, then "…".
constexpr std::size_t kSkippedNamesShown = 3;

std::string Files(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Four names a, b, c and d give "4 skipped (a, b, c, …)": the count covers them all, the list
// stops at three.
std::string SkippedList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kSkippedNamesShown; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > kSkippedNamesShown) list += ", \u2026";
    return std::to_string(names.size()) + " skipped (" + list + ")";
}

}  // namespace

void TRunOutcome::Failed(const std::string& name, const std::string& reason) {
    // Later failures are dropped, so name and reason stay those of the first.
    if (!failedName.empty()) return;
    failedName = name;
    failedReason = reason;
}

void TRunOutcome::Skipped(const std::string& name) {
    skippedNames.push_back(name);
}

std::string TRunOutcome::Text(const std::string& destination) const {
    const int skipped = static_cast<int>(skippedNames.size());
    const std::string skips = skipped > 0 ? ", " + SkippedList(skippedNames) : std::string();
    // Skipped files count as dealt with: 2 sent and 1 skipped of 3 takes this branch, and only
    // here is the destination named.
    if (sent + skipped == files)
        return Files(sent) + " sent" + skips + (skips.empty() ? " to " : ", to ") + destination;
    std::string text = std::to_string(sent) + " of " + Files(files) + " sent" + skips;
    if (!failedName.empty()) {
        text += ": " + failedName + " failed";
        if (!failedReason.empty()) text += " (" + failedReason + ")";
    }
    return text;
}

std::string TRunOutcome::SkippedText(const std::string& lead) const {
    return skippedNames.empty() ? std::string() : lead + Files(skippedNames.size()) + " skipped";
}

}  // namespace app
