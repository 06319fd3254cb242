/*
 * Feeds literal bytes to the functions that turn a server's directory listing into what the picker
 * offers, with neither a server nor a window, so that a failure here points at the parsing itself.
 * The raw text is cut into lines under a bound, the lines are reduced to directory names by the
 * rules of their listing form, and a name is joined to the text it was listed under. What a user
 * sees of a name is made separately, apart from the bytes that reach the server.
 */
#include "app/directory_listing.h"
#include "app/listing_shown_name.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// A line end closes a line and doesn't open another, so the trailing one adds no empty entry:
// "\r\n\n" is two empty lines, not three. A last line without an end still counts.
TEST(DirectoryListingTest, SplitsLinesAtEitherLineEnd) {
    EXPECT_EQ(app::ListingLines("total 2\r\ndrwx a\nlast"), (Lines{"total 2", "drwx a", "last"}));
    EXPECT_EQ(app::ListingLines(""), Lines{});
    EXPECT_EQ(app::ListingLines("\r\n\n"), (Lines{"", ""}));
}

TEST(DirectoryListingTest, KeepsTheWholeNamesOfDirectoriesOnly) {
    // The names come out in the order listed. Links and dot names are left out, and so are the
    // stubs "d", "dnoblank" and "d x", which start like a directory but have too few columns.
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
    EXPECT_EQ(app::DirectoryNames(listing), (Lines{"first", "docs", "my docs", "My Docs", "pub"}));
    EXPECT_EQ(app::DirectoryNames({"total 8", "drwxr-xr-x 2 u g 4096 Jan  1 10:00 docs"}), Lines{"docs"});
    EXPECT_EQ(app::DirectoryNames({}), Lines{});
}

// An MLSD listing is read by its type facts, never as LIST lines.
TEST(DirectoryListingTest, KeepsMlsdDirectoriesOnly) {
    // Of the type facts just "dir" counts: cdir and pdir are the listed directory and its parent.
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
    EXPECT_EQ(app::DirectoryNames(listing, app::ListingForm::Mlsd), (Lines{"my docs", "docs"}));
}

TEST(DirectoryListingTest, ItemsAndParentStepsFollowTheListedText) {
    EXPECT_EQ(app::DirectoryItem("", "docs"), "docs");
    EXPECT_EQ(app::DirectoryItem("pub", "docs"), "pub/docs");
    // In these cases the steps are one more than the slashes, so "/pub/" with two of them gives 3.
    EXPECT_EQ(app::ParentSteps("pub"), 1);
    EXPECT_EQ(app::ParentSteps("pub/incoming"), 2);
    EXPECT_EQ(app::ParentSteps("/pub/"), 3);
}

// A listing read up to the bound: its last line is a part and goes, and
// never more lines than a reply may have are kept.
TEST(DirectoryListingTest, ReadsAListingOnlyUpToItsBound) {
    std::string many;
    // Five lines too many, all complete, so the line bound alone must set cut. Numbering starts at
    // 0, hence the last line kept is kMostListingLines - 1.
    for (std::size_t i = 0; i < app::kMostListingLines + 5; ++i) many += "line " + std::to_string(i) + "\r\n";
    struct Case {
        std::string bytes;
        bool receiveCut;
        std::size_t lines;
        bool cut;
        std::string last;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", false, 2, false, "b"},
        {"a\r\nb\r\npar", true, 2, true, "b"},
        {many, false, app::kMostListingLines, true, "line " + std::to_string(app::kMostListingLines - 1)},
    };
    for (const Case& c : cases) {
        const app::TListingRead read = app::ReadListing(c.bytes, c.receiveCut);
        EXPECT_EQ(read.lines.size(), c.lines);
        EXPECT_EQ(read.cut, c.cut);
        EXPECT_EQ(read.lines.back(), c.last);
    }
}

// Shown, a name has no control character left and a bounded length.
TEST(ListingShownName, MarksControlCharactersAndBoundsTheLength) {
    const std::string mark = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string shown;
    };
    using namespace std::string_literals;
    // The two bytes C2 9B are one control character and give one mark. The long name ends at the
    // bound with the ellipsis counted in.
    const std::vector<Case> cases = {
        {"plain name", "plain name"},
        {"\x1b[31mred", mark + "[31mred"},
        {"nul\0here\x7f"s, "nul" + mark + "here" + mark},
        {"c1\xC2\x9b", "c1" + mark},
        {"bad\xFF", "bad" + mark},
        {std::string(5000, 'x'), std::string(app::kLongestShownName - 1, 'x') + "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::ShownListingName(c.bytes).toStdString(), c.shown) << c.bytes;
}

}  // namespace
