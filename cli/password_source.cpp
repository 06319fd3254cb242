/*
 * Chooses one source for the log-in's password and hands the outcome to a callback: a password, a
 * problem's text, or neither. FetchPassword takes the first source that applies and passes the
 * callback on to its helper. The callback may run before FetchPassword returns, or later from the
 * terminal or the keyring, so the helpers keep copies of what they need by then. A keyring that
 * gives nothing leads on to the prompt.
 */
#include "cli/password_source.h"

#include "cli/terminal.h"
#include "encode/encode.h"
#include "settings/password_scrambler.h"

#include <cerrno>
#include <unistd.h>

namespace cli {
namespace {

std::string LogInName(const ConnectionPlan& connection) {
    return (connection.anonymous ? std::string("anonymous") : connection.user) + "@" +
           ftp::HostPortText(connection.address);
}

// Asks on the terminal without echo; `noneTyped` when the terminal ends first.
void Ask(const ConnectionPlan& connection, Terminal& terminal, std::string noneTyped,
         std::function<void(PasswordAnswer)> answer) {
    // The text and the callback move into the lambda, because the typed answer may come after this
    // function has returned.
    terminal.Ask("Password for " + LogInName(connection) + ": ", true,
                 [noneTyped = std::move(noneTyped), answer = std::move(answer)](std::optional<std::string> typed) {
                     if (typed) return answer({std::move(typed), {}});
                     answer({std::nullopt, noneTyped});
                 });
}

void Prompt(const ConnectionPlan& connection, Terminal* terminal, const std::string& whyNone,
            std::function<void(PasswordAnswer)> answer) {
    if (!terminal) return answer({std::nullopt, whyNone});
    Ask(connection, *terminal, "no password was typed", std::move(answer));
}

// The encoder is made anew for each call and has to be set up before it can unscramble the stored
// text.
std::string Unscrambled(const std::string& stored) {
    encode::Tencode encode1;
    settings::SetUpScrambler(encode1);
    return settings::UnscramblePassword(encode1, stored);
}

void FromStandardInput(const SendPlan& plan, const PasswordSources& sources,
                       std::function<void(PasswordAnswer)> answer) {
    if (isatty(sources.standardInput)) {
        // The Terminal works on a duplicate of the descriptor and has to live until the answer. It
        // is freed with deleteLater because the callback may be running inside one of its own
        // methods.
        Terminal* input = new Terminal(dup(sources.standardInput));
        return Ask(plan.connection, *input, "no password on standard input",
                   [input, answer = std::move(answer)](PasswordAnswer typed) {
                       input->deleteLater();
                       answer(std::move(typed));
                   });
    }
    if (std::optional<std::string> line = ReadFirstLine(sources.standardInput)) return answer({std::move(line), {}});
    answer({std::nullopt, "no password on standard input (--password-stdin reads its first line)"});
}

void FromKeyring(const SendPlan& plan, const SavedProfile& profile, const PasswordSources& sources,
                 std::function<void(PasswordAnswer)> answer) {
    const std::string whyNone = "the keyring did not give the saved password of '" + profile.name +
                                "' (give it with --password-stdin, or run on a terminal to type it)";
    if (!sources.keyring) return Prompt(plan.connection, sources.terminal, whyNone, std::move(answer));
    // The plan, the profile and the sources are references that may be gone when the keyring
    // answers, so the connection and the text are copied. The terminal is copied only as a pointer
    // and must outlive the answer.
    sources.keyring->Read({profile.stored.keyringEntry.value_or(std::string()), profile.name},
                          [connection = plan.connection, terminal = sources.terminal, whyNone,
                           answer = std::move(answer)](settings::TKeyringAnswer found, const std::string& password) {
                              if (found == settings::TKeyringAnswer::kaFound) return answer({password, {}});
                              Prompt(connection, terminal, whyNone, answer);
                          });
}

}  // namespace

void FetchPassword(const SendPlan& plan, const Destination& destination, const PasswordSources& sources,
                   std::function<void(PasswordAnswer)> answer) {
    if (plan.passwordFromStdin) return FromStandardInput(plan, sources, std::move(answer));
    if (plan.connection.anonymous) {
        if (!sources.emailAddress.empty()) return answer({sources.emailAddress, {}});
        return answer({std::nullopt,
                       "no password for the anonymous log-in: give one (an e-mail address) with --password-stdin, "
                       "or save it as the e-mail address for anonymous log-ins in the window"});
    }
    if (const auto& profile = destination.profile) {
        const settings::TStoredProfile& stored = profile->stored;
        // An empty text counts as no password, just as a missing one does. A scrambled password
        // wins over the keyring, which is asked only when the profile has an entry and its
        // remember flag is set.
        const std::string scrambled = stored.scrambledPassword.value_or(std::string());
        if (!scrambled.empty()) return answer({Unscrambled(scrambled), {}});
        if (!stored.keyringEntry.value_or(std::string()).empty() && stored.remember.value_or(false))
            return FromKeyring(plan, *profile, sources, std::move(answer));
    }
    if (plan.connection.protocol == settings::TProtocol::Sftp) return answer({std::nullopt, {}});
    Prompt(plan.connection, sources.terminal,
           "no password for " + LogInName(plan.connection) +
               ": save it in the profile, give it with --password-stdin, or run on a terminal to type it",
           std::move(answer));
}

std::optional<std::string> ReadFirstLine(int fd) {
    std::string line;
    char byte = 0;
    for (;;) {
        // One byte at a time, since a larger read would take bytes past the line's end from
        // whoever reads the descriptor next. A signal during the read only repeats it; an error
        // ends the line as the end of input does.
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == '\n') break;
        line.push_back(byte);
    }
    // For lines that end in CR LF: "abc\r\n" gives "abc", and a line of "\r\n" alone counts as
    // empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace cli
