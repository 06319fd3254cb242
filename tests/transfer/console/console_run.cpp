// A console program that runs the upload run the way a host without a window
// does: a QCoreApplication, a host that prints, the FTP store, the run.
//
//     console_run PORT USER PASS FILE...
//
// Exit status 0 when every file was sent; 1 when one was not; 3 when a GUI
// library of Qt was loaded into the process, which the run must not need.

#include "transfer/ftp/ftp_store.h"
#include "transfer/upload_run.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool GuiLibraryLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libQt6Gui") != std::string::npos || line.find("libQt6Widgets") != std::string::npos) return true;
    return false;
}

// Prints what it is told; answers every question with the cautious answer.
class PrintingHost final : public transfer::RunHost {
public:
    void Log(const std::string& line) override { std::printf("%s\n", line.c_str()); }
    void Progress(const transfer::RunProgress&) override {}
    void Status(const std::string& text) override { std::printf("status: %s\n", text.c_str()); }
    void Tell(const std::string& failure) override { std::fprintf(stderr, "%s\n", failure.c_str()); }
    void AskMakeDirectory(const std::string&, std::function<void(bool)> answer) override { answer(false); }
    void AskExistingFile(const transfer::ExistingFileQuestion&,
                         std::function<void(transfer::ExistingFileAnswer)> answer) override {
        answer({});
    }
    void AskTryTheRest(const std::string&, std::function<void(bool)> answer) override { answer(false); }
    void AskTrust(const transfer::PeerIdentity&, std::function<void(bool)> answer) override { answer(false); }
    void AskPlainLogin(const std::string&, std::function<void(bool)> answer) override { answer(false); }
};

}  // namespace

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
    inputs.makeStore = [port = std::string(argv[1]), user = std::string(argv[2]), pass = std::string(argv[3])] {
        auto client = std::make_unique<ftp::TCustomFtpCli>();
        client->HostName = "127.0.0.1";
        client->Port = port;
        client->UserName = user;
        client->PassWord = pass;
        client->PassiveMode = true;
        return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
    };
    PrintingHost host;
    transfer::UploadRun run(std::move(inputs), host);
    int status = 1;
    run.Finished = [&status](const transfer::RunOutcome& outcome) {
        std::printf("%s\n", outcome.Text("the server").c_str());
        status = outcome.EverythingSent() ? 0 : 1;
        QCoreApplication::quit();
    };
    run.Start();
    QCoreApplication::exec();
    if (GuiLibraryLoaded()) {
        std::fprintf(stderr, "console_run: a Qt GUI library was loaded\n");
        return 3;
    }
    return status;
}
