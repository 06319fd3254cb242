#pragma once

// The arguments of `dravik send [OPTIONS] DESTINATION PATH...`, read as a pure
// function: no file, setting or terminal is looked at here.
//
// Options take their value after "=" or as the next argument
// (`--log=run.log`, `--log run.log`); a later option overrides an earlier one
// of the same kind (`--passive --active` is active), as in curl. "--" ends
// the options: every argument after it is DESTINATION or a PATH, even one
// starting with "-". A password is never an argument: no option takes one,
// and a URL that holds one is refused where the destination is read.

#include "transfer/run_inputs.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class DataConnection { Passive, Active };
enum class TlsChoice { Required, WhenOffered, Off };

// Every choice left out is nothing here, so that the saved option applies.
struct SendArguments {
    std::string destination;  // a saved profile's name or a URL, as given
    std::vector<std::string> paths;
    std::optional<transfer::ExistingFiles> existing;          // Replace, Skip, Resume or ReplaceChanged
    std::optional<std::vector<std::string>> asciiExtensions;  // lower-case with the dot: ".txt"; empty: none
    std::optional<DataConnection> dataConnection;
    std::optional<TlsChoice> tls;
    std::optional<int> retries;      // 0-100
    std::optional<int> connections;  // files sent at once, 1-10
    bool temporaryNames = false;
    bool keepTimes = false;
    std::optional<std::string> trustedFingerprint;  // SHA-256, upper-case hex pairs with colons: "3A:5F:…"
    bool passwordFromStdin = false;
    std::optional<std::string> logFile;
    bool quiet = false;
    bool printUrls = false;                 // the sent files' web links alone on standard output
    std::optional<std::string> webAddress;  // the login directory's web address, over the profile's
    bool dryRun = false;                    // what would be sent, replaced and passed over; nothing sent

    bool operator==(const SendArguments&) const = default;
};

struct SendParse {
    enum class Request { Send, Help, Mistake, List };  // List: `dravik resume --list`

    Request request = Request::Send;
    SendArguments arguments;  // Send only
    std::string mistake;      // Mistake: one line saying what is wrong, without the program's name
};

// arguments are those after "send".
SendParse ParseSendArguments(const std::vector<std::string>& arguments);

// The help of `dravik send`, every option with a line of its own.
const char* SendUsage();

// The arguments after "resume": the options of how to connect and what to
// show (not those the stopped run's journal decides, nor DESTINATION or
// PATH), or --list. `arguments.destination` and `paths` stay empty.
SendParse ParseResumeArguments(const std::vector<std::string>& arguments);
const char* ResumeUsage();

}  // namespace cli
