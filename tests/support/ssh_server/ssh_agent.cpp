#include "tests/support/ssh_server/ssh_agent.h"

#include "tests/support/ssh_server/ssh_server.h"

#include <QFileInfo>
#include <QThread>

#include <stdexcept>

namespace testsupport {

SshAgent::SshAgent(const std::vector<std::string>& keys) {
    if (!folder_.isValid()) throw std::runtime_error("ssh-agent: no temporary folder");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ssh-agent", {"-D", "-a", QString::fromStdString(Socket())});
    if (!process_.waitForStarted(10000)) throw std::runtime_error("ssh-agent does not start");
    for (int waited = 0; !QFileInfo::exists(QString::fromStdString(Socket())); waited += 20) {
        if (waited > 10000 || process_.waitForFinished(20))
            throw std::runtime_error("ssh-agent does not listen: " + process_.readAll().toStdString());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SSH_AUTH_SOCK", QString::fromStdString(Socket()));
    for (const std::string& key : keys) RunProgram("ssh-add", {QString::fromStdString(key)}, environment);
}

SshAgent::~SshAgent() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

std::string SshAgent::Socket() const {
    return folder_.filePath("agent").toStdString();
}

}  // namespace testsupport
