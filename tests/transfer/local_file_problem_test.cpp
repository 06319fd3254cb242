// Why a local file cannot be sent, looked at as the run fails it.
#include "transfer/local_file_problem.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TEST(LocalFileProblem, SaysWhyAFileCannotBeSent) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("here.bin").toStdString();
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty: having zero bytes is no reason against sending, and the empty text
    // means no problem was found.
    file.close();
    EXPECT_EQ(transfer::LocalFileProblem(path), "");
    EXPECT_EQ(transfer::LocalFileProblem(folder.path().toStdString()), "Not a regular file");
    const std::string fifo = folder.filePath("fifo").toStdString();
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test at the next line.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(transfer::LocalFileProblem(fifo), "Not a regular file") << "and never waits for a writer";
    EXPECT_EQ(transfer::LocalFileProblem(folder.filePath("gone").toStdString()), "No longer there");
}

}  // namespace
