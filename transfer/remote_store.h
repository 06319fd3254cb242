#pragma once

// The remote store: what the upload run needs of a server, whatever the
// protocol (FTP, FTPS, SFTP). Every operation is asynchronous: it starts and
// returns at once, and its Done runs exactly once, later, from the thread's
// event loop (never inside the call), with a typed outcome. One operation runs
// at a time on a store; starting another while one runs is a programming
// error. Abort ends the running operation at once and closes the connection;
// that operation's Done still runs later, from the event loop, with
// FailureOrigin::Cancelled; the store may then be connected again or
// destroyed. A store may be destroyed at any time, also inside its own
// callbacks; no callback runs once destruction has begun. A store that says
// nothing within its time-out fails the running operation with
// FailureOrigin::Connection and timedOut set.
//
// Names are the server's bytes (a file's remote name, a directory path as the
// server listed it); the store never re-encodes them. A name with CR, LF or NUL
// is refused with FailureOrigin::Server and nothing is sent.

#include "transfer/store_outcome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

// The peer's identity that failed verification: a TLS certificate, or an SSH
// host key.
struct PeerIdentity {
    enum class Kind { Certificate, HostKey };
    Kind kind = Kind::Certificate;
    std::string server;       // "host:port" as connected to
    std::string fingerprint;  // "3A:5F:…" (SHA-256 of a certificate) or "SHA256:…" (a host key, as OpenSSH prints it)
    // A certificate's subject, issuer and validity; a host key's type ("ssh-ed25519").
    std::string subject, issuer, validFrom, validUntil, keyType;
    std::vector<std::string> problems;  // "self-signed", "expired", … (certificates)
    bool changed = false;               // another identity was trusted or known for this server before
};

// The questions a log-in may need answered; each is answered once, through
// its callback, true to go on.
struct LoginQuestions {
    // Trust an identity that did not verify (the store then remembers it for
    // this connection and its siblings; keeping it for later runs is the
    // host's).
    std::function<void(const PeerIdentity&, std::function<void(bool)>)> trust;
    // Log in although the server offers no encryption.
    std::function<void(const std::string& server, std::function<void(bool)>)> plainLogin;
};

// What the server offers, known once connected.
struct StoreFeatures {
    bool resume = false;              // a put may start past byte 0 (FTP: REST STREAM; SFTP: always)
    bool size = false;                // Stat reports a file's exact size (FTP: SIZE or MLST)
    bool modifyTime = false;          // Stat reports a file's modification time
    bool setModifyTime = false;       // SetModifyTime works (FTP: MFMT; SFTP: setstat)
    bool atomicRename = false;        // Rename replaces an existing target in one step
    bool utf8 = false;                // names are UTF-8 on the server
    bool asciiMode = false;           // the protocol has an ASCII transfer mode (FTP only)
    bool listing = false;             // List gives a folder's entries with typed facts (FTP: MLSD)
    std::vector<std::string> hashes;  // hash algorithms Hash can use, best first ("SHA-256", "SHA-1")
};

// What Stat found; nothing when there is no such file.
struct RemoteFileInfo {
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modifyTimeUtc;  // seconds since the epoch
    bool directory = false;
};

// One entry of a folder's listing: its name as the server listed it, and
// what Stat would say of it.
struct ListedEntry {
    std::string name;
    RemoteFileInfo info;
};

struct PutRequest {
    std::string localPath;   // the local file's own bytes
    std::string remoteName;  // in the current directory
    std::int64_t from = 0;   // first byte to send; above 0 continues the server's copy
    bool ascii = false;      // ASCII mode (line ends as CR LF); only where Features().asciiMode
    // Every byte of the local file taken for sending, in order and once each,
    // from `from` on, so the caller can hash it without reading the file again.
    std::function<void(const char* data, std::size_t size)> bytesRead = {};
    // Bytes of the file sent so far (counting from 0, not from `from`); cheap, called often.
    std::function<void(std::int64_t sent)> progress = {};
};

struct RemoteHash {
    std::string algorithm;  // "SHA-256"
    std::int64_t from = 0;  // the range the server hashed
    std::int64_t to = 0;    // one past its last byte
    std::string hex;        // lower-case
};

class RemoteStore {
public:
    using Done = std::function<void(const StoreOutcome&)>;

    virtual ~RemoteStore() = default;

    // Every log line of the dialogue: "> " sent, "< " received, "! " the
    // store's own notes. Secrets never reach it.
    std::function<void(const std::string& line)> OnLog;

    // Connects, secures the connection and logs in, asking `questions` what
    // only the user can decide.
    virtual void Connect(const LoginQuestions& questions, Done done) = 0;
    virtual bool Connected() const = 0;
    // Valid once Connect succeeded.
    virtual const StoreFeatures& Features() const = 0;
    // The log-in secures the connection ("TLS 1.3, …", "SSH, ssh-ed25519 key"); empty when plain.
    virtual std::string Security() const = 0;

    // ".." is the parent directory (FTP: CDUP).
    virtual void ChangeDirectory(const std::string& path, Done done) = 0;
    virtual void MakeDirectory(const std::string& name, Done done) = 0;
    virtual void Stat(const std::string& name,
                      std::function<void(const StoreOutcome&, const std::optional<RemoteFileInfo>&)> done) = 0;
    // The entries of the folder `path` (relative to the current directory;
    // empty for the current one) with their facts, in one request, where
    // Features().listing (calling it elsewhere is a programming error: the
    // default throws std::logic_error). Nothing, with a success, when the
    // server's listing cannot be used (cut off at its bound, or without
    // facts): the caller then asks Stat per file, as it must for any name
    // the listing does not hold.
    virtual void List(const std::string& path,
                      std::function<void(const StoreOutcome&, const std::optional<std::vector<ListedEntry>>&)> done);
    // Stores the file; a failure that has the server's copy changed (bytes
    // went out) says so in StoreOutcome::bytesStored.
    virtual void Put(const PutRequest& request, Done done) = 0;
    // The exact size of a file as the delivery check asks it (FTP: SIZE in
    // binary type); nothing with a success when Stat found no file. The
    // default asks Stat.
    virtual void Size(const std::string& name,
                      std::function<void(const StoreOutcome&, const std::optional<std::int64_t>&)> done);
    // Renames `from` to `to`, replacing a file under `to`: in one step where
    // Features().atomicRename, otherwise by deleting it once the server
    // refused the rename to it (never when `from` itself was refused).
    virtual void Rename(const std::string& from, const std::string& to, Done done) = 0;
    virtual void Delete(const std::string& name, Done done) = 0;
    // The server's hash of bytes [from, to) of the file; `to` 0 for the whole
    // file. The range in RemoteHash is the one the server said it hashed.
    virtual void Hash(const std::string& name, const std::string& algorithm, std::int64_t from, std::int64_t to,
                      std::function<void(const StoreOutcome&, const std::optional<RemoteHash>&)> done) = 0;
    virtual void SetModifyTime(const std::string& name, std::int64_t modifyTimeUtc, Done done) = 0;
    // Asks the size of `name` with the next operation's first command instead
    // of on its own, so that it costs no round trip (FTP: SIZE in the same
    // write as the next command); false, asking nothing, where the store
    // cannot. The answer is taken with TakeSizeAhead once that operation is
    // over; the default store cannot.
    virtual bool SizeAhead(const std::string& name);
    struct AheadSize {
        bool answered = false;             // false: the connection ended first; nothing is known
        std::optional<std::int64_t> size;  // answered: the size, or nothing when refused
    };
    // The answer of the last SizeAhead; a question never sent is withdrawn
    // (answered false).
    virtual AheadSize TakeSizeAhead();
    // Logs out politely (QUIT, SSH disconnect).
    virtual void End(Done done) = 0;
    // See the header comment.
    virtual void Abort() = 0;
};

}  // namespace transfer
