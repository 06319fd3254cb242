// Transfers against real FTP servers on 127.0.0.1, each in active and in
// passive mode, checked byte for byte on the server's disk.

#include "tests/ftp/real_server_session.h"
#include "tests/support/fault_proxy/fault_proxy.h"

#include <QDir>

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <span>
#include <tuple>

namespace datatest {
namespace {

enum class Server { Pyftpdlib, Vsftpd };

class RealServerTransfers : public RealServerSession<std::tuple<Server, bool>> {
protected:
    // Runs before every test, so each one gets a server started for it and a client already logged
    // in. A fatal failure here keeps the test's body from running.
    void SetUp() override {
        const auto [kind, passive] = GetParam();
        server = kind == Server::Vsftpd ? testsupport::StartVsftpd() : testsupport::StartPyftpdlib();
        client.Port = std::to_string(server->Port());
        client.UserName = server->UserName();
        client.PassWord = server->PassWord();
        client.PassiveMode = passive;
        client.Timeout = 60;
        ASSERT_TRUE(client.LogInSync()) << client.ErrorMessage << "\n" << server->Log();
    }
};

// In the client's default chunks, 64 KiB ones (read one per block), the
// program's and chunks of 256 KiB, larger than the smallest read-ahead block.
TEST_P(RealServerTransfers, UploadsLandByteForByte) {
    ASSERT_TRUE(client.BinaryTypeSync());
    for (const std::size_t chunk : {TCustomFtpCli::kSendBufferSize, std::size_t{64 * 1024},
                                    TCustomFtpCli::kProgramChunkSize, std::size_t{256 * 1024}}) {
        client.SendChunkSize = chunk;
        for (std::size_t size : {0u, 1u, 1514u, 1515u, 64u * 1024 + 1, 3u * 1024 * 1024 + 7}) {
            const std::string name = "up" + std::to_string(size) + "-" + std::to_string(chunk) + ".bin";
            const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
            ASSERT_TRUE(Store(name, bytes)) << name << ": " << client.ErrorMessage << "\n" << client.Transcript();
            EXPECT_TRUE(server->ReadFile(name) == bytes) << name;
            EXPECT_TRUE(client.LoggedStartingWith("! " + std::to_string(size) + " bytes received/sent in ")) << name;
        }
    }
}

// A resumed binary upload sends the file from its restart byte on, whether it
// hands ranges of the file to the socket or, with a handler of
// OnFileBytesRead, reads them: the handler then sees every byte it sends.
TEST_P(RealServerTransfers, ResumedUploadSendsFromItsRestartByteReadOrNot) {
    ASSERT_TRUE(client.BinaryTypeSync());
    client.SendChunkSize = 64 * 1024;
    const std::string bytes = RandomBytes(5 * 1024 * 1024 + 333, 40);
    const std::int64_t restart = 1024 * 1024 + 17;
    const std::string tail = bytes.substr(static_cast<std::size_t>(restart));
    for (const bool watched : {false, true}) {
        const std::string name = watched ? "watched.bin" : "unwatched.bin";
        std::string seen;
        client.OnFileBytesRead = nullptr;
        if (watched) {
            client.OnFileBytesRead = [&seen](TCustomFtpCli&, std::span<const char> b) {
                seen.append(b.data(), b.size());
            };
        }
        server->WriteFile(name, bytes.substr(0, static_cast<std::size_t>(restart)));
        client.LocalFileName = local.Write(name, bytes);
        client.HostFileName = name;
        client.StoreRestartAt = restart;
        ASSERT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartResumeStore)) << name << client.Transcript();
        EXPECT_TRUE(server->ReadFile(name) == bytes) << name << ": " << server->ReadFile(name).size() << " bytes";
        EXPECT_TRUE(client.LoggedStartingWith("! " + std::to_string(tail.size()) + " bytes received/sent in ")) << name;
        EXPECT_TRUE(seen == (watched ? tail : "")) << name << ": the handler saw " << seen.size() << " bytes";
    }
    client.OnFileBytesRead = nullptr;
}

// A file cut short while it is sent ends the upload with the reason, never as
// a file sent, in the window's chunks as in the client's own.
TEST_P(RealServerTransfers, FileCutShortWhileSentIsNoSuccess) {
    ASSERT_TRUE(client.BinaryTypeSync());
    const std::string bytes = RandomBytes(8 * 1024 * 1024 + 5, 41);
    for (const std::size_t chunk : {TCustomFtpCli::kSendBufferSize, std::size_t{64 * 1024}}) {
        client.SendChunkSize = chunk;
        bool cut = false;
        client.OnProgress = [&](TCustomFtpCli&, std::int64_t count, bool&) {
            // Waits until 1 MiB has been counted, so that the upload is well under way, and cuts
            // the file only once, although progress goes on being reported.
            if (cut || count < 1024 * 1024) return;
            cut = true;
            // Leaves 1048676 of the 8388613 bytes, so the upload cannot reach the length it
            // started with.
            std::filesystem::resize_file(client.LocalFileName, 1024 * 1024 + 100);
        };
        EXPECT_FALSE(Store("cut.bin", bytes)) << chunk << client.Transcript();
        EXPECT_EQ(client.ErrorMessage, "426 Local file changed while it was sent") << chunk << client.Transcript();
        EXPECT_EQ(client.FailureOrigin, ftpFailureLocalFile) << chunk;
        // Removed within the round because it refers to this round's flag.
        client.OnProgress = nullptr;
    }
}

TEST_P(RealServerTransfers, AsciiUploadLandsWithTheServersLineEnds) {
    ASSERT_TRUE(client.AsciiTypeSync());
    ASSERT_TRUE(Store("text.txt", "one\ntwo\r\n\nthree")) << client.Transcript();
    // The file has 15 bytes. Its two bare LFs gain a CR each, which makes 17 on the wire, and the
    // server stores 14 with plain LFs. The statistics line must show the 15.
    EXPECT_EQ(server->ReadFile("text.txt"), "one\ntwo\n\nthree");
    EXPECT_TRUE(client.LoggedStartingWith("! 15 bytes received/sent in ")) << "counts the file's bytes";
}

TEST_P(RealServerTransfers, AppendAddsToTheServersFile) {
    server->WriteFile("log.txt", "head-");
    client.LocalFileName = local.Write("tail.txt", "tail");
    client.HostFileName = "log.txt";
    ASSERT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartAppendFile)) << client.Transcript();
    EXPECT_EQ(server->ReadFile("log.txt"), "head-tail");
}

TEST_P(RealServerTransfers, ListsIntoAFileAndNamesIntoLines) {
    server->WriteFile("alpha.txt", "a");
    server->WriteFile("beta.bin", "b");
    client.LocalFileName = local.Path("listing");
    // The layout of a listing is the server's own, so only the names are looked for in it.
    ASSERT_TRUE(client.ListDirSync()) << client.Transcript();
    const std::string listing = local.Read("listing");
    EXPECT_NE(listing.find("alpha.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("beta.bin"), std::string::npos) << listing;

    client.DisplayFileFlag = true;
    // Without a file name and with the display flag set, the names arrive through OnDisplayFile in
    // the client's lines.
    client.LocalFileName.clear();
    ASSERT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartNameList)) << client.Transcript();
    auto names = client.lines;
    // The order is up to the server, so a sorted copy is compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.txt", "beta.bin"}));
}

// pyftpdlib speaks MLSD, one fact line per entry with the name whole;
// vsftpd refuses it, and the connection goes on.
TEST_P(RealServerTransfers, MachineListsWhereTheServerSpeaksMlsd) {
    // The blank in the name would show a parser or a server that cuts names at blanks.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("my docs"))));
    server->WriteFile("alpha.txt", "a");
    client.DisplayFileFlag = true;
    client.LocalFileName.clear();
    if (std::get<0>(GetParam()) == Server::Vsftpd) {
        EXPECT_FALSE(client.MachineListSync());
        EXPECT_EQ(client.ReplyCode, 500) << client.Transcript();
        // A name list over the same connection shows that the refused command left the session
        // usable, with no second log-in.
        EXPECT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartNameList)) << client.Transcript();
        return;
    }
    ASSERT_TRUE(client.MachineListSync()) << client.Transcript();
    // The facts come in the server's order; the name follows "; ".
    const auto factsOf = [&](const std::string& name) {
        for (const std::string& line : client.lines) {
            const std::size_t blank = line.find("; ");
            // Splits at the first "; ": in "type=dir;size=0; my docs" the name is what follows it.
            // The facts keep their closing semicolon, so "type=dir;" is found even as the last
            // fact.
            if (blank != std::string::npos && line.substr(blank + 2) == name) return line.substr(0, blank + 1);
        }
        // An entry that is missing gives an empty string, in which the searches below find
        // nothing, so they fail.
        return std::string();
    };
    EXPECT_EQ(client.lines.size(), 2u) << client.Transcript();
    EXPECT_NE(factsOf("my docs").find("type=dir;"), std::string::npos) << client.Transcript();
    EXPECT_NE(factsOf("alpha.txt").find("type=file;"), std::string::npos) << client.Transcript();
    EXPECT_TRUE(client.Logged("> MLSD")) << client.Transcript();
}

TEST_P(RealServerTransfers, FetchesByteForByteAndResumes) {
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 3, 11);
    server->WriteFile("remote.bin", bytes);
    ASSERT_TRUE(client.BinaryTypeSync());
    client.HostFileName = "remote.bin";
    client.LocalFileName = local.Path("fetched.bin");
    ASSERT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartFetchFile)) << client.Transcript();
    EXPECT_TRUE(local.Read("fetched.bin") == bytes);

    // The length of the local file decides where the fetch resumes: REST 1000001, after which
    // 1097154 of the 2097155 bytes are still to come.
    const std::size_t held = 1000001;
    client.LocalFileName = local.Write("resumed.bin", bytes.substr(0, held));
    ASSERT_TRUE(client.ExecuteBlocking(&TCustomFtpCli::StartResumeFetch)) << client.Transcript();
    EXPECT_TRUE(client.Logged("> REST " + std::to_string(held)));
    EXPECT_TRUE(local.Read("resumed.bin") == bytes);
    EXPECT_TRUE(client.LoggedStartingWith("! " + std::to_string(bytes.size() - held) + " bytes received/sent"));
    // An offset that stayed set would carry over into the next transfer.
    EXPECT_EQ(client.View().RestartOffset, 0);
}

// Files of this process may not grow beyond `bytes` while it lives: a write
// past that fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored before the limit is lowered: by default SIGXFSZ ends the process, while an
        // ignored one lets the write fail with an error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers the soft limit alone. The hard limit stays as it was, since a process without
        // privileges could not raise it again.
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the old limit is back before the signal gets its old handler, so no
    // write meets the low limit with the default action in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_P(RealServerTransfers, FetchWhoseLocalWriteFailsIsNoSuccess) {
    server->WriteFile("remote.bin", RandomBytes(4 * 1024 * 1024, 14));
    ASSERT_TRUE(client.BinaryTypeSync());
    client.HostFileName = "remote.bin";
    client.LocalFileName = local.Path("fetched.bin");
    {
        // The limit holds for the whole process, so it covers just the fetch. The 4 MiB file for
        // the server is written before it, and the checks run after it.
        const FileSizeLimit full(64 * 1024);
        EXPECT_FALSE(client.ExecuteBlocking(&TCustomFtpCli::StartFetchFile)) << client.Transcript();
    }
    EXPECT_EQ(client.ErrorMessage, "426 Error writing local file") << client.Transcript();
    EXPECT_TRUE(client.Logged("! Error writing local file"));
    // The failed write must leave the client ready for another request, not waiting for the rest
    // of the data.
    EXPECT_EQ(client.View().ClientState, stIdle);
}

TEST_P(RealServerTransfers, AbortDuringAResumeLeavesNoOffsetForTheNextUpload) {
    const std::string remote = RandomBytes(4 * 1024 * 1024, 12);
    server->WriteFile("remote.bin", remote);
    ASSERT_TRUE(client.BinaryTypeSync());
    client.HostFileName = "remote.bin";
    client.LocalFileName = local.Write("resumed.bin", remote.substr(0, 1000));
    // The resume starts at byte 1000 of 4 MiB, so aborting soon after 100000 bytes falls well
    // inside the transfer.
    client.OnProgress = [this](TCustomFtpCli&, std::int64_t count, bool&) {
        if (count > 100000) client.AbortSync();
    };
    ASSERT_FALSE(client.ExecuteBlocking(&TCustomFtpCli::StartResumeFetch)) << client.Transcript();
    client.OnProgress = nullptr;
    EXPECT_EQ(client.View().RestartOffset, 0);

    // Logs in anew after the abort, then stores with the same client, which is where a leftover
    // offset would do harm.
    ASSERT_TRUE(client.LogInSync()) << client.Transcript();
    const std::string bytes = RandomBytes(30000, 13);
    // If the offset of 1000 were still in force, the start of these 30000 bytes would be missing
    // on the server. The message shows the size that arrived.
    ASSERT_TRUE(Store("after.bin", bytes)) << client.Transcript();
    EXPECT_TRUE(server->ReadFile("after.bin") == bytes) << server->ReadFile("after.bin").size() << " bytes";
}

TEST_P(RealServerTransfers, RefusedStoreReturnsFalseWithTheServersLine) {
    ASSERT_FALSE(Store("no/such/folder/x.bin", "data"));
    EXPECT_FALSE(client.ErrorMessage.empty());
    // The two servers may choose different codes, so only the class of the reply is checked: 4 or
    // 5 as its first digit.
    EXPECT_TRUE(client.ErrorMessage[0] == '5' || client.ErrorMessage[0] == '4') << client.ErrorMessage;
    EXPECT_TRUE(client.Logged("< " + client.ErrorMessage)) << client.Transcript();
    // The refusal must not leave anything behind that disturbs the next upload in the same
    // session.
    ASSERT_TRUE(Store("after.bin", "still works")) << client.Transcript();
    EXPECT_EQ(server->ReadFile("after.bin"), "still works");
}

// Test names may hold only letters and digits here and must be unique, so the two parts are joined
// directly, as in "VsftpdPassive".
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Server, bool>>& info) {
    return std::string(std::get<0>(info.param) == Server::Vsftpd ? "Vsftpd" : "Pyftpdlib") +
           (std::get<1>(info.param) ? "Passive" : "Active");
}

// Two servers times two modes run every test above four times.
INSTANTIATE_TEST_SUITE_P(ActiveAndPassive, RealServerTransfers,
                         ::testing::Combine(::testing::Values(Server::Pyftpdlib, Server::Vsftpd), ::testing::Bool()),
                         CaseName);

// A client logged in to pyftpdlib through the fault relay, passive.
class ThroughTheRelay : public ::testing::Test {
protected:
    void SetUp() override {
        client.Port = std::to_string(proxy.Port());
        client.UserName = server->UserName();
        client.PassWord = server->PassWord();
        client.PassiveMode = true;
        client.Timeout = 60;
        ASSERT_TRUE(client.LogInSync()) << client.ErrorMessage << "\n" << server->Log();
        ASSERT_TRUE(client.BinaryTypeSync());
    }
    bool Store(const std::string& name, const std::string& bytes) {
        client.LocalFileName = local.Write(name, bytes);
        client.HostFileName = name;
        return client.StoreFileSync();
    }

    std::unique_ptr<testsupport::RealFtpServer> server = testsupport::StartPyftpdlib();
    testsupport::FaultProxy proxy{server->Address(), server->Port()};
    ProbeClient client;
    LocalFolder local;
};

// A 226 to STOR with no 150 before it: a failure at once, not a wait for
// the time-out. Whether the data connection the server never read from
// still stands when the 226 comes depends on the relay's timing, so either
// of the two reasons is right.
TEST_F(ThroughTheRelay, A226WithoutA150FailsAtOnce) {
    proxy.Answer("STOR", "226 Transfer complete.", 1);
    EXPECT_FALSE(Store("a.bin", "bytes")) << client.Transcript();
    EXPECT_THAT(client.ErrorMessage,
                testing::AnyOf("426 Upload reported complete before its data connection ended",
                               "426 Upload reported complete before the end of the file"));
}

// vsftpd's answer to a PASV it cannot serve, and its reset behind it, which
// the EPSV that a 500 calls for then meets: the server's line is the reason.
TEST_F(ThroughTheRelay, ARefusalRightBeforeTheResetIsTheReason) {
    proxy.Answer("PASV", "500 OOPS: vsf_sysutil_bind", 1);
    proxy.DropControlAt("EPSV");
    EXPECT_FALSE(Store("a.bin", "bytes")) << client.Transcript();
    EXPECT_EQ(client.ErrorMessage, "500 OOPS: vsf_sysutil_bind") << client.Transcript();
}

// An upload whose data connection is reset part way counts in its
// statistics line no more than the server acknowledged, not what was handed
// to the system.
TEST_F(ThroughTheRelay, StatisticsLineCountsWhatTheServerAcknowledged) {
    proxy.ResetUploadsAfter(1 << 20);
    client.SendChunkSize = 64 * 1024;
    EXPECT_FALSE(Store("cut.bin", RandomBytes(3000000, 42))) << client.Transcript();
    ASSERT_EQ(proxy.FaultsMade(), 1);
    const auto line = std::find_if(client.log.begin(), client.log.end(),
                                   [](const std::string& l) { return l.find(" bytes received/sent in ") != l.npos; });
    ASSERT_NE(line, client.log.end()) << client.Transcript();
    EXPECT_LT(std::stoll(line->substr(2)), 3000000) << *line;
}

}  // namespace
}  // namespace datatest
