#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct evp_md_ctx_st;

namespace transfer {

// The hash of a file taken while an upload reads it (the client's
// OnFileBytesRead, one chunk at a time), so that the server's HASH can be
// checked without reading the file a second time.
//
// A broken upload resumes where the hash can go on from: the digest keeps
// its state at points about kCheckpointBytes apart (the latest
// kMaxCheckpoints of them), and Rewind takes it back to the last such point
// at or before the server's size; the upload sends again from there.
//
//     UploadDigest digest(UploadDigest::Algorithm::Sha256);
//     client.OnFileBytesRead = [&](auto&, std::span<const char> bytes) { digest.Add(bytes); };
//     ... the upload breaks; the server holds `there` bytes ...
//     const std::int64_t from = digest.Rewind(there);   // resume at `from`
//     ... after the upload: digest.Hex() is the whole file's hash
class UploadDigest {
public:
    enum class Algorithm { Sha256, Sha1 };

    static constexpr std::int64_t kCheckpointBytes = 1 << 20;
    static constexpr std::size_t kMaxCheckpoints = 64;

    explicit UploadDigest(Algorithm algorithm);
    ~UploadDigest();
    UploadDigest(const UploadDigest&) = delete;
    UploadDigest& operator=(const UploadDigest&) = delete;

    Algorithm Kind() const { return algorithm_; }
    // The algorithm's name as FTP's HASH spells it: "SHA-256", "SHA-1".
    const char* Name() const;

    // The next bytes of the file, the first at Position().
    void Add(std::span<const char> bytes);
    // How many bytes of the file the hash covers.
    std::int64_t Position() const { return position_; }
    // Back to the latest kept point at or before `offset` (0, a fresh hash,
    // when none is kept; nothing changes at Position()); returns where the
    // hash now stands.
    std::int64_t Rewind(std::int64_t offset);
    // The hash of the bytes added so far, in lower-case hex; more may follow.
    std::string Hex() const;

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    using Context = std::unique_ptr<evp_md_ctx_st, ContextFree>;
    struct Checkpoint {
        std::int64_t position;
        Context context;
    };

    Context CopyOf(const Context& context) const;
    void Restart();

    Algorithm algorithm_;
    Context context_;
    std::int64_t position_ = 0;
    std::vector<Checkpoint> checkpoints_;  // oldest first
};

}  // namespace transfer
