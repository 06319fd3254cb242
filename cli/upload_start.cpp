#include "cli/upload_start.h"

#include "cli/ftp_connection.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/upload_run.h"

namespace cli {
namespace {

class StartedUploadRun final : public StartedRun {
public:
    StartedUploadRun(transfer::RunInputs inputs, transfer::RunHost& host) : run_(std::move(inputs), host) {}
    transfer::UploadRun& Run() { return run_; }
    void Cancel() override { run_.Cancel(); }

private:
    transfer::UploadRun run_;
};

}  // namespace

std::unique_ptr<StartedRun> StartUploadRun(RunStart start) {
    transfer::RunInputs inputs = start.plan.run;
    inputs.serverName = start.plan.connection.address.host;
    // A store for each log-in: the first one and each try again.
    inputs.makeStore = [connection = start.plan.connection, password = start.password] {
        return std::make_unique<transfer::FtpStore>(MakeFtpClient(connection, password).client,
                                                    transfer::FtpStore::Options{});
    };
    auto started = std::make_unique<StartedUploadRun>(std::move(inputs), start.host);
    started->Run().Finished = std::move(start.ended);
    started->Run().Start();
    return started;
}

}  // namespace cli
