#pragma once

// What the tests of the run without a window share: a store's operation
// waited for on the event loop (and checked to answer later, never inside
// the call), files in a temporary folder, and an FTP store over a client
// pointed at a real server.

#include "ftp/custom_ftp_cli.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/random_bytes.h"
#include "tests/support/real_servers/real_ftp_server.h"
#include "transfer/ftp/ftp_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace transfertest {

using testsupport::ProcessUntil;

using testsupport::RandomBytes;

// A client configured for `server` (plain FTP, passive).
inline std::unique_ptr<ftp::TCustomFtpCli> ClientFor(const testsupport::RealFtpServer& server) {
    auto client = std::make_unique<ftp::TCustomFtpCli>();
    client->HostName = server.Address();
    client->Port = std::to_string(server.Port());
    client->UserName = server.UserName();
    client->PassWord = server.PassWord();
    client->PassiveMode = true;
    client->SendChunkSize = 64 * 1024;
    return client;
}

class StoreTest : public ::testing::Test {
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const QString path = files_.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    std::string PathOf(const std::string& name) const {
        return files_.filePath(QString::fromStdString(name)).toStdString();
    }

    // Runs one operation; its Done must come later, from the event loop.
    transfer::StoreOutcome Wait(const std::function<void(transfer::RemoteStore::Done)>& operation) {
        std::optional<transfer::StoreOutcome> outcome;
        bool started = false;
        operation([&](const transfer::StoreOutcome& result) {
            EXPECT_TRUE(started) << "Done ran inside the call";
            outcome = result;
        });
        started = true;
        EXPECT_TRUE(ProcessUntil([&] { return outcome.has_value(); })) << "no Done";
        return outcome.value_or(transfer::StoreOutcome::Failure(transfer::FailureOrigin::Connection, "no Done"));
    }

private:
    QTemporaryDir files_;
};

}  // namespace transfertest
