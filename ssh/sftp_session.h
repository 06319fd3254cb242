#pragma once

// One SSH connection with its SFTP channel, shared by the SFTP stores of
// one run (sftp_session_source.h): the link pumps the channel for all of
// them, each store's requests go out on it, and each reply goes back by its
// request id to the store that asked (sftp_channel.h); the puts' writes take
// turns on it.
//
// A store is a member from Join until Leave. When the connection breaks
// (the link's error, or Break for a member's time-out) the session is over:
// every member is told at once, with the same outcome, nothing more is
// pumped and no store may join it. The last member to leave ends it too
// (the link stops; the TCP connection closes once the session is
// destroyed); LogOut is the polite end of the last member.
//
// Callbacks run from the event loop; a member's OnBroken may leave, join
// elsewhere or destroy the store; the session may be destroyed inside them.

#include "ssh/sftp_connect.h"
#include "transfer/store_outcome.h"

#include <functional>
#include <map>
#include <memory>

namespace ssh {

class SftpSession {
public:
    using Member = const void*;
    using OnBroken = std::function<void(const transfer::StoreOutcome&)>;

    // Takes the connection as SftpConnect left it and starts pumping its channel.
    explicit SftpSession(std::unique_ptr<SftpConnection> connection);
    ~SftpSession();

    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    const SftpConnection& Connection() const { return *connection_; }
    SftpChannel& Channel() { return *connection_->channel; }
    SshLink& Link() { return *connection_->link; }

    // Whether a store may still join: not broken, not ended.
    bool Open() const { return !over_; }
    std::size_t Members() const { return members_.size(); }

    void Join(Member member, OnBroken onBroken);
    void Leave(Member member);
    // Ends the session for every member with `outcome` (FailureOrigin::Connection).
    void Break(const transfer::StoreOutcome& outcome);
    // The last member's polite end: the channel's close, the SSH disconnect;
    // then `then`, whatever the server answered.
    void LogOut(std::function<void()> then);

private:
    void Listen();

    std::unique_ptr<SftpConnection> connection_;
    std::map<Member, OnBroken> members_;
    bool over_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
