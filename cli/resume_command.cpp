/*
 * Carries out the resume command: the parsed arguments lead to the usage text, a mistake, the list
 * of stopped uploads or the finishing of one. The list and the upload both read the journals
 * through StoppedRuns, which tells of those set aside. The upload itself goes through RunSend,
 * with a starter for the stopped run.
 */
#include "cli/resume_command.h"

#include "cli/upload_start.h"
#include "transfer/journal_file.h"
#include "transfer/journal_resume.h"

#include <ostream>

namespace cli {
namespace {

constexpr const char* kResume = "dravik resume";

std::vector<transfer::StoppedRun> StoppedRuns(std::ostream& err) {
    std::vector<std::string> setAside;
    std::vector<transfer::StoppedRun> stopped = transfer::StoppedRuns(transfer::JournalFolder(), setAside);
    for (const std::string& message : setAside) err << kResume << ": " << message << std::endl;
    return stopped;
}

}  // namespace

int RunResumeCommand(const std::vector<std::string>& arguments, CommandEnvironment environment) {
    const SendParse parse = ParseResumeArguments(arguments);
    std::ostream& out = *environment.out;
    switch (parse.request) {
        case SendParse::Request::Help: out << ResumeUsage(); return 0;
        case SendParse::Request::Mistake:
            *environment.err << kResume << ": " << parse.mistake << "\nTry 'dravik resume --help' for more information."
                             << std::endl;
            return Code(ExitStatus::BadUsage);
        case SendParse::Request::List:
            for (const transfer::StoppedRun& run : StoppedRuns(*environment.err))
                out << transfer::StoppedRunLine(run) << "\n";
            out.flush();
            return 0;
        case SendParse::Request::Send: break;
    }
    // Read after the arguments are parsed, so that help or a mistake leaves the journals alone.
    const std::vector<transfer::StoppedRun> stopped = StoppedRuns(*environment.err);
    if (stopped.empty()) {
        out << "No upload to finish" << std::endl;
        return 0;
    }
    SendArguments send = parse.arguments;
    // The runs come newest first, so the front one is finished. Its destination has to be filled
    // in here, since the parser for resume accepts none.
    send.destination = stopped.front().destinationName;
    return RunSend(send, std::move(environment), ResumedRunStarter(send.destination), kResume);
}

}  // namespace cli
