/*
 * Holds a capped run of text lines in a deque and converts between line places and offsets in the
 * joined text. The end number and the character count move with every append and drop, and the
 * first number follows from the end number and the deque's size. Text and OffsetOf pass their
 * places through Kept first, so stale places are moved to kept text.
 */
#include "app/kept_lines.h"

#include <algorithm>

namespace app {

TKeptLines::TKeptLines(int mostLines) : mostLines_(std::max(1, mostLines)) {}

void TKeptLines::Append(const QStringList& lines) {
    const qsizetype skipped = std::max<qsizetype>(0, lines.size() - mostLines_);
    if (skipped > 0) DropOldest(lines_.size());
    // Skipped lines still use up numbers: with a limit of 3, five lines appended to an empty log
    // leave 2, 3 and 4.
    end_ += skipped;
    for (qsizetype n = skipped; n < lines.size(); ++n) {
        if (!lines_.empty()) ++characters_;  // the "\n" before it
        characters_ += static_cast<int>(lines[n].size());
        lines_.push_back(lines[n]);
        ++end_;
    }
    // Taking the smaller of size and limit keeps the unsigned subtraction from wrapping below
    // zero.
    DropOldest(lines_.size() - std::min<std::size_t>(lines_.size(), static_cast<std::size_t>(mostLines_)));
}

void TKeptLines::DropOldest(std::size_t count) {
    if (count == 0) return;
    for (std::size_t n = 0; n < count; ++n) characters_ -= static_cast<int>(lines_[n].size()) + 1;
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
    if (lines_.empty()) characters_ = 0;  // the last line dropped had no "\n" after it
}

QString TKeptLines::Text(TLogPlace from, TLogPlace to) const {
    from = Kept(from);
    to = Kept(to);
    if (to <= from) return {};
    if (from.line == to.line) return Line(from.line).mid(from.column, to.column - from.column);
    QString text = Line(from.line).mid(from.column);
    for (std::int64_t number = from.line + 1; number < to.line; ++number) text += QLatin1Char('\n') + Line(number);
    return text + QLatin1Char('\n') + Line(to.line).left(to.column);
}

QString TKeptLines::AllText() const {
    return Text(Start(), End());
}

TLogPlace TKeptLines::End() const {
    if (lines_.empty()) return Start();
    return {end_ - 1, static_cast<int>(lines_.back().size())};
}

TLogPlace TKeptLines::Kept(TLogPlace place) const {
    if (lines_.empty() || place < Start()) return Start();
    if (place.line >= end_) return End();
    place.column = std::clamp(place.column, 0, static_cast<int>(Line(place.line).size()));
    return place;
}

int TKeptLines::OffsetOf(TLogPlace place) const {
    place = Kept(place);
    int offset = place.column;
    for (std::int64_t number = FirstNumber(); number < place.line; ++number) offset += Line(number).size() + 1;
    return offset;
}

TLogPlace TKeptLines::PlaceAt(int offset) const {
    if (offset <= 0) return Start();
    for (std::int64_t number = FirstNumber(); number < end_; ++number) {
        const int length = static_cast<int>(Line(number).size());
        if (offset <= length) return {number, offset};
        offset -= length + 1;
    }
    return End();
}

}  // namespace app
