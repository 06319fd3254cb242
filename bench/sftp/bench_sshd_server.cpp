// Starts the tests' sshd (internal-sftp) for the SFTP benchmark and keeps it
// until standard input closes.
//
//     bench_sshd_server [ADDRESS]
//
// Prints one line "PORT USER ROOT KEY FINGERPRINT HOSTKEYTYPE HOSTKEY" once
// it listens: KEY is a private key the server accepts, the host key as
// OpenSSH's fingerprint and its public line.

#include "tests/support/ssh_server/ssh_server.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2) {
        std::cerr << "usage: bench_sshd_server [ADDRESS]\n";
        return 2;
    }
    try {
        testsupport::SshdOptions options;
        if (argc == 2) options.address = argv[1];
        const auto server = testsupport::StartSshd(options);
        std::cout << server->Port() << ' ' << server->UserName() << ' ' << server->Root() << ' ' << server->ClientKey()
                  << ' ' << server->HostKeyFingerprint() << ' ' << server->HostKeyLine() << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_sshd_server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
