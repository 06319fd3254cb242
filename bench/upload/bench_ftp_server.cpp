// Starts a real FTP server on 127.0.0.1 for the upload benchmark and keeps it
// until standard input closes.
//
//     bench_ftp_server vsftpd|pyftpdlib
//     bench_ftp_server vsftpd ADDRESS [LINE]
//
// Any other name or argument is refused with the usage.
//
// The second form listens on another address of this host, for the
// benchmark's emulated link; LINE, a vsftpd configuration line read after
// the launcher's ("max_per_ip=2"), a server's own limit.
// Prints one line "PORT USER PASSWORD ROOT" once the server listens.

#include "tests/support/real_servers/real_ftp_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool vsftpd = argc > 1 && std::strcmp(argv[1], "vsftpd") == 0;
    const bool pyftpdlib = argc == 2 && std::strcmp(argv[1], "pyftpdlib") == 0;
    if ((!vsftpd && !pyftpdlib) || argc > 4) {
        std::cerr << "usage: bench_ftp_server vsftpd [ADDRESS [LINE]] | bench_ftp_server pyftpdlib\n";
        return 2;
    }
    try {
        const std::string address = argc > 2 ? argv[2] : "127.0.0.1";
        const std::string line = argc > 3 ? std::string(argv[3]) + "\n" : std::string();
        const auto server =
            vsftpd ? testsupport::StartVsftpd(nullptr, address, line) : testsupport::StartPyftpdlib();
        std::cout << server->Port() << ' ' << server->UserName() << ' ' << server->PassWord() << ' ' << server->Root()
                  << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_ftp_server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
