#pragma once

// `dravik send` in-process, on a temporary settings file, with a stand-in for
// the run that records what it was given and plays a part of a run through
// the host.

#include "cli/send_command.h"
#include "settings/password_keyring.h"
#include "tests/platform/core/temporary_config_home.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace testsupport {

struct Started {
    cli::SendPlan plan;
    std::optional<std::string> password;
};

class SendTest : public testing::Test {
protected:
    // What the stand-in does with the host before it ends; by default the
    // run sends its one file.
    std::function<transfer::RunOutcome(cli::CommandLineHost&)> play = [](cli::CommandLineHost&) {
        transfer::RunOutcome outcome;
        outcome.files = outcome.sent = 1;
        return outcome;
    };

    int Send(const std::vector<std::string>& arguments, std::unique_ptr<cli::Terminal> terminal = nullptr,
             std::unique_ptr<settings::TPasswordKeyring> keyring = nullptr) {
        out.str("");
        err.str("");
        started.reset();
        cli::CommandEnvironment environment;
        environment.out = &out;
        environment.err = &err;
        environment.standardInput = standardInput_;
        environment.terminal = std::move(terminal);
        environment.keyring = std::move(keyring);
        const cli::RunStarter stand_in = [this](cli::RunStart start) {
            started = Started{start.plan, start.password};
            start.ended(play(start.host));
            return nullptr;
        };
        return cli::RunSendCommand(arguments, std::move(environment), stand_in);
    }

    // Standard input from a pipe holding text, closed after it.
    void GiveStandardInput(const std::string& text) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        ASSERT_EQ(write(pipeFds[1], text.data(), text.size()), ssize_t(text.size()));
        close(pipeFds[1]);
        SetStandardInput(pipeFds[0]);
    }
    // Standard input from a terminal.
    void GiveStandardInputFrom(int terminal) { SetStandardInput(dup(terminal)); }
    ~SendTest() override {
        if (standardInput_ >= 0) close(standardInput_);
    }

    TemporaryConfigHome home;
    QTemporaryDir folder;
    std::ostringstream out, err;
    std::optional<Started> started;

private:
    void SetStandardInput(int fd) {
        if (standardInput_ >= 0) close(standardInput_);
        standardInput_ = fd;
    }

    int standardInput_ = -1;
};

}  // namespace testsupport
