/*
 * Words one line per file from its fate; for a sent file it names the strongest check that the
 * server confirmed.
 */
#include "cli/file_ending_line.h"

#include "transfer/delivery_check.h"

namespace cli {
namespace {

std::string Confirmed(const transfer::Confirmation& confirmation) {
    const std::string bytes = transfer::GroupedNumber(confirmation.size) + " bytes";
    // The hash is tested first, so a file with both a hash and a confirmed size mentions the hash.
    // With neither, the size is still given, as "not checked".
    if (!confirmation.hash.empty()) return bytes + ", " + confirmation.hash + " confirmed by the server";
    if (confirmation.sizeConfirmed) return bytes + " confirmed by the server";
    return bytes + ", not checked";
}

}  // namespace

std::string FileEndingLine(const transfer::FileEnding& ending) {
    using Fate = transfer::FileEnding::Fate;
    switch (ending.fate) {
        case Fate::Skipped: return "skipped " + ending.shownName + ": " + ending.reason;
        case Fate::Failed: return "failed " + ending.shownName + ": " + ending.reason;
        case Fate::Sent: break;
    }
    return "sent " + ending.shownName + " (" + Confirmed(ending.confirmation) + ")";
}

}  // namespace cli
