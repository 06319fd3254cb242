#pragma once

#include "tests/support/real_servers/real_ftp_server.h"

#include <memory>

namespace apptest {

// The window logs in on the standard FTP port unless it goes through a
// firewall, so the tests reach their server on its own port as a firewall:
// the account is the window's user name, "@" and the address, the way the
// firewall option sends it ("dravik@127.0.0.1", password "secret").
std::unique_ptr<testsupport::RealFtpServer> StartFirewalledPyftpdlib();

}  // namespace apptest
