/*
 * Turns a preview's outcome into text and an exit status. ReportPreview first settles the cases
 * that end the report early, each with a line on the error stream; otherwise it writes one line
 * per entry, unless quiet, and then a summary to the output stream. The summary counts the entries
 * by action, with kCounted giving the order and the words.
 */
#include "cli/preview_report.h"

#include "transfer/delivery_check.h"
#include "transfer/shown_name.h"

#include <map>
#include <ostream>
#include <utility>

namespace cli {
namespace {

using Action = transfer::PreviewEntry::Action;

std::string Bytes(std::int64_t size) {
    return transfer::GroupedNumber(size) + " bytes";
}

std::string Because(const std::string& reason) {
    return reason.empty() ? std::string() : ": " + reason;
}

// The summary's words for each action that is counted, in its order.
constexpr std::pair<Action, const char*> kCounted[] = {
    {Action::Send, "to send"},     {Action::Replace, "to replace"},    {Action::Resume, "to resume"},
    {Action::Ask, "to ask about"}, {Action::PassOver, "to pass over"}, {Action::Fail, "to fail"},
};

std::string Summary(const transfer::PreviewOutcome& outcome, const std::string& destination) {
    std::map<Action, int> counts;
    for (const transfer::PreviewEntry& entry : outcome.entries) ++counts[entry.action];
    std::string parts;
    // Two files to send and one to fail give "2 to send, 1 to fail". MakeFolder is not in
    // kCounted, so a preview that holds nothing but folders to make is summed up as nothing to
    // send.
    for (const auto& [action, words] : kCounted)
        if (counts[action] > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(counts[action]) + " " + words;
    if (parts.empty()) return "dry run: nothing to send to " + destination;
    return "dry run, nothing sent: " + parts + ", to " + destination;
}

}  // namespace

std::string PreviewLine(const transfer::PreviewEntry& entry) {
    const std::string& name = entry.shownName;
    switch (entry.action) {
        case Action::Send:
            // Without a reason the file is called new, as in "(1,234 bytes, new)"; with one, the
            // bracket closes after the size and the reason follows a colon.
            return "would send " + name + " (" + Bytes(entry.size) + (entry.reason.empty() ? ", new)" : ")") +
                   Because(entry.reason);
        case Action::Replace: return "would replace " + name + " (" + Bytes(entry.size) + ")" + Because(entry.reason);
        case Action::Resume:
            return "would resume " + name + " from byte " + transfer::GroupedNumber(entry.from) + " of " +
                   transfer::GroupedNumber(entry.size);
        case Action::Ask: return "would ask about " + name + " (" + Bytes(entry.size) + "): it exists on the server";
        case Action::PassOver: return "would pass over " + name + Because(entry.reason);
        case Action::MakeFolder: return "would make the folder " + name + Because(entry.reason);
        // Leaves the switch, so that the return below also serves a value that none of the cases
        // names.
        case Action::Fail: break;
    }
    return "would fail " + name + Because(entry.reason);
}

ExitStatus ReportPreview(const transfer::PreviewOutcome& outcome, const PreviewReporting& reporting, std::ostream& out,
                         std::ostream& err) {
    using End = transfer::PreviewOutcome::End;
    const auto tell = [&](const std::string& line) { err << reporting.program << ": " << line << std::endl; };
    if (outcome.end == End::Cancelled) {
        tell("interrupted");
        return ExitStatus::SomeFailed;
    }
    if (outcome.end == End::NotConnected) {
        tell(outcome.failure);
        // The refusal may be known to the host or to the preview itself; either one is enough to
        // tell it from a failed connection or log-in.
        return reporting.identityRefused || outcome.loginIdentityRefused ? ExitStatus::CertificateRefused
                                                                         : ExitStatus::NotLoggedIn;
    }
    const std::string folder = transfer::ShownName(reporting.remoteDirectory);
    // Tested before anything goes to `out`, so this end leaves standard output empty.
    if (outcome.directoryMissing && !reporting.terminal) {
        tell("the folder " + folder +
             " is not on the server, and without a terminal to ask a run makes none: it would end there");
        return ExitStatus::NotLoggedIn;
    }
    if (!reporting.quiet) {
        if (outcome.directoryMissing) out << "would ask to make the folder " << folder << ", and then:\n";
        for (const transfer::PreviewEntry& entry : outcome.entries) out << PreviewLine(entry) << '\n';
    }
    // Printed with --quiet too; the flush also sends out the entry lines before it.
    out << Summary(outcome, reporting.destination) << std::endl;
    // Entries that would fail do not change the status, which says only that the preview was made.
    return ExitStatus::AllSent;
}

}  // namespace cli
