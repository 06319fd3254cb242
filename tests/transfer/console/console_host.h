#pragma once

// What the console programs of the run share: a host that prints what it is
// told and answers every question at once, the FTP store to a loopback
// server, and the end of a run printed.

#include "transfer/ftp/ftp_store.h"
#include "transfer/run_host.h"
#include "transfer/run_outcome.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

class PrintingHost final : public transfer::RunHost {
public:
    struct Choices {
        bool printStatus = false;
        bool agreePlainLogin = false;  // every other question gets the cautious answer
        int delayUsPerChunk = 0;       // slept after each chunk, so that a test can kill the run mid-file
    };
    explicit PrintingHost(Choices choices) : choices_(choices) {}

    void Log(const std::string& line) override { std::printf("%s\n", line.c_str()); }
    void Progress(const transfer::RunProgress&) override {
        if (choices_.delayUsPerChunk > 0) ::usleep(static_cast<useconds_t>(choices_.delayUsPerChunk));
    }
    void Status(const std::string& text) override {
        if (choices_.printStatus) std::printf("status: %s\n", text.c_str());
    }
    void Tell(const std::string& failure) override { std::fprintf(stderr, "%s\n", failure.c_str()); }
    void AskMakeDirectory(const std::string&, std::function<void(bool)> answer) override { answer(false); }
    void AskExistingFile(const transfer::ExistingFileQuestion&,
                         std::function<void(transfer::ExistingFileAnswer)> answer) override {
        answer({});
    }
    void AskTryTheRest(const std::string&, std::function<void(bool)> answer) override { answer(false); }
    void AskTrust(const transfer::PeerIdentity&, std::function<void(bool)> answer) override { answer(false); }
    void AskPlainLogin(const std::string&, std::function<void(bool)> answer) override {
        answer(choices_.agreePlainLogin);
    }

private:
    Choices choices_;
};

// Passive FTP to 127.0.0.1:port, 30 s of silence at the most.
inline std::function<std::unique_ptr<transfer::RemoteStore>()> LoopbackStoreMaker(std::string port, std::string user,
                                                                                  std::string pass) {
    return [port, user, pass] {
        auto client = std::make_unique<ftp::TCustomFtpCli>();
        client->HostName = "127.0.0.1";
        client->Port = port;
        client->UserName = user;
        client->PassWord = pass;
        client->PassiveMode = true;
        return std::make_unique<transfer::FtpStore>(std::move(client), transfer::FtpStore::Options{30});
    };
}

// Prints the outcome, sets `status` (0 every file sent, 1 not) and ends the loop.
inline std::function<void(const transfer::RunOutcome&)> PrintOutcomeAndQuit(int& status) {
    return [&status](const transfer::RunOutcome& outcome) {
        std::printf("%s\n", outcome.Text("the server").c_str());
        status = outcome.EverythingSent() ? 0 : 1;
        QCoreApplication::quit();
    };
}

}  // namespace testsupport
