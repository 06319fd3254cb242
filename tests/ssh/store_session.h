#pragma once

// What the SFTP store tests share: a store set up for a test sshd, its log,
// the questions it asked, and waiting for an operation's Done on the event
// loop.

#include "ssh/sftp_store.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/ssh_server/ssh_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ssh {

// Turns the event loop until `done` or `limitMs` (a minute) has passed.
inline bool TurnUntil(const std::function<bool()>& done, int limitMs = 60000) {
    return testsupport::ProcessUntil(done, limitMs);
}

// A config that reaches the server with nothing of the user's own: no
// agent, no keys, no known_hosts, no password, until the test gives them.
inline SftpStoreConfig ConfigFor(const testsupport::SshServer& server) {
    SftpStoreConfig config;
    config.host = server.Address();
    config.port = server.Port();
    config.user = server.UserName();
    config.timeoutMs = 20000;
    return config;
}

// Writes `bytes` to `name` below `folder`, making its folders; the file's path.
inline std::string WriteLocalFile(const QTemporaryDir& folder, const std::string& name, const std::string& bytes) {
    const QString path = folder.filePath(QString::fromStdString(name));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
}

class StoreSession {
public:
    explicit StoreSession(SftpStoreConfig config) : store(std::move(config)) { Listen(); }
    // A sibling of the other stores on `source`.
    explicit StoreSession(std::shared_ptr<SftpSessionSource> source) : store(std::move(source)) { Listen(); }

    void Listen() {
        store.OnLog = [this](const std::string& line) { log.push_back(line); };
        questions.trust = [this](const transfer::PeerIdentity& identity, std::function<void(bool)> answer) {
            asked.push_back(identity);
            answer(trustAnswer);
        };
    }

    // Waits for one operation started with its Done.
    template <typename Start>
    transfer::StoreOutcome Wait(Start start) {
        std::optional<transfer::StoreOutcome> outcome;
        start([&outcome](const transfer::StoreOutcome& o) { outcome = o; });
        EXPECT_TRUE(TurnUntil([&] { return outcome.has_value(); })) << "no answer; log:\n" << Log();
        return outcome.value_or(transfer::StoreOutcome::Failure(transfer::FailureOrigin::Connection, "no answer"));
    }

    transfer::StoreOutcome Connect() {
        return Wait([this](transfer::RemoteStore::Done done) { store.Connect(questions, done); });
    }
    transfer::StoreOutcome Put(const std::string& local, const std::string& remote, std::int64_t from = 0) {
        transfer::PutRequest request;
        request.localPath = local;
        request.remoteName = remote;
        request.from = from;
        return Wait([&](transfer::RemoteStore::Done done) { store.Put(request, done); });
    }
    std::optional<transfer::RemoteFileInfo> Stat(const std::string& name) {
        std::optional<transfer::RemoteFileInfo> info;
        const auto outcome = Wait([&](transfer::RemoteStore::Done done) {
            store.Stat(name, [&info, done](const transfer::StoreOutcome& o,
                                           const std::optional<transfer::RemoteFileInfo>& found) {
                info = found;
                done(o);
            });
        });
        EXPECT_TRUE(outcome.Succeeded()) << outcome.text;
        return info;
    }

    std::string Log() const {
        std::string all;
        for (const std::string& line : log) all += line + "\n";
        return all;
    }
    bool Logged(const std::string& part) const { return Log().find(part) != std::string::npos; }

    SftpStore store;
    transfer::LoginQuestions questions;
    bool trustAnswer = true;
    std::vector<transfer::PeerIdentity> asked;
    std::vector<std::string> log;
};

}  // namespace ssh
