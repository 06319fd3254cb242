/*
 * Drives one send from its parsed arguments to an exit status inside Qt's event loop. Control
 * passes from step to step by callback: the settings are read and a plan made, the password is
 * fetched, and its answer starts either the run or the preview, whose outcome gives the status.
 * The object holding plan, password, host and log lives on RunSend's stack while the loop runs, so
 * the callbacks can refer to its members. Finish stores the status and leaves the loop, so each
 * path has to lead to it in the end.
 */
#include "cli/send_command.h"

#include "cli/ftp_connection.h"
#include "cli/interruption.h"
#include "cli/password_source.h"
#include "cli/preview_report.h"
#include "cli/terminal.h"
#include "cli/upload_start.h"

#include "links/web_links.h"
#include "platform/core/registry.h"
#include "settings/options_store.h"
#include "settings/profile_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <unistd.h>

namespace cli {
namespace {

constexpr const char* kSend = "dravik send";

// A free function because RunSendCommand needs it before there is a SendCommand. The hint repeats
// the program name of the first line, so a mistake under "dravik resume" points to that command's
// own help.
ExitStatus TellMistake(std::ostream& err, const std::string& program, const std::string& text) {
    err << program << ": " << text << "\nTry '" << program << " --help' for more information." << std::endl;
    return ExitStatus::BadUsage;
}

// What the settings file gives the command.
struct Saved {
    DestinationLookup destination;
    settings::TGlobalSettings options;
    settings::TExtensionList ascii;
    std::string emailAddress;
    std::optional<std::string> problem;  // a damaged file moved aside: told, and the defaults used
};

// Prepare turns an ERegistryException from here into a mistake. A damaged file that was moved
// aside comes back in `problem` instead, and the command goes on.
Saved ReadSaved(const std::string& destination) {
    platform::TRegistry registry;
    Saved saved;
    saved.destination = ResolveDestination(destination, registry);
    settings::ReadOptions(registry, saved.options, saved.ascii);
    if (const std::optional<settings::THostsKey> hosts = settings::ReadHostsKey(registry))
        saved.emailAddress = hosts->emailAddress.value_or(std::string());
    saved.problem = registry.ReadProblem();
    return saved;
}

class SendCommand {
public:
    SendCommand(CommandEnvironment environment, const RunStarter& startRun, std::string program)
        : env_(std::move(environment)), startRun_(startRun), program_(std::move(program)) {}

    // Ends the event loop with the exit status, once.
    void Start(const SendArguments& arguments) {
        if (const std::optional<ExitStatus> mistaken = Prepare(arguments)) return Finish(*mistaken);
        // Set up before the password is asked for, so that an interrupt during that wait reaches
        // Interrupted.
        interruption_ = std::make_unique<Interruption>([this] { Interrupted(); });
        FetchPassword(plan_, destination_, {env_.standardInput, env_.terminal.get(), env_.keyring.get(), emailAddress_},
                      [this](PasswordAnswer answer) { PasswordFetched(std::move(answer)); });
    }

    int Status() const { return status_; }

private:
    ExitStatus Mistake(const std::string& text) { return TellMistake(*env_.err, program_, text); }
    void Say(const std::string& line) { *env_.err << program_ << ": " << line << std::endl; }

    // The destination, the plan and the log file; the status of a mistake.
    std::optional<ExitStatus> Prepare(const SendArguments& arguments) {
        Saved saved;
        try {
            saved = ReadSaved(arguments.destination);
        } catch (const platform::ERegistryException& error) {
            return Mistake(std::string("the settings file cannot be read: ") + error.what());
        }
        // Told before the lookup is judged: with the defaults in use a saved profile's name may no
        // longer resolve, and this line then says why.
        if (saved.problem) Say(*saved.problem);
        if (!saved.destination.destination) return Mistake(saved.destination.mistake);
        destination_ = std::move(*saved.destination.destination);
        emailAddress_ = saved.emailAddress;

        SendPlanning planning = PlanSend(arguments, destination_, saved.options, saved.ascii, env_.terminal != nullptr);
        if (!planning.plan) return Mistake(planning.mistake);
        plan_ = std::move(*planning.plan);
        // The client is made only to hear its mistake and is dropped at the end of the if, so the
        // user learns of it before being asked for a password.
        if (plan_.connection.protocol == settings::TProtocol::Ftp)
            if (FtpClientMaking client = MakeFtpClient(plan_.connection, {}); !client.client)
                return Mistake(client.mistake);
        // Opened last, so that a mistake found above leaves no log file opened.
        if (plan_.logFile) {
            DialogueLog::Opening opening = DialogueLog::Open(*plan_.logFile);
            if (!opening.log) return Mistake("--log=" + opening.problem);
            log_ = std::move(opening.log);
        }
        return std::nullopt;
    }

    // Without a password the problem text decides: if there is one, the command ends as not logged
    // in; if not, the run starts with no password, which SFTP allows.
    void PasswordFetched(PasswordAnswer answer) {
        if (!answer.password && !answer.problem.empty()) {
            Say(answer.problem);
            return Finish(ExitStatus::NotLoggedIn);
        }
        password_ = std::move(answer.password);
        // Built before the branch below because the run and the preview both take it. It gets
        // plain pointers to the terminal and the log, which env_ and log_ go on owning.
        host_ = std::make_unique<CommandLineHost>(
            HostChoices{plan_.quiet, plan_.connection.trustedFingerprint, plan_.connection.plainLoginAgreed,
                        destination_.profile ? destination_.profile->name : std::string(), program_},
            // With --print-urls standard output holds the links alone.
            HostOutputs{env_.terminal.get(), env_.progressFd, log_.get(), plan_.linksFrom ? env_.err : env_.out,
                        env_.err});
        if (plan_.dryRun) return StartPreview();
        // The start holds references to plan_, password_ and the host, so these must stay in place
        // while the run lives. In the callback Finished comes first because it yields the status,
        // and Finish last because it leaves the loop.
        run_ = startRun_({plan_, password_, *host_, env_.terminal.get(), [this](const transfer::RunOutcome& outcome) {
                              const ExitStatus status = host_->Finished(outcome, plan_.run.destinationName);
                              PrintLinks(outcome);
                              Finish(status);
                          }});
    }

    // Kept in run_ like a real run, so that Interrupted cancels a preview in the same way.
    void StartPreview() {
        run_ = StartSendPreview(
            {plan_, password_, *host_, env_.terminal.get(), [this](const transfer::PreviewOutcome& outcome) {
                 Finish(ReportPreview(outcome,
                                      {program_, plan_.run.destinationName, plan_.run.remoteDirectory,
                                       env_.terminal != nullptr, plan_.quiet, host_->IdentityRefused()},
                                      *env_.out, *env_.err));
             }});
    }

    // One web link per file sent, also after a run that did not send all.
    void PrintLinks(const transfer::RunOutcome& outcome) {
        if (!plan_.linksFrom) return;
        for (const std::string& link :
             links::WebLinks(*plan_.linksFrom, plan_.run.remoteDirectory, outcome.sentPaths).files)
            *env_.out << link << '\n';
        // The '\n' above does not flush; one flush here hands all the links over before the loop
        // is left.
        env_.out->flush();
    }

    // With a run under way this only cancels: the run's `ended` callback tells the outcome and
    // calls Finish. Finishing here as well would leave the loop before that outcome came.
    void Interrupted() {
        if (run_) return run_->Cancel();
        Say("interrupted before the log-in");
        Finish(ExitStatus::NotLoggedIn);
    }

    // The status is stored because RunSend returns Status(), not the result of exec().
    // QCoreApplication::exit has no effect while no loop runs, so this must be reached from inside
    // exec().
    void Finish(ExitStatus status) {
        status_ = Code(status);
        QCoreApplication::exit(status_);
    }

    CommandEnvironment env_;
    const RunStarter& startRun_;
    const std::string program_;  // what its lines start with
    Destination destination_;
    std::string emailAddress_;
    SendPlan plan_;
    std::unique_ptr<DialogueLog> log_;
    std::optional<std::string> password_;
    std::unique_ptr<CommandLineHost> host_;
    std::unique_ptr<Interruption> interruption_;
    // Declared after the plan, log, password and host, so it is destroyed before them: members go
    // in reverse order, and the run was given references to these.
    std::unique_ptr<StartedRun> run_;
    // Stands if the loop is left by anything other than Finish.
    int status_ = Code(ExitStatus::NotLoggedIn);
};

}  // namespace

CommandEnvironment ProcessEnvironment() {
    CommandEnvironment environment;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.standardInput = STDIN_FILENO;
    // With `2>run.log` this is -1 and no progress line is drawn into the file, though the
    // controlling terminal below may still be opened.
    environment.progressFd = isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
    environment.terminal = Terminal::OpenControlling();
    environment.keyring = settings::MakeDesktopKeyring();
    return environment;
}

// Help and mistakes return without an event loop. The environment is moved only in the last line,
// so its streams are still there for the cases of the switch.
int RunSendCommand(const std::vector<std::string>& arguments, CommandEnvironment environment,
                   const RunStarter& startRun) {
    const SendParse parse = ParseSendArguments(arguments);
    switch (parse.request) {
        case SendParse::Request::Help: *environment.out << SendUsage(); return 0;
        case SendParse::Request::Mistake: return Code(TellMistake(*environment.err, kSend, parse.mistake));
        case SendParse::Request::List:  // only `dravik resume` lists
        case SendParse::Request::Send: break;
    }
    return RunSend(parse.arguments, std::move(environment), startRun, kSend);
}

int RunSend(const SendArguments& arguments, CommandEnvironment environment, const RunStarter& startRun,
            const std::string& program) {
    // The timer's lambda refers to command and arguments; both outlast it because exec() returns
    // before this function does.
    SendCommand command(std::move(environment), startRun, program);
    // Started from the loop, so that an end reached at once still ends it.
    QTimer::singleShot(0, [&] { command.Start(arguments); });
    QCoreApplication::exec();
    return command.Status();
}

}  // namespace cli
