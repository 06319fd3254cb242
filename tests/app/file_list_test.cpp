/*
 * Pins down how a path becomes a row of the file list: the extension that decides the ascii tick,
 * the extension list that follows the ticks, and the texts of the size and date columns. These
 * helpers are tested on plain values first. The last test then describes real files, a folder, a
 * pipe and a missing path in a temporary folder, where the same helpers come together. The date
 * tests set the default QLocale themselves, because the date text follows it.
 */
#include "app/file_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using app::ExtInList;
using app::LowerExtension;

// The dot belongs to the extension. A leading dot counts like another, so ".bashrc" is all
// extension, a name without a dot gives an empty text, and one that ends in a dot gives just ".".
TEST(FileListTest, ExtensionIsLowerCasedTextFromTheLastDot) {
    EXPECT_EQ(LowerExtension("Notes.TXT"), ".txt");
    EXPECT_EQ(LowerExtension("archive.tar.GZ"), ".gz");
    EXPECT_EQ(LowerExtension(".bashrc"), ".bashrc");
    EXPECT_EQ(LowerExtension("Makefile"), "");
    EXPECT_EQ(LowerExtension("ends."), ".");
}

// The extension is passed in lower case, as LowerExtension gives it, while the list's entries may
// have any case. An empty extension matches only an empty entry, which stands for files without
// one.
TEST(FileListTest, ExtInListIgnoresTheCaseOfTheListEntries) {
    const settings::TExtensionList list{".HTML", ".Txt", "csv"};
    EXPECT_TRUE(ExtInList(".txt", list));
    EXPECT_TRUE(ExtInList(".html", list));
    EXPECT_FALSE(ExtInList(".csv", list)) << "an entry without its dot matches nothing";
    EXPECT_FALSE(ExtInList("", list));
    EXPECT_TRUE(ExtInList("", {""}));
    EXPECT_FALSE(ExtInList(".txt", {}));
}

// A tick adds the extension only if no entry equals it in any case; clearing the tick removes all
// such entries, here both ".TXT" and ".txt". The empty extension is added like others.
TEST(FileListTest, TickingKeepsTheListInStep) {
    settings::TExtensionList list{".TXT", ".c", ".txt"};
    app::KeepExtensionListInStep(".txt", true, list);
    EXPECT_EQ(list, (settings::TExtensionList{".TXT", ".c", ".txt"})) << "present already";
    app::KeepExtensionListInStep(".txt", false, list);
    EXPECT_EQ(list, (settings::TExtensionList{".c"})) << "every entry of any case goes";
    app::KeepExtensionListInStep("", true, list);
    EXPECT_EQ(list, (settings::TExtensionList{".c", ""}));
}

// Zero and negative sizes show as 1. The last value does not fit in 32 bits, so the size must stay
// 64 bits wide down to the text.
TEST(FileListTest, SizeTextIsNeverBelowOne) {
    EXPECT_EQ(app::SizeText(0), "1");
    EXPECT_EQ(app::SizeText(-1), "1");
    EXPECT_EQ(app::SizeText(2), "2");
    EXPECT_EQ(app::SizeText(5'000'000'000), "5000000000");
}

// Unlike SizeText this shows a real zero, and only a count of exactly 1 gives the singular.
TEST(FileListTest, FolderSizeTextGivesBytesAndFiles) {
    EXPECT_EQ(app::FolderSizeText(0, 0), "0 in 0 files");
    EXPECT_EQ(app::FolderSizeText(7, 1), "7 in 1 file");
}

// Seconds are rounded down to even ones, so 13:04:07 shows as 13:04:06. One second past midnight
// becomes midnight, and a midnight time is left out, which leaves the date alone.
TEST(FileListTest, DateDropsOddSecondsAndMidnight) {
    // Fixes the form of the time, as "13:04:06" is looked for literally below.
    QLocale::setDefault(QLocale::c());
    const QDate day(2024, 3, 9);
    const QString dayText = QLocale().toString(day, QLocale::ShortFormat);
    EXPECT_EQ(app::DateText(QDateTime(day, QTime(0, 0, 1))), dayText.toStdString())
        << "one second past midnight is midnight at file-date precision";
    const std::string afternoon = app::DateText(QDateTime(day, QTime(13, 4, 7)));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the date and a blank.
    EXPECT_EQ(afternoon.rfind(dayText.toStdString() + ' ', 0), 0u) << afternoon;
    EXPECT_NE(afternoon.find("13:04:06"), std::string::npos) << afternoon;
}

TEST(FileListTest, DateFollowsTheLocaleInUse) {
    const QDateTime at(QDate(2024, 3, 9), QTime(13, 4, 6));
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        QLocale::setDefault(locale);
        const std::string text = app::DateText(at);
        EXPECT_EQ(text.rfind(locale.toString(at.date(), QLocale::ShortFormat).toStdString() + ' ', 0), 0u) << text;
    }
}

TEST(FileListTest, DescribesRealFilesFoldersAndMissingPaths) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.TXT");
    const QString sparse = dir.filePath("disk image.bin");
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // Resizing sets the length without writing five gigabytes, and the block closes the file
        // before it is described.
        QFile big(sparse);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(5'000'000'123));
    }
    // The name matches the extension list on purpose: only being a folder can then keep the ascii
    // mark off.
    ASSERT_TRUE(QDir(dir.path()).mkdir("docs.txt"));
    const settings::TExtensionList list{".txt"};

    const app::FileEntry emptyEntry = app::DescribeArgument(empty.toStdString(), list);
    EXPECT_EQ(emptyEntry.path, empty.toStdString());
    EXPECT_EQ(emptyEntry.name, "empty.TXT");
    EXPECT_TRUE(emptyEntry.ascii);
    EXPECT_FALSE(emptyEntry.rejected);
    EXPECT_EQ(emptyEntry.size, 0);
    // The entry keeps the true size of 0; only the column raises it to 1.
    EXPECT_EQ(app::SizeColumnText(emptyEntry), "1");
    EXPECT_FALSE(emptyEntry.date.empty());
    EXPECT_FALSE(emptyEntry.icon.isNull());

    const app::FileEntry bigEntry = app::DescribeArgument(sparse.toStdString(), list);
    EXPECT_EQ(bigEntry.name, "disk image.bin");
    EXPECT_FALSE(bigEntry.ascii);
    EXPECT_EQ(bigEntry.size, 5'000'000'123);
    EXPECT_EQ(app::SizeColumnText(bigEntry), "5000000123");

    const app::FileEntry folder = app::DescribeArgument(dir.filePath("docs.txt").toStdString(), list);
    EXPECT_EQ(folder.name, "docs.txt");
    EXPECT_TRUE(folder.folder);
    EXPECT_FALSE(folder.rejected);
    EXPECT_FALSE(folder.ascii) << "a folder's files follow the list one by one";
    EXPECT_EQ(app::SizeColumnText(folder), "counting\u2026");
    EXPECT_FALSE(folder.date.empty());
    // A folder's entry starts uncounted. Filling in the size and the file count, as done here by
    // hand, is what turns the column from "counting" into totals.
    app::FileEntry counted = folder;
    counted.size = 5'000'000'000;
    counted.fileCount = 412;
    EXPECT_EQ(app::SizeColumnText(counted), "5000000000 in 412 files");
    EXPECT_FALSE(folder.icon.isNull());

    const QString pipe = dir.filePath("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const app::FileEntry fifo = app::DescribeArgument(pipe.toStdString(), list);
    EXPECT_TRUE(fifo.rejected) << "never opened: a reader would wait for a writer";
    EXPECT_EQ(fifo.rejection, "Not a plain file: pipe.txt");

    const app::FileEntry missing = app::DescribeArgument(dir.filePath("gone.txt").toStdString(), list);
    EXPECT_EQ(missing.name, "gone.txt");
    EXPECT_TRUE(missing.rejected);
    EXPECT_EQ(missing.rejection, "File not found: gone.txt");
}

}  // namespace
