#include "cli/progress_line.h"

#include "tests/cli/pseudo_terminal.h"
#include "transfer/transfer_rate.h"

#include <gtest/gtest.h>

namespace {

transfer::RunProgress Progress(std::string name, int number = 2, int count = 5) {
    transfer::RunProgress progress;
    progress.currentName = std::move(name);
    progress.fileNumber = number;
    progress.fileCount = count;
    progress.doneBytes = 1'234'567;
    progress.totalBytes = 3'456'789;
    progress.bytesPerSecond = 2'400'000;
    progress.secondsLeft = 65;
    return progress;
}

struct LineCase {
    transfer::RunProgress progress;
    int width;
    std::string line;
};

TEST(ProgressLine, FitsTheFileBytesRateAndTimeLeftIntoTheTerminal) {
    transfer::RunProgress unknown = Progress("a.bin", 1, 1);
    unknown.totalBytes = 0;
    unknown.bytesPerSecond.reset();
    unknown.secondsLeft.reset();
    const LineCase cases[] = {
        {Progress("photo.jpg"), 80, "photo.jpg [2/5]  1.2 MB of 3.5 MB  35%  2.4 MB/s  1:05 left"},
        {Progress("photo.jpg", 1, 1), 80, "photo.jpg  1.2 MB of 3.5 MB  35%  2.4 MB/s  1:05 left"},
        {unknown, 80, "a.bin  1.2 MB"},
        // The name gives way first, in its middle, so the figures stay whole.
        {Progress("a-rather-long-file-name.tar.gz"), 70,
         "a-rather-…me.tar.gz [2/5]  1.2 MB of 3.5 MB  35%  2.4 MB/s  1:05 left"},
        {Progress("äöü-long-name-ßß.txt"), 58, "äöü…txt [2/5]  1.2 MB of 3.5 MB  35%  2.4 MB/s  1:05 left"},
        // A terminal narrower than the figures gets the line's start.
        {Progress("photo.jpg"), 21, "photo.jpg [2/5]  1.2"},
        {Progress("photo.jpg"), 0, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(cli::ProgressLine(c.progress, c.width), c.line);
    }
}

TEST(ProgressLine, WritesByteCountsInDecimalUnits) {
    const std::pair<double, std::string> counts[] = {{0, "0 B"},          {999, "999 B"},        {1000, "1.0 kB"},
                                                     {12'500, "12.5 kB"}, {2'400'000, "2.4 MB"}, {1.07e9, "1.07 GB"}};
    for (const auto& [bytes, text] : counts) EXPECT_EQ(transfer::TransferRate::BytesText(bytes), text);
}

TEST(ProgressLine, RewritesOneLineOnAPseudoTerminalAtMostFiveTimesASecond) {
    testsupport::PseudoTerminal terminal(40);
    cli::ProgressWriter writer(terminal.ProgramSide());
    const auto start = cli::ProgressWriter::Clock::now();
    writer.Show(Progress("photo.jpg"), start);
    writer.Show(Progress("photo.jpg"), start + std::chrono::milliseconds(100));    // too soon: dropped
    writer.Show(Progress("next.jpg", 3), start + std::chrono::milliseconds(150));  // another file: shown
    writer.Show(Progress("next.jpg", 3), start + std::chrono::milliseconds(400));
    writer.Clear();
    writer.Clear();  // nothing shows any more: nothing written
    const std::string line2 = cli::ProgressLine(Progress("photo.jpg"), 40);
    const std::string line3 = cli::ProgressLine(Progress("next.jpg", 3), 40);
    EXPECT_EQ(line2.size(), 39u);
    EXPECT_EQ(terminal.Shown(),
              "\r" + line2 + "\x1b[K" + "\r" + line3 + "\x1b[K" + "\r" + line3 + "\x1b[K" + "\r\x1b[K");
}

}  // namespace
