// The links of a run's files: the folder's web address, the sub-directory
// and the paths sent, each segment percent-encoded.
#include "links/web_links.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// One row of the table: the first three strings and lists go into the call, folder and files are
// what must come out. An empty folder together with empty files stands for no links at all.
struct Case {
    const char* what;
    std::string webAddress;
    std::string remoteDirectory;
    Strings sent;
    std::string folder;
    Strings files;
};

class WebLinks : public ::testing::TestWithParam<Case> {};

// Whole vectors are compared, so a missing, additional or reordered link fails the row as much as
// a wrongly encoded one.
TEST_P(WebLinks, AreTheFolderAndOneLinkPerFileSent) {
    const Case& c = GetParam();
    const links::TSentLinks links = links::WebLinks(c.webAddress, c.remoteDirectory, c.sent);
    EXPECT_EQ(links.folder, c.folder);
    EXPECT_EQ(links.files, c.files);
}

const std::string kBase = "https://example.org/files/";

// Slashes split a path and stay, empty segments vanish, and the rest is encoded byte by byte:
// "a//b" with "c" ends in a/b/c, and the two bytes C3 A9 become %C3%A9. A blank address gives no
// folder and no files, while an empty list of files still gives the folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebLinks,
    ::testing::Values(
        Case{"plain", kBase, "", {"a.txt", "b.bin"}, kBase, {kBase + "a.txt", kBase + "b.bin"}},
        Case{"no trailing slash", "https://example.org/files", "", {"a.txt"}, kBase, {kBase + "a.txt"}},
        Case{"spaces around", "  " + kBase + " ", "", {"a.txt"}, kBase, {kBase + "a.txt"}},
        Case{"sub-directory", kBase, "photos/2024", {"a.jpg"}, kBase + "photos/2024/", {kBase + "photos/2024/a.jpg"}},
        Case{"absolute sub-directory", kBase, "/pub/", {"a.jpg"}, kBase + "pub/", {kBase + "pub/a.jpg"}},
        Case{"folder tree", kBase, "", {"trip/day 1/p.png"}, kBase, {kBase + "trip/day%201/p.png"}},
        Case{"doubled slash", kBase, "a//b", {"c"}, kBase + "a/b/", {kBase + "a/b/c"}},
        Case{"reserved characters",
             kBase,
             "",
             {"?#%&+=;:@!$'()*,[]"},
             kBase,
             {kBase + "%3F%23%25%26%2B%3D%3B%3A%40%21%24%27%28%29%2A%2C%5B%5D"}},
        Case{"unreserved stay", kBase, "", {"A-z_0.9~"}, kBase, {kBase + "A-z_0.9~"}},
        Case{"UTF-8 bytes", kBase, "", {"r\xC3\xA9sum\xC3\xA9.pdf"}, kBase, {kBase + "r%C3%A9sum%C3%A9.pdf"}},
        Case{"bytes not UTF-8", kBase, "", {"\xFF\x01"}, kBase, {kBase + "%FF%01"}},
        Case{"sub-directory encoded", kBase, "my docs", {"x"}, kBase + "my%20docs/", {kBase + "my%20docs/x"}},
        Case{"no web address", "", "photos", {"a.jpg"}, "", {}}, Case{"only spaces", "   ", "", {"a.jpg"}, "", {}},
        Case{"nothing sent", kBase, "", {}, kBase, {}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        // GoogleTest wants unique names of letters, digits and underscores, so "UTF-8 bytes"
        // becomes UTF_8_bytes; two descriptions differing only in punctuation would collide. The
        // cast matters because isalnum is undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
