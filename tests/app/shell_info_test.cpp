#include "platform/desktop/shell_info.h"

#include "app/file_list_columns.h"
#include "platform/desktop/file_type.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    EXPECT_EQ(file.TypeName(), QMimeDatabase().mimeTypeForName("text/plain").comment().toStdString());
    EXPECT_EQ(file.icon.name(), "text-plain") << "the icon theme's icon, even offscreen";

    const platform::ShellFileInfo folder = platform::GetShellFileInfo(dir.filePath("folder/").toStdString());
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_EQ(folder.displayName, "folder");
    EXPECT_EQ(folder.TypeName(), "File Folder");
    EXPECT_FALSE(folder.icon.isNull());

    const platform::ShellFileInfo missing = platform::GetShellFileInfo(dir.filePath("gone.bin").toStdString());
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.displayName, "gone.bin");
    EXPECT_EQ(missing.TypeName(), "");
    EXPECT_FALSE(missing.icon.isNull());
}

QImage Drawn(const QIcon& icon) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

// A name that tells nothing leaves the type to the file's first bytes: they
// are read only once the icon is drawn, and it is then the icon they call for.
TEST(ShellInfoTest, TheTypeIsLookedUpWhenTheIconIsDrawn) {
    QTemporaryDir dir;
    const QString script = dir.filePath("configure");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho configured\n");
    }
    const QMimeType sniffed = QMimeDatabase().mimeTypeForFile(script);
    ASSERT_NE(sniffed.name(), "application/octet-stream") << "the fixture must need its content to be typed";

    const platform::ShellFileInfo info = platform::GetShellFileInfo(script.toStdString());
    EXPECT_FALSE(info.icon.isNull());
    EXPECT_EQ(info.icon.actualSize(QSize(16, 16)), QSize(16, 16));
    EXPECT_FALSE(info.type->IconLookedUp()) << "laying a row out needs no look-up";

    const QImage drawn = Drawn(info.icon);
    EXPECT_TRUE(info.type->IconLookedUp());
    EXPECT_EQ(drawn, Drawn(QIcon::fromTheme(sniffed.iconName()))) << "the icon of the type the content tells";
    EXPECT_EQ(info.TypeName(), sniffed.comment().toStdString());
}

// A long file list looks up the types of the rows it shows, not of the rest,
// also when its columns are fitted to the texts of every row.
TEST(ShellInfoTest, AListLooksUpOnlyTheRowsItShows) {
    QTemporaryDir dir;
    QTreeWidget list;
    list.setColumnCount(3);
    list.setUniformRowHeights(true);
    list.setIconSize(QSize(16, 16));
    auto* columns = new app::TFileListColumns(&list);
    std::vector<std::shared_ptr<platform::TFileType>> types;
    for (int i = 0; i < 300; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(i));
        QFile(path).open(QIODevice::WriteOnly);
        const platform::ShellFileInfo info = platform::GetShellFileInfo(path.toStdString());
        types.push_back(info.type);
        auto* item = new QTreeWidgetItem(&list);
        item->setText(0, QString::fromStdString(info.displayName));
        item->setIcon(0, info.icon);
    }
    list.resize(300, 200);
    columns->Fit();
    list.show();
    list.grab();

    EXPECT_TRUE(types.front()->IconLookedUp());
    EXPECT_FALSE(types.back()->IconLookedUp());
    list.scrollToBottom();
    list.grab();
    EXPECT_TRUE(types.back()->IconLookedUp());
}

}  // namespace
