/*
 * Answers the callbacks of a transfer run from the command line: text goes to the output streams,
 * and each question gets either a fixed answer at once or a terminal prompt whose reply a lambda
 * turns into the answer. Some of those lambdas hold this, so the host must outlive an open
 * question. The progress line shares the screen with the other output, so Say and the prompts
 * clear it before they write. What was refused and what was last told are kept in identityRefused_
 * and lastTold_; Finished reads both, so it comes after the run's other callbacks.
 */
#include "cli/command_line_host.h"

#include "cli/file_ending_line.h"
#include "cli/terminal.h"
#include "settings/encryption_settings.h"
#include "transfer/transfer_rate.h"

#include "platform/core/registry.h"

#include <ostream>

namespace cli {
namespace {

using transfer::ExistingFileAnswer;
using Choice = ExistingFileAnswer::Choice;

// The comma depends on the text so far and not on the position, so empty parts at the front leave
// no stray separator: "", "a", "b" gives "a, b".
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

bool IsHostKey(const transfer::PeerIdentity& identity) {
    return identity.kind == transfer::PeerIdentity::Kind::HostKey;
}

// A changed certificate is reported as changed alone, without its list of problems. Otherwise
// problems "expired" and "wrong host" end the line with "cannot be verified (expired, wrong
// host)".
std::string IdentityHeadline(const transfer::PeerIdentity& identity) {
    if (IsHostKey(identity))
        return identity.changed ? "THE HOST KEY OF " + identity.server + " HAS CHANGED"
                                : "the host key of " + identity.server + " is not known";
    if (identity.changed) return "THE CERTIFICATE OF " + identity.server + " HAS CHANGED";
    const std::string problems = identity.problems.empty() ? "" : " (" + Joined(identity.problems) + ")";
    return "the certificate of " + identity.server + " cannot be verified" + problems;
}

// Both forms end in a line break, which AskTrust relies on when it puts the next line or the
// question straight after them.
std::string IdentityDetails(const transfer::PeerIdentity& identity) {
    if (IsHostKey(identity)) return "  type: " + identity.keyType + "\n  fingerprint: " + identity.fingerprint + "\n";
    return "  subject: " + identity.subject + "\n  issuer: " + identity.issuer + "\n  valid from " +
           identity.validFrom + " until " + identity.validUntil + "\n  SHA-256 fingerprint: " + identity.fingerprint +
           "\n";
}

// "host:port" as the trusted certificates and host keys are kept: the port
// after the last colon.
void KeepTrusted(const transfer::PeerIdentity& identity) {
    // Searching from the end keeps a host that contains colons whole: "[::1]:990" splits into
    // "[::1]" and "990".
    const std::size_t colon = identity.server.rfind(':');
    // Without a port there is no key to store the fingerprint under; the yes still counts for this
    // run.
    if (colon == std::string::npos) return;
    const std::string host = identity.server.substr(0, colon), port = identity.server.substr(colon + 1);
    try {
        if (IsHostKey(identity))
            settings::TrustHostKey(host, port, identity.fingerprint);
        else
            settings::TrustFingerprint(host, port, identity.fingerprint);
    } catch (const platform::ERegistryException&) {
        // Trusted for this run only; the next one asks again.
    }
}

void KeepPlainLoginAgreed(const std::string& profile) {
    try {
        settings::RememberPlainFtpAgreed(profile);
    } catch (const platform::ERegistryException&) {
        // Agreed for this run only; the next one asks again.
    }
}

std::string ExistingFilePrompt(const transfer::ExistingFileQuestion& question) {
    std::string sizes = "here " + transfer::TransferRate::BytesText(static_cast<double>(question.localSize));
    // The server's size is optional; when it is unknown the prompt gives the local size alone.
    if (question.serverSize)
        sizes += ", there " + transfer::TransferRate::BytesText(static_cast<double>(*question.serverSize));
    const std::string keys = question.resumable ? "r/s/u" : "r/s";
    return question.shownName + " is on the server already (" + sizes + "). Replace, skip" +
           (question.resumable ? " or resume" : "") + "? [" + keys + ", capital for the rest of the run] ";
}

}  // namespace

// No value means the line was not understood, and AskExistingFileAgain then repeats the question.
// "s" skips one file, "S" skips this and the rest, "skip" is no answer.
std::optional<ExistingFileAnswer> ExistingFileReply(const std::string& line, bool resumable) {
    if (line.empty()) return ExistingFileAnswer{Choice::Replace, false};
    if (line.size() != 1) return std::nullopt;
    const char key = line.front();
    const bool forTheRest = key >= 'A' && key <= 'Z';
    // Capitals are folded by ASCII arithmetic, independent of the locale: 'S' is 'A' + 18 and
    // becomes 'a' + 18, which is 's'.
    switch (forTheRest ? static_cast<char>(key - 'A' + 'a') : key) {
        case 'r': return ExistingFileAnswer{Choice::Replace, forTheRest};
        case 's': return ExistingFileAnswer{Choice::Skip, forTheRest};
        case 'u':
            // Where resuming was not offered, "u" falls through to the end and counts as not
            // understood.
            if (resumable) return ExistingFileAnswer{Choice::Resume, forTheRest};
            break;
    }
    return std::nullopt;
}

// fileLines_ must read choices_.quiet, as the parameter has been moved from by then; this works
// because choices_ is declared before fileLines_ in the class. At most one of the progress line
// and the lines per file is in use, and --quiet turns off both.
CommandLineHost::CommandLineHost(HostChoices choices, HostOutputs outputs)
    : choices_(std::move(choices)), outputs_(outputs), fileLines_(outputs.progressFd < 0 && !choices_.quiet) {
    if (outputs_.progressFd >= 0 && !choices_.quiet) progress_ = std::make_unique<ProgressWriter>(outputs_.progressFd);
}

void CommandLineHost::Log(const std::string& line) {
    if (outputs_.log) outputs_.log->Line(line);
}

void CommandLineHost::Progress(const transfer::RunProgress& progress) {
    if (progress_) progress_->Show(progress);
}

void CommandLineHost::Status(const std::string&) {}

// Without the clearing, the text would run into the progress line. std::endl flushes, so lines on
// the two streams appear in the order they were said.
void CommandLineHost::Say(std::ostream& stream, const std::string& line) {
    if (progress_) progress_->Clear();
    stream << line << std::endl;
}

// lastTold_ keeps the bare text, without the program name, because Finished compares it with the
// outcome's failure.
void CommandLineHost::Tell(const std::string& failure) {
    lastTold_ = failure;
    Say(*outputs_.err, choices_.program + ": " + failure);
}

void CommandLineHost::FileEnded(const transfer::FileEnding& ending) {
    // A failure is told on standard error as it comes.
    const bool toldAlready = ending.fate == transfer::FileEnding::Fate::Failed && outputs_.out == outputs_.err;
    // The test behind toldAlready compares stream pointers, so it holds only when both outputs are
    // the same stream object.
    if (fileLines_ && !toldAlready) Say(*outputs_.out, FileEndingLine(ending));
}

ExitStatus CommandLineHost::Finished(const transfer::RunOutcome& outcome, const std::string& destination) {
    // Say clears too, but a run whose failure was told already may say nothing more here, and its
    // progress line would stay on the screen.
    if (progress_) progress_->Clear();
    if (!choices_.quiet) {
        // With lines per file, FileEnded has the skipped files to print; only the progress display
        // leaves them for the end. Files passed over are listed either way.
        if (!fileLines_)
            for (const std::string& name : outcome.skipped) Say(*outputs_.out, "skipped " + name);
        for (const transfer::FileNotSent& passed : outcome.passedOver)
            Say(*outputs_.out, "not sent " + passed.name + ": " + passed.reason);
    }
    using End = transfer::RunOutcome::End;
    const bool notConnected = outcome.end == End::NotConnected || outcome.end == End::NoDirectory;
    // Only the latest failure is remembered, so the outcome's failure is left out when it was the
    // last thing told and repeated when another came after it.
    if (notConnected && outcome.failure != lastTold_) Tell(outcome.failure);
    if (outcome.end == End::Cancelled) Tell("interrupted");
    // A run that ended before its first file has no outcome to tell; --quiet
    // tells only one that did not send everything.
    const bool quietlyDone = choices_.quiet && outcome.EverythingSent();
    // With --quiet, five files all sent print nothing, while four of five print the outcome. A
    // cancelled run can get this line after "interrupted".
    if (!notConnected && outcome.files > 0 && !quietlyDone) Say(*outputs_.out, outcome.Text(destination));
    return ExitStatusOf(outcome, identityRefused_);
}

void CommandLineHost::AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) {
    if (!outputs_.terminal) return answer(false);
    AskYesNo("The folder " + shownPath + " is not on the server. Make it?", std::move(answer));
}

void CommandLineHost::AskExistingFile(const transfer::ExistingFileQuestion& question,
                                      std::function<void(ExistingFileAnswer)> answer) {
    // The false limits the answer to this file, so it sets no rule for the rest of the run.
    if (!outputs_.terminal) return answer({Choice::Skip, false});
    if (progress_) progress_->Clear();
    AskExistingFileAgain(question, std::move(answer));
}

// Repeats itself from inside the reply until a line is understood or the terminal ends. The
// question is captured by value, since the caller's reference may be gone when the line arrives,
// and the answer function is copied for each new round.
void CommandLineHost::AskExistingFileAgain(const transfer::ExistingFileQuestion& question,
                                           std::function<void(ExistingFileAnswer)> answer) {
    outputs_.terminal->Ask(ExistingFilePrompt(question), false,
                           [this, question, answer = std::move(answer)](std::optional<std::string> line) {
                               if (!line) return answer({Choice::Skip, false});
                               if (auto reply = ExistingFileReply(*line, question.resumable)) return answer(*reply);
                               AskExistingFileAgain(question, answer);
                           });
}

void CommandLineHost::AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) {
    // Tell also records the failure, so Finished does not repeat it if the run ends with the same
    // text.
    Tell(failure);
    answer(true);
}

// Callers must have checked that there is a terminal, as it is used here without a test. Only "y",
// "Y" and "yes" agree; an empty line, "YES" and the end of the terminal all mean no.
void CommandLineHost::AskYesNo(const std::string& question, std::function<void(bool)> answer) {
    if (progress_) progress_->Clear();
    outputs_.terminal->Ask(question + " [y/N] ", false, [answer = std::move(answer)](std::optional<std::string> line) {
        const std::string reply = line.value_or(std::string());
        answer(reply == "y" || reply == "Y" || reply == "yes");
    });
}

void CommandLineHost::AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
    // A changed host key is never accepted, neither by --trust nor on the terminal.
    const bool refusedAlways = IsHostKey(identity) && identity.changed;
    // The fingerprint is compared as exact text, so a difference in letter case is no match. A
    // match is answered before the terminal is considered, and nothing is asked or stored.
    if (!refusedAlways && choices_.trustedFingerprint.has_value() &&
        *choices_.trustedFingerprint == identity.fingerprint)
        return answer(true);
    const std::string headline = IdentityHeadline(identity);
    if (!outputs_.terminal || refusedAlways) {
        // Set before the answer is given, so that Finished can report the refusal in the exit
        // status.
        identityRefused_ = true;
        Say(*outputs_.err, choices_.program + ": " + headline + "; refused\n" + IdentityDetails(identity) +
                               "  Give --trust=" + identity.fingerprint + " to accept it.");
        return answer(false);
    }
    if (progress_) progress_->Clear();
    outputs_.terminal->Write(headline + "\n" + IdentityDetails(identity));
    AskYesNo(IsHostKey(identity) ? "Trust this host key for this server?" : "Trust this certificate for this server?",
             [this, identity, answer = std::move(answer)](bool yes) {
                 // A yes sets the flag back to false, so it follows the latest identity decided on
                 // the terminal.
                 identityRefused_ = !yes;
                 if (yes) KeepTrusted(identity);
                 answer(yes);
             });
}

void CommandLineHost::AskPlainLogin(const std::string& server, std::function<void(bool)> answer) {
    if (choices_.plainLoginAgreed) return answer(true);
    const std::string headline = server + " offers no TLS: the password and the files would go unencrypted";
    if (!outputs_.terminal) {
        Say(*outputs_.err, choices_.program + ": " + headline + "; not logged in (--tls=off logs in without TLS)");
        return answer(false);
    }
    AskYesNo(headline + ". Log in without TLS?",
             [profile = choices_.profileName, answer = std::move(answer)](bool yes) {
                 // A destination given as a URL has no profile name; its yes is not stored and
                 // holds for this log-in only.
                 if (yes && !profile.empty()) KeepPlainLoginAgreed(profile);
                 answer(yes);
             });
}

}  // namespace cli
