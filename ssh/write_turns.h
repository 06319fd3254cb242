#pragma once

// Whose turn it is to queue an SFTP write when several files go at once on
// one channel: the writers take turns, one WRITE each, in the order they
// asked, while the channel has room (room(): its unsent bytes and the
// session's writes in flight under their bounds). A writer refused waits in
// line and is resumed once, in its turn; a writer alone is never held back
// but by room. Pure: room is the caller's predicate, Serve the caller's
// call whenever room may have come.

#include <deque>
#include <functional>

namespace ssh {

class WriteTurns {
public:
    using Writer = const void*;

    explicit WriteTurns(std::function<bool()> room) : room_(std::move(room)) {}

    // Whether `writer` may queue one write now: there is room and no writer
    // waits before it. Refused, it waits in line (once; a later refusal
    // keeps its place) and `resume` runs in its turn, from Serve.
    bool Take(Writer writer, std::function<void()> resume);
    // The writer asks for nothing more (its put is over or gone).
    void Leave(Writer writer);
    // Resumes the waiting writers in turn while there is room.
    void Serve();

private:
    struct Waiting {
        Writer writer;
        std::function<void()> resume;
    };

    std::function<bool()> room_;
    std::deque<Waiting> line_;
    Writer turn_ = nullptr;  // resumed by Serve: its next Take is granted
};

}  // namespace ssh
