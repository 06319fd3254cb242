#pragma once

#include <string>

namespace app {

// Where the directory picker has the FTP client write a listing: an
// anonymous file in memory (memfd), never a name in a shared temporary
// folder that someone could replace with a link between its creation and
// the client's open. The client opens it by Path(), which names this very
// open file; the picker reads it back with Contents().
class TListingBuffer {
public:
    TListingBuffer();
    ~TListingBuffer();
    TListingBuffer(const TListingBuffer&) = delete;
    TListingBuffer& operator=(const TListingBuffer&) = delete;

    // False when the system gave no such file; Path() is empty then.
    bool IsOpen() const { return fd_ >= 0; }
    // "/proc/self/fd/N": opening it opens this file, whatever else has a name.
    const std::string& Path() const { return path_; }
    // Everything written to it so far.
    std::string Contents() const;

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace app
