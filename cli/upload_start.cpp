#include "cli/upload_start.h"

#include "cli/ftp_connection.h"
#include "cli/sftp_connection.h"
#include "platform/core/registry.h"
#include "settings/connection_limit.h"
#include "ssh/sftp_store.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/journal_file.h"
#include "transfer/journal_resume.h"
#include "transfer/send_preview.h"
#include "transfer/upload_run.h"

#include <QDateTime>

namespace cli {
namespace {

using StoreMaker = std::function<std::unique_ptr<transfer::RemoteStore>()>;

// A store for each connection of the run. Over SFTP the connections share
// one SSH session; over FTP the later ones log in as the first, resuming its
// TLS session, and the maker keeps the first's client, so it outlives every
// store made.
template <typename Start>
StoreMaker StoreMakerOf(const Start& start) {
    if (start.plan.connection.protocol == settings::TProtocol::Sftp)
        return ssh::SftpStore::Siblings(MakeSftpConfig(start.plan.connection, start.password, start.terminal));
    return [connection = start.plan.connection, password = start.password.value_or(std::string()),
            first = std::shared_ptr<ftp::TCustomFtpCli>()]() mutable -> std::unique_ptr<transfer::RemoteStore> {
        if (first) return transfer::FtpStore::Sibling(*first, transfer::FtpStore::Options{});
        first = MakeFtpClient(connection, password).client;
        return std::make_unique<transfer::FtpStore>(*first, transfer::FtpStore::Options{});
    };
}

// An FTP profile's learned limit of connections at once: the run asks no
// more, and what the server refused (or took beyond it) is kept. A settings
// file that cannot be used costs the learning only.
int ConnectionsToAsk(const RunStart& start) {
    const int asked = start.plan.run.options.connections;
    if (start.plan.connection.protocol != settings::TProtocol::Ftp) return asked;
    try {
        return settings::ConnectionsToAsk(asked, settings::StoredConnectionLimit(start.plan.run.destinationName),
                                          QDateTime::currentSecsSinceEpoch());
    } catch (const platform::ERegistryException&) {
        return asked;
    }
}

void LearnConnectionLimit(settings::TProtocol protocol, const std::string& profile,
                          const transfer::RunOutcome& outcome) {
    if (protocol != settings::TProtocol::Ftp || outcome.end == transfer::RunOutcome::End::Cancelled) return;
    try {
        settings::LearnConnectionLimit(profile, outcome.connections + outcome.refusedConnections,
                                       outcome.refusedConnections, QDateTime::currentSecsSinceEpoch());
    } catch (const platform::ERegistryException&) {
        // Learned for this run only; the next one meets the limit again.
    }
}

class StartedUploadRun final : public StartedRun {
public:
    StartedUploadRun(transfer::RunInputs inputs, transfer::RunHost& host) : run_(std::move(inputs), host) {}
    transfer::UploadRun& Run() { return run_; }
    void Cancel() override { run_.Cancel(); }

private:
    transfer::UploadRun run_;
};

class StartedPreview final : public StartedRun {
public:
    StartedPreview(transfer::RunInputs inputs, transfer::RunHost& host) : preview_(std::move(inputs), host) {}
    transfer::SendPreview& Preview() { return preview_; }
    void Cancel() override { preview_.Cancel(); }

private:
    transfer::SendPreview preview_;
};

// The run's inputs as the plan gives them, with the store it makes.
template <typename Start>
transfer::RunInputs InputsOf(const Start& start) {
    transfer::RunInputs inputs = start.plan.run;
    inputs.serverName = start.plan.connection.address.host;
    inputs.makeStore = StoreMakerOf(start);
    return inputs;
}

class StartedResumedRun final : public StartedRun {
public:
    explicit StartedResumedRun(transfer::FinishingRun finishing) : finishing_(std::move(finishing)) {}
    void Cancel() override { finishing_.run->Cancel(); }

private:
    transfer::FinishingRun finishing_;
};

}  // namespace

std::unique_ptr<StartedRun> StartUploadRun(RunStart start) {
    transfer::RunInputs inputs = InputsOf(start);
    inputs.options.connections = ConnectionsToAsk(start);
    auto started = std::make_unique<StartedUploadRun>(std::move(inputs), start.host);
    started->Run().Finished = [protocol = start.plan.connection.protocol, profile = start.plan.run.destinationName,
                               ended = std::move(start.ended)](const transfer::RunOutcome& outcome) {
        LearnConnectionLimit(protocol, profile, outcome);
        ended(outcome);
    };
    started->Run().Start();
    return started;
}

std::unique_ptr<StartedRun> StartSendPreview(PreviewStart start) {
    auto started = std::make_unique<StartedPreview>(InputsOf(start), start.host);
    started->Preview().Finished = std::move(start.ended);
    started->Preview().Start();
    return started;
}

RunStarter ResumedRunStarter(std::string destinationName) {
    return [destinationName = std::move(destinationName)](RunStart start) -> std::unique_ptr<StartedRun> {
        const auto storeFor = [&](const transfer::RunJournal& journal, std::string& problem) -> StoreMaker {
            if (journal.destinationName == destinationName) return StoreMakerOf(start);
            problem = "a newer upload, to " + journal.destinationName + ", stopped meanwhile: run dravik resume again";
            return {};
        };
        std::vector<std::string> setAside;
        std::string problem;
        std::optional<transfer::FinishingRun> finishing =
            transfer::FinishNewest(transfer::JournalFolder(), start.host, storeFor, start.ended, setAside, problem);
        for (const std::string& message : setAside) start.host.Tell(message);
        if (finishing) return std::make_unique<StartedResumedRun>(std::move(*finishing));
        transfer::RunOutcome outcome;
        outcome.end = transfer::RunOutcome::End::NotConnected;
        outcome.failure = problem;
        start.ended(outcome);
        return nullptr;
    };
}

}  // namespace cli
