#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace app {

// What the command line asks for. A first argument "send" is the command
// `dravik send`, which sends without a window, and "resume" is `dravik
// resume`, which finishes a stopped upload without one (a file of either
// name is given as ./send, or after "--"). Otherwise every argument that does not start
// with "-" is a file to send, and so is "-" itself and every argument after
// "--"; "--help" (or "-h") and "--version" are answered without a window; any
// other argument starting with "-" is a mistake, never a file.
struct CommandLine {
    enum class Request { Send, SendCommand, ResumeCommand, Help, Version, Mistake };

    Request request = Request::Send;
    // Send: the paths as given, in order; SendCommand, ResumeCommand: the
    // arguments after the command's name.
    std::vector<std::string> files;
    std::string mistake;  // Mistake: the line saying what is wrong
};

// arguments are those after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Answers Help, Version and Mistake: the usage (the window's and the send
// command's) or "Dravik 2.0" on out (exit
// status 0), a mistake and a one-line hint on err (exit status 2). Returns the
// exit status.
int AnswerWithoutWindow(const CommandLine& command, std::ostream& out, std::ostream& err);

}  // namespace app
