#include "platform/shell_info.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the desktop tells about a path: the list's name, icon and type name.
TEST(ShellInfoTest, NamesIconsAndTypesComeFromTheDesktop) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    const platform::ShellFileInfo file = platform::GetShellFileInfo(text.toStdString());
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.displayName, "notes.txt");
    EXPECT_EQ(file.typeName, QMimeDatabase().mimeTypeForName("text/plain").comment().toStdString());
    EXPECT_EQ(file.icon.name(), "text-plain") << "the icon theme's icon, even offscreen";

    const platform::ShellFileInfo folder = platform::GetShellFileInfo(dir.filePath("folder/").toStdString());
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_EQ(folder.displayName, "folder");
    EXPECT_EQ(folder.typeName, "File Folder");
    EXPECT_FALSE(folder.icon.isNull());

    const platform::ShellFileInfo missing = platform::GetShellFileInfo(dir.filePath("gone.bin").toStdString());
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.displayName, "gone.bin");
    EXPECT_EQ(missing.typeName, "");
    EXPECT_FALSE(missing.icon.isNull());
}

}  // namespace
