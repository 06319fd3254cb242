// "Keep the files' modification times on the server": MFMT where FEAT lists
// it (proftpd), and a server that can set no time (vsftpd: no MFMT, SITE
// UTIME refused) told of once while every file is still sent.
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "tests/transfer/store_fixture.h"
#include "transfer/upload_run.h"

#include <sys/stat.h>
#include <utime.h>

namespace {

class KeepTimesTest : public transfertest::StoreTest {
protected:
    // 1,700,000,123 seconds are 2023-11-14 22:15:23 UTC, hence the 20231114221523 in the expected
    // commands. A time sent as local time, away from UTC, or the time of arrival would give
    // another value.
    static constexpr std::int64_t kModified = 1'700'000'123;

    // Sends one file as binary and one as text, so that both kinds are seen to keep their time.
    // Each file's content is its own name.
    transfer::RunOutcome SendTwoFiles(const testsupport::RealFtpServer& server, const std::string& directory) {
        transfer::RunInputs inputs;
        inputs.destinationName = "test";
        inputs.serverName = "127.0.0.1";
        inputs.remoteDirectory = directory;
        for (const char* name : {"a.bin", "b.txt"}) {
            const std::string path = MakeFile(name, name);
            const utimbuf times{static_cast<time_t>(kModified), static_cast<time_t>(kModified)};
            EXPECT_EQ(::utime(path.c_str(), &times), 0);
            inputs.items.push_back({path, std::string(name) == "b.txt", {}, {}, {}});
        }
        inputs.options.keepTimes = true;
        // The store is made only when the run asks for it, and the lambda holds the server by
        // reference; this works because RunToEnd is over before the caller's server goes.
        inputs.makeStore = [&server] {
            return std::make_unique<transfer::FtpStore>(transfertest::ClientFor(server),
                                                        transfer::FtpStore::Options{30});
        };
        return testsupport::RunToEnd(std::move(inputs), host);
    }
    static std::int64_t ModifiedOf(const std::string& path) {
        struct stat status {};
        // A file that cannot be looked up gives -1, which never equals the expected time.
        return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
    }

    transfertest::RecordingHost host;
};

TEST_F(KeepTimesTest, EachFileSentGetsItsTimeByMfmt) {
    const auto server = testsupport::StartProftpd();
    const transfer::RunOutcome outcome = SendTwoFiles(*server, {});
    EXPECT_TRUE(outcome.EverythingSent());
    EXPECT_EQ(host.CommandsOf({"MFMT"}),
              (std::vector<std::string>{"MFMT 20231114221523 a.bin", "MFMT 20231114221523 b.txt"}));
    EXPECT_EQ(ModifiedOf(server->PathOf("a.bin")), kModified);
    EXPECT_EQ(ModifiedOf(server->PathOf("b.txt")), kModified);
    EXPECT_TRUE(host.LinesWith("modification time").empty());
}

TEST_F(KeepTimesTest, AServerThatSetsNoTimeIsToldOfOnce) {
    const auto server = testsupport::StartVsftpd();
    const std::string folder = server->PathOf("up");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // The umask cuts down the mode given to mkdir, so chmod sets the full 0777 and whatever
    // account the server writes as can store files there.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const transfer::RunOutcome outcome = SendTwoFiles(*server, "up");
    EXPECT_TRUE(outcome.EverythingSent());
    EXPECT_EQ(server->ReadFile("up/a.bin"), "a.bin");
    // One attempt, and none for b.txt: after the refusal the run stops trying to set times.
    EXPECT_EQ(host.CommandsOf({"SITE UTIME"}), (std::vector<std::string>{"SITE UTIME 20231114221523 a.bin"}));
    ASSERT_EQ(host.LinesWith("modification times").size(), 1u);
    // rfind from position 0 tests only how the line begins; the text after the bracket is left
    // open.
    EXPECT_EQ(host.LinesWith("modification times")[0].rfind("The server keeps no modification times (", 0), 0u)
        << host.LinesWith("modification times")[0];
}

}  // namespace
