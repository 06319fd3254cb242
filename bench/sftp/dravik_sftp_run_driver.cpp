// Dravik's whole upload run over SFTP in the SFTP benchmark: the run of
// transfer/ with `CONNECTIONS` sibling stores on one SSH session (the key
// given, the host key trusted by its fingerprint), the items (files or
// folders) sent into REMOTE_FOLDER with the run's delivery check. With
// --own-sessions each connection is a store with an SSH session of its own
// instead (a log-in each, as before siblings), for comparison. It prints the
// number of SSH log-ins ("log-ins N"), then the wall and CPU time of the run
// ("run wall=S cpu=S"), and fails unless every file was sent.
//
//     dravik_sftp_run_driver [--own-sessions] HOST PORT USER KEY FINGERPRINT REMOTE_FOLDER CONNECTIONS ITEM...

#include "bench/sftp/driver_config.h"
#include "bench/support/run_clock.h"
#include "ssh/sftp_store.h"
#include "transfer/upload_run.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// Counts the log-ins, tells failures, answers every question no.
class BenchHost final : public transfer::RunHost {
public:
    int logIns = 0;

    void Log(const std::string& line) override {
        if (line.find("! Connecting to ") != std::string::npos) ++logIns;
    }
    void Progress(const transfer::RunProgress&) override {}
    void Status(const std::string&) override {}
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
    const bool ownSessions = argc > 1 && std::string(argv[1]) == "--own-sessions";
    if (ownSessions) {
        --argc;
        ++argv;
    }
    if (argc < 9) {
        std::fprintf(stderr,
                     "usage: dravik_sftp_run_driver [--own-sessions] HOST PORT USER KEY FINGERPRINT REMOTE_FOLDER "
                     "CONNECTIONS ITEM...\n");
        return 2;
    }
    const ssh::SftpStoreConfig config = bench::DriverConfig(argv);
    transfer::RunInputs inputs;
    inputs.destinationName = "bench";
    inputs.serverName = config.host;
    inputs.remoteDirectory = argv[6];
    inputs.options.connections = std::stoi(argv[7]);
    for (int i = 8; i < argc; ++i) inputs.items.push_back({argv[i]});
    if (ownSessions)
        inputs.makeStore = [config] { return std::make_unique<ssh::SftpStore>(config); };
    else
        inputs.makeStore = ssh::SftpStore::Siblings(config);

    BenchHost host;
    const bench::RunClock clock;
    transfer::UploadRun run(std::move(inputs), host);
    run.Finished = [&](const transfer::RunOutcome& outcome) {
        if (!outcome.EverythingSent()) {
            std::fprintf(stderr, "dravik_sftp_run_driver: %s\n", outcome.Text("bench").c_str());
            QCoreApplication::exit(1);
            return;
        }
        std::printf("log-ins %d\n", host.logIns);
        clock.Print();
        QCoreApplication::exit(0);
    };
    run.Start();
    return QCoreApplication::exec();
}
