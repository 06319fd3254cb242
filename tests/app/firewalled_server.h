#pragma once

#include "tests/support/real_servers/real_ftp_server.h"

#include <QStringList>

#include <memory>
#include <string>

namespace apptest {

// The tests' pyftpdlib posing as a firewall on its own port: the account is
// the window's user name, "@" and the address, the way the firewall option
// sends it ("dravik@127.0.0.1", password "secret"; with a port other than 21
// "dravik@127.0.0.1:2121"). With tls it requires TLS, as StartPyftpdlib's
// does. options: the launcher's own, such as "--perm=elrw" or
// "--without=SIZE" (see pyftpd_server.py).
std::unique_ptr<testsupport::RealFtpServer> StartFirewalledPyftpdlib(const std::string& account = "dravik@127.0.0.1",
                                                                     const testsupport::ServerTls* tls = nullptr,
                                                                     const QStringList& options = {});

}  // namespace apptest
