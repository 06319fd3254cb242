// Dravik's SFTP store in the SFTP benchmark: a connect with the key given
// (the host key trusted by its fingerprint), the remote folder, one Put per
// file, then End, each started from the last one's Done on the event loop.
// It prints the wall and CPU time from the connect to the end
// ("run wall=S cpu=S"), after a line naming how the connection is secured
// ("security SSH, aes128-ctr, …").
//
//     dravik_sftp_driver HOST PORT USER KEY FINGERPRINT REMOTE_FOLDER FILE...

#include "bench/sftp/driver_config.h"
#include "bench/support/run_clock.h"
#include "ssh/sftp_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Driver {
public:
    Driver(ssh::SftpStoreConfig config, std::string folder, std::vector<std::string> files)
        : store_(std::move(config)), folder_(std::move(folder)), files_(std::move(files)) {}

    void Start() {
        store_.Connect({}, [this](const transfer::StoreOutcome& o) {
            Check(o);
            std::printf("security %s\n", store_.Security().c_str());
            store_.ChangeDirectory(folder_, [this](const transfer::StoreOutcome& c) {
                Check(c);
                Next();
            });
        });
    }

private:
    void Next() {
        if (next_ == files_.size()) {
            store_.End([this](const transfer::StoreOutcome& o) {
                Check(o);
                clock_.Print();
                QCoreApplication::exit(0);
            });
            return;
        }
        transfer::PutRequest request;
        request.localPath = files_[next_++];
        request.remoteName = std::filesystem::path(request.localPath).filename();
        store_.Put(request, [this](const transfer::StoreOutcome& o) {
            Check(o);
            Next();
        });
    }

    static void Check(const transfer::StoreOutcome& outcome) {
        if (outcome.Succeeded()) return;
        std::fprintf(stderr, "dravik_sftp_driver: %s\n", outcome.text.c_str());
        std::exit(1);
    }

    bench::RunClock clock_;
    ssh::SftpStore store_;
    std::string folder_;
    std::vector<std::string> files_;
    std::size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 8) {
        std::fprintf(stderr, "usage: dravik_sftp_driver HOST PORT USER KEY FINGERPRINT REMOTE_FOLDER FILE...\n");
        return 2;
    }
    const ssh::SftpStoreConfig config = bench::DriverConfig(argv);
    Driver driver(config, argv[6], std::vector<std::string>(argv + 7, argv + argc));
    driver.Start();
    return QCoreApplication::exec();
}
