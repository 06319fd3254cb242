#include "ftp/local_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ftp {
namespace {

class LocalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("file.bin").toStdString();
        WriteBytes("held bytes");
    }

    void WriteBytes(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    QTemporaryDir dir_;
    std::string path_;
};

enum class Opener { Reader, Writer, Creator };

std::unique_ptr<TFtpLocalFile> OpenAs(Opener opener, const std::string& path, TFtpShareMode share) {
    switch (opener) {
        case Opener::Reader: return TFtpLocalFile::OpenForReading(path, share);
        case Opener::Writer: return TFtpLocalFile::OpenForWriting(path, share);
        case Opener::Creator: return TFtpLocalFile::Create(path, share);
    }
    return nullptr;
}

TEST_F(LocalFileTest, TwoOpenersRespectEachOthersSharing) {
    struct Case {
        Opener first;
        TFtpShareMode firstShare;
        Opener second;
        TFtpShareMode secondShare;
        bool secondGetsIn;
    };
    const std::vector<Case> cases = {
        {Opener::Reader, ftpShareExclusive, Opener::Reader, ftpShareDenyNone, false},
        {Opener::Reader, ftpShareCompat, Opener::Reader, ftpShareDenyNone, false},
        {Opener::Reader, ftpShareDenyWrite, Opener::Reader, ftpShareDenyWrite, true},
        {Opener::Reader, ftpShareDenyWrite, Opener::Writer, ftpShareDenyNone, false},
        {Opener::Reader, ftpShareDenyWrite, Opener::Creator, ftpShareDenyNone, false},
        {Opener::Reader, ftpShareDenyNone, Opener::Reader, ftpShareExclusive, false},
        {Opener::Reader, ftpShareDenyNone, Opener::Writer, ftpShareDenyNone, true},
        {Opener::Writer, ftpShareDenyRead, Opener::Reader, ftpShareDenyNone, false},
        {Opener::Writer, ftpShareDenyRead, Opener::Writer, ftpShareDenyNone, true},
        {Opener::Creator, ftpShareExclusive, Opener::Reader, ftpShareDenyNone, false},
    };
    for (const auto& c : cases) {
        WriteBytes("held bytes");
        auto first = OpenAs(c.first, path_, c.firstShare);
        ASSERT_NE(first, nullptr);
        const auto second = OpenAs(c.second, path_, c.secondShare);
        EXPECT_EQ(second != nullptr, c.secondGetsIn)
            << int(c.first) << "/" << int(c.firstShare) << " then " << int(c.second) << "/" << int(c.secondShare);
        first.reset();  // closing releases the sharing
        EXPECT_NE(OpenAs(c.second, path_, c.secondShare), nullptr);
    }
}

TEST_F(LocalFileTest, CreateKeepsAFileItMayNotEnter) {
    const auto reader = TFtpLocalFile::OpenForReading(path_, ftpShareExclusive);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(TFtpLocalFile::Create(path_, ftpShareExclusive), nullptr);
    EXPECT_EQ(Contents(), "held bytes");
}

TEST_F(LocalFileTest, CreateEmptiesAndWritingResumesAtTheOffset) {
    auto created = TFtpLocalFile::Create(path_, ftpShareExclusive);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Contents(), "");
    ASSERT_TRUE(created->Write("0123456789", 10));
    created.reset();
    auto resumed = TFtpLocalFile::OpenForWriting(path_, ftpShareExclusive);
    ASSERT_NE(resumed, nullptr);
    EXPECT_FALSE(resumed->Seek(11)) << "beyond the end: the file would get a hole of zeros";
    ASSERT_TRUE(resumed->Seek(4));
    ASSERT_TRUE(resumed->Write("ab", 2));
    resumed.reset();
    EXPECT_EQ(Contents(), "0123ab6789");
}

TEST_F(LocalFileTest, BufferedReadingYieldsEveryByteFromTheOffset) {
    std::string bytes(700 * 1024 + 3, '\0');
    std::mt19937 random(7);
    for (char& b : bytes) b = static_cast<char>(random());
    WriteBytes(bytes);
    for (std::int64_t offset : {0, 1, 262144, 700 * 1024 + 3}) {
        auto file = TFtpLocalFile::OpenForReading(path_, ftpShareExclusive);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Seek(offset));
        std::string read;
        for (std::span<const char> bytes; file->Peek(bytes) && !bytes.empty();) {
            const std::size_t taken = std::min<std::size_t>(bytes.size(), 1514);
            read.append(bytes.data(), taken);
            file->Skip(taken);
        }
        EXPECT_TRUE(read == bytes.substr(offset)) << "from " << offset;
    }
}

TEST_F(LocalFileTest, MissingFilesAndFoldersDoNotOpen) {
    EXPECT_EQ(TFtpLocalFile::OpenForReading(path_ + ".missing", ftpShareDenyNone), nullptr);
    EXPECT_EQ(TFtpLocalFile::OpenForWriting(path_ + ".missing", ftpShareDenyNone), nullptr);
    EXPECT_EQ(TFtpLocalFile::OpenForReading(dir_.path().toStdString(), ftpShareDenyNone), nullptr);
    EXPECT_EQ(TFtpLocalFile::Create(dir_.filePath("no/such/folder/f").toStdString(), ftpShareDenyNone), nullptr);
}

// A FIFO or a device put under the name (also through a link) is no file to
// send or to write into: it is refused at once, the open never waiting for a
// FIFO's writer.
TEST_F(LocalFileTest, PipesAndDevicesDoNotOpenAndNeverBlock) {
    const std::string fifo = dir_.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir_.filePath("zero").toStdString();
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    // Should an open wait for a writer, one comes after a while.
    std::atomic<bool> done = false;
    std::atomic<bool> waitedForAWriter = false;
    std::thread writer([&] {
        for (int waited = 0; waited < 3000 && !done; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only while a reader waits
        waitedForAWriter = fd >= 0;
        if (fd >= 0) ::close(fd);
    });
    for (const std::string& path : {fifo, device}) {
        for (Opener opener : {Opener::Reader, Opener::Writer, Opener::Creator}) {
            EXPECT_EQ(OpenAs(opener, path, ftpShareDenyNone), nullptr) << path << " as " << int(opener);
        }
    }
    done = true;
    writer.join();
    EXPECT_FALSE(waitedForAWriter);
}

}  // namespace
}  // namespace ftp
