#pragma once

// `dravik send [OPTIONS] DESTINATION PATH...` from its arguments to its exit
// status: the arguments read, DESTINATION resolved against the saved
// profiles, the saved options applied under the options given, the --log
// file opened, the password fetched, and the run started with the command
// line as its host. Needs a QCoreApplication (no window, no display) and runs
// its event loop until the run has ended. With --dry-run the run's preview
// (transfer/send_preview.h) goes in its place over the same store, and its
// report (preview_report.h) ends the command. The first Ctrl+C (or SIGTERM,
// SIGHUP) cancels the run, which then ends as cancelled (status 1) with its
// outcome told; one before the run has started ends the command with status 3.

#include "cli/command_line_host.h"
#include "cli/exit_status.h"
#include "cli/send_plan.h"
#include "cli/terminal.h"
#include "settings/password_keyring.h"
#include "transfer/send_preview.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// What the run is started with; `ended` is called once, from the event loop,
// with the run's outcome.
struct RunStart {
    const SendPlan& plan;
    const std::optional<std::string>& password;  // nothing only over SFTP, which asks when it must
    CommandLineHost& host;
    Terminal* terminal;  // the controlling terminal, or nothing
    std::function<void(const transfer::RunOutcome&)> ended;
};
// A run once started, held by the command until the run has ended.
class StartedRun {
public:
    virtual ~StartedRun() = default;
    // Ends the run as soon as it can; `ended` follows with its outcome.
    virtual void Cancel() = 0;
};
// Starts the run; nothing when it ended at once.
using RunStarter = std::function<std::unique_ptr<StartedRun>(RunStart start)>;

// What a preview (--dry-run) is started with; `ended` is called once, from
// the event loop, with its outcome.
struct PreviewStart {
    const SendPlan& plan;
    const std::optional<std::string>& password;
    CommandLineHost& host;
    Terminal* terminal;
    std::function<void(const transfer::PreviewOutcome&)> ended;
};

// Where the command talks to: the process's own streams, or a test's.
struct CommandEnvironment {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    int standardInput = 0;
    int progressFd = -1;                 // a terminal for the progress line, or -1
    std::unique_ptr<Terminal> terminal;  // the controlling terminal, or nothing
    std::unique_ptr<settings::TPasswordKeyring> keyring;
};

// Standard output and error, standard input, the progress line on standard
// error when that is a terminal, the controlling terminal and the desktop's keyring.
CommandEnvironment ProcessEnvironment();

// arguments are those after "send". Returns the exit status.
int RunSendCommand(const std::vector<std::string>& arguments, CommandEnvironment environment,
                   const RunStarter& startRun);

// The same for arguments already read (`dravik resume` names the stopped
// run's profile as their destination); `program` ("dravik resume") starts
// the lines told on standard error.
int RunSend(const SendArguments& arguments, CommandEnvironment environment, const RunStarter& startRun,
            const std::string& program);

}  // namespace cli
