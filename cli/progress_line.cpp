/*
 * Formats a run's progress as one line and keeps it in place on a terminal. ProgressLine builds
 * the figures first and gives the file's name the columns they leave. ProgressWriter decides
 * whether a line is due, asks for the terminal's width each time it writes, and remembers whether
 * a line shows, so that Clear knows if there is one to erase.
 */
#include "cli/progress_line.h"

#include "cli/terminal.h"
#include "transfer/transfer_rate.h"

#include <cstdio>

namespace cli {
namespace {

constexpr auto kLeastInterval = std::chrono::milliseconds(200);
constexpr const char* kEllipsis = "…";
// Erase from the cursor to the end of the line (ECMA-48 EL).
constexpr const char* kEraseToEnd = "\x1b[K";

bool StartsCharacter(char byte) {
    // In UTF-8 the bytes that continue a character have the form 10xxxxxx. "é" is C3 A9, and only
    // C3 counts, so it takes one column.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (char byte : text) columns += StartsCharacter(byte);
    return columns;
}

// The byte offset where the character numbered `column` starts.
std::size_t OffsetOfColumn(const std::string& text, std::size_t column) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!StartsCharacter(text[i])) continue;
        if (seen++ == column) return i;
    }
    // Text with fewer characters gives its whole length, so FirstColumns then returns it uncut.
    return text.size();
}

std::string FirstColumns(const std::string& text, std::size_t columns) {
    return text.substr(0, OffsetOfColumn(text, columns));
}

std::string LastColumns(const std::string& text, std::size_t columns) {
    const std::size_t total = Columns(text);
    return columns >= total ? text : text.substr(OffsetOfColumn(text, total - columns));
}

std::string ShortenedInTheMiddle(const std::string& name, std::size_t columns) {
    if (Columns(name) <= columns) return name;
    if (columns == 0) return {};
    // One column goes to the ellipsis, and an odd one left over to the front: 10 columns keep 9
    // characters, 5 from the start and 4 from the end.
    const std::size_t kept = columns - 1;
    return FirstColumns(name, kept - kept / 2) + kEllipsis + LastColumns(name, kept / 2);
}

std::string Figures(const transfer::RunProgress& progress) {
    using transfer::TransferRate;
    std::string figures = TransferRate::BytesText(static_cast<double>(progress.doneBytes));
    // A total of zero leaves out the percentage, which would divide by it.
    if (progress.totalBytes > 0) {
        figures += " of " + TransferRate::BytesText(static_cast<double>(progress.totalBytes)) + "  " +
                   std::to_string(progress.doneBytes * 100 / progress.totalBytes) + "%";
    }
    if (progress.bytesPerSecond) figures += "  " + TransferRate::SpeedText(*progress.bytesPerSecond);
    if (progress.secondsLeft) figures += "  " + TransferRate::DurationText(*progress.secondsLeft) + " left";
    return figures;
}

}  // namespace

std::string ProgressLine(const transfer::RunProgress& progress, int width) {
    const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
    std::string counted;
    if (progress.fileCount > 1)
        counted = " [" + std::to_string(progress.fileNumber) + "/" + std::to_string(progress.fileCount) + "]";
    const std::string tail = counted + "  " + Figures(progress);
    const std::size_t tailColumns = Columns(tail);
    // The name needs at least one column beside the figures. If they leave none, the whole line is
    // cut at its right end instead, so the name's start stays and the figures go first.
    if (tailColumns + 1 > room) return FirstColumns(progress.currentName + tail, room);
    return ShortenedInTheMiddle(progress.currentName, room - tailColumns) + tail;
}

void ProgressWriter::Show(const transfer::RunProgress& progress, Clock::time_point now) {
    if (showing_ && progress.fileNumber == lastFile_ && now - last_ < kLeastInterval) return;
    last_ = now;
    lastFile_ = progress.fileNumber;
    showing_ = true;
    WriteAll(fd_, "\r" + ProgressLine(progress, TerminalWidth(fd_)) + kEraseToEnd);
}

void ProgressWriter::Clear() {
    if (!showing_) return;
    showing_ = false;
    WriteAll(fd_, std::string("\r") + kEraseToEnd);
}

}  // namespace cli
