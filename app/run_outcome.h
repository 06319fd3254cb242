#pragma once

#include <string>

namespace app {

// How a run over the file list ended, told in one line: "6 files sent to
// home server", "5 of 6 files sent: c.bin failed (553 Permission denied)".
struct TRunOutcome {
    int files = 0;  // the files the run was to send
    int sent = 0;
    // The first file that failed and why; empty when none did.
    std::string failedName;
    std::string failedReason;

    void Failed(const std::string& name, const std::string& reason);
    // `destination` names the server: the profile's name.
    std::string Text(const std::string& destination) const;
};

}  // namespace app
