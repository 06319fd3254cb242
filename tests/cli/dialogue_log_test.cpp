#include "cli/dialogue_log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(DialogueLog, KeepsTheDialogueForItsOwnerAloneWithThePasswordHidden) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("run.log").toStdString();
    for (const char* before : {"", "old text that goes\n"}) {
        SCOPED_TRACE(before);
        if (*before) {
            std::ofstream(path) << before;
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        }
        cli::DialogueLog::Opening opening = cli::DialogueLog::Open(path);
        ASSERT_TRUE(opening.log) << opening.problem;
        opening.log->Line("< 220 Welcome");
        opening.log->Line("> USER me");
        opening.log->Line("> PASS s3cret");
        EXPECT_EQ(Contents(path), "< 220 Welcome\n> USER me\n> PASS (hidden)\n");  // written at once
        EXPECT_EQ(ModeOf(path), 0600u);
    }
}

TEST(DialogueLog, SaysWhyItCannotBeOpened) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("no folder/run.log").toStdString();
    const cli::DialogueLog::Opening opening = cli::DialogueLog::Open(path);
    EXPECT_FALSE(opening.log);
    EXPECT_EQ(opening.problem, path + ": No such file or directory");
}

TEST(DialogueLog, LeavesADeviceItWritesToAsItIs) {
    const mode_t before = ModeOf("/dev/null");
    EXPECT_TRUE(cli::DialogueLog::Open("/dev/null").log);
    EXPECT_EQ(ModeOf("/dev/null"), before);
}

}  // namespace
