#include "ssh/sftp_channel.h"

#include "ssh/ssh_link.h"

#include <libssh2.h>

namespace ssh {
namespace {

// OpenSSH's sftp-server sends at most 256 KiB of data in a packet; more is a broken stream.
constexpr std::size_t kPacketLimit = 1 << 20;
constexpr std::size_t kReadBlock = 256 << 10;
// Rounds of sending and reading in one Pump before the event loop gets a turn.
constexpr int kRoundsPerPump = 32;

}  // namespace

SftpChannel::SftpChannel(LIBSSH2_CHANNEL* channel) : channel_(channel) {}

SftpChannel::~SftpChannel() {
    libssh2_channel_free(channel_);
}

void SftpChannel::Start(OnVersion onVersion) {
    onVersion_ = std::move(onVersion);
    sftp::RequestWriter(out_).Init();
}

void SftpChannel::Request(const std::function<void(sftp::RequestWriter&, std::uint32_t)>& write, OnReply onReply) {
    const std::uint32_t id = nextId_++;
    sftp::RequestWriter writer(out_);
    write(writer, id);
    awaited_.emplace(id, Awaited{std::move(onReply)});
}

char* SftpChannel::RequestWrite(std::string_view handle, std::uint64_t offset, std::uint32_t size, OnReply onReply) {
    const std::uint32_t id = nextId_++;
    lastWriteStart_ = out_.size();
    const std::size_t data = sftp::RequestWriter(out_).Write(id, handle, offset, size);
    awaited_.emplace(id, Awaited{std::move(onReply), size});
    writesInFlight_ += size;
    return out_.data() + data;
}

void SftpChannel::RetractLastWrite() {
    out_.resize(lastWriteStart_);
    if (const auto last = awaited_.find(nextId_ - 1); last != awaited_.end()) {
        writesInFlight_ -= last->second.writeBytes;
        awaited_.erase(last);
    }
}

int SftpChannel::Pump() {
    const std::weak_ptr<char> alive = life_;
    for (int round = 0; round < kRoundsPerPump; ++round) {
        const std::size_t unsent = Unsent();
        if (const int sent = Send(); sent != 0) return sent;
        bool received = false;
        if (const int read = Receive(received); read != 0) return read;
        if (!received && Unsent() == unsent) return LIBSSH2_ERROR_EAGAIN;
        while (!in_.empty()) {
            const std::size_t before = in_.size();
            if (!Dispatch()) return SshLink::kStreamBroken;
            if (alive.expired()) return LIBSSH2_ERROR_EAGAIN;  // nobody reads this any more
            if (in_.size() == before) break;
        }
        // Replies and sent bytes make room for the puts waiting their turn.
        turns_.Serve();
        if (alive.expired()) return LIBSSH2_ERROR_EAGAIN;
    }
    return LIBSSH2_ERROR_EAGAIN;
}

int SftpChannel::Send() {
    while (sent_ < out_.size()) {
        const ssize_t n = libssh2_channel_write(channel_, out_.data() + sent_, out_.size() - sent_);
        if (n == LIBSSH2_ERROR_EAGAIN) break;
        if (n < 0) return static_cast<int>(n);
        sent_ += static_cast<std::size_t>(n);
    }
    // Drop what went once it is most of the buffer, so the buffer does not grow.
    if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
    } else if (sent_ > (4u << 20) && sent_ > out_.size() / 2) {
        out_.erase(0, sent_);
        sent_ = 0;
    }
    return 0;
}

int SftpChannel::Receive(bool& received) {
    char block[kReadBlock];
    for (;;) {
        const ssize_t n = libssh2_channel_read(channel_, block, sizeof block);
        if (n == LIBSSH2_ERROR_EAGAIN) return 0;
        if (n < 0) return static_cast<int>(n);
        if (n == 0) return libssh2_channel_eof(channel_) ? LIBSSH2_ERROR_CHANNEL_CLOSED : 0;
        in_.append(block, static_cast<std::size_t>(n));
        received = true;
        if (in_.size() > kPacketLimit) return 0;  // dispatch some first
    }
}

// One whole packet off the front of in_, handed to its callback; false when the stream is broken.
bool SftpChannel::Dispatch() {
    const std::optional<std::size_t> length = sftp::WholePacketLength(in_, kPacketLimit);
    if (!length) return true;
    if (*length == 0) return false;
    const std::string packet = in_.substr(4, *length - 4);
    in_.erase(0, *length);
    lastReply_ = std::chrono::steady_clock::now();
    if (onVersion_) {
        OnVersion onVersion = std::move(onVersion_);
        onVersion_ = nullptr;
        onVersion(sftp::ParseVersion(packet));
        return true;
    }
    const std::optional<sftp::Reply> reply = sftp::ParseReply(packet);
    if (!reply) return false;
    const auto found = awaited_.find(reply->id);
    if (found == awaited_.end()) return false;
    OnReply onReply = std::move(found->second.onReply);
    writesInFlight_ -= found->second.writeBytes;
    awaited_.erase(found);
    onReply(*reply);
    return true;
}

int SftpChannel::Close() {
    if (const int eof = libssh2_channel_send_eof(channel_); eof != 0) return eof;
    return libssh2_channel_close(channel_);
}

}  // namespace ssh
