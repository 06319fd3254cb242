/*
 * Pins down the text side of a directory listing: cutting the reply into lines, keeping the names
 * of directories, joining a name to the listed path and counting the steps back up. A LIST line
 * and an MLSD line need different reading, so the caller says which form it has.
 */
#include "app/directory_listing.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(DirectoryListingTest, SplitsLinesAtEitherLineEnd) {
    EXPECT_EQ(app::ListingLines("total 2\r\ndrwx a\nlast"), (Lines{"total 2", "drwx a", "last"}));
    // No text gives no lines, but a bare line end gives an empty one: "\r\n\n" holds two ends and
    // so two lines, with none after the last.
    EXPECT_EQ(app::ListingLines(""), Lines{});
    EXPECT_EQ(app::ListingLines("\r\n\n"), (Lines{"", ""}));
}

TEST(DirectoryListingTest, KeepsTheWholeNamesOfDirectoriesOnly) {
    const Lines listing{
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 first",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 docs",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 .hidden",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 ..",
        "-rw-r--r-- 1 u g   12 Jan  1 10:00 a.txt",
        "lrwxrwxrwx 1 u g    4 Jan  1 10:00 link -> docs",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 my docs",
        "d",
        "dnoblank",
        "d x",
        "12-20-26  11:05PM       <DIR>          My Docs",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 pub",
    };
    // Names come in listing order. Dot names, files and links drop out, as do lines too short to
    // hold a name, such as "d x".
    EXPECT_EQ(app::DirectoryNames(listing), (Lines{"first", "docs", "my docs", "My Docs", "pub"}));
    EXPECT_EQ(app::DirectoryNames({"total 8", "drwxr-xr-x 2 u g 4096 Jan  1 10:00 docs"}), Lines{"docs"});
    EXPECT_EQ(app::DirectoryNames({}), Lines{});
}

// An MLSD listing is read by its type facts, never as LIST lines.
TEST(DirectoryListingTest, KeepsMlsdDirectoriesOnly) {
    const Lines listing{
        "type=cdir;perm=el; /pub",
        "type=pdir;perm=el; /",
        "type=dir;modify=20261221022700;perm=elcmfp; my docs",
        "type=file;size=6;perm=r; notes.txt",
        "type=OS.unix=symlink; link",
        "type=dir;perm=el; .hidden",
        "drwxr-xr-x 2 u g 4096 Jan  1 10:00 listed",
        "type=dir; docs",
    };
    // The LIST line for "listed" has no type fact, so it yields nothing here.
    EXPECT_EQ(app::DirectoryNames(listing, app::ListingForm::Mlsd), (Lines{"my docs", "docs"}));
}

TEST(DirectoryListingTest, ItemsAndParentStepsFollowTheListedText) {
    EXPECT_EQ(app::DirectoryItem("", "docs"), "docs");
    EXPECT_EQ(app::DirectoryItem("pub", "docs"), "pub/docs");
    EXPECT_EQ(app::ParentSteps("pub"), 1);
    EXPECT_EQ(app::ParentSteps("pub/incoming"), 2);
    // Each slash counts, also leading and trailing ones: "/pub/" has two, which makes three steps.
    EXPECT_EQ(app::ParentSteps("/pub/"), 3);
}

}  // namespace
