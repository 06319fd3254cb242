#pragma once

// Where the SFTP stores of one run get their SSH session: the session that
// stands, joined at once (no new TCP connection, no log-in, no question
// asked again), or else a new connect (sftp_connect.h) that every store
// asking while it runs waits for and joins. So after a break the first store
// to connect again logs in, and the others join its session.
//
// The source holds the server's configuration and the host key the user
// accepted during the run (asked once for all its sessions). A connect asks
// the questions of the store that started it and logs to the first store
// still waiting for it; its outcome, success or failure, is every waiting
// store's. A connect nobody waits for any more is given up.
//
// Done runs once per Get, from the event loop, never inside the call; the
// source may be destroyed at any time, also inside a Done, and calls
// nothing afterwards.

#include "ssh/retired_objects.h"
#include "ssh/sftp_connect.h"
#include "ssh/sftp_session.h"
#include "ssh/sftp_store_config.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssh {

class SftpSessionSource {
public:
    using Asker = const void*;
    using Log = std::function<void(const std::string&)>;
    using Done = std::function<void(const transfer::StoreOutcome&, std::shared_ptr<SftpSession>)>;

    explicit SftpSessionSource(SftpStoreConfig config);
    ~SftpSessionSource();

    SftpSessionSource(const SftpSessionSource&) = delete;
    SftpSessionSource& operator=(const SftpSessionSource&) = delete;

    const SftpStoreConfig& Config() const { return config_; }

    // A session for `asker` (one Get at a time per asker).
    void Get(Asker asker, const transfer::LoginQuestions& questions, Log log, Done done);
    // The asker waits no more: its Done is not called.
    void Forget(Asker asker);

private:
    struct Waiting {
        Asker asker;
        transfer::LoginQuestions questions;
        Log log;
        Done done;
        std::uint64_t ticket;  // in the order asked
    };

    void Serve();
    void Connected(const transfer::StoreOutcome& outcome, std::unique_ptr<SftpConnection> connection);
    void Deliver(const transfer::StoreOutcome& outcome, const std::shared_ptr<SftpSession>& session);

    SftpStoreConfig config_;
    std::string acceptedFingerprint_;
    std::weak_ptr<SftpSession> session_;
    std::unique_ptr<SftpConnect> connect_;
    std::vector<Waiting> waiting_;
    std::uint64_t tickets_ = 0;
    QObject context_;  // posted calls die with it
    RetiredObjects retired_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace ssh
