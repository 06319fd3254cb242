// Real FTP servers on ::1, each in active (EPRT) and passive (EPSV) mode:
// uploads byte for byte, names under their own bytes, FEAT and OPTS UTF8.

#include "tests/ftp/real_server_session.h"

#include <dirent.h>

#include <fstream>
#include <iterator>

#include <memory>
#include <tuple>

namespace datatest {
namespace {

enum class Server { Pyftpdlib, Vsftpd };

std::vector<std::string> SentCommands(const ProbeClient& client) {
    std::vector<std::string> sent;
    for (const std::string& line : client.log)
        if (line.rfind("> ", 0) == 0) sent.push_back(line.substr(2, line.find(' ', 2) - 2));
    return sent;
}

class IPv6RealServer : public RealServerSession<std::tuple<Server, bool>> {
protected:
    void SetUp() override {
        const auto [kind, passive] = GetParam();
        server = kind == Server::Vsftpd ? testsupport::StartVsftpd(nullptr, "::1")
                                        : testsupport::StartPyftpdlib(nullptr, "::1");
        client.HostName = "::1";
        client.Port = std::to_string(server->Port());
        client.UserName = server->UserName();
        client.PassWord = server->PassWord();
        client.PassiveMode = passive;
        client.AskFeatures = true;
        client.Timeout = 60;
        ASSERT_TRUE(client.LogInSync()) << client.ErrorMessage << "\n" << client.Transcript() << server->Log();
    }
};

TEST_P(IPv6RealServer, UploadsLandByteForByteOverTheExtendedCommands) {
    ASSERT_TRUE(client.BinaryTypeSync());
    for (std::size_t size : {0u, 1515u, 2u * 1024 * 1024 + 3}) {
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        ASSERT_TRUE(Store(name, bytes)) << client.ErrorMessage << "\n" << client.Transcript();
        EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
    }
    const std::vector<std::string> sent = SentCommands(client);
    const char* expected = std::get<1>(GetParam()) ? "EPSV" : "EPRT";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), expected), 3) << client.Transcript();
    for (const char* never : {"PASV", "PORT"})
        EXPECT_EQ(std::count(sent.begin(), sent.end(), never), 0) << never << " cannot name IPv6";
}

TEST_P(IPv6RealServer, AsksFeaturesOnceAndUtf8WhenOffered) {
    EXPECT_TRUE(client.Features().Known());
    const std::vector<std::string> sent = SentCommands(client);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FEAT"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "OPTS"), client.Features().Has("UTF8") ? 1 : 0);
    if (std::get<0>(GetParam()) == Server::Pyftpdlib) {
        EXPECT_TRUE(client.Features().Has("UTF8"));
        EXPECT_TRUE(client.Logged("> OPTS UTF8 ON"));
    }
}

// A name with non-ASCII letters goes on the wire as the file system's bytes
// (UTF-8) and lands under them.
TEST_P(IPv6RealServer, ANonAsciiNameLandsUnderItsOwnBytes) {
    const std::string name = "caf\xC3\xA9 \xE2\x82\xAC \xD0\xB6.txt";
    ASSERT_TRUE(Store(name, "bytes", name)) << client.Transcript();
    EXPECT_EQ(server->ReadFile(name), "bytes");
}

std::string ServerName(const ::testing::TestParamInfo<std::tuple<Server, bool>>& info) {
    return std::string(std::get<0>(info.param) == Server::Vsftpd ? "Vsftpd" : "Pyftpdlib") +
           (std::get<1>(info.param) ? "Passive" : "Active");
}

INSTANTIATE_TEST_SUITE_P(ActiveAndPassive, IPv6RealServer,
                         ::testing::Combine(::testing::Values(Server::Pyftpdlib, Server::Vsftpd), ::testing::Bool()),
                         ServerName);

// vsftpd keeps a name's bytes as they come: one that is not valid UTF-8 lands
// under exactly those bytes, read from a local file of that very name.
TEST(NonUtf8Name, LandsUnderItsOwnBytes) {
    const auto server = testsupport::StartVsftpd(nullptr, "::1");
    ProbeClient client;
    LocalFolder local;
    client.HostName = "::1";
    client.Port = std::to_string(server->Port());
    client.UserName = server->UserName();
    client.PassWord = server->PassWord();
    client.PassiveMode = true;
    client.Timeout = 60;
    ASSERT_TRUE(client.LogInSync()) << client.Transcript();
    const std::string name = "latin1-\xE9t\xE9.bin";
    client.LocalFileName = local.Write(name, "raw name");
    client.HostFileName = name;
    ASSERT_TRUE(client.StoreFileSync()) << client.Transcript();
    std::vector<std::string> names;
    if (DIR* root = ::opendir(server->Root().c_str())) {
        while (const dirent* entry = ::readdir(root))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(root);
    }
    EXPECT_EQ(names, std::vector<std::string>{name}) << client.Transcript();
    std::ifstream landed(server->PathOf(name), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), "raw name");
    EXPECT_TRUE(client.QuitSync());
}

}  // namespace
}  // namespace datatest
