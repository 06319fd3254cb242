// What a folder's listing tells "Replace it when different": an MLSD
// listing read into typed entries (or not used at all when a line makes no
// sense), an MDTM reply's time, the look-up that trusts a listing only for
// the names it holds, and the FTP store's List and Stat against real
// servers.
#include "tests/transfer/store_fixture.h"
#include "transfer/folder_listings.h"
#include "transfer/ftp/ftp_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using transfer::FolderListings;
using transfer::ListedEntry;

TEST(FolderListings, AnMlsdListingIsReadWholeOrNotAtAll) {
    const std::optional<std::vector<ListedEntry>> entries = transfer::EntriesOfMlsd(
        "type=cdir;modify=20270101000000; .\r\n"
        "type=pdir;modify=20270101000000; ..\r\n"
        "type=file;size=1024;modify=20270104213015; a.bin\r\n"
        "Type=File;Size=7;Modify=20270104213015.250;UNIX.mode=0644; name with  spaces \r\n"
        "type=dir;modify=20270101000000; sub\n");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "a.bin");
    EXPECT_EQ((*entries)[0].info.size, 1024);
    EXPECT_EQ((*entries)[0].info.modifyTimeUtc, 1'799'098'215);
    EXPECT_FALSE((*entries)[0].info.directory);
    EXPECT_EQ((*entries)[1].name, "name with  spaces ");
    EXPECT_EQ((*entries)[1].info.size, 7);
    EXPECT_EQ((*entries)[1].info.modifyTimeUtc, 1'799'098'215);
    EXPECT_TRUE((*entries)[2].info.directory);
    EXPECT_TRUE(transfer::EntriesOfMlsd("") && transfer::EntriesOfMlsd("")->empty());

    for (const char* unusable : {
             "type=file;size=3;modify=20270104213015; a.bin\r\nb.bin\r\n",  // a line without facts
             "type=file;size=3;modify=20270104213015;\r\n",                 // without a name
             "-rw-r--r-- 1 ftp ftp 3 Jan 04 21:30 a.bin\r\n",               // a LIST line
         })
        EXPECT_FALSE(transfer::EntriesOfMlsd(unusable)) << unusable;
}

TEST(FolderListings, AnMdtmReplyGivesItsTimeInUtc) {
    const struct {
        const char* reply;
        std::optional<std::int64_t> time;
    } cases[] = {
        {"213 20270104213015", 1'799'098'215}, {"213 20270104213015.123", 1'799'098'215},
        {"213 20271304213015", std::nullopt},  // month 13
        {"213 2027010421", std::nullopt},      {"550 Could not get file modification time.", std::nullopt},
    };
    for (const auto& each : cases) EXPECT_EQ(transfer::TimeOfMdtmReply(each.reply), each.time) << each.reply;
}

TEST(FolderListings, AListingSpeaksOnlyForTheNamesItHolds) {
    EXPECT_EQ(FolderListings::FolderOf("tree/sub/a.bin"), "tree/sub");
    EXPECT_EQ(FolderListings::FolderOf("a.bin"), "");
    FolderListings listings;
    transfer::RemoteFileInfo copy;
    copy.size = 4;
    listings.Keep("tree", std::vector<ListedEntry>{{"a.bin", copy}});
    listings.Keep("", std::vector<ListedEntry>{{"top.bin", copy}});
    listings.Keep("tree/unusable", std::nullopt);
    listings.Begin("tree/being-listed");
    EXPECT_TRUE(listings.Asked("tree") && listings.Asked("") && listings.Asked("tree/unusable"));
    EXPECT_FALSE(listings.Asked("tree/other"));
    EXPECT_EQ(listings.Find("tree/a.bin")->size, 4);
    EXPECT_EQ(listings.Find("top.bin")->size, 4);
    EXPECT_TRUE(listings.Asked("tree/being-listed"));
    for (const char* untold : {"tree/b.bin", "a.bin", "tree/unusable/a.bin", "tree/other/a.bin", "tree/sub/a.bin",
                               "tree/being-listed/a.bin"})
        EXPECT_FALSE(listings.Find(untold)) << untold;
}

class ListingStoreTest : public transfertest::StoreTest {
protected:
    void Open(const testsupport::RealFtpServer& server) {
        store = std::make_unique<transfer::FtpStore>(transfertest::ClientFor(server), transfer::FtpStore::Options{30});
        ASSERT_TRUE(Wait([&](auto done) { store->Connect({}, done); }).Succeeded());
    }
    std::optional<std::vector<ListedEntry>> List(const std::string& path, transfer::StoreOutcome& outcome) {
        std::optional<std::vector<ListedEntry>> entries;
        outcome = Wait([&](auto done) {
            store->List(path, [&entries, done](const transfer::StoreOutcome& o,
                                               const std::optional<std::vector<ListedEntry>>& e) {
                entries = e;
                done(o);
            });
        });
        return entries;
    }
    std::optional<transfer::RemoteFileInfo> Stat(const std::string& name) {
        std::optional<transfer::RemoteFileInfo> info;
        EXPECT_TRUE(Wait([&](auto done) {
                        store->Stat(name, [&info, done](const transfer::StoreOutcome& o,
                                                        const std::optional<transfer::RemoteFileInfo>& i) {
                            info = i;
                            done(o);
                        });
                    }).Succeeded());
        return info;
    }
    static void Date(const std::string& path, std::int64_t utc) {
        const utimbuf times{static_cast<time_t>(utc), static_cast<time_t>(utc)};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    std::unique_ptr<transfer::FtpStore> store;
};

TEST_F(ListingStoreTest, ProftpdListsAFolderWithItsFactsAndRefusesOneItLacks) {
    const auto server = testsupport::StartProftpd();
    ASSERT_EQ(::mkdir(server->PathOf("dir").c_str(), 0777), 0);
    server->WriteFile("dir/a b.bin", "abc");
    Date(server->PathOf("dir/a b.bin"), 1'799'098'215);
    Open(*server);
    EXPECT_TRUE(store->Features().listing);

    transfer::StoreOutcome outcome;
    const std::optional<std::vector<ListedEntry>> entries = List("dir", outcome);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.text;
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "a b.bin");
    EXPECT_EQ((*entries)[0].info.size, 3);
    EXPECT_EQ((*entries)[0].info.modifyTimeUtc, 1'799'098'215);

    const std::optional<std::vector<ListedEntry>> top = List("", outcome);
    ASSERT_TRUE(outcome.Succeeded() && top);
    EXPECT_TRUE(std::any_of(top->begin(), top->end(),
                            [](const ListedEntry& entry) { return entry.name == "dir" && entry.info.directory; }));

    EXPECT_FALSE(List("missing", outcome));
    EXPECT_EQ(outcome.origin, transfer::FailureOrigin::Server);
    EXPECT_EQ(outcome.serverCode, 550);
    EXPECT_TRUE(store->Connected());
}

// vsftpd lists no facts: Stat asks SIZE with MDTM in the same write.
TEST_F(ListingStoreTest, VsftpdTellsSizeAndTimeOfEachFile) {
    const auto server = testsupport::StartVsftpd();
    server->WriteFile("a.bin", "abcd");
    Date(server->PathOf("a.bin"), 1'799'098'215);
    Open(*server);
    EXPECT_FALSE(store->Features().listing);
    EXPECT_TRUE(store->Features().modifyTime);
    const std::optional<transfer::RemoteFileInfo> info = Stat("a.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 4);
    EXPECT_EQ(info->modifyTimeUtc, 1'799'098'215);
    EXPECT_FALSE(Stat("missing.bin"));
    // The MDTM answer of a missing file is not taken for the next question's.
    EXPECT_EQ(Stat("a.bin")->modifyTimeUtc, 1'799'098'215);
}

}  // namespace
