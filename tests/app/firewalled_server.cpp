/*
 * Starts the tests' pyftpdlib script as a child process and hands it back only when it is ready to
 * be used. The script picks the port and prints it as its first line of output, and reading that
 * line is also the sign that the server is up.
 */
#include "tests/app/firewalled_server.h"

#include <unistd.h>

#include <stdexcept>

namespace apptest {

std::unique_ptr<testsupport::RealFtpServer> StartFirewalledPyftpdlib(const std::string& account,
                                                                     const testsupport::ServerTls* tls,
                                                                     const QStringList& options) {
    auto server = std::make_unique<testsupport::RealFtpServer>("pyftpdlib", account, "secret");
    QProcess& process = server->Process();
    // Its own process group, which the server object stops as a whole.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Standard output then carries nothing but the port line for the loop below.
    process.setStandardErrorFile(server->Folder().filePath("server.log"));
    QStringList args = QStringList{DRAVIK_PYFTPD_SCRIPT} << options
                                                         << QStringList{QString::fromStdString(server->Root()),
                                                                        QString::fromStdString(server->UserName()),
                                                                        QString::fromStdString(server->PassWord())};
    // The certificate and key come last and only together; without them the script gets just the
    // folder, the user and the password.
    if (tls) args << QString::fromStdString(tls->certificate) << QString::fromStdString(tls->key);
    process.start("/usr/bin/python3", args);
    // Waits for a whole line, since output can arrive in pieces. A wait also fails when the script
    // ends early.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(20000)) throw std::runtime_error("pyftpdlib: no port\n" + server->Log());
    }
    // Text that is no number converts to 0, which the next check turns into an error with the log.
    server->SetPort(static_cast<std::uint16_t>(process.readLine().trimmed().toUInt()));
    if (server->Port() == 0) throw std::runtime_error("pyftpdlib: bad port\n" + server->Log());
    return server;
}

}  // namespace apptest
