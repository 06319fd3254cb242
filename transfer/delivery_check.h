#pragma once

#include "transfer/remote_store.h"
#include "transfer/upload_digest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace transfer {

// Judges, after a binary file went up, whether the server holds what was
// sent: its size against the local file's, where the store can tell sizes,
// and its hash (SHA-256, else SHA-1) against the hash taken while the file
// was read for sending, where the store offers one. An ASCII file is not
// checked: its size on the server is not its size here.
//
// It owns where a try may resume: the hash goes on only from its kept
// points, bytes of the server's copy that no try sent are hashed from the
// local file (so the server's hash judges them too), and a copy whose hash
// differed goes whole again. Where no hash covers such bytes, only the size
// is confirmed and the text says so.
class DeliveryCheck {
public:
    enum class Verdict {
        Confirmed,       // everything the server said agreed; Text says what
        NothingChecked,  // an ASCII file, or a server that said nothing
        Differs,         // the server's copy is not the file; Text says how
    };

    DeliveryCheck(const StoreFeatures& features, std::string localPath, std::string shownName, bool ascii);

    bool Checks() const { return !ascii_; }
    // The hash to ask for; empty: none.
    std::string Algorithm() const { return digest_ ? digest_->Name() : std::string(); }

    // A try is about to send from byte `from` (0: whole): where it must start
    // instead. `prefixSent`: the bytes before `from` were sent by a try of
    // this upload.
    std::int64_t StartAt(std::int64_t from, bool prefixSent);
    // The bytes a put took, in order (PutRequest::bytesRead).
    void BytesRead(const char* data, std::size_t size);

    // What the server said: its size and its hash, each nothing when not
    // said. A hash whose range is not the whole file says nothing.
    Verdict Judge(std::int64_t localSize, std::optional<std::int64_t> serverSize,
                  const std::optional<RemoteHash>& serverHash);
    // "c.bin: 3,000,000 bytes, SHA-256 confirmed by the server", or why the
    // copy differs ("The server's copy has 10 bytes, not 3,000,000").
    const std::string& Text() const { return text_; }

private:
    bool HashLocalBytes(std::int64_t to);
    void DropHash();

    std::string localPath_;
    std::string shownName_;
    bool ascii_;
    std::unique_ptr<UploadDigest> digest_;  // null: no hash to check against
    bool hashDiffered_ = false;
    bool startUnchecked_ = false;  // the copy begins with bytes no try sent
    std::string text_;
};

// 3000000 as "3,000,000".
std::string GroupedNumber(std::int64_t number);

// The size of the local file now; -1 when it cannot be told.
std::int64_t LocalFileSize(const std::string& path);

}  // namespace transfer
