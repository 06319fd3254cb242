// What a folder's listing tells "Replace it when different": an MLSD
// listing read into typed entries (or not used at all when a line makes no
// sense), an MDTM reply's time, and the look-up that trusts a listing only
// for the names it holds.
#include "transfer/folder_listings.h"
#include "transfer/ftp/ftp_store.h"

#include <gtest/gtest.h>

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

}  // namespace
