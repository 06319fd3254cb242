#pragma once

// The upload run's remote store over SFTP (version 3, as OpenSSH's
// sftp-server speaks it), on one SSH connection: see transfer/remote_store.h
// for the contract every store keeps. What SFTP makes of it:
// - Connect: sftp_connect.h (host key, log-in in OpenSSH's order).
// - Names are joined to the current directory, which the store keeps itself
//   (SFTP has none): ChangeDirectory resolves the path with REALPATH and
//   checks that it is a directory.
// - Put: sftp_put.h (pipelined writes, the server's size checked before the
//   close). Resuming is always possible: the put writes from `from` on.
// - Rename replaces an existing target: posix-rename@openssh.com in one
//   step where the server offers it (Features().atomicRename), else, once
//   the server refused the rename and the source is there, the target is
//   removed and the rename asked again.
// - MakeDirectory succeeds as well where the directory is there already.
// - Hash only where the server offers check-file (Features().hashes empty
//   otherwise): check-file-name over the range asked for (`to` 0: to the end
//   of the file, and the hash's `to` is 0 then too). A hash the server made
//   with another algorithm than asked is a failure, never a check.
// - SetModifyTime: SETSTAT with both times set to it.
// - There is no ASCII mode: Features().asciiMode is false and a put asking
//   for it is refused.
// Each operation waits at most config.timeoutMs for a sign of the server (a
// reply on its SSH session, to this store or another); then it fails with
// timedOut and the session is dropped (for its siblings too: they wait on
// the same silent server).
//
// Siblings (Siblings(), the run's connections beyond the first) share one
// SSH session and its SFTP channel (sftp_session_source.h): the first store
// to connect logs in, the others join its session, with no TCP connection,
// log-in or question of their own, and each keeps its own current
// directory, running operation, time-out and put; the puts' writes take
// turns on the channel and share its bounds. When the session breaks,
// every store on it fails its running operation with the same Connection
// outcome (a store between operations simply is no longer Connected); the
// first to Connect again logs in anew and the others join that session.
// Abort and End of one store leave the session to its siblings (an
// aborted put's handle is closed behind it); the last store to leave ends
// the session: Abort drops the connection, End logs out.

#include "ssh/retired_objects.h"
#include "ssh/sftp_put.h"
#include "ssh/sftp_session.h"
#include "ssh/sftp_session_source.h"
#include "ssh/sftp_store_config.h"
#include "transfer/remote_store.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace ssh {

class SftpStore final : public transfer::RemoteStore {
public:
    // A store with an SSH session of its own.
    explicit SftpStore(SftpStoreConfig config);
    // A store on the sessions of `source`, with the other stores made on it.
    explicit SftpStore(std::shared_ptr<SftpSessionSource> source);
    ~SftpStore() override;

    // Makes siblings: every store it makes shares one session source.
    static std::function<std::unique_ptr<transfer::RemoteStore>()> Siblings(SftpStoreConfig config);

    void Connect(const transfer::LoginQuestions& questions, Done done) override;
    bool Connected() const override { return session_ != nullptr; }
    const transfer::StoreFeatures& Features() const override { return features_; }
    std::string Security() const override;

    void ChangeDirectory(const std::string& path, Done done) override;
    void MakeDirectory(const std::string& name, Done done) override;
    void Stat(const std::string& name,
              std::function<void(const transfer::StoreOutcome&, const std::optional<transfer::RemoteFileInfo>&)> done)
        override;
    void Put(const transfer::PutRequest& request, Done done) override;
    void Rename(const std::string& from, const std::string& to, Done done) override;
    void Delete(const std::string& name, Done done) override;
    void Hash(
        const std::string& name, const std::string& algorithm, std::int64_t from, std::int64_t to,
        std::function<void(const transfer::StoreOutcome&, const std::optional<transfer::RemoteHash>&)> done) override;
    void SetModifyTime(const std::string& name, std::int64_t modifyTimeUtc, Done done) override;
    void End(Done done) override;
    void Abort() override;

    // The directory names are joined to, absolute; empty before Connect.
    const std::string& CurrentDirectory() const { return directory_; }

private:
    using OnReply = std::function<void(const sftp::Reply&)>;

    void Joined(const transfer::StoreOutcome& outcome, std::shared_ptr<SftpSession> session, Done done);
    // Starts an operation; `fail` ends it when the session breaks, time runs out or Abort comes.
    bool Begin(Done fail, std::initializer_list<const std::string*> names);
    Done Take();
    // Ends the running operation, if one still runs.
    void Finish(const transfer::StoreOutcome& outcome);
    // (Re)starts the running operation's time-out.
    void Watch();
    void Silent();
    // Lets go of the session and the put; they may be inside a callback of
    // theirs, so they are destroyed on the next turn of the loop.
    void Retire();
    void Ask(const std::function<void(sftp::RequestWriter&, std::uint32_t)>& write, OnReply onReply);
    // Ends the running operation with `outcome` from the event loop, never inside the caller.
    void Later(Done done, const transfer::StoreOutcome& outcome);
    void Broken(transfer::StoreOutcome outcome);
    void RenameAfterRemoving(const std::string& source, const std::string& target, const sftp::Reply& refused);
    void PlainRename(const std::string& from, const std::string& to, std::function<void(const sftp::Reply&)> then);
    std::string PathOf(const std::string& name) const;
    void Log(const std::string& line);

    QObject context_;  // posted answers die with it
    std::shared_ptr<SftpSessionSource> source_;
    transfer::StoreFeatures features_;
    std::shared_ptr<SftpSession> session_;
    std::unique_ptr<SftpPut> put_;
    std::string directory_;
    Done running_;
    unsigned connectAttempt_ = 0;  // a connect's answer counts only while it is the latest
    // Replies count only for the session they were asked on: a new one
    // (even the same session joined again) starts a new epoch.
    std::uint64_t epoch_ = 0;
    QTimer silence_;
    RetiredObjects retired_;
    std::shared_ptr<char> life_ = std::make_shared<char>();  // replies of a shared channel outlive the store
};

}  // namespace ssh
