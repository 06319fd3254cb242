/*
 * Hashes a file's bytes in order through an OpenSSL context and can step back to an earlier point.
 * Add feeds the running context and from time to time stores a copy of it; Rewind drops the copies
 * past the offset and goes on from the last one left. Finishing a context ends its use for more
 * bytes, so Hex finishes a copy.
 */
#include "transfer/upload_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace transfer {
namespace {

const EVP_MD* DigestOf(UploadDigest::Algorithm algorithm) {
    return algorithm == UploadDigest::Algorithm::Sha256 ? EVP_sha256() : EVP_sha1();
}

}  // namespace

void UploadDigest::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

UploadDigest::UploadDigest(Algorithm algorithm) : algorithm_(algorithm) {
    Restart();
}

UploadDigest::~UploadDigest() = default;

const char* UploadDigest::Name() const {
    return algorithm_ == Algorithm::Sha256 ? "SHA-256" : "SHA-1";
}

void UploadDigest::Add(std::span<const char> bytes) {
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
    position_ += static_cast<std::int64_t>(bytes.size());
    // Measured from the last kept point, so points fall on the ends of chunks: chunks of 300000
    // bytes give points at 1200000, 2400000 and so on.
    const std::int64_t last = checkpoints_.empty() ? 0 : checkpoints_.back().position;
    if (position_ - last < kCheckpointBytes) return;
    // The oldest goes first, so a rewind to before the oldest one left starts again from 0.
    if (checkpoints_.size() == kMaxCheckpoints) checkpoints_.erase(checkpoints_.begin());
    checkpoints_.push_back({position_, CopyOf(context_)});
}

std::int64_t UploadDigest::Rewind(std::int64_t offset) {
    // Without this, an offset equal to the position would still fall back to the last point.
    if (offset == position_) return position_;
    // Points past the offset hold bytes the server does not have.
    while (!checkpoints_.empty() && checkpoints_.back().position > offset) checkpoints_.pop_back();
    if (checkpoints_.empty()) {
        Restart();
        return 0;
    }
    // Copied, not moved, so that the point can serve another rewind.
    context_ = CopyOf(checkpoints_.back().context);
    position_ = checkpoints_.back().position;
    return position_;
}

std::string UploadDigest::Hex() const {
    const Context final = CopyOf(context_);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(final.get(), digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0xf];
    }
    return hex;
}

UploadDigest::Context UploadDigest::CopyOf(const Context& context) const {
    Context copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context.get()) != 1)
        throw std::runtime_error("cannot copy a hash state");
    return copy;
}

void UploadDigest::Restart() {
    context_.reset(EVP_MD_CTX_new());
    if (!context_ || EVP_DigestInit_ex(context_.get(), DigestOf(algorithm_), nullptr) != 1)
        throw std::runtime_error("cannot start a hash");
    position_ = 0;
    checkpoints_.clear();
}

}  // namespace transfer
