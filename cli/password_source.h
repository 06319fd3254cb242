#pragma once

// Where the log-in's password comes from, never the command line, tried in
// this order:
//   - --password-stdin: the first line of standard input (without echo when
//     standard input is a terminal), also for an anonymous log-in;
//   - an anonymous log-in sends the saved e-mail address, and without one
//     fails with a line saying how to give it (no prompt: servers ask for an
//     address, which is no secret to type blind);
//   - a saved profile's password: scrambled in the settings file, or in its
//     keyring entry (through QtKeychain, which needs an event loop but no
//     window);
//   - a prompt on the terminal, without echo; over SFTP none is asked here:
//     the keys and the agent come first, and the log-in asks on the terminal
//     only when it reaches a password (the answer then holds none and no
//     problem).
// The password passes only from its source to the caller's callback; nothing
// of it is written anywhere.

#include "cli/send_plan.h"
#include "settings/password_keyring.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cli {

class Terminal;

struct PasswordAnswer {
    std::optional<std::string> password;
    std::string problem;  // when there is none: one line saying why, and what would give one
};

struct PasswordSources {
    int standardInput = 0;         // the descriptor --password-stdin reads
    Terminal* terminal = nullptr;  // nothing: no prompt can be shown
    settings::TPasswordKeyring* keyring = nullptr;
    std::string emailAddress;  // the saved password of anonymous log-ins
};

// Answers once, from the event loop or at once (stdin, a scrambled password).
void FetchPassword(const SendPlan& plan, const Destination& destination, const PasswordSources& sources,
                   std::function<void(PasswordAnswer)> answer);

// The first line of what fd holds, without its line end; nothing when it is
// empty. Reads no further than that line's end.
std::optional<std::string> ReadFirstLine(int fd);

}  // namespace cli
