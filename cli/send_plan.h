#pragma once

// Everything `dravik send` does, worked out before anything connects: the
// arguments over the saved options, as one value. Pure: the caller reads the
// settings and looks at the terminal.

#include "cli/destination.h"
#include "cli/send_arguments.h"
#include "settings/global_settings.h"
#include "transfer/run_inputs.h"

#include <optional>
#include <string>

namespace cli {

// How the log-in is made, for the FTP store.
struct ConnectionPlan {
    settings::TProtocol protocol = settings::TProtocol::Ftp;  // SFTP: the encryption and firewall do not apply
    ftp::TServerAddress address;  // ftpes:// and ftps:// secure themselves; otherwise `encryption` applies
    settings::TEncryption encryption = settings::TEncryption::WhenOffered;
    bool passive = true;
    bool useFirewall = false;
    std::string firewallHost, firewallPort;
    bool anonymous = false;
    std::string user;
    // A server without TLS may get the log-in: the profile's stored agreement.
    bool plainLoginAgreed = false;
    std::optional<std::string> trustedFingerprint;  // --trust: a certificate's "3A:5F:…" or a host key's "SHA256:…"
};

struct SendPlan {
    ConnectionPlan connection;
    transfer::RunInputs run;  // makeStore is left empty: the caller makes the store
    bool passwordFromStdin = false;
    std::optional<std::string> logFile;
    bool quiet = false;
    // --print-urls: the login directory's web address the links are made from.
    std::optional<std::string> linksFrom;
    bool dryRun = false;  // preview the run (transfer/send_preview.h) instead of sending
};

struct SendPlanning {
    std::optional<SendPlan> plan;
    std::string mistake;  // one line, when an option contradicts the destination or lacks what it needs
};

// `terminalCanAnswer`: a saved "ask" for existing files stays a question only
// where someone can answer it; otherwise such files are skipped.
SendPlanning PlanSend(const SendArguments& arguments, const Destination& destination,
                      const settings::TGlobalSettings& saved, const settings::TExtensionList& savedAscii,
                      bool terminalCanAnswer);

// The pauses before each try again after a broken connection: 1, 2, 4, 8, 16 s
// for the default five, doubling up to a minute for more.
std::vector<int> RetryPausesMs(int retries);

}  // namespace cli
