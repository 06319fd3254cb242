#pragma once

// The bound on one reply of the server. No real server sends a multi-line
// reply anywhere near this long (a banner, FEAT or HELP runs to tens of
// lines); one that goes on past it is a server gone wrong, or one that would
// fill the client's memory and its owner's log, so the client gives the
// connection up instead.

#include <cstddef>
#include <string>
#include <string_view>

namespace ftp {

class TFtpReplyLimit {
public:
    static constexpr std::size_t kMostLines = 10000;
    static constexpr std::size_t kMostBytes = 1024 * 1024;

    // Counts a received line (without its line end) towards the reply it
    // belongs to; after the line that ends a reply the count starts afresh.
    // False once the reply has passed either bound.
    bool Take(std::string_view line, bool endsReply);
    // The next line begins a reply (a new connection).
    void Reset() { lines_ = bytes_ = 0; }

    // "500 Reply longer than 10000 lines or 1048576 bytes"
    static std::string FailureLine();

private:
    std::size_t lines_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace ftp
