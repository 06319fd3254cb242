// What a run does with a file the server holds already, by its choice and
// by the answers to its question.
#include "transfer/existing_file_rule.h"

#include <gtest/gtest.h>

namespace {

using transfer::ExistingFileAnswer;
using transfer::ExistingFileRule;
using transfer::ExistingFiles;
using transfer::RemoteFileInfo;
using Choice = ExistingFileAnswer::Choice;

std::optional<RemoteFileInfo> Copy(std::optional<std::int64_t> size) {
    return RemoteFileInfo{size, std::nullopt, false};
}

TEST(ExistingFileRule, WhereTheStoreBegins) {
    constexpr std::optional<std::int64_t> skipped;
    const std::optional<RemoteFileInfo> absent;
    struct Case {
        const char* name;
        ExistingFiles choice;
        std::optional<RemoteFileInfo> copy;
        bool ascii;
        bool storeResumes;
        std::optional<std::int64_t> from;
    };
    const Case cases[] = {
        {"not there", ExistingFiles::Skip, absent, false, true, 0},
        {"a folder there", ExistingFiles::Skip, RemoteFileInfo{std::nullopt, std::nullopt, true}, false, true, 0},
        {"skip", ExistingFiles::Skip, Copy(4), false, true, skipped},
        {"skip, size unknown", ExistingFiles::Skip, Copy(std::nullopt), false, true, skipped},
        {"replace", ExistingFiles::Replace, Copy(4), false, true, 0},
        {"resume a shorter copy", ExistingFiles::Resume, Copy(4), false, true, 4},
        {"resume, as long", ExistingFiles::Resume, Copy(10), false, true, 0},
        {"resume, longer", ExistingFiles::Resume, Copy(11), false, true, 0},
        {"resume, empty there", ExistingFiles::Resume, Copy(0), false, true, 0},
        {"resume, size unknown", ExistingFiles::Resume, Copy(std::nullopt), false, true, 0},
        {"resume, ASCII", ExistingFiles::Resume, Copy(4), true, true, 0},
        {"resume, no REST STREAM", ExistingFiles::Resume, Copy(4), false, false, 0},
    };
    for (const Case& c : cases) {
        ExistingFileRule rule(c.choice);
        EXPECT_FALSE(rule.Asks(c.copy)) << c.name;
        const bool resumable = c.copy && ExistingFileRule::Resumable(*c.copy, 10, c.ascii, c.storeResumes);
        EXPECT_EQ(rule.StoreFrom(c.copy, resumable, std::nullopt), c.from) << c.name;
    }
}

// Ask puts each existing file to the host; an answer for the rest of the
// run is the choice from then on.
TEST(ExistingFileRule, AskFollowsTheAnswers) {
    ExistingFileRule rule(ExistingFiles::Ask);
    EXPECT_TRUE(rule.NeedsServerCopy());
    EXPECT_FALSE(rule.Asks(std::nullopt)) << "nothing to ask";
    EXPECT_EQ(rule.StoreFrom(std::nullopt, false, std::nullopt), 0);
    ASSERT_TRUE(rule.Asks(Copy(4)));
    EXPECT_EQ(rule.StoreFrom(Copy(4), true, ExistingFileAnswer{Choice::Resume, false}), 4);
    EXPECT_EQ(rule.StoreFrom(Copy(4), false, ExistingFileAnswer{Choice::Resume, false}), 0) << "not resumable";
    EXPECT_EQ(rule.StoreFrom(Copy(4), true, ExistingFileAnswer{Choice::Skip, true}), std::nullopt);
    EXPECT_FALSE(rule.Asks(Copy(4))) << "not asked again";
    EXPECT_EQ(rule.StoreFrom(Copy(4), true, std::nullopt), std::nullopt);
    EXPECT_FALSE(ExistingFileRule(ExistingFiles::Replace).NeedsServerCopy());
}

}  // namespace
