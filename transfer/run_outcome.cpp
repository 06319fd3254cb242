/*
 * Records the files a run did not send and words the finished outcome for the user. The recording
 * methods only append, so `files` and `sent` must be set elsewhere before a text is asked for.
 * Both texts return `failure` unchanged when the run never got into its directory; otherwise they
 * choose between a short success line and a full account, which the status text takes from the
 * other one.
 */
#include "transfer/run_outcome.h"

#include <cctype>

namespace transfer {
namespace {

// The outcome names this many skipped files, then "…".
constexpr std::size_t kSkippedNamesShown = 3;

std::string Files(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string SkippedList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kSkippedNamesShown; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > kSkippedNamesShown) list += ", \u2026";
    return std::to_string(names.size()) + " skipped (" + list + ")";
}

// "Permission denied." as it reads after a name: "permission denied". A
// word in capitals ("SHA-256", "TLS") keeps them.
std::string AfterAName(std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    // The second letter decides: "Login" becomes "login", while "TLS" and "A file" keep their
    // capital.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// Each entry brings its own "; ", so the list can follow any text and is empty for no files.
std::string NotSentList(const std::vector<FileNotSent>& files) {
    std::string list;
    for (const FileNotSent& file : files)
        list += "; " + file.name + (file.reason.empty() ? std::string() : ": " + AfterAName(file.reason));
    return list;
}

}  // namespace

void RunOutcome::Failed(const std::string& name, const std::string& reason) {
    failed.push_back({name, reason});
}

void RunOutcome::PassedOver(const std::string& name, const std::string& reason) {
    passedOver.push_back({name, reason});
}

void RunOutcome::Skipped(const std::string& name) {
    skipped.push_back(name);
}

std::string RunOutcome::Text(const std::string& destination) const {
    if (end == End::NotConnected || end == End::NoDirectory) return failure;
    const std::string skips = skipped.empty() ? std::string() : ", " + SkippedList(skipped);
    // Skipped files do not spoil success, but the counts must add up: 5 sent and 1 skipped pass
    // for 6 files, while 7 gives "5 of 7 files sent".
    if (EverythingSent() && sent + static_cast<int>(skipped.size()) == files)
        return Files(static_cast<std::size_t>(sent)) + " sent" + skips + (skips.empty() ? " to " : ", to ") +
               destination;
    return std::to_string(sent) + " of " + Files(static_cast<std::size_t>(files)) + " sent" + skips +
           NotSentList(failed) + NotSentList(passedOver);
}

std::string RunOutcome::StatusText() const {
    if (end == End::NotConnected || end == End::NoDirectory) return failure;
    if (EverythingSent() && sent + static_cast<int>(skipped.size()) == files)
        return "File transfer completed" +
               (skipped.empty() ? std::string() : ", " + Files(skipped.size()) + " skipped");
    // No destination is needed: the test above has ruled out the form that names it.
    const std::string summary = Text({});
    return end == End::Completed ? summary : "File transfer aborted; " + summary;
}

}  // namespace transfer
