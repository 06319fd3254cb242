#pragma once

// One file put over SFTP: the remote file opened for writing (truncated when
// the put starts at byte 0), the local file's bytes sent as pipelined WRITE
// requests at their offsets, as many in flight as the write window allows,
// then the server's size of the open file (FSTAT) and the close, sent right
// behind the last write. Only a put whose every write was acknowledged before
// the size came, whose size matches and whose close succeeded reports
// success; a failure after the open says bytesStored where the server's copy
// may have changed (truncated, or written to).
//
// Its writes take turns with those of the other puts on the channel
// (sftp_channel.h). Done runs once, from a reply (the event loop). The put
// may be destroyed at any time, also from inside its own callbacks; nothing
// of it runs afterwards, but a handle it left open is closed behind it (the
// answer not awaited), so a session that goes on keeps no file open.

#include "ssh/sftp_channel.h"
#include "ssh/write_window.h"
#include "transfer/remote_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ssh {

class SftpPut {
public:
    using Done = std::function<void(const transfer::StoreOutcome&)>;

    // `kick` asks the link to pump the channel (new requests wait).
    // chunkSize: the data of one WRITE.
    SftpPut(SftpChannel& channel, std::function<void()> kick, const transfer::PutRequest& request,
            std::string remotePath, std::uint32_t chunkSize, Done done);
    ~SftpPut();

    SftpPut(const SftpPut&) = delete;
    SftpPut& operator=(const SftpPut&) = delete;

    // Opens the local file and sends OPEN; a local file that cannot be read
    // is the answer (Done is not called then).
    std::optional<transfer::StoreOutcome> Start();
    // The server's copy may have changed already (see bytesStored).
    bool MayHaveStored() const;

private:
    void Opened(const sftp::Reply& reply);
    void Fill();
    void Written(std::uint32_t size, WriteWindow::Clock::time_point queued, const sftp::Reply& reply);
    void Fail(const transfer::StoreOutcome& outcome);
    void FailIfWritesAwaited();
    void CheckSizeAndClose();
    void CloseHandle();
    void Finish();
    // A reply handler that does nothing once the put is gone.
    SftpChannel::OnReply Alive(SftpChannel::OnReply onReply);

    SftpChannel& channel_;
    std::function<void()> kick_;
    transfer::PutRequest request_;
    std::string remotePath_;
    std::uint32_t chunkSize_;
    Done done_;
    int file_ = -1;
    std::int64_t size_ = 0;
    std::string handle_;
    std::int64_t next_ = 0;  // the next offset to queue
    std::int64_t acknowledged_ = 0;
    std::size_t inFlight_ = 0;  // bytes written, not yet acknowledged
    std::size_t writesAwaited_ = 0;
    WriteWindow window_;
    std::optional<transfer::StoreOutcome> failure_;
    bool closing_ = false;  // no more writes: the size check or the close is on its way
    bool closeSent_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
