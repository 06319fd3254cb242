// "Replace it when different": the verdict by size and time, by hash where
// the times cannot tell, and whole runs against proftpd (MLST, SIZE, HASH)
// that send only new and changed files and say why each other was passed over.
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "tests/transfer/store_fixture.h"
#include "transfer/changed_file.h"
#include "transfer/upload_run.h"

#include <sys/stat.h>
#include <utime.h>

namespace {

using transfer::Difference;
using Verdict = Difference::Verdict;

class ChangedFileTest : public transfertest::StoreTest {
protected:
    // A local file of `bytes`, modified at `modified` (seconds since the epoch).
    std::string FileAt(const std::string& name, const std::string& bytes, std::int64_t modified) {
        const std::string path = MakeFile(name, bytes);
        const utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
        EXPECT_EQ(::utime(path.c_str(), &times), 0);
        return path;
    }
};

TEST_F(ChangedFileTest, SizeAndTimeDecideAndOnlyATimeLeftUntoldAsksForMore) {
    const std::int64_t when = 1'790'000'000;
    const std::string path = FileAt("f.bin", "12345", when);
    const struct {
        const char* what;
        std::optional<std::int64_t> size, modified;
        bool ascii;
        Verdict verdict;
    } cases[] = {
        {"same size, as new", 5, when, false, Verdict::Same},
        {"same size, newer on the server", 5, when + 60, false, Verdict::Same},
        {"same size, older on the server", 5, when - 1, false, Verdict::Different},
        {"another size", 6, when + 60, false, Verdict::Different},
        {"same size, no time", 5, std::nullopt, false, Verdict::Unknown},
        {"no size, as new", std::nullopt, when, false, Verdict::Unknown},
        {"ASCII: its size says nothing", 7, when, true, Verdict::Unknown},
        {"ASCII, older on the server", 7, when - 1, true, Verdict::Different},
    };
    for (const auto& each : cases) {
        transfer::RemoteFileInfo copy;
        copy.size = each.size;
        copy.modifyTimeUtc = each.modified;
        EXPECT_EQ(transfer::CompareByStat(copy, path, each.ascii).verdict, each.verdict) << each.what;
    }
    EXPECT_EQ(transfer::CompareByStat({}, PathOf("gone"), false).verdict, Verdict::Different);

    // SHA-256 of "12345".
    const std::string hex = "5994471abb01112afcc18159f6cc74b4f511b99806da59b3caf5a9c173cacfc5";
    EXPECT_EQ(transfer::LocalFileHash(path, "SHA-256"), hex);
    EXPECT_EQ(transfer::LocalFileHash(path, "MD5"), std::nullopt);
    EXPECT_EQ(transfer::CompareByHash("SHA-256", hex, hex).verdict, Verdict::Same);
    EXPECT_EQ(transfer::CompareByHash("SHA-256", hex, "00").reason, "another SHA-256");
}

TEST_F(ChangedFileTest, AFolderSentAgainSendsOnlyNewAndChangedFiles) {
    const auto server = testsupport::StartProftpd();
    const std::int64_t past = 1'700'000'000;
    // On the server already: the same file, newer there; a file of another
    // size; a file of the same size older there than here.
    server->WriteFile("same.bin", "same");
    server->WriteFile("resized.bin", "short");
    server->WriteFile("older.bin", "old!");
    const utimbuf old{static_cast<time_t>(past), static_cast<time_t>(past)};
    ASSERT_EQ(::utime(server->PathOf("older.bin").c_str(), &old), 0);
    transfer::RunInputs inputs;
    inputs.destinationName = "test";
    inputs.serverName = "127.0.0.1";
    for (const std::string& path : {FileAt("same.bin", "same", past), FileAt("resized.bin", "longer now", past),
                                    FileAt("older.bin", "new!", past + 3600), FileAt("new.bin", "new", past)})
        inputs.items.push_back({path, false, {}, {}, {}});
    inputs.options.existing = transfer::ExistingFiles::ReplaceChanged;
    inputs.makeStore = [&server] {
        return std::make_unique<transfer::FtpStore>(transfertest::ClientFor(*server), transfer::FtpStore::Options{30});
    };
    transfertest::RecordingHost host;
    const transfer::RunOutcome outcome = testsupport::RunToEnd(std::move(inputs), host);

    EXPECT_EQ(host.CommandsOf({"STOR"}),
              (std::vector<std::string>{"STOR resized.bin", "STOR older.bin", "STOR new.bin"}));
    EXPECT_EQ(host.LinesWith("Skipped"),
              (std::vector<std::string>{"Skipped same.bin: same size, and the server's copy is not older"}));
    EXPECT_EQ(host.LinesWith(": replaced, "), (std::vector<std::string>{"resized.bin: replaced, another size",
                                                                        "older.bin: replaced, older on the server"}));
    EXPECT_EQ(server->ReadFile("resized.bin"), "longer now");
    EXPECT_EQ(server->ReadFile("older.bin"), "new!");
    EXPECT_EQ(server->ReadFile("new.bin"), "new");
    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.skipped, (std::vector<std::string>{"same.bin"}));
}

}  // namespace
