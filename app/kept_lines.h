#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <deque>

namespace app {

// A place in the log: a line by its number since the log began, and a
// character in it. Numbers never repeat, so a place keeps naming the same
// text while older lines are cut from the top.
struct TLogPlace {
    std::int64_t line = 0;
    int column = 0;
    auto operator<=>(const TLogPlace&) const = default;
};

// The log's text: only its latest lines, each as given, cheap to append to
// however long a run goes on.
//
// - Append costs a string copy per line; the lines beyond the limit go in one
//   cut, and a batch longer than the limit never keeps its first lines at all.
// - Lines are numbered from 0 in the order they came; the kept ones run from
//   FirstNumber() to EndNumber() - 1.
// - As text the lines are joined by "\n" (no "\n" after the last); offsets
//   count characters of that text. CharacterCount is kept as lines come and
//   go; the offset of a place costs a walk over the lines before it.
class TKeptLines {
public:
    // `mostLines` is at least 1.
    explicit TKeptLines(int mostLines);

    // Appends `lines` in order, then drops the oldest beyond the limit.
    void Append(const QStringList& lines);

    int MostLines() const { return mostLines_; }
    int Count() const { return static_cast<int>(lines_.size()); }
    std::int64_t FirstNumber() const { return end_ - Count(); }
    std::int64_t EndNumber() const { return end_; }
    // The kept line `number` (FirstNumber() <= number < EndNumber()).
    const QString& Line(std::int64_t number) const { return lines_[Index(number)]; }

    // The text from `from` to `to` (from <= to, both kept places); lines
    // joined by "\n".
    QString Text(TLogPlace from, TLogPlace to) const;
    QString AllText() const;
    int CharacterCount() const { return characters_; }

    // The first kept place and the one after the last character.
    TLogPlace Start() const { return {FirstNumber(), 0}; }
    TLogPlace End() const;
    // `place` moved into the kept text: before the first line is Start(),
    // past a line's end is that end, past the last line is End().
    TLogPlace Kept(TLogPlace place) const;

    // A kept place and its offset in AllText(); an offset out of range gives
    // the nearest end.
    int OffsetOf(TLogPlace place) const;
    TLogPlace PlaceAt(int offset) const;

private:
    std::size_t Index(std::int64_t number) const { return static_cast<std::size_t>(number - FirstNumber()); }
    void DropOldest(std::size_t count);

    const int mostLines_;
    std::deque<QString> lines_;
    std::int64_t end_ = 0;
    int characters_ = 0;
};

}  // namespace app
