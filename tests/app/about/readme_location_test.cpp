#include "app/about/readme_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace app {
namespace {

// An installed tree: prefix/bin for the program, prefix/share/doc/dravik for
// the read-me, and an XDG data folder of its own.
class ReadmeLocation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
        qputenv("XDG_DATA_HOME", prefix.filePath("xdg home").toUtf8());
        qputenv("XDG_DATA_DIRS", prefix.filePath("xdg dirs").toUtf8());
    }
    void TearDown() override {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }

    QString Place(const QString& relativePath) {
        const QString path = prefix.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(path).absoluteFilePath();
    }

    QString ProgramFolder() const { return prefix.filePath("bin"); }

    QTemporaryDir prefix;
};

TEST_F(ReadmeLocation, MissingEverywhereGivesNothing) {
    EXPECT_EQ(FindReadme(ProgramFolder()), "");
}

TEST_F(ReadmeLocation, BesideTheProgramComesFirst) {
    Place("share/doc/dravik/Readme.txt");
    Place("xdg home/doc/dravik/Readme.txt");
    const QString beside = Place("bin/Readme.txt");
    EXPECT_EQ(FindReadme(ProgramFolder()), beside);
}

TEST_F(ReadmeLocation, InstalledBesideThePrefixesOtherFolders) {
    Place("xdg dirs/doc/dravik/Readme.txt");
    const QString installed = Place("share/doc/dravik/Readme.txt");
    EXPECT_EQ(FindReadme(ProgramFolder()), installed);
}

TEST_F(ReadmeLocation, FoundInTheXdgDataFoldersHomeFirst) {
    const QString system = Place("xdg dirs/doc/dravik/Readme.txt");
    EXPECT_EQ(FindReadme(ProgramFolder()), system);
    const QString home = Place("xdg home/doc/dravik/Readme.txt");
    EXPECT_EQ(FindReadme(ProgramFolder()), home);
}

TEST_F(ReadmeLocation, AFolderOfThatNameIsNoReadme) {
    QDir(prefix.path()).mkpath("bin/Readme.txt");
    EXPECT_EQ(FindReadme(ProgramFolder()), "");
}

TEST(BuiltReadme, LiesBesideTheBuiltProgram) {
    const QString found = FindReadme(DRAVIK_BUILT_APP_DIR);
    EXPECT_EQ(found, QDir(DRAVIK_BUILT_APP_DIR).filePath("Readme.txt"));
    QFile readme(found);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readme.readAll().contains("registry.reg"));
}

}  // namespace
}  // namespace app
