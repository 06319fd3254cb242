#include "transfer/folder_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A real tree in a fresh temporary folder, removed afterwards.
class FolderTreeTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravik-tree-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        root_ = base_ / "site";
        fs::create_directory(root_);
    }
    void TearDown() override { fs::remove_all(base_); }

    void File(const std::string& path, const std::string& bytes = {}) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path, std::ios::binary) << bytes;
    }
    void Folder(const std::string& path) { fs::create_directories(root_ / path); }
    void Link(const std::string& path, const fs::path& target) { fs::create_symlink(target, root_ / path); }

    // "F site/a" for a file, "D site" for a folder, in walking order.
    std::vector<std::string> Walked(const transfer::FolderTree& tree) const {
        std::vector<std::string> lines;
        for (const transfer::FolderItem& item : tree.items)
            lines.push_back((item.kind == transfer::FolderItem::Kind::File ? "F " : "D ") + item.remotePath);
        return lines;
    }
    std::vector<std::string> PassedOver(const transfer::FolderTree& tree) const {
        std::vector<std::string> names;
        for (const transfer::PassedOver& item : tree.passedOver)
            names.push_back(fs::path(item.localPath).lexically_relative(base_).string());
        return names;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(FolderTreeTest, FoldersComeBeforeWhatTheyHoldAndNamesInByteOrder) {
    File("b.txt", "12");
    File("a b/ü.bin", "345");
    File("a b/deep/x", "6");
    Folder("Empty");
    File("C", "");
    const transfer::FolderTree tree = transfer::WalkFolder(root_.string());
    EXPECT_EQ(Walked(tree),
              (std::vector<std::string>{"D site", "F site/C", "D site/Empty", "D site/a b", "D site/a b/deep",
                                        "F site/a b/deep/x", "F site/a b/ü.bin", "F site/b.txt"}));
    EXPECT_EQ(tree.fileCount, 4);
    EXPECT_EQ(tree.totalBytes, 6);
    EXPECT_TRUE(tree.passedOver.empty());
    EXPECT_EQ(tree.items[5].localPath, (root_ / "a b/deep/x").string());
    EXPECT_EQ(tree.items[5].size, 1);
}

TEST_F(FolderTreeTest, LinksAreFollowedOnlyInsideTheFolderAndNeverInALoop) {
    File("real/data", "abc");
    std::ofstream(base_ / "outside") << "secret";
    fs::create_directory(base_ / "outside-folder");
    Link("to-file", "real/data");
    Link("to-folder", "real");
    Link("real/up", "..");
    Link("real/self", ".");
    Link("escape-file", "../outside");
    Link("escape-folder", base_ / "outside-folder");
    Link("dangling", "nothing-here");
    const transfer::FolderTree tree = transfer::WalkFolder(root_.string());
    EXPECT_EQ(Walked(tree), (std::vector<std::string>{"D site", "D site/real", "F site/real/data", "F site/to-file",
                                                      "D site/to-folder", "F site/to-folder/data"}));
    EXPECT_EQ(PassedOver(tree),
              (std::vector<std::string>{"site/dangling", "site/escape-file", "site/escape-folder", "site/real/self",
                                        "site/real/up", "site/to-folder/self", "site/to-folder/up"}));
    EXPECT_EQ(tree.totalBytes, 9);
}

TEST_F(FolderTreeTest, SpecialFilesAndUnreadableFoldersArePassedOverWithAReason) {
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    Folder("locked");
    File("open/a", "1");
    fs::permissions(root_ / "locked", fs::perms::none);
    const bool lockHolds = ::geteuid() != 0;  // root reads every folder
    const transfer::FolderTree tree = transfer::WalkFolder(root_.string());
    fs::permissions(root_ / "locked", fs::perms::owner_all);
    std::vector<std::string> walked{"D site"};
    if (!lockHolds) walked.push_back("D site/locked");
    walked.insert(walked.end(), {"D site/open", "F site/open/a"});
    EXPECT_EQ(Walked(tree), walked);
    std::vector<std::string> passedOver{"site/pipe"};
    if (lockHolds) passedOver.insert(passedOver.begin(), "site/locked");
    ASSERT_EQ(PassedOver(tree), passedOver);
    EXPECT_EQ(tree.passedOver.back().reason, "it is no plain file");
    if (lockHolds) {
        EXPECT_EQ(tree.passedOver.front().reason, "the folder cannot be read");
    }
}

TEST_F(FolderTreeTest, ARootGivenWithATrailingSlashKeepsItsNameAndAStopEndsTheWalk) {
    File("a/b", "1");
    EXPECT_EQ(Walked(transfer::WalkFolder(root_.string() + "/")).front(), "D site");
    const std::atomic<bool> stop{true};
    const transfer::FolderTree stopped = transfer::WalkFolder(root_.string(), &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(Walked(stopped), (std::vector<std::string>{"D site"}));
}

// Inside a folder means below it: a sibling whose name merely begins with
// the folder's is not, nor the folder itself.
TEST(InsideAnyTest, OnlyWhatLiesBelowAFolderIsInsideIt) {
    const std::vector<std::string> folders{"site/img", "site/css/old"};
    const std::pair<const char*, bool> cases[] = {
        {"site/img/a.png", true}, {"site/img/x/b.png", true}, {"site/css/old/c.css", true},
        {"site/img", false},      {"site/img2/a.png", false}, {"site/css/d.css", false},
    };
    for (const auto& [path, inside] : cases) EXPECT_EQ(transfer::InsideAny(path, folders), inside) << path;
    EXPECT_FALSE(transfer::InsideAny("site/img/a.png", {}));
}

}  // namespace
