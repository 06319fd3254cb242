/*
 * Checks the parsers that turn one line of a directory listing into an optional ListingEntry. The
 * list and MLSD tests are tables of Case rows run through ExpectParsed, which takes the parser as
 * a function pointer, so both parsers need the same signature. A row that expects std::nullopt
 * demands that the line be refused. MLST lines have a table of their own, because size and modify
 * are compared there as well.
 */
#include "app/listing_line.h"

#include <gtest/gtest.h>

namespace {

using app::ListingEntry;
using Kind = ListingEntry::Kind;

// `source` reaches only the failure messages; `line` is all the parser sees.
struct Case {
    const char* source;
    const char* line;
    std::optional<ListingEntry> expected;
};

// Sets just the two fields ExpectParsed compares, so a size or modify time filled in by the parser
// goes unchecked in these tables.
ListingEntry Entry(Kind kind, const char* name) {
    ListingEntry entry;
    entry.kind = kind;
    entry.name = name;
    return entry;
}

// N is deduced from the array passed in, so a table can grow without a count to keep in step.
template <std::size_t N>
void ExpectParsed(std::optional<ListingEntry> (*parse)(const std::string&), const Case (&cases)[N]) {
    for (const Case& c : cases) {
        const auto entry = parse(c.line);
        // Stops at the first row where one side has an entry and the other has none, since the
        // lines below dereference both. The return leaves this helper only; the calling test goes
        // on.
        ASSERT_EQ(entry.has_value(), c.expected.has_value()) << c.source << ": " << c.line;
        // Both sides are empty here: the line was refused as expected and has no fields to
        // compare.
        if (!entry) continue;
        EXPECT_EQ(entry->name, c.expected->name) << c.source << ": " << c.line;
        EXPECT_EQ(entry->kind, c.expected->kind) << c.source << ": " << c.line;
    }
}

// Lines as the servers and ls print them.
const Case kListLines[] = {
    {"pyftpdlib", "drwxr-xr-x   2 dravik   dravik       4096 Dec 21 02:27 My Docs", Entry(Kind::Directory, "My Docs")},
    {"pyftpdlib", "-rw-r--r--   1 dravik   dravik          6 Dec 21 02:27 notes.txt", Entry(Kind::File, "notes.txt")},
    {"pyftpdlib", "drwxr-xr-x   2 dravik   dravik       4096 Mar 04  2025 old", Entry(Kind::Directory, "old")},
    {"vsftpd", "drwxr-xr-x    2 0        0            4096 Dec 21 02:27 My Docs", Entry(Kind::Directory, "My Docs")},
    {"vsftpd", "drwxr-xr-x    2 0        0            4096 Dec 21 02:27 a  b   c", Entry(Kind::Directory, "a  b   c")},
    {"vsftpd", "lrwxrwxrwx    1 0        0               7 Dec 21 02:27 link to docs -> My Docs",
     Entry(Kind::Link, "link to docs")},
    {"ls -l", "drwxr-xr-x   2 root root  4096 Dec 21 02:27   two leading", Entry(Kind::Directory, "  two leading")},
    {"ls -l", "drwxr-xr-x   2 root root  4096 Dec 21 02:27 .hidden", Entry(Kind::Directory, ".hidden")},
    {"ls -l", "-rw-r--r--   1 root root     0 Mar  4  2025 old file", Entry(Kind::File, "old file")},
    {"ls -l", "lrwxrwxrwx   1 root root     7 Dec 21 02:27 link to docs -> My Docs", Entry(Kind::Link, "link to docs")},
    {"ls -l, no group", "drwxr-xr-x 2 root 4096 Dec 21 02:27 Dec 21 02:27", Entry(Kind::Directory, "Dec 21 02:27")},
    {"ls -l, ISO time", "drwxr-xr-x 2 root root 4096 2026-12-21 02:27 My Docs", Entry(Kind::Directory, "My Docs")},
    {"IIS", "12-20-26  11:05PM       <DIR>          My Docs", Entry(Kind::Directory, "My Docs")},
    {"IIS", "12-20-26  11:05PM                 1234 notes.txt", Entry(Kind::File, "notes.txt")},
    {"IIS, four-digit year", "12-20-2026  23:05       <DIR>          Program Files",
     Entry(Kind::Directory, "Program Files")},
    {"ls -l summary", "total 28", std::nullopt},
    {"empty", "", std::nullopt},
    {"no date", "drwxr-xr-x 2 u g 4096 docs", std::nullopt},
    {"nothing after the date", "drwxr-xr-x 2 u g 4096 Dec 21 02:27", std::nullopt},
    {"a single d", "d", std::nullopt},
    {"IIS without a name", "12-20-26  11:05PM       <DIR>", std::nullopt},
    {"a reply line", "226 Transfer complete.", std::nullopt},
};

TEST(ListingLine, ListLinesGiveWholeNames) {
    ExpectParsed(&app::ParseListLine, kListLines);
    // The carriage return left over from a CRLF line ending must not become part of the name.
    EXPECT_EQ(app::ParseListLine("drwxr-xr-x 2 u g 4096 Dec 21 02:27 My Docs\r")->name, "My Docs");
}

// Exactly one blank separates the facts from the name, so of the two blanks in "type=dir;  lead
// and  inner" the second belongs to the name. Fact names and values match in either case. The cdir
// and pdir types give Other, which keeps the listed directory and its parent apart from real
// subdirectories.
TEST(ListingLine, MlsdLinesGiveTheirKindAndWholeName) {
    const Case cases[] = {
        {"pyftpdlib", "type=dir;size=4096;modify=20261221022700;perm=elcmfp;unique=803g1; My Docs",
         Entry(Kind::Directory, "My Docs")},
        {"pyftpdlib", "type=file;size=6;modify=20261221022700;perm=r; notes.txt", Entry(Kind::File, "notes.txt")},
        {"RFC 3659", "Type=cdir;Perm=el; /pub", Entry(Kind::Other, "/pub")},
        {"RFC 3659", "type=pdir; ..", Entry(Kind::Other, "..")},
        {"upper case", "TYPE=DIR; Up", Entry(Kind::Directory, "Up")},
        {"blanks in the name", "type=dir;  lead and  inner", Entry(Kind::Directory, " lead and  inner")},
        {"no facts", " bare", Entry(Kind::Other, "bare")},
        {"no name", "type=dir;", std::nullopt},
        {"empty", "", std::nullopt},
    };
    ExpectParsed(&app::ParseMlsdLine, cases);
}

TEST(ListingLine, MlstFactLinesGiveSizeAndModifyTime) {
    struct FactCase {
        const char* line;
        std::optional<std::int64_t> size;
        const char* modify;
    };
    // A bad size leaves the field empty but does not refuse the line: that holds for no digits,
    // for -4 and for a number past the int64 maximum of 9223372036854775807. The size2 fact must
    // not be mistaken for size. The modify text comes back as sent, fraction included.
    const FactCase cases[] = {
        {" type=file;size=3000000;modify=20261220100000; /home/dravik/c.bin", 3000000, "20261220100000"},
        {" Size=6;Modify=20261221022700.123;Type=file; notes.txt", 6, "20261221022700.123"},
        {" type=file;size=;modify=; empty facts", std::nullopt, ""},
        {" type=file;size=-4;size2=9; odd size", std::nullopt, ""},
        {" type=file;size=99999999999999999999; too big", std::nullopt, ""},
    };
    for (const FactCase& c : cases) {
        const auto entry = app::ParseMlstLine(c.line);
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(entry->kind, Kind::File) << c.line;
        EXPECT_EQ(entry->size, c.size) << c.line;
        EXPECT_EQ(entry->modify, c.modify) << c.line;
    }
    EXPECT_EQ(app::ParseMlstLine(" type=file;size=6; /pub/a b")->name, "/pub/a b");
    // The leading blank is what marks a fact line within the reply, so a line without it is
    // refused, as is the closing "250 End".
    EXPECT_FALSE(app::ParseMlstLine("type=file;size=6; no leading blank"));
    EXPECT_FALSE(app::ParseMlstLine("250 End"));
}

}  // namespace
