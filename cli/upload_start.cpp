#include "cli/upload_start.h"

#include "cli/ftp_connection.h"
#include "cli/sftp_connection.h"
#include "ssh/sftp_store.h"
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
    if (start.plan.connection.protocol == settings::TProtocol::Sftp)
        inputs.makeStore = [config = MakeSftpConfig(start.plan.connection, start.password, start.terminal)] {
            return std::make_unique<ssh::SftpStore>(config);
        };
    else
        inputs.makeStore = [connection = start.plan.connection, password = start.password.value_or(std::string())] {
            return std::make_unique<transfer::FtpStore>(MakeFtpClient(connection, password).client,
                                                        transfer::FtpStore::Options{});
        };
    auto started = std::make_unique<StartedUploadRun>(std::move(inputs), start.host);
    started->Run().Finished = std::move(start.ended);
    started->Run().Start();
    return started;
}

}  // namespace cli
