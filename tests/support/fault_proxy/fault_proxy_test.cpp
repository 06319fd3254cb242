// The relay between the client and real servers: passive transfers pass
// byte for byte, and each fault happens where it was asked for.
#include "tests/support/fault_proxy/fault_proxy.h"

#include "ftp/ftpcli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/real_servers/real_ftp_server.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace testsupport {
namespace {

enum class Server { Pyftpdlib, Vsftpd };

using testsupport::RandomBytes;

// gtest builds a new fixture for each test and parameter, so no armed fault, count or transcript
// carries over from one test to the next.
class FaultProxyTest : public ::testing::TestWithParam<Server> {
protected:
    // The server comes first because the relay needs its address and port. The client then gets
    // the relay's port but the server's account.
    void SetUp() override {
        server = GetParam() == Server::Vsftpd ? StartVsftpd() : StartPyftpdlib();
        proxy = std::make_unique<FaultProxy>(server->Address(), server->Port());
        client.HostName = "127.0.0.1";
        client.Port = std::to_string(proxy->Port());
        client.UserName = server->UserName();
        client.PassWord = server->PassWord();
        client.PassiveMode = true;
        client.AskFeatures = true;
        client.Timeout = 20;
        client.OnDisplay = [this](ftp::TCustomFtpCli&, std::string& line) { transcript += line + "\n"; };
    }
    // A failed ASSERT here leaves only this helper: the calling test goes on and fails at its next
    // step.
    void LogIn() {
        ASSERT_TRUE(client.LogInSync()) << client.ErrorMessage << "\n" << transcript;
        ASSERT_TRUE(client.BinaryTypeSync()) << transcript;
    }
    bool Store(const std::string& name, const std::string& bytes) {
        const QString path = local.filePath("local.bin");
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the client reads it.
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        client.LocalFileName = path.toStdString();
        client.HostFileName = name;
        return client.StoreFileSync();
    }
    // Looks at the server's folder on disk, not over FTP. A missing file gives 0, not an error.
    std::int64_t SizeThere(const std::string& name) const {
        return QFileInfo(QString::fromStdString(server->PathOf(name))).size();
    }

    // Declared before the relay, so destroyed after it: the relay stops while its server still
    // runs.
    std::unique_ptr<RealFtpServer> server;
    std::unique_ptr<FaultProxy> proxy;
    ftp::TFtpClient client;
    QTemporaryDir local;
    std::string transcript;
};

// 227 and, with PASV refused by the relay, 229: both lead through the relay.
TEST_P(FaultProxyTest, RelaysPassiveTransfersByteForByte) {
    LogIn();
    // 3,145,735 bytes, an odd count, so the last block is a partial one for any even buffer size.
    const std::string bytes = RandomBytes((3 << 20) + 7);
    ASSERT_TRUE(Store("pasv.bin", bytes)) << transcript;
    proxy->Answer("PASV", "502 Not here.");
    ASSERT_TRUE(Store("epsv.bin", bytes)) << transcript;
    // Shows that the second upload really went by EPSV and did not pass for some other reason.
    EXPECT_NE(transcript.find("229 "), std::string::npos) << transcript;
    EXPECT_TRUE(server->ReadFile("pasv.bin") == bytes);
    EXPECT_TRUE(server->ReadFile("epsv.bin") == bytes);
    EXPECT_TRUE(client.ListDirSync()) << transcript;
    EXPECT_EQ(proxy->ControlConnections(), 1);
}

TEST_P(FaultProxyTest, ResetsAnUploadOnceAfterItsBytes) {
    // Armed for one upload: the 16 MiB one is cut after 1,048,576 bytes, the repeat passes whole.
    proxy->ResetUploadsAfter(1 << 20);
    LogIn();
    // More than the socket buffers hold: the client is still sending when cut.
    const std::string bytes = RandomBytes(16 << 20);
    EXPECT_FALSE(Store("cut.bin", bytes));
    EXPECT_TRUE(client.ControlConnectionOpen()) << "only the data connection goes";
    EXPECT_EQ(proxy->FaultsMade(), 1);
    client.AbortSync();
    LogIn();
    ASSERT_TRUE(Store("whole.bin", bytes)) << transcript;
    EXPECT_TRUE(server->ReadFile("whole.bin") == bytes);
    // Read this late because the failed Store can return before the server has written its last
    // bytes.
    EXPECT_EQ(SizeThere("cut.bin"), 1 << 20) << "what was passed on, and no more";
}

TEST_P(FaultProxyTest, DropsTheControlConnectionMidUpload) {
    proxy->DropControlAfter(1 << 20);
    LogIn();
    EXPECT_FALSE(Store("cut.bin", RandomBytes(16 << 20)));
    EXPECT_FALSE(client.ControlConnectionOpen()) << client.ErrorMessage;
    client.AbortSync();
    LogIn();
    // The dropped connection and the one of the second log-in.
    EXPECT_EQ(proxy->ControlConnections(), 2);
    EXPECT_EQ(proxy->FaultsMade(), 1);
}

TEST_P(FaultProxyTest, HidesRestStreamFromTheFeatures) {
    // The pass without hiding proves that the server offers REST, so its absence in the second
    // pass is the relay's doing.
    for (const bool hide : {false, true}) {
        proxy->HideRestStream(hide);
        LogIn();
        EXPECT_EQ(client.Features().Parameters("REST").has_value(), !hide) << transcript;
        EXPECT_TRUE(client.Features().Has("SIZE")) << "the other features stay";
        ASSERT_TRUE(client.QuitSync());
    }
}

TEST_P(FaultProxyTest, AnswersACommandInsteadOfTheServer) {
    proxy->Answer("STOR", "553 Permission denied.", 1);
    LogIn();
    EXPECT_FALSE(Store("refused.bin", "bytes"));
    // Searching backwards from position 0 can match only there, so this tests how the message
    // begins.
    EXPECT_EQ(client.ErrorMessage.rfind("553 Permission denied.", 0), 0u) << client.ErrorMessage;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(server->PathOf("refused.bin"))));
    ASSERT_TRUE(Store("later.bin", "bytes")) << transcript;
    EXPECT_EQ(server->ReadFile("later.bin"), "bytes");
}

// The generator ends test names in "/Vsftpd" or "/Pyftpdlib" instead of an index.
INSTANTIATE_TEST_SUITE_P(Servers, FaultProxyTest, ::testing::Values(Server::Pyftpdlib, Server::Vsftpd),
                         [](const auto& info) { return info.param == Server::Vsftpd ? "Vsftpd" : "Pyftpdlib"; });

}  // namespace
}  // namespace testsupport
