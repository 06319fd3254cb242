// A console program that uses the FTP client the way a program without a
// window would: a QCoreApplication, a log-in, one upload, QUIT.
//
//     console_upload PORT USER PASS FILE
//
// Exit status 0 after a completed upload; 1 when a call failed; 3 when a GUI
// library of Qt was loaded into the process, which the client must not need.

#include "ftp/ftpcli.h"
#include "tests/support/headless_program.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: console_upload PORT USER PASS FILE\n");
        return 2;
    }
    ftp::TFtpClient client;
    client.HostName = "127.0.0.1";
    client.Port = argv[1];
    client.UserName = argv[2];
    client.PassWord = argv[3];
    client.Timeout = 30;
    client.OnDisplay = [](ftp::TCustomFtpCli&, std::string& line) { std::printf("%s\n", line.c_str()); };
    const char* slash = std::strrchr(argv[4], '/');
    client.LocalFileName = argv[4];
    client.HostFileName = slash ? slash + 1 : argv[4];
    client.SetBinary(true);
    if (!client.LogInSync() || !client.BinaryTypeSync() || !client.StoreFileSync()) {
        std::fprintf(stderr, "console_upload: %s\n", client.ErrorMessage.c_str());
        return 1;
    }
    client.QuitSync();
    if (testsupport::QtGuiLibraryLine()) {
        std::fprintf(stderr, "console_upload: a Qt GUI library was loaded\n");
        return 3;
    }
    return 0;
}
