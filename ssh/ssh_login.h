#pragma once

// The SSH user authentication, in OpenSSH's order: the SSH agent's keys, the
// user's key files (a passphrase asked for where a key has one), then
// keyboard-interactive and password with the configured or asked password.
// Only the methods the server lists are tried. The log names the method that
// succeeded; no secret ever reaches it.
//
// Done runs once, from the event loop, with success or a FailureOrigin::Server
// outcome (no method was accepted), Connection (the link broke) or the
// time-out. The login may be destroyed at any time; nothing runs afterwards.

#include "ssh/sftp_store_config.h"
#include "ssh/ssh_link.h"
#include "transfer/store_outcome.h"

#include <functional>
#include <memory>
#include <string>

struct _LIBSSH2_AGENT;
struct libssh2_agent_publickey;

namespace ssh {

class SshLogin {
public:
    using Done = std::function<void(const transfer::StoreOutcome&)>;
    using Log = std::function<void(const std::string&)>;

    SshLogin(SshLink& link, const SftpStoreConfig& config, Log log, Done done);
    ~SshLogin();

    SshLogin(const SshLogin&) = delete;
    SshLogin& operator=(const SshLogin&) = delete;

    // The keyboard-interactive answer: the password for each hidden prompt.
    const std::string& Password() const { return password_; }

private:
    enum class Stage { Agent, KeyFiles, KeyboardInteractive, Password, Exhausted };

    void ListMethods();
    void Next();
    bool Offered(const char* method) const;
    void TryAgent();
    void TryAgentIdentity();
    void TryKeyFile();
    void TryKeyFileWith(const std::string& path, const std::string& passphrase);
    void TryKeyboardInteractive();
    void TryPassword();
    void WithPassword(std::function<void()> then);
    // A method's answer: 0 logged in, else the next method.
    void Answered(int result, const std::string& method);
    void Finish(const transfer::StoreOutcome& outcome);
    std::string Server() const;

    SshLink& link_;
    const SftpStoreConfig& config_;
    Log log_;
    Done done_;
    std::string methods_;
    Stage stage_ = Stage::Agent;
    _LIBSSH2_AGENT* agent_ = nullptr;
    libssh2_agent_publickey* identity_ = nullptr;
    std::size_t keyFile_ = 0;
    std::string password_;
    bool passwordKnown_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
