#pragma once

#include "app/file_list.h"
#include "transfer/upload_digest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {
class TFtpClient;
}

namespace app {

// Checks, after a binary file went up, that the server holds what was sent:
// its SIZE against the bytes of the local file, where the server offers SIZE,
// and its HASH (SHA-256, else SHA-1: OPTS HASH to choose, "HASH name"
// answered "213 SHA-256 0-N hex name") against the hash taken while the file
// was read for sending, where it offers HASH. An ASCII file is not checked:
// its size on the server is not its size here.
//
// It hashes through the client's OnFileBytesRead while it lives, and owns
// where a try may resume: the hash goes on only from its kept points, and a
// copy whose hash differed goes whole again.
class TDeliveryCheck {
public:
    enum class Verdict {
        Confirmed,       // everything the server offers agreed; ConfirmedText says what
        NothingChecked,  // an ASCII file, or a server that offers neither
        Differs,         // the server's copy is not the file; the client's ErrorMessage says how
        Failed,          // a check could not be asked (the connection broke); ErrorMessage says why
    };

    TDeliveryCheck(ftp::TFtpClient& client, const FileEntry& file);
    ~TDeliveryCheck();
    TDeliveryCheck(const TDeliveryCheck&) = delete;
    TDeliveryCheck& operator=(const TDeliveryCheck&) = delete;

    // A try is about to send the file from byte `from` (0: whole): where it
    // must start instead so that the hash covers the whole file.
    // `prefixSent`: the bytes before `from` are ones a try of this upload
    // sent. Bytes that it did not send (a copy left from before) are hashed
    // from the local file, so the server's HASH judges them too; where no
    // hash can be had, the size alone is confirmed and the log says so.
    std::int64_t StartAt(std::int64_t from, bool prefixSent);

    // The server has taken the file as `remoteName` (in binary mode).
    Verdict Confirm(const std::string& remoteName);
    // The same, where SIZE is all there is to ask, sent ahead of the
    // client's next request (TCustomFtpCli::SendAhead) instead of waited
    // for; false, sending nothing, for any other check (Confirm it then).
    bool ConfirmLater(const std::string& remoteName);
    // The verdict of a check sent ahead, from its kept reply. One that was
    // never sent is asked now; one whose connection went before its reply
    // came is Failed.
    Verdict Settle(const std::string& remoteName);
    // The log line of the last Confirmed verdict: "c.bin: 3,000,000 bytes,
    // SHA-256 confirmed by the server"; "c.bin: size 3,000,000 bytes
    // confirmed; content not checked" for a copy whose start this upload
    // did not send and no hash could check.
    const std::string& ConfirmedText() const { return confirmed_; }

private:
    // The server's size of the file; nothing when SIZE is not offered or
    // not answered.
    std::optional<std::int64_t> ServerSize(const std::string& remoteName, Verdict& verdict);
    // The server's hash of the file of `size` bytes in hex; nothing when not
    // answered.
    std::optional<std::string> ServerHash(const std::string& remoteName, std::int64_t size, Verdict& verdict);
    Verdict Mismatch(std::string why);
    Verdict SizeMismatch(std::int64_t server, std::int64_t local);
    // Nothing the server said differed: what it said, or NothingChecked.
    Verdict Agreed(std::int64_t local, bool sizeSaid, bool hashSaid);
    // Adds the local file's bytes from the hash's position up to `to`; false
    // when they cannot be read.
    bool HashLocalBytes(std::int64_t to);

    ftp::TFtpClient& client_;
    const FileEntry& file_;
    std::unique_ptr<transfer::UploadDigest> digest_;  // null: the server offers no HASH we speak
    bool hashDiffered_ = false;
    // The server's copy begins with bytes no try sent and no hash covers.
    bool startUnchecked_ = false;
    std::string confirmed_;
};

// The hash the FEAT line "HASH MD5;SHA-1*;SHA-256" offers that is best for
// the check: SHA-256, else SHA-1; nothing when neither is there.
std::optional<transfer::UploadDigest::Algorithm> OfferedHash(std::string_view featParameters);

// The hex hash of a HASH reply line "213 SHA-256 0-5000 d036ee... a.bin"
// when it is of `algorithm` and of the whole file of `size` bytes: its range
// runs from byte 0 to the file's end.
std::optional<std::string> HashOfReply(const std::string& replyLine, std::string_view algorithm, std::int64_t size);

// 3000000 as "3,000,000".
std::string GroupedNumber(std::int64_t number);

}  // namespace app
