/*
 * Checks the rule that decides from which byte a file's store begins, without a server or a
 * window. The tests feed it made-up local files and server copies and compare the offset it
 * returns, where no value means the file is skipped. The user's part is played by a callback,
 * which either fails the test when called or hands out prepared replies. A last test covers the
 * reading of the server's time stamps, which supply the date of a server copy.
 */
#include "app/existing_file_rule.h"

#include <gtest/gtest.h>

namespace {

using app::TExistingFileRule;
using app::TServerCopy;
using settings::TExistingFiles;
using Answer = TExistingFileRule::TAnswer;
using State = TServerCopy::State;

app::FileEntry File(std::int64_t size, bool ascii = false) {
    app::FileEntry file;
    file.name = "f";
    file.size = size;
    file.ascii = ascii;
    return file;
}

// Leaving the size out gives -1, a copy that is there but whose length is unknown.
TServerCopy Copy(State state, std::int64_t size = -1) {
    TServerCopy copy;
    copy.state = state;
    copy.size = size;
    return copy;
}

TEST(ExistingFileRule, WhereTheStoreBegins) {
    // Empty means do not send, which differs from 0, send the whole file from its first byte.
    constexpr std::optional<std::int64_t> skipped;
    struct Case {
        const char* name;
        TExistingFiles choice;
        app::FileEntry file;
        TServerCopy copy;
        bool restStream;
        std::optional<std::int64_t> from;
    };
    // Only a binary file with a shorter, non-empty copy and REST STREAM resumes: 4 of 10 bytes
    // there gives 4, while 10, 11, 0 or an unknown size gives 0.
    const Case cases[] = {
        {"not there", TExistingFiles::Skip, File(10), Copy(State::Absent), true, 0},
        {"unknown is sent", TExistingFiles::Skip, File(10), Copy(State::Unknown), true, 0},
        {"skip", TExistingFiles::Skip, File(10), Copy(State::Present, 4), true, skipped},
        {"skip, size unknown", TExistingFiles::Skip, File(10), Copy(State::Present), true, skipped},
        {"replace", TExistingFiles::Replace, File(10), Copy(State::Present, 4), true, 0},
        {"resume a shorter copy", TExistingFiles::ResumeShorter, File(10), Copy(State::Present, 4), true, 4},
        {"resume, as long", TExistingFiles::ResumeShorter, File(10), Copy(State::Present, 10), true, 0},
        {"resume, longer", TExistingFiles::ResumeShorter, File(10), Copy(State::Present, 11), true, 0},
        {"resume, empty there", TExistingFiles::ResumeShorter, File(10), Copy(State::Present, 0), true, 0},
        {"resume, size unknown", TExistingFiles::ResumeShorter, File(10), Copy(State::Present), true, 0},
        {"resume, ASCII", TExistingFiles::ResumeShorter, File(10, true), Copy(State::Present, 4), true, 0},
        {"resume, no REST STREAM", TExistingFiles::ResumeShorter, File(10), Copy(State::Present, 4), false, 0},
    };
    for (const Case& c : cases) {
        // None of these choices may ask, so a call to this question fails the case.
        TExistingFileRule rule(c.choice, [](const TExistingFileRule::TQuestion&) -> TExistingFileRule::TReply {
            ADD_FAILURE() << "asked";
            return {};
        });
        EXPECT_EQ(rule.StoreFrom(c.file, c.copy, c.restStream), c.from) << c.name;
    }
}

// Ask puts each existing file to the user, saying whether Resume may be
// offered; an answer for the rest of the run is the choice from then on.
TEST(ExistingFileRule, AskFollowsTheAnswers) {
    // Replies are taken from the front, one per question; the third also holds for the rest of the
    // run.
    std::vector<TExistingFileRule::TReply> replies = {
        {Answer::Resume, false}, {Answer::Resume, false}, {Answer::Skip, true}};
    std::vector<bool> resumable;
    TExistingFileRule rule(TExistingFiles::Ask, [&](const TExistingFileRule::TQuestion& question) {
        resumable.push_back(question.resumable);
        const TExistingFileRule::TReply reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    });
    EXPECT_TRUE(rule.NeedsServerCopy());
    EXPECT_EQ(rule.StoreFrom(File(10), Copy(State::Absent), true), 0) << "nothing to ask";
    EXPECT_EQ(rule.StoreFrom(File(10), Copy(State::Present, 4), true), 4);
    // The second reply is Resume although it was not offered, and the rule falls back to offset 0
    // instead of trusting it.
    EXPECT_EQ(rule.StoreFrom(File(10, true), Copy(State::Present, 4), true), 0) << "Resume of ASCII replaces";
    EXPECT_EQ(rule.StoreFrom(File(10), Copy(State::Present, 4), true), std::nullopt);
    EXPECT_EQ(rule.StoreFrom(File(10), Copy(State::Present, 4), true), std::nullopt) << "not asked again";
    // Five files lead to three questions: the absent one needs none, and the last follows the
    // remembered Skip.
    EXPECT_EQ(resumable, (std::vector<bool>{true, false, true}));
    // Replace sends the file whatever the server holds, so it needs no look-up.
    EXPECT_FALSE(TExistingFileRule(TExistingFiles::Replace, {}).NeedsServerCopy());
}

TEST(ServerTime, ReadsTheModifyFactInUtc) {
    const QDateTime expected(QDate(2026, 12, 20), QTime(10, 0, 5), Qt::UTC);
    EXPECT_EQ(app::ServerTime("20261220100005"), expected);
    EXPECT_EQ(app::ServerTime("20261220100005.250"), expected) << "the fraction is left out";
    // In turn: nothing, one digit short, month 13, hour 25, a stray letter at the end, and no
    // digits.
    for (const char* bad : {"", "2026122010000", "20261320100005", "20261220250005", "20261220100005x", "abc"})
        EXPECT_FALSE(app::ServerTime(bad).isValid()) << bad;
}

}  // namespace
