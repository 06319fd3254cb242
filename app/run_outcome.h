#pragma once

#include <string>
#include <vector>

namespace app {

// How a run over the file list ended, told in one line: "6 files sent to
// home server", "5 files sent, 1 skipped (c.bin), to home server", "5 of 6
// files sent: c.bin failed (553 Permission denied)". A skipped file (the
// server has it and the user chose to keep that) is neither sent nor failed.
struct TRunOutcome {
    int files = 0;  // the files the run was to send
    int sent = 0;
    // The first file that failed and why; empty when none did.
    std::string failedName;
    std::string failedReason;
    std::vector<std::string> skippedNames;  // in the run's order

    void Failed(const std::string& name, const std::string& reason);
    void Skipped(const std::string& name);
    // `destination` names the server: the profile's name.
    std::string Text(const std::string& destination) const;
    // "1 file skipped" after `lead`; empty when none was.
    std::string SkippedText(const std::string& lead) const;
};

}  // namespace app
