#pragma once

// The bytes a socket has accepted from Send but the system has not taken yet.
// Its storage grows to the largest backlog and is reused after that, so a
// steady upload appends and consumes without allocating.

#include <cstddef>
#include <vector>

namespace net {

class SendQueue {
public:
    bool Empty() const { return head_ == bytes_.size(); }
    const char* Data() const { return bytes_.data() + head_; }
    std::size_t Size() const { return bytes_.size() - head_; }

    void Append(const char* data, std::size_t length) {
        if (Empty()) Clear();
        bytes_.insert(bytes_.end(), data, data + length);
    }

    void Consume(std::size_t count) {
        head_ += count;
        if (Empty()) Clear();
    }

    void Clear() {
        bytes_.clear();
        head_ = 0;
    }

private:
    std::vector<char> bytes_;
    std::size_t head_ = 0;
};

}  // namespace net
