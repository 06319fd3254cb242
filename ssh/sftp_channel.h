#pragma once

// The SFTP session on an SSH channel whose "sftp" subsystem has started:
// requests go out in the order given, many at once, and each reply is handed
// to the callback its request named, by request id. The channel's bytes move
// in Pump, which the link calls whenever the socket is ready (SshLink::Repeat
// with listen); Pump never blocks.
//
// Several puts may write on the channel at once (one session shared by
// several stores): their writes take turns (write_turns.h) while the
// channel has room, that is while less than kQueuedAhead bytes wait unsent
// and less than kWritesInFlight bytes of writes await their replies, so the
// link is shared fairly and the session's memory and the server's backlog
// stay bounded whatever the number of puts.
//
// A callback may start new requests or destroy the channel (and its owner);
// Pump touches nothing of the channel after a callback destroyed it.

#include "ssh/sftp_packets.h"
#include "ssh/write_turns.h"
#include "ssh/write_window.h"

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct _LIBSSH2_CHANNEL;

namespace ssh {

class SftpChannel {
public:
    using OnReply = std::function<void(const sftp::Reply&)>;
    using OnVersion = std::function<void(const std::optional<sftp::VersionReply>&)>;
    // Unsent bytes beyond these would only cost memory and copies.
    static constexpr std::size_t kQueuedAhead = 1u << 20;
    // No more than one put's largest window in flight over the whole session.
    static constexpr std::size_t kWritesInFlight = WriteWindow::kMaximum;

    explicit SftpChannel(_LIBSSH2_CHANNEL* channel);  // owns it
    ~SftpChannel();

    _LIBSSH2_CHANNEL* Raw() const { return channel_; }

    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    // Sends INIT; onVersion gets the server's VERSION (nothing when it was not one).
    void Start(OnVersion onVersion);
    // Appends a request through `write` (given its id) and awaits its reply.
    void Request(const std::function<void(sftp::RequestWriter&, std::uint32_t id)>& write, OnReply onReply);
    // A Write request whose `size` bytes the caller fills at the returned pointer at once.
    char* RequestWrite(std::string_view handle, std::uint64_t offset, std::uint32_t size, OnReply onReply);

    // Takes back the last RequestWrite while it is still unsent (its file
    // bytes could not be read): nothing of it goes out, no reply is awaited.
    void RetractLastWrite();

    // Moves bytes: sends what waits, reads and dispatches what came. Answers
    // LIBSSH2_ERROR_EAGAIN while the channel works, else the error that ended it
    // (SshLink::kStreamBroken for a packet that cannot be read).
    int Pump();

    // Bytes queued but not yet taken by libssh2.
    std::size_t Unsent() const { return out_.size() - sent_; }
    // Data bytes of the writes requested and not yet answered, sent or not.
    std::size_t WritesInFlight() const { return writesInFlight_; }
    // When the server's last reply came (the channel's start before any).
    std::chrono::steady_clock::time_point LastReply() const { return lastReply_; }

    // The writers' turns (see write_turns.h; a writer is a put): Take before
    // each RequestWrite, Leave when the put ends. Pump serves the line.
    bool TakeWriteTurn(WriteTurns::Writer writer, std::function<void()> resume) {
        return turns_.Take(writer, std::move(resume));
    }
    void LeaveWriteTurns(WriteTurns::Writer writer) { turns_.Leave(writer); }

    // Ends the channel politely (EOF, close); answers as Pump does.
    int Close();

private:
    int Send();
    int Receive(bool& received);
    bool Dispatch();

    _LIBSSH2_CHANNEL* channel_;
    std::string out_;
    std::size_t sent_ = 0;
    std::string in_;
    std::uint32_t nextId_ = 1;
    std::size_t lastWriteStart_ = 0;
    struct Awaited {
        OnReply onReply;
        std::uint32_t writeBytes = 0;  // a Write's data
    };
    std::unordered_map<std::uint32_t, Awaited> awaited_;
    std::size_t writesInFlight_ = 0;
    std::chrono::steady_clock::time_point lastReply_ = std::chrono::steady_clock::now();
    WriteTurns turns_{[this] { return Unsent() < kQueuedAhead && writesInFlight_ < kWritesInFlight; }};
    OnVersion onVersion_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
