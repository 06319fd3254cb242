// Starts vsftpd with explicit TLS required (its strict defaults, a
// certificate of a private CA made for the run) on 127.0.0.1 for the TLS
// upload benchmark, and keeps it until standard input closes.
//
//     tls_bench_server
//
// Prints one line "PORT USER PASSWORD ROOT CA_FILE" once the server listens.

#include "tests/support/real_servers/real_ftp_server.h"
#include "tests/support/tls/test_pki.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const testsupport::TestPki& pki = testsupport::Pki();
        const testsupport::ServerTls tls{pki.good.certificate, pki.good.key};
        const auto server = testsupport::StartVsftpd(&tls);
        std::cout << server->Port() << ' ' << server->UserName() << ' ' << server->PassWord() << ' ' << server->Root()
                  << ' ' << pki.caCertificate << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const std::exception& e) {
        std::cerr << "tls_bench_server: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
