/*
 * Installs the build into a temporary prefix with cmake and checks that the program, icon,
 * file-manager entries and readme land where they are looked up. The later checks all read that
 * one tree, so a failed install ends the test at once.
 */
#include "app/about/readme_location.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One real cmake --install of this build into a temporary prefix.
TEST(InstalledTree, HoldsEveryPieceWhereTheDesktopAndTheProgramFindIt) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(DRAVIK_CMAKE, {"--install", DRAVIK_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const auto installed = [&](const QString& relativePath) { return QFileInfo(prefix.filePath(relativePath)); };

    EXPECT_TRUE(installed("bin/dravik").isExecutable());
    EXPECT_TRUE(installed("share/icons/hicolor/scalable/apps/dravik.svg").isFile());
    EXPECT_TRUE(installed("share/kio/servicemenus/dravik-send.desktop").isExecutable());
    EXPECT_TRUE(installed("share/nemo/actions/dravik-send.nemo_action").isFile());
    EXPECT_TRUE(installed("share/dravik/file-managers/nautilus/Send to Dravik").isExecutable());
    EXPECT_TRUE(installed("share/dravik/file-managers/thunar/uca.xml").isFile());

    // Both variables point to a missing folder, so a readme installed elsewhere on the machine
    // cannot satisfy the check; it has to be found from the bin folder. They stay set for the rest
    // of the process.
    qputenv("XDG_DATA_DIRS", prefix.filePath("no such folder").toUtf8());
    qputenv("XDG_DATA_HOME", prefix.filePath("no such folder").toUtf8());
    EXPECT_EQ(app::FindReadme(prefix.filePath("bin")), installed("share/dravik/Readme.txt").absoluteFilePath());

    const QString entry = installed("share/applications/dravik.desktop").filePath();
    ASSERT_TRUE(QFileInfo(entry).isFile());
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    // The validator is optional: without it the test ends here and passes on the checks above.
    if (validate.isEmpty()) return;
    QProcess validation;
    validation.start(validate, {entry});
    ASSERT_TRUE(validation.waitForFinished(60000));
    EXPECT_EQ(validation.exitCode(), 0) << validation.readAllStandardOutput().toStdString();
}

}  // namespace
