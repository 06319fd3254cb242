// "Replace it when different": the verdict by size and time, by hash where
// the times cannot tell, and whole runs against proftpd (MLST, MLSD, SIZE,
// HASH) and vsftpd (SIZE, MDTM) that send only new and changed files and say
// why each other was passed over; a folder's files decided by one listing of
// it where the server lists (MLSD), a name it lacks asked on its own.
#include "tests/support/whole_run.h"
#include "tests/transfer/recording_host.h"
#include "tests/transfer/store_fixture.h"
#include "transfer/changed_file.h"
#include "transfer/upload_run.h"

#include <sys/stat.h>
#include <tuple>
#include <utime.h>

namespace {

using transfer::Difference;
using Verdict = Difference::Verdict;

// Gives each local file a chosen modification time, because the verdict weighs that time against
// the server's. A file left with the time of its making would look newer than server copies dated
// in the past.
class ChangedFileTest : public transfertest::StoreTest {
protected:
    // A local file of `bytes`, modified at `modified` (seconds since the epoch).
    std::string FileAt(const std::string& name, const std::string& bytes, std::int64_t modified) {
        const std::string path = MakeFile(name, bytes);
        // The access time comes first, then the modification time, both in whole seconds.
        const utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(::utime(path.c_str(), &times), 0);
        return path;
    }
};

// Works on one local file of 5 bytes dated `when`; each row varies only what the server tells of
// its copy. An equal time counts as not older, so `when` gives Same and `when - 1` gives
// Different.
TEST_F(ChangedFileTest, SizeAndTimeDecideAndOnlyATimeLeftUntoldAsksForMore) {
    const std::int64_t when = 1'790'000'000;
    const std::string path = FileAt("f.bin", "12345", when);
    const struct {
        const char* what;
        // nullopt stands for a server that did not tell the value, which is not the same as a size
        // or time of 0.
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
    // No file "gone" was made, so nothing local can be compared: the verdict is Different, not
    // Unknown, even with nothing told by the server.
    EXPECT_EQ(transfer::CompareByStat({}, PathOf("gone"), false).verdict, Verdict::Different);

    // SHA-256 of "12345".
    const std::string hex = "5994471abb01112afcc18159f6cc74b4f511b99806da59b3caf5a9c173cacfc5";
    EXPECT_EQ(transfer::LocalFileHash(path, "SHA-256"), hex);
    // The same file hashed well under SHA-256 just above, so the empty result comes from the
    // algorithm's name and not from reading the file.
    EXPECT_EQ(transfer::LocalFileHash(path, "MD5"), std::nullopt);
    EXPECT_EQ(transfer::CompareByHash("SHA-256", hex, hex).verdict, Verdict::Same);
    // The reason carries the algorithm's name.
    EXPECT_EQ(transfer::CompareByHash("SHA-256", hex, "00").reason, "another SHA-256");
}

// Sends four files to a server that holds three of them, then reads the outcome from the commands,
// the log and the server's files. Each file meets a different rule: newer copy, other size, older
// copy, no copy.
TEST_F(ChangedFileTest, AFolderSentAgainSendsOnlyNewAndChangedFiles) {
    const auto server = testsupport::StartProftpd();
    const std::int64_t past = 1'700'000'000;
    // On the server already: the same file, newer there; a file of another
    // size; a file of the same size older there than here.
    server->WriteFile("same.bin", "same");
    // 5 bytes here against the 10 of "longer now". This copy is also the newer one, so only the
    // size can cause the replacement.
    server->WriteFile("resized.bin", "short");
    // "old!" and "new!" both have 4 bytes, so the size cannot tell them apart and the time must.
    server->WriteFile("older.bin", "old!");
    const utimbuf old{static_cast<time_t>(past), static_cast<time_t>(past)};
    // Sets the copy an hour behind the local file (past against past + 3600). Left at the time of
    // writing, it would be the newer one and the file would be skipped.
    ASSERT_EQ(::utime(server->PathOf("older.bin").c_str(), &old), 0);
    transfer::RunInputs inputs;
    inputs.destinationName = "test";
    inputs.serverName = "127.0.0.1";
    for (const std::string& path : {FileAt("same.bin", "same", past), FileAt("resized.bin", "longer now", past),
                                    FileAt("older.bin", "new!", past + 3600), FileAt("new.bin", "new", past)})
        inputs.items.push_back({path, false, {}, {}, {}});
    inputs.options.existing = transfer::ExistingFiles::ReplaceChanged;
    // Holds the server by reference; that works because the run lives and ends inside RunToEnd,
    // while `server` lasts to the end of the test.
    inputs.makeStore = [&server] {
        return std::make_unique<transfer::FtpStore>(transfertest::ClientFor(*server), transfer::FtpStore::Options{30});
    };
    transfertest::RecordingHost host;
    const transfer::RunOutcome outcome = testsupport::RunToEnd(std::move(inputs), host);

    // The whole list is compared, so this also shows that same.bin was not stored and that the
    // files went in the order of the items.
    EXPECT_EQ(host.CommandsOf({"STOR"}),
              (std::vector<std::string>{"STOR resized.bin", "STOR older.bin", "STOR new.bin"}));
    EXPECT_EQ(host.LinesWith("Skipped"),
              (std::vector<std::string>{"Skipped same.bin: same size, and the server's copy is not older"}));
    // new.bin has no such line, as there was no copy to replace.
    EXPECT_EQ(host.LinesWith(": replaced, "), (std::vector<std::string>{"resized.bin: replaced, another size",
                                                                        "older.bin: replaced, older on the server"}));
    EXPECT_EQ(server->ReadFile("resized.bin"), "longer now");
    EXPECT_EQ(server->ReadFile("older.bin"), "new!");
    EXPECT_EQ(server->ReadFile("new.bin"), "new");
    EXPECT_EQ(outcome.sent, 3);
    EXPECT_EQ(outcome.skipped, (std::vector<std::string>{"same.bin"}));
    // One listing answers for the three files the server has; only new.bin, missing from it, costs
    // a question of its own.
    EXPECT_EQ(host.CommandsOf({"MLSD", "MLST"}), (std::vector<std::string>{"MLSD", "MLST new.bin"}));
}

// Plays the same local tree against two servers. The files sent and skipped must be the same on
// both; only the look-ups that lead there differ.
TEST_F(ChangedFileTest, AFolderTreeIsDecidedByOneListingPerFolderOrBySizeAndTime) {
    const std::int64_t past = 1'700'000'000;
    const struct {
        const char* server;
        // A plain function pointer, so that a server starts only when its turn in the loop comes
        // and is gone before the next one starts.
        std::unique_ptr<testsupport::RealFtpServer> (*start)();
        const char* folder;  // where the log-in may write
        // Where the server lists, one MLSD per folder plus an MLST for the missing name; otherwise
        // one MDTM for each of the four files. The names are relative to the run's remote
        // directory, hence no "up/".
        std::vector<std::string> lookUps;
    } servers[] = {
        {"proftpd",
         [] { return testsupport::StartProftpd(); },
         "",
         {"MLSD tree", "MLSD tree/sub", "MLST tree/sub/new.bin"}},
        {"vsftpd",
         [] { return testsupport::StartVsftpd(); },
         "up/",
         {"MDTM tree/a.bin", "MDTM tree/sub/b.bin", "MDTM tree/sub/c.bin", "MDTM tree/sub/new.bin"}},
    };
    // mkdir makes one level at a time, so "tree" has to come before "tree/sub".
    ASSERT_EQ(::mkdir(PathOf("tree").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(PathOf("tree/sub").c_str(), 0700), 0);
    FileAt("tree/a.bin", "aaaa", past);
    FileAt("tree/sub/b.bin", "bbbb", past + 3600);
    FileAt("tree/sub/c.bin", "cccc", past);
    FileAt("tree/sub/new.bin", "new", past);
    for (const auto& each : servers) {
        const auto server = each.start();
        const std::string top = each.folder;
        // Folders the log-in may write to, and the server's copies there:
        // a.bin newer than here, b.bin of the same size but older, c.bin as here.
        for (const std::string folder : {"", "tree", "tree/sub"}) {
            // With an empty `top` this would be the server's own root, which exists already, and
            // mkdir would fail. For "up/" the empty name makes "up" itself, before the folders in
            // it.
            if (top.empty() && folder.empty()) continue;
            ASSERT_EQ(::mkdir(server->PathOf(top + folder).c_str(), 0777), 0);
            // mkdir's mode is cut by the umask (0777 becomes 0755 under 022), so the full mode is
            // set again for a log-in that may be another user.
            ASSERT_EQ(::chmod(server->PathOf(top + folder).c_str(), 0777), 0);
        }
        // "BBBB" has the size of the local "bbbb" but other bytes, so reading the file back later
        // shows whether it was replaced.
        for (const auto& [name, bytes, modified] :
             {std::tuple{"tree/a.bin", "aaaa", past + 60}, std::tuple{"tree/sub/b.bin", "BBBB", past},
              std::tuple{"tree/sub/c.bin", "cccc", past}}) {
            server->WriteFile(top + name, bytes);
            const utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
            // Must follow WriteFile, as writing sets the modification time anew; the chmod after
            // it leaves that time alone.
            ASSERT_EQ(::utime(server->PathOf(top + name).c_str(), &times), 0);
            ASSERT_EQ(::chmod(server->PathOf(top + name).c_str(), 0666), 0);
        }
        transfer::RunInputs inputs;
        inputs.destinationName = "test";
        inputs.serverName = "127.0.0.1";
        // Drops the closing slash, "up/" to "up". The empty case is kept apart because size() - 1
        // would wrap around there.
        inputs.remoteDirectory = top.empty() ? std::string() : top.substr(0, top.size() - 1);
        // The folder is a single item; the run itself finds the files in it and names them from
        // "tree/" on.
        inputs.items.push_back({PathOf("tree"), false, {}, {}, {}});
        inputs.options.existing = transfer::ExistingFiles::ReplaceChanged;
        inputs.makeStore = [&server] {
            return std::make_unique<transfer::FtpStore>(transfertest::ClientFor(*server),
                                                        transfer::FtpStore::Options{30});
        };
        transfertest::RecordingHost host;
        const transfer::RunOutcome outcome = testsupport::RunToEnd(std::move(inputs), host);

        EXPECT_TRUE(outcome.EverythingSent()) << each.server;
        EXPECT_EQ(host.CommandsOf({"MLSD", "MLST", "MDTM"}), each.lookUps) << each.server;
        EXPECT_EQ(host.CommandsOf({"STOR"}), (std::vector<std::string>{"STOR tree/sub/b.bin", "STOR tree/sub/new.bin"}))
            << each.server;
        // a.bin, newer on the server, and c.bin, of exactly the same time.
        EXPECT_EQ(host.LinesWith("Skipped").size(), 2u) << each.server;
        EXPECT_EQ(server->ReadFile(top + "tree/sub/b.bin"), "bbbb") << each.server;
        EXPECT_EQ(server->ReadFile(top + "tree/sub/new.bin"), "new") << each.server;
    }
}

}  // namespace
