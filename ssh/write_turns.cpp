#include "ssh/write_turns.h"

#include <algorithm>

namespace ssh {

bool WriteTurns::Take(Writer writer, std::function<void()> resume) {
    if (turn_ == writer) {
        turn_ = nullptr;
        if (room_()) return true;
        // Its turn came without room: it stays first in line.
        line_.push_front({writer, std::move(resume)});
        return false;
    }
    const auto waiting = std::find_if(line_.begin(), line_.end(), [&](const Waiting& w) { return w.writer == writer; });
    if (waiting != line_.end()) {
        waiting->resume = std::move(resume);
        return false;
    }
    if (line_.empty() && room_()) return true;
    line_.push_back({writer, std::move(resume)});
    return false;
}

void WriteTurns::Leave(Writer writer) {
    if (turn_ == writer) turn_ = nullptr;
    line_.erase(std::remove_if(line_.begin(), line_.end(), [&](const Waiting& w) { return w.writer == writer; }),
                line_.end());
}

void WriteTurns::Serve() {
    while (!line_.empty() && room_()) {
        Waiting next = std::move(line_.front());
        line_.pop_front();
        turn_ = next.writer;
        next.resume();
        // A writer that wanted nothing more gives up its turn.
        if (turn_ == next.writer) turn_ = nullptr;
    }
}

}  // namespace ssh
