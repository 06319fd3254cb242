/*
 * Turns the arguments into a single request and answers the ones that need neither a window nor a
 * command. The parser prints nothing: it returns what it found, including the text of a mistake.
 * AnswerWithoutWindow then writes the output and picks the exit status.
 */
#include "app/command_line.h"

#include "cli/send_arguments.h"

#include <ostream>

namespace app {
namespace {

constexpr const char* kUsage =
    "Usage: dravik [--] FILE...\n"
    "       dravik send [OPTIONS] DESTINATION PATH...\n"
    "       dravik resume [OPTIONS | --list]\n"
    "Send FILEs to an FTP server: a window lists them, you choose the server and\n"
    "press OK. File managers start Dravik this way, with the selected files: Open\n"
    "With > Dravik, or the Send to Dravik action. The window needs a desktop\n"
    "session; --help, --version, send and resume work without one.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             every argument after it is a file, even one starting with -\n"
    "                 (a file named send or resume is given as ./send or after --)\n"
    "\n";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // Only the first argument can name a command: "a.txt send" is two files. The emptiness test
    // must come before front().
    if (!arguments.empty() && arguments.front() == "send")
        return {CommandLine::Request::SendCommand, {arguments.begin() + 1, arguments.end()}, {}};
    if (!arguments.empty() && arguments.front() == "resume")
        return {CommandLine::Request::ResumeCommand, {arguments.begin() + 1, arguments.end()}, {}};
    // Starts as a Send request, so no arguments at all give Send with an empty file list.
    CommandLine command;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // The size test catches "" and "-" as files and keeps front() away from an empty string.
        // In "-- -x" the first argument ends the options and "-x" becomes a file, as would a
        // second "--".
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            command.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // The first deciding option wins and the files gathered so far are dropped: "a.txt
            // --help --bad" gives Help, "--bad --help" gives Mistake.
            return {CommandLine::Request::Help, {}, {}};
        } else if (argument == "--version") {
            return {CommandLine::Request::Version, {}, {}};
        } else {
            return {CommandLine::Request::Mistake, {}, "dravik: unknown option '" + argument + "'"};
        }
    }
    return command;
}

int AnswerWithoutWindow(const CommandLine& command, std::ostream& out, std::ostream& err) {
    switch (command.request) {
        // The window's usage text ends in a blank line of its own, so only the two command texts
        // need a line break put between them.
        case CommandLine::Request::Help: out << kUsage << cli::SendUsage() << "\n" << cli::ResumeUsage(); return 0;
        case CommandLine::Request::Version: out << "Dravik " DRAVIK_VERSION "\n"; return 0;
        case CommandLine::Request::Mistake:
        case CommandLine::Request::Send:
        case CommandLine::Request::SendCommand:
        case CommandLine::Request::ResumeCommand: break;
    }
    err << command.mistake << "\nTry 'dravik --help' for more information.\n";
    return 2;
}

}  // namespace app
