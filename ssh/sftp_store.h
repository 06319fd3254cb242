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
// Each operation waits at most config.timeoutMs for a sign of the server;
// then it fails with timedOut and the connection is dropped.

#include "ssh/sftp_connect.h"
#include "ssh/sftp_put.h"
#include "ssh/sftp_store_config.h"
#include "transfer/remote_store.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace ssh {

class SftpStore final : public transfer::RemoteStore {
public:
    explicit SftpStore(SftpStoreConfig config);
    ~SftpStore() override;

    void Connect(const transfer::LoginQuestions& questions, Done done) override;
    bool Connected() const override { return connection_ != nullptr; }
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

    void Connected(const transfer::StoreOutcome& outcome, std::unique_ptr<SftpConnection> connection, Done done);
    void Listen();
    // Starts an operation; `fail` ends it when the link breaks, time runs out or Abort comes.
    bool Begin(Done fail, std::initializer_list<const std::string*> names);
    Done Take();
    // Ends the running operation, if one still runs.
    void Finish(const transfer::StoreOutcome& outcome);
    // Lets go of the connection, the connect and the put; they may be inside
    // a callback of theirs, so they are destroyed on the next turn of the loop.
    void Retire();
    template <typename T>
    void RetireLater(std::unique_ptr<T> object) {
        if (!object) return;
        retired_.emplace_back(std::move(object));
        bury_.start();
    }
    void Bury();
    void Ask(const std::function<void(sftp::RequestWriter&, std::uint32_t)>& write, OnReply onReply);
    // Ends the running operation with `outcome` from the event loop, never inside the caller.
    void Later(Done done, const transfer::StoreOutcome& outcome);
    void Broken(transfer::StoreOutcome outcome);
    void RenameAfterRemoving(const std::string& source, const std::string& target, const sftp::Reply& refused);
    void PlainRename(const std::string& from, const std::string& to, std::function<void(const sftp::Reply&)> then);
    std::string PathOf(const std::string& name) const;
    void Log(const std::string& line);

    QObject context_;  // posted answers die with it
    SftpStoreConfig config_;
    transfer::StoreFeatures features_;
    std::string acceptedFingerprint_;
    std::unique_ptr<SftpConnect> connect_;
    std::unique_ptr<SftpConnection> connection_;
    std::unique_ptr<SftpPut> put_;
    std::string directory_;
    Done running_;
    unsigned connectAttempt_ = 0;  // a connect's answer counts only while it is the latest
    QTimer silence_;
    std::vector<std::shared_ptr<void>> retired_;  // in the order retired: a put before its channel
    QTimer bury_;
};

}  // namespace ssh
