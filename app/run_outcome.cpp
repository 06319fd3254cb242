#include "app/run_outcome.h"

namespace app {

void TRunOutcome::Failed(const std::string& name, const std::string& reason) {
    if (!failedName.empty()) return;
    failedName = name;
    failedReason = reason;
}

std::string TRunOutcome::Text(const std::string& destination) const {
    const std::string count = std::to_string(files) + (files == 1 ? " file" : " files");
    if (sent == files) return count + " sent to " + destination;
    std::string text = std::to_string(sent) + " of " + count + " sent";
    if (!failedName.empty()) {
        text += ": " + failedName + " failed";
        if (!failedReason.empty()) text += " (" + failedReason + ")";
    }
    return text;
}

}  // namespace app
