#pragma once

// The remote store over our FTP client (FTP and FTPS): each operation starts
// one or a few of the client's requests (Start...) and goes on from its
// OnRequestDone, so nothing blocks and no event loop nests; several stores
// can run side by side on one thread.
//
// The caller configures the client before Connect as for any log-in (host,
// port, user, password, TlsMode and TlsTrustedFingerprint, PassiveMode,
// SendChunkSize, the share mode); the store takes over its events while it
// lives (OnDisplay, OnProgress, OnRequestDone, OnRequestError, OnResponse,
// OnTlsRefused, OnFileBytesRead) and gives the ones it found back when it is
// destroyed, so that a window's client serves its other callers afterwards.
// OnCommand stays the caller's, and the OnProgress found still sees every
// chunk (and may end the transfer). A connection the client holds open
// already, logged in, is taken as Connect's.
//
// How the operations go on the wire:
// - Connect: the client's log-in (AUTH TLS, USER, PASS, FEAT, OPTS UTF8 ON as
//   the client's settings ask). A certificate that does not verify is put to
//   LoginQuestions::trust and, trusted, the log-in is made again with its
//   fingerprint; a server without TLS under ftpTlsWhenOffered asks
//   plainLogin (an answer given at once lets the same log-in go on, a later
//   yes logs in again).
// - Stat: MLST where FEAT lists it, else SIZE in binary type with MDTM, where
//   FEAT lists it, in the same write (SendAhead; after SIZE where the client
//   holds another command ahead); a refused MDTM leaves the time unknown;
//   550 to MLST or SIZE is no file.
// - List: MLSD of the folder, where FEAT lists MLST, into a temporary file
//   read whole once the listing is in (up to 16 MiB: a bigger one is not
//   used).
// - Put: TYPE A or I where the connection is not in it yet, then STOR, or
//   REST and STOR from an offset.
// - Rename: RNFR, RNTO; an RNTO refused has the target deleted (DELE) and
//   the rename asked again.
// - Hash: OPTS HASH with the algorithm, then HASH (draft-bryan-ftpext-hash);
//   of the whole file only. Its wait grows by a second per 20 MB of `to`.
// - SetModifyTime: MFMT. End: QUIT. SizeAhead: the client's SendAhead.
// Failures: the client's own failures (local file, data connection, a
// connection lost, a time-out) carry no server code; a server's refusal
// carries its reply code, and the text is the reply without it. A log-in
// the server ended with 421 and a close (its limit of connections at once)
// fails as a lost connection with the code 421.

#include "transfer/remote_store.h"

#include "ftp/custom_ftp_cli.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

class FtpStore final : public RemoteStore {
public:
    struct Options {
        // Seconds of silence before the running operation fails; 0: never.
        int timeoutSeconds = 90;
    };

    // Drives `client`, which outlives the store.
    FtpStore(ftp::TCustomFtpCli& client, Options options);
    // Drives a client of its own.
    FtpStore(std::unique_ptr<ftp::TCustomFtpCli> client, Options options);
    // A store over a client of its own that logs in as `model` would: its
    // address, user, password, mode, encryption and trusted certificate,
    // chunk size and share mode (another connection of the same run); its
    // control connection resumes the model's TLS session where the server
    // allows.
    static std::unique_ptr<FtpStore> Sibling(const ftp::TCustomFtpCli& model, Options options);
    ~FtpStore() override;
    FtpStore(const FtpStore&) = delete;
    FtpStore& operator=(const FtpStore&) = delete;

    void Connect(const LoginQuestions& questions, Done done) override;
    bool Connected() const override;
    const StoreFeatures& Features() const override { return features_; }
    std::string Security() const override;

    void ChangeDirectory(const std::string& path, Done done) override;
    void MakeDirectory(const std::string& name, Done done) override;
    void Stat(const std::string& name,
              std::function<void(const StoreOutcome&, const std::optional<RemoteFileInfo>&)> done) override;
    void List(const std::string& path,
              std::function<void(const StoreOutcome&, const std::optional<std::vector<ListedEntry>>&)> done) override;
    void Put(const PutRequest& request, Done done) override;
    void Size(const std::string& name,
              std::function<void(const StoreOutcome&, const std::optional<std::int64_t>&)> done) override;
    void Rename(const std::string& from, const std::string& to, Done done) override;
    void Delete(const std::string& name, Done done) override;
    void Hash(const std::string& name, const std::string& algorithm, std::int64_t from, std::int64_t to,
              std::function<void(const StoreOutcome&, const std::optional<RemoteHash>&)> done) override;
    void SetModifyTime(const std::string& name, std::int64_t modifyTimeUtc, Done done) override;
    void End(Done done) override;
    void Abort() override;
    bool SizeAhead(const std::string& name) override;
    AheadSize TakeSizeAhead() override;

private:
    // Runs after a request: its OnRequestDone's error (0: success).
    using Then = std::function<void(std::uint16_t error)>;
    struct SavedEvents;

    void TakeEvents();
    // Starts one request of the client; `then` runs from its OnRequestDone,
    // or later from the event loop with a failure when the start refused.
    void Request(ftp::TCustomFtpCli::TStepRoutine start, Then then);
    // A raw command line (OPTS, HASH, MFMT): any reply below 500 succeeds.
    void Quote(const std::string& command, Then then);
    void RequestDone(std::uint16_t error);
    // The failure the request that ended with `error` stands for.
    StoreOutcome FailureOf(std::uint16_t error) const;
    StoreOutcome OutcomeOf(std::uint16_t error) const {
        return error == 0 ? StoreOutcome::Success() : FailureOf(error);
    }
    // `done` with `outcome`, later from the event loop, unless the store
    // goes first.
    void Later(std::function<void()> work);
    // A name that may not go into a command: the failure, told later; true then.
    bool RefusedName(const std::string& name, const Done& done);

    void LogIn(Done done);
    void LoggedIn(std::uint16_t error, Done done);
    void AskTrust(const PeerIdentity& identity, Done done);
    void AfterPlainAnswer(Done done);
    void LearnFeatures();
    // TYPE A or I where the connection is not in it; then `then`.
    void SetType(bool ascii, Then then);
    // The time an MDTM sent ahead of SIZE answered, taken out of the way.
    std::optional<std::int64_t> TakeMdtmAhead();
    // Stat's SIZE answer, with MDTM's time where the server offers it.
    void AddModifyTime(RemoteFileInfo info,
                       std::function<void(const StoreOutcome&, const std::optional<RemoteFileInfo>&)> done);
    void RenameOnce(const std::string& from, const std::string& to, Then then);
    void CheckSilence();

    std::unique_ptr<ftp::TCustomFtpCli> owned_;
    ftp::TCustomFtpCli& client_;
    Options options_;
    std::unique_ptr<SavedEvents> saved_;
    StoreFeatures features_;
    LoginQuestions questions_;

    Then then_;              // the running request's continuation
    std::string refusal_;    // what a refused start said
    bool aborted_ = false;   // Abort ended the running operation
    bool timedOut_ = false;  // the silence ended it
    bool loggedIn_ = false;
    bool everLoggedIn_ = false;  // a log-in of this store succeeded before
    bool typeKnown_ = false;     // the connection's TYPE is the one client_.Binary() says
    bool wrote_ = false;         // the running put's bytes reached the server's copy
    // The question about a log-in without TLS: asked during the log-in, and
    // answered (yes or no) at once or later.
    bool plainAgreed_ = false;
    bool plainAsked_ = false;
    bool plainAnswered_ = false;
    bool plainAgreedAtOnce_ = false;  // this log-in went on by a yes given at once
    Done afterPlainAnswer_;           // the log-in that waits for a later answer
    // A log-in waiting for the trust question's answer; Abort ends it.
    Done afterTrustAnswer_;

    // What the running put wants told.
    std::function<void(const char*, std::size_t)> bytesRead_;
    std::function<void(std::int64_t)> progress_;

    // The silence time-out: a tick each second sees whether anything moved.
    QObject context_;
    QTimer silence_;
    std::uint64_t activity_ = 0;
    std::uint64_t activitySeen_ = 0;
    int silentSeconds_ = 0;
    int allowedSeconds_ = 0;  // more for the running request (HASH of a big file)
    int timedOutAfter_ = 0;
    // Expires with the store: an answer that comes later is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The hashes a FEAT line "HASH MD5;SHA-1*;SHA-256" offers that the store
// speaks, best first: "SHA-256", "SHA-1".
std::vector<std::string> OfferedHashes(std::string_view featParameters);

// A HASH reply line "213 SHA-256 0-5000 d036ee... a.bin" of `algorithm`: its
// range as the server gave it and its hex in lower case; nothing for any
// other line.
std::optional<RemoteHash> HashOfReply(const std::string& replyLine, const std::string& algorithm);

// The entries of an MLSD listing ("type=file;size=6;modify=...; a.bin"
// per line), "." and ".." (cdir, pdir) left out; nothing when a line has no
// facts or no name, so that the listing is not used.
std::optional<std::vector<ListedEntry>> EntriesOfMlsd(const std::string& listing);

// An MDTM reply line "213 20240101120000[.123]": seconds since the epoch
// (the time is UTC); nothing for any other line.
std::optional<std::int64_t> TimeOfMdtmReply(const std::string& replyLine);

// The certificate the client's last log-in refused as not verified, to be
// asked about; nothing when it refused none, or only the one already trusted.
std::optional<PeerIdentity> UntrustedCertificate(const ftp::TCustomFtpCli& client);

}  // namespace transfer
