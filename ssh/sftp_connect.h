#pragma once

// Reaching an SFTP server, step by step: the TCP connection (tcp_dial.h),
// the SSH handshake, the host key (host_key_check.h; an unknown key is asked
// about through LoginQuestions::trust, a changed one refused), the log-in
// (ssh_login.h), a session channel with the "sftp" subsystem, SFTP's
// INIT/VERSION, the server's limits (limits@openssh.com, where offered) and
// the log-in directory.
//
// Done runs once, from the event loop: success with the connection, or the
// outcome of the step that failed (Connection, Tls for the handshake and the
// host key, the latter with identityRefused, Server for the log-in and SFTP's
// start). Destroying the connect earlier closes everything it opened and
// calls nothing.

#include "ssh/sftp_channel.h"
#include "ssh/sftp_store_config.h"
#include "ssh/ssh_link.h"
#include "ssh/ssh_login.h"
#include "ssh/tcp_dial.h"
#include "transfer/remote_store.h"

#include <functional>
#include <memory>
#include <string>

namespace ssh {

// What a connect leaves for the store.
struct SftpConnection {
    // The channel goes first, the session with it blocking (SshLink::BlockForTheEnd).
    ~SftpConnection() {
        if (link && channel) link->BlockForTheEnd();
        channel.reset();
    }

    std::unique_ptr<SshLink> link;
    std::unique_ptr<SftpChannel> channel;
    sftp::VersionReply version;
    std::string home;                 // the log-in directory, absolute
    std::string security;             // "SSH, aes128-ctr, ssh-ed25519 host key known from known_hosts"
    std::uint32_t chunkSize = 32768;  // the data of one WRITE
};

class SftpConnect {
public:
    using Log = std::function<void(const std::string&)>;
    using Done = std::function<void(const transfer::StoreOutcome&, std::unique_ptr<SftpConnection>)>;

    // acceptedFingerprint: a host key the user accepted for this store's
    // server before (kept by the store across reconnects), and where a newly
    // accepted one is written.
    SftpConnect(const SftpStoreConfig& config, const transfer::LoginQuestions& questions,
                std::string& acceptedFingerprint, Log log, Done done);
    ~SftpConnect();

    SftpConnect(const SftpConnect&) = delete;
    SftpConnect& operator=(const SftpConnect&) = delete;

private:
    void Dialled(const DialResult& result);
    void Handshake();
    void CheckHostKey();
    void LogIn();
    void OpenChannel();
    void StartSubsystem();
    void StartSftp();
    void AskLimits();
    void AskHome();
    void Fail(transfer::FailureOrigin origin, const std::string& text, int result = 0);
    // The host key is not trusted: FailureOrigin::Tls with identityRefused.
    void Refuse(const std::string& text);
    void End(const transfer::StoreOutcome& outcome);
    void Succeed();
    std::string Server() const;

    const SftpStoreConfig& config_;
    transfer::LoginQuestions questions_;
    std::string& acceptedFingerprint_;
    Log log_;
    Done done_;
    std::unique_ptr<TcpDial> dial_;
    std::unique_ptr<SftpConnection> connection_;
    std::unique_ptr<SshLogin> login_;
    std::string hostKeyNote_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
