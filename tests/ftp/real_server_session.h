#pragma once

// A test whose client stays logged in to a real server on loopback for its
// whole run: the test's SetUp starts the server and logs in, the fixture
// logs out at the end and keeps the local files in a folder of their own.

#include "tests/ftp/data_fixture.h"
#include "tests/support/real_servers/real_ftp_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace datatest {

template <typename Param>
class RealServerSession : public ::testing::TestWithParam<Param> {
protected:
    void TearDown() override {
        if (server && client.ControlConnectionOpen()) {
            EXPECT_TRUE(client.QuitSync()) << client.Transcript();
        }
    }

    // Uploads `bytes` as `hostName`, from a local file named `localName`.
    bool Store(const std::string& hostName, const std::string& bytes, const std::string& localName = "local.bin") {
        client.LocalFileName = local.Write(localName, bytes);
        client.HostFileName = hostName;
        return client.StoreFileSync();
    }

    std::unique_ptr<testsupport::RealFtpServer> server;
    ProbeClient client;
    LocalFolder local;
};

}  // namespace datatest
