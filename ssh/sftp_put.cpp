/*
 * Sends one local file over an SFTP channel with many writes under way at once, then checks the
 * size the server holds. Start opens both ends, Fill queues writes until the window, the channel's
 * turns or the end of the file stops it, and each answer in Written calls Fill again. The first
 * failure is kept in failure_ and stops new writes; the handle is closed once the writes already
 * sent are answered. closing_ and closeSent_ keep the ending from running twice. After Start has
 * succeeded, the result comes through Finish.
 */
#include "ssh/sftp_put.h"

#include "ssh/sftp_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssh {

using transfer::FailureOrigin;
using transfer::StoreOutcome;

SftpPut::SftpPut(SftpChannel& channel, std::function<void()> kick, const transfer::PutRequest& request,
                 std::string remotePath, std::uint32_t chunkSize, Done done)
    : channel_(channel),
      kick_(std::move(kick)),
      request_(request),
      remotePath_(std::move(remotePath)),
      chunkSize_(chunkSize),
      done_(std::move(done)) {}

SftpPut::~SftpPut() {
    // The turn callback holds a bare this, so it has to be withdrawn before the object goes.
    channel_.LeaveWriteTurns(this);
    // A put given up keeps no file open on a session that goes on; the answer is not awaited.
    if (!handle_.empty() && !closeSent_) {
        // The reply handler captures nothing, because it may run after this object is gone.
        channel_.Request(
            [&](sftp::RequestWriter& w, std::uint32_t id) { w.HandleRequest(sftp::Type::Close, id, handle_); },
            [](const sftp::Reply&) {});
        kick_();
    }
    if (file_ >= 0) ::close(file_);
}

// A local failure is returned at once and done is not called; nothing returned means that the put
// is under way and done will bring the result.
std::optional<StoreOutcome> SftpPut::Start() {
    file_ = ::open(request_.localPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file_ < 0 || ::fstat(file_, &status) != 0) {
        // errno is saved first, since building the text could change it.
        const int error = errno;
        return StoreOutcome::Failure(FailureOrigin::LocalFile,
                                     "Cannot read " + request_.localPath + ": " + std::strerror(error), 0, error);
    }
    // The size is fixed here: bytes added to the file later are not sent, and the server's copy is
    // compared with this number.
    size_ = status.st_size;
    // Starting exactly at the end is allowed: no write is sent, but the size is still checked.
    if (request_.from < 0 || request_.from > size_)
        return StoreOutcome::Failure(
            FailureOrigin::LocalFile,
            request_.localPath + " is shorter than the " + std::to_string(request_.from) + " bytes to continue after");
    next_ = request_.from;
    // Only a put from the start truncates; one that continues must keep the bytes already on the
    // server.
    const std::uint32_t flags = sftp::kOpenWrite | sftp::kOpenCreate | (request_.from == 0 ? sftp::kOpenTruncate : 0);
    channel_.Request([&](sftp::RequestWriter& w, std::uint32_t id) { w.Open(id, remotePath_, flags); },
                     Alive([this](const sftp::Reply& reply) { Opened(reply); }));
    kick_();
    return std::nullopt;
}

void SftpPut::Opened(const sftp::Reply& reply) {
    if (reply.type != sftp::Type::Handle) {
        failure_ = ServerFailure(reply, "Cannot open " + remotePath_ + " for writing");
        // Without a handle there is nothing to close, so the put ends directly.
        return Finish();
    }
    handle_ = reply.handle;
    Fill();
}

void SftpPut::Fill() {
    // The channel's room is shared with the other puts on it: each write takes its turn.
    while (!failure_ && next_ < size_ && inFlight_ < window_.Limit() && channel_.TakeWriteTurn(this, [this] {
        // The turn may come after the ending has begun, when no more writes may be queued.
        if (!closing_) Fill();
    })) {
        // The last write takes what is left: 70000 bytes in chunks of 32768 go as 32768, 32768 and
        // 4464.
        const auto size = static_cast<std::uint32_t>(std::min<std::int64_t>(chunkSize_, size_ - next_));
        const auto queued = WriteWindow::Clock::now();
        char* data = channel_.RequestWrite(
            handle_, static_cast<std::uint64_t>(next_), size,
            Alive([this, size, queued](const sftp::Reply& reply) { Written(size, queued, reply); }));
        // The file is read straight into the queued packet. This must happen before another
        // request is queued, which could move the buffer.
        const ssize_t got = ::pread(file_, data, size, next_);
        if (got != static_cast<ssize_t>(size)) {
            const int error = got < 0 ? errno : 0;
            // The packet already announces its full size, so a short read takes it back whole. It
            // is not yet in the counters below, which therefore need no correction.
            channel_.RetractLastWrite();
            Fail(StoreOutcome::Failure(FailureOrigin::LocalFile,
                                       got < 0 ? "Cannot read " + request_.localPath + ": " + std::strerror(error)
                                               : request_.localPath + " became shorter while it was sent",
                                       0, error));
            break;
        }
        if (request_.bytesRead) request_.bytesRead(data, size);
        next_ += size;
        inFlight_ += size;
        ++writesAwaited_;
    }
    if (inFlight_ >= window_.Limit()) window_.Filled();
    // The size check and the close follow the last write at once: the server
    // answers a handle's requests in order, so they see every write.
    if (!failure_ && next_ >= size_) CheckSizeAndClose();
    // After a failure the close waits for the outstanding answers; the last of them comes back
    // here through Written.
    if (failure_ && writesAwaited_ == 0) CloseHandle();
    if (closing_) channel_.LeaveWriteTurns(this);
    kick_();
}

void SftpPut::Written(std::uint32_t size, WriteWindow::Clock::time_point queued, const sftp::Reply& reply) {
    // Refused writes are counted off too, or the close after a failure would wait forever.
    --writesAwaited_;
    inFlight_ -= size;
    if (reply.type != sftp::Type::Status || reply.status != sftp::Status::Ok) {
        Fail(ServerFailure(reply, "The server refused to write " + remotePath_));
    } else {
        const auto now = WriteWindow::Clock::now();
        window_.Acknowledged(size, now - queued, now);
        acknowledged_ += size;
        // Taken before the handler runs, because afterwards life_ itself may be gone.
        const std::weak_ptr<char> alive = life_;
        // Progress includes the part stored earlier: continuing after 1000 bytes with 500
        // acknowledged reports 1500.
        if (request_.progress) request_.progress(request_.from + acknowledged_);
        if (alive.expired()) return;  // the progress handler ended the put
    }
    if (!closing_) Fill();
}

void SftpPut::Fail(const StoreOutcome& outcome) {
    // The first failure is the cause; a wrong size that follows a refused write must not replace
    // it.
    if (!failure_) failure_ = outcome;
}

void SftpPut::FailIfWritesAwaited() {
    // With answers in order, no write is outstanding when the size or the close is answered. If
    // one is, the size proves nothing.
    if (writesAwaited_ > 0)
        Fail(StoreOutcome::Failure(FailureOrigin::Server,
                                   "The server answered out of order; the size of " + remotePath_ + " is not known"));
}

// The open handle's size is the server's own count of what it holds.
void SftpPut::CheckSizeAndClose() {
    if (closing_) return;
    closing_ = true;
    channel_.Request(
        [&](sftp::RequestWriter& w, std::uint32_t id) { w.HandleRequest(sftp::Type::Fstat, id, handle_); },
        Alive([this](const sftp::Reply& reply) {
            FailIfWritesAwaited();
            if (reply.type != sftp::Type::Attrs || !reply.attributes.size) {
                Fail(ServerFailure(reply, "The server does not tell the size of " + remotePath_));
            } else if (static_cast<std::int64_t>(*reply.attributes.size) != size_) {
                Fail(StoreOutcome::Failure(FailureOrigin::Server, "The server's copy has " +
                                                                      std::to_string(*reply.attributes.size) +
                                                                      " bytes, not " + std::to_string(size_)));
            }
        }));
    // The close is queued without waiting for the size. Its answer calls Finish, by which time a
    // failed size check is already in failure_.
    CloseHandle();
}

void SftpPut::CloseHandle() {
    if (closeSent_) return;
    // closeSent_ also keeps the destructor from sending a second close.
    closeSent_ = closing_ = true;
    channel_.Request([&](sftp::RequestWriter& w, std::uint32_t id) { w.HandleRequest(sftp::Type::Close, id, handle_); },
                     Alive([this](const sftp::Reply& reply) {
                         FailIfWritesAwaited();
                         if (reply.type != sftp::Type::Status || reply.status != sftp::Status::Ok)
                             Fail(ServerFailure(reply, "The server could not close " + remotePath_));
                         Finish();
                     }));
    kick_();
}

SftpChannel::OnReply SftpPut::Alive(SftpChannel::OnReply onReply) {
    // Answers for a put that is gone are dropped. The test holds only on entry, so a handler that
    // calls outside code must test again, as Written does.
    return [alive = std::weak_ptr<char>(life_), onReply = std::move(onReply)](const sftp::Reply& reply) {
        if (!alive.expired()) onReply(reply);
    };
}

void SftpPut::Finish() {
    Done done = std::move(done_);
    if (!failure_) return done(StoreOutcome::Success());
    failure_->bytesStored = MayHaveStored();
    done(*failure_);
}

// The open truncated the server's copy, or writes may have reached it.
bool SftpPut::MayHaveStored() const {
    // next_ counts bytes queued, not confirmed, hence "may". With from at 0 an open handle is
    // enough; with from at 1000, next_ must have passed 1000.
    return !handle_.empty() && (request_.from == 0 || next_ > request_.from);
}

}  // namespace ssh
