// A console program that runs the upload run the way a host without a window
// does: a QCoreApplication, a host that prints, the FTP store, the run.
//
//     console_run PORT USER PASS FILE...
//
// Exit status 0 when every file was sent; 1 when one was not; 3 when a GUI
// library of Qt was loaded into the process, which the run must not need.

#include "tests/support/headless_program.h"
#include "tests/transfer/console/console_host.h"
#include "transfer/upload_run.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: console_run PORT USER PASS FILE...\n");
        return 2;
    }
    transfer::RunInputs inputs;
    inputs.serverName = "127.0.0.1";
    for (int i = 4; i < argc; ++i) {
        transfer::RunItem item;
        item.localPath = argv[i];
        inputs.items.push_back(item);
    }
    inputs.makeStore = testsupport::LoopbackStoreMaker(argv[1], argv[2], argv[3]);
    testsupport::PrintingHost host({.printStatus = true});
    transfer::UploadRun run(std::move(inputs), host);
    int status = 1;
    run.Finished = testsupport::PrintOutcomeAndQuit(status);
    run.Start();
    QCoreApplication::exec();
    if (testsupport::QtGuiLibraryLine()) {
        std::fprintf(stderr, "console_run: a Qt GUI library was loaded\n");
        return 3;
    }
    return status;
}
