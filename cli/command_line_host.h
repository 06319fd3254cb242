#pragma once

// The command line as the run's host: the dialogue goes to the --log file,
// progress to a terminal as one line rewritten in place, each failure to
// standard error as it happens, and the outcome to standard output; a
// cancelled run says "interrupted". Without the progress line (standard
// error no terminal) each file's fate has a line of its own on standard
// output as it is known (file_ending_line.h; a failed one only where that is
// not standard error, which tells it already), and at the end a line per
// file not sent; with it, at the end a line per file skipped or not sent.
// --quiet leaves out the lines per file. The questions go to the controlling terminal, or, without
// one, get the answer a script needs:
//   - the run's folder cannot be entered: make it? Asked on a terminal;
//     otherwise no, and the run ends without its folder;
//   - a file on the server already (asked only where a terminal can answer):
//     replace, skip or resume, once or for the rest of the run; skip when the
//     terminal ends;
//   - try the rest after a file failed for good: always yes, the failure is
//     in the exit status;
//   - a certificate that did not verify: yes when its fingerprint is the one
//     --trust gave; else, on a terminal, shown and asked (a yes is kept for
//     the server, as the window keeps it); else refused, its SHA-256
//     fingerprint printed;
//   - an SFTP server's host key that is not known: the same, by its
//     "SHA256:…" fingerprint, a yes kept under TrustedHostKeys; a changed host
//     key is always refused (status 4);
//   - a log-in without TLS: yes when the profile agreed once; else asked on a
//     terminal (a yes is kept for a saved profile); else refused, with a line
//     saying that --tls=off allows it.
// The run's status texts are not shown: the progress line says more.

#include "cli/dialogue_log.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "transfer/run_host.h"
#include "transfer/run_outcome.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace cli {

class Terminal;

struct HostChoices {
    bool quiet = false;
    std::optional<std::string> trustedFingerprint;  // --trust
    bool plainLoginAgreed = false;
    std::string profileName;              // a saved profile keeps a yes to a log-in without TLS; empty for a URL
    std::string program = "dravik send";  // what the lines on standard error start with
};

struct HostOutputs {
    Terminal* terminal = nullptr;  // the controlling terminal, or nothing
    int progressFd = -1;           // a terminal that shows the progress line, or -1
    DialogueLog* log = nullptr;    // --log, or nothing
    std::ostream* out = nullptr;   // the outcome, the files skipped and not sent
    std::ostream* err = nullptr;   // failures and refusals
};

class CommandLineHost final : public transfer::RunHost {
public:
    CommandLineHost(HostChoices choices, HostOutputs outputs);

    void Log(const std::string& line) override;
    void Progress(const transfer::RunProgress& progress) override;
    void Status(const std::string& text) override;
    void Tell(const std::string& failure) override;
    void FileEnded(const transfer::FileEnding& ending) override;

    void AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) override;
    void AskExistingFile(const transfer::ExistingFileQuestion& question,
                         std::function<void(transfer::ExistingFileAnswer)> answer) override;
    void AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) override;
    void AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) override;
    void AskPlainLogin(const std::string& server, std::function<void(bool)> answer) override;

    // Tells how the run ended (`destination` names the server) and gives the
    // exit status that says it.
    ExitStatus Finished(const transfer::RunOutcome& outcome, const std::string& destination);

    // A certificate or host key was refused (by the person or for want of one to ask).
    bool IdentityRefused() const { return identityRefused_; }

private:
    void Say(std::ostream& stream, const std::string& line);
    void AskExistingFileAgain(const transfer::ExistingFileQuestion& question,
                              std::function<void(transfer::ExistingFileAnswer)> answer);
    void AskYesNo(const std::string& question, std::function<void(bool)> answer);

    HostChoices choices_;
    HostOutputs outputs_;
    std::unique_ptr<ProgressWriter> progress_;
    const bool fileLines_;  // a line per file as its fate is known
    bool identityRefused_ = false;
    std::string lastTold_;  // the outcome's failure is not told twice
};

// The answer a terminal line gives to the existing-file question: "r", "s"
// and (where offered) "u" for one file, the capital for the rest of the run,
// the empty line Replace; nothing for any other line.
std::optional<transfer::ExistingFileAnswer> ExistingFileReply(const std::string& line, bool resumable);

}  // namespace cli
