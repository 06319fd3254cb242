#pragma once

// The file of --log: the FTP dialogue of the run, a line at a time as the run
// logs it, written at once so that it is complete whenever the program ends.
// It is readable by its owner alone (mode 0600, also when it existed with
// another mode) and never holds a password: a PASS command is written
// "> PASS (hidden)", as the window's log shows it.

#include <memory>
#include <string>

namespace cli {

class DialogueLog {
public:
    struct Opening {
        std::unique_ptr<DialogueLog> log;
        std::string problem;  // when it could not be opened: "run.log: Permission denied"
    };
    // Creates the file, or empties it.
    static Opening Open(const std::string& path);

    ~DialogueLog();
    DialogueLog(const DialogueLog&) = delete;
    DialogueLog& operator=(const DialogueLog&) = delete;

    void Line(const std::string& line);

    // The line as it may be shown or kept.
    static std::string Masked(const std::string& line);

private:
    explicit DialogueLog(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace cli
