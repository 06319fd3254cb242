/*
 * Checks how a path becomes a row of the file list: its extension and ASCII mark, its size and
 * date texts, and the entry that holds them. The earlier tests call the text functions with fixed
 * values. The last one makes real files, a folder and a pipe, passes them to DescribeArgument and
 * gives some of the entries on to the column and tooltip functions. Sizes and dates follow Qt's
 * default locale, which the whole process shares, so each test that depends on it sets it before
 * asking for a text.
 */
#include "app/file_list.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using app::ExtInList;
using app::LowerExtension;

// A name that starts with its last dot is all extension, a name without a dot has none, and a
// closing dot yields "." and not an empty text.
TEST(FileListTest, ExtensionIsLowerCasedTextFromTheLastDot) {
    EXPECT_EQ(LowerExtension("Notes.TXT"), ".txt");
    EXPECT_EQ(LowerExtension("archive.tar.GZ"), ".gz");
    EXPECT_EQ(LowerExtension(".bashrc"), ".bashrc");
    EXPECT_EQ(LowerExtension("Makefile"), "");
    EXPECT_EQ(LowerExtension("ends."), ".");
}

// The extension is given in lower case, as LowerExtension returns it, while the entries may have
// any case. An empty extension matches an empty entry alone, which is how files without an
// extension can be marked.
TEST(FileListTest, ExtInListIgnoresTheCaseOfTheListEntries) {
    const settings::TExtensionList list{".HTML", ".Txt", "csv"};
    EXPECT_TRUE(ExtInList(".txt", list));
    EXPECT_TRUE(ExtInList(".html", list));
    EXPECT_FALSE(ExtInList(".csv", list)) << "an entry without its dot matches nothing";
    EXPECT_FALSE(ExtInList("", list));
    EXPECT_TRUE(ExtInList("", {""}));
    EXPECT_FALSE(ExtInList(".txt", {}));
}

// Ticking adds nothing if the extension is there in any case. Unticking has to remove both ".TXT"
// and ".txt", since ExtInList would still find the one left behind.
TEST(FileListTest, TickingKeepsTheListInStep) {
    settings::TExtensionList list{".TXT", ".c", ".txt"};
    app::KeepExtensionListInStep(".txt", true, list);
    EXPECT_EQ(list, (settings::TExtensionList{".TXT", ".c", ".txt"})) << "present already";
    app::KeepExtensionListInStep(".txt", false, list);
    EXPECT_EQ(list, (settings::TExtensionList{".c"})) << "every entry of any case goes";
    app::KeepExtensionListInStep("", true, list);
    EXPECT_EQ(list, (settings::TExtensionList{".c", ""}));
}

// As the file managers show sizes, in the locale's numbers, and the exact
// count grouped for the tooltip.
TEST(FileListTest, SizesAreShownAsTheDesktopShowsThem) {
    const struct {
        QLocale locale;
        // 64 bits wide, because 5,000,000,123 does not fit in 32. Units go by thousands: 999 stays
        // in bytes and 1234 becomes 1.2 kB.
        std::int64_t size;
        const char* shown;
        const char* exact;
    } cases[] = {
        {QLocale::c(), 0, "0 bytes", "0 bytes"},
        {QLocale::c(), 1, "1 byte", "1 byte"},
        {QLocale::c(), 999, "999 bytes", "999 bytes"},
        {QLocale::c(), 1234, "1.2 kB", "1,234 bytes"},
        {QLocale::c(), 3'000'000, "3.0 MB", "3,000,000 bytes"},
        {QLocale::c(), 5'000'000'123, "5.0 GB", "5,000,000,123 bytes"},
        {QLocale(QLocale::German, QLocale::Germany), 3'000'000, "3,0 MB", "3.000.000 bytes"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(app::SizeText(c.size), c.shown) << c.size;
        EXPECT_EQ(app::ExactSizeText(c.size), c.exact) << c.size;
    }
    // The default locale outlives the test, so the German one of the last case is put back to C.
    QLocale::setDefault(QLocale::c());
}

TEST(FileListTest, FolderSizeTextGivesBytesAndFiles) {
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(app::FolderSizeText(0, 0), "0 bytes in 0 files");
    EXPECT_EQ(app::FolderSizeText(7, 1), "7 bytes in 1 file");
    // The size is rounded as in the Size column, while the number of files stays exact.
    EXPECT_EQ(app::FolderSizeText(48'213, 412), "48.2 kB in 412 files");
}

// Seconds are cut to the even number below, as 13:04:07 becomes 13:04:06. One second past midnight
// thus becomes 00:00:00, and a time of midnight is left out.
TEST(FileListTest, DateDropsOddSecondsAndMidnight) {
    QLocale::setDefault(QLocale::c());
    const QDate day(2024, 3, 9);
    const QString dayText = QLocale().toString(day, QLocale::ShortFormat);
    EXPECT_EQ(app::DateText(QDateTime(day, QTime(0, 0, 1))), dayText.toStdString())
        << "one second past midnight is midnight at file-date precision";
    const std::string afternoon = app::DateText(QDateTime(day, QTime(13, 4, 7)));
    // rfind from position 0 returns 0 just when the text starts with the date and a blank.
    EXPECT_EQ(afternoon.rfind(dayText.toStdString() + ' ', 0), 0u) << afternoon;
    EXPECT_NE(afternoon.find("13:04:06"), std::string::npos) << afternoon;
}

TEST(FileListTest, DateFollowsTheLocaleInUse) {
    const QDateTime at(QDate(2024, 3, 9), QTime(13, 4, 6));
    // C comes last, so the default is left at C when the loop ends.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        QLocale::setDefault(locale);
        const std::string text = app::DateText(at);
        EXPECT_EQ(text.rfind(locale.toString(at.date(), QLocale::ShortFormat).toStdString() + ' ', 0), 0u) << text;
    }
}

TEST(FileListTest, DescribesRealFilesFoldersAndMissingPaths) {
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.TXT");
    const QString sparse = dir.filePath("disk image.bin");
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile big(sparse);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length without writing the data. The inner block closes the file before it is
        // described.
        ASSERT_TRUE(big.resize(5'000'000'123));
    }
    // The name ends in an extension of the list, so the missing ASCII mark below comes from its
    // being a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("docs.txt"));
    const settings::TExtensionList list{".txt"};

    const app::FileEntry emptyEntry = app::DescribeArgument(empty.toStdString(), list);
    EXPECT_EQ(emptyEntry.path, empty.toStdString());
    EXPECT_EQ(emptyEntry.name, "empty.TXT");
    EXPECT_TRUE(emptyEntry.ascii);
    EXPECT_FALSE(emptyEntry.rejected);
    EXPECT_EQ(emptyEntry.size, 0);
    EXPECT_EQ(app::SizeColumnText(emptyEntry), "0 bytes");
    EXPECT_FALSE(emptyEntry.date.empty());
    EXPECT_FALSE(emptyEntry.icon.isNull());

    const app::FileEntry bigEntry = app::DescribeArgument(sparse.toStdString(), list);
    EXPECT_EQ(bigEntry.name, "disk image.bin");
    EXPECT_FALSE(bigEntry.ascii);
    EXPECT_EQ(bigEntry.size, 5'000'000'123);
    EXPECT_EQ(app::SizeColumnText(bigEntry), "5.0 GB");
    EXPECT_EQ(app::SizeToolTip(bigEntry), "5,000,000,123 bytes");

    const app::FileEntry folder = app::DescribeArgument(dir.filePath("docs.txt").toStdString(), list);
    EXPECT_EQ(folder.name, "docs.txt");
    EXPECT_TRUE(folder.folder);
    EXPECT_FALSE(folder.rejected);
    EXPECT_FALSE(folder.ascii) << "a folder's files follow the list one by one";
    EXPECT_EQ(app::SizeColumnText(folder), "counting\u2026");
    EXPECT_EQ(app::SizeToolTip(folder), "");
    EXPECT_FALSE(folder.date.empty());
    // DescribeArgument leaves the folder uncounted; filling in size and file count by hand shows
    // the texts that replace "counting".
    app::FileEntry counted = folder;
    counted.size = 5'000'000'000;
    counted.fileCount = 412;
    EXPECT_EQ(app::SizeColumnText(counted), "5.0 GB in 412 files");
    EXPECT_EQ(app::SizeToolTip(counted), "5,000,000,000 bytes in 412 files");
    EXPECT_FALSE(folder.icon.isNull());

    const QString pipe = dir.filePath("pipe.txt");
    // The name would match the list, but opening a pipe for reading blocks until someone writes,
    // so it has to be turned away by its kind.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const app::FileEntry fifo = app::DescribeArgument(pipe.toStdString(), list);
    EXPECT_TRUE(fifo.rejected) << "never opened: a reader would wait for a writer";
    EXPECT_EQ(fifo.rejection, "Not a plain file: pipe.txt");

    // A rejected entry still has its name, so the row can show which argument was meant.
    const app::FileEntry missing = app::DescribeArgument(dir.filePath("gone.txt").toStdString(), list);
    EXPECT_EQ(missing.name, "gone.txt");
    EXPECT_TRUE(missing.rejected);
    EXPECT_EQ(missing.rejection, "File not found: gone.txt");
}

}  // namespace
