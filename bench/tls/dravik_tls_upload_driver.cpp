// Dravik's client in the TLS upload benchmark: a log-in over explicit TLS
// (AUTH TLS, PBSZ 0, PROT P), then one StoreFileSync per file in binary mode
// over TLS data connections that resume the control connection's
// session, then QUIT, with the program's chunks (kProgramChunkSize). It
// prints how TLS was agreed ("tls TLS 1.3, <cipher>, certificate verified")
// and the wall and CPU time from the log-in to the end of QUIT ("run wall=S
// cpu=S").
//
//     dravik_tls_upload_driver CA_FILE PORT USER PASS active|passive FILE...

#include "bench/support/run_clock.h"
#include "ftp/ftpcli.h"
#include "net/tls_session.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: dravik_tls_upload_driver CA_FILE PORT USER PASS active|passive FILE...\n");
        return 2;
    }
    ftp::TFtpClient client;
    client.SendChunkSize = ftp::TCustomFtpCli::kProgramChunkSize;
    client.HostName = "127.0.0.1";
    client.Port = argv[2];
    client.UserName = argv[3];
    client.PassWord = argv[4];
    client.PassiveMode = std::strcmp(argv[5], "passive") == 0;
    client.Timeout = 60;
    client.TlsMode = ftp::ftpTlsRequired;
    client.TlsTrustStore = net::TlsTrustStore::FromCaFile(argv[1]);
    std::string secured;
    client.OnDisplay = [&secured](ftp::TCustomFtpCli&, std::string& line) {
        if (line.rfind("! TLS ", 0) == 0) secured = line.substr(2);
    };
    const bench::RunClock clock;
    if (!client.LogInSync() || !client.BinaryTypeSync()) {
        std::fprintf(stderr, "dravik_tls_upload_driver: %s\n", client.ErrorMessage.c_str());
        return 1;
    }
    for (int i = 6; i < argc; ++i) {
        const char* slash = std::strrchr(argv[i], '/');
        client.LocalFileName = argv[i];
        client.HostFileName = slash ? slash + 1 : argv[i];
        if (!client.StoreFileSync()) {
            std::fprintf(stderr, "dravik_tls_upload_driver: %s: %s\n", argv[i], client.ErrorMessage.c_str());
            return 1;
        }
    }
    client.QuitSync();
    std::printf("tls %s\n", secured.c_str());
    clock.Print();
    return 0;
}
