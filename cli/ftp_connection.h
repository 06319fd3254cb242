#pragma once

// The FTP client of `dravik send`, configured from its plan as the window
// configures its own: the server's host and port, or with "Use firewall" the
// firewall's, logged in as user@host; the TLS mode by the address's scheme
// and the encryption chosen; the certificate trusted for the server before;
// the data connection's mode; the window's chunk size.

#include "cli/send_plan.h"

#include "ftp/custom_ftp_cli.h"

#include <memory>
#include <string>

namespace cli {

struct FtpClientMaking {
    std::unique_ptr<ftp::TCustomFtpCli> client;
    std::string mistake;  // the firewall's host or port cannot be used
};

// Reads the settings file for the trusted certificate; a file that cannot be
// read costs only that.
FtpClientMaking MakeFtpClient(const ConnectionPlan& connection, const std::string& password);

}  // namespace cli
