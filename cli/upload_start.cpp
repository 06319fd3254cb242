#include "cli/upload_start.h"

#include "cli/ftp_connection.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/upload_run.h"

namespace cli {

std::shared_ptr<void> StartUploadRun(RunStart start) {
    transfer::RunInputs inputs = start.plan.run;
    inputs.serverName = start.plan.connection.address.host;
    // A store for each log-in: the first one and each try again.
    inputs.makeStore = [connection = start.plan.connection, password = start.password] {
        return std::make_unique<transfer::FtpStore>(MakeFtpClient(connection, password).client,
                                                    transfer::FtpStore::Options{});
    };
    auto run = std::make_shared<transfer::UploadRun>(std::move(inputs), start.host);
    run->Finished = std::move(start.ended);
    run->Start();
    return run;
}

}  // namespace cli
