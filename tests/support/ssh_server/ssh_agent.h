#pragma once

// An ssh-agent of the test's own, in the foreground on a socket in a fresh
// temporary folder, holding the keys given; stopped by PID when the object
// goes. Usage:
//
//     testsupport::SshAgent agent({server->ClientKey()});
//     config.agentSocket = agent.Socket();

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace testsupport {

class SshAgent {
public:
    // Throws, with the agent's words, when it cannot start or take a key.
    explicit SshAgent(const std::vector<std::string>& keys);
    ~SshAgent();

    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;

    std::string Socket() const;

private:
    QTemporaryDir folder_;
    QProcess process_;
};

}  // namespace testsupport
