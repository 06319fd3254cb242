/*
 * Follows a binary upload through its tries and decides whether the server's copy matches. StartAt
 * fixes the offset of each try, BytesRead feeds the digest with what is read for sending, and
 * Judge sets the result against what the server said. The digest has to stand for the same leading
 * bytes as the server's copy, so StartAt rewinds it or catches up from the local file, and drops
 * it when that fails.
 */
#include "transfer/delivery_check.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace transfer {
namespace {

// The order of `offered` decides: the first known name wins, so SHA-256 is preferred only because
// OfferedHashes lists it first.
std::optional<UploadDigest::Algorithm> BestHash(const std::vector<std::string>& offered) {
    for (const std::string& name : offered) {
        if (name == "SHA-256") return UploadDigest::Algorithm::Sha256;
        if (name == "SHA-1") return UploadDigest::Algorithm::Sha1;
    }
    return std::nullopt;
}

}  // namespace

std::string GroupedNumber(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    // Works from the right, so earlier positions stay valid: "3000000" becomes "3000,000" at 4,
    // then "3,000,000" at 1. The sign is left out until the end, or -123 would get a comma after
    // it.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return number < 0 ? "-" + digits : digits;
}

std::int64_t LocalFileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

DeliveryCheck::DeliveryCheck(const StoreFeatures& features, std::string localPath, std::string shownName, bool ascii)
    : localPath_(std::move(localPath)), shownName_(std::move(shownName)), ascii_(ascii) {
    if (ascii_) return;
    if (const auto algorithm = BestHash(features.hashes)) digest_ = std::make_unique<UploadDigest>(*algorithm);
}

std::int64_t DeliveryCheck::StartAt(std::int64_t from, bool prefixSent) {
    // The flag is not cleared again, so after one differing hash each later try starts at 0.
    if (hashDiffered_) from = 0;
    if (from == 0) startUnchecked_ = false;
    // Stays set over later resumes, since those unsent bytes still begin the copy; only a start at
    // 0 clears it.
    if (from > 0 && !prefixSent) startUnchecked_ = true;
    if (digest_ && from > digest_->Position() && !HashLocalBytes(from)) DropHash();
    return digest_ ? digest_->Rewind(from) : from;
}

void DeliveryCheck::BytesRead(const char* data, std::size_t size) {
    if (digest_) digest_->Add(std::span<const char>(data, size));
}

bool DeliveryCheck::HashLocalBytes(std::int64_t to) {
    QFile file(QString::fromStdString(localPath_));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(digest_->Position())) return false;
    std::vector<char> chunk(1 << 20);
    while (digest_->Position() < to) {
        // Stops exactly at `to`: from 0 to 2,500,000 the reads ask for 1,048,576, 1,048,576 and
        // 402,848 bytes.
        const qint64 wanted = std::min<qint64>(static_cast<qint64>(chunk.size()), to - digest_->Position());
        const qint64 read = file.read(chunk.data(), wanted);
        // The file may have become shorter than `to`; without this the loop would not end.
        if (read <= 0) return false;
        digest_->Add(std::span<const char>(chunk.data(), static_cast<std::size_t>(read)));
    }
    return true;
}

void DeliveryCheck::DropHash() {
    digest_.reset();
}

DeliveryCheck::Verdict DeliveryCheck::Judge(std::int64_t localSize, std::optional<std::int64_t> serverSize,
                                            const std::optional<RemoteHash>& serverHash) {
    text_.clear();
    if (ascii_) return Verdict::NothingChecked;
    if (serverSize && *serverSize != localSize) {
        text_ = "The server's copy has " + GroupedNumber(*serverSize) + " bytes, not " + GroupedNumber(localSize);
        return Verdict::Differs;
    }
    const bool hashSaid = digest_ && serverHash && serverHash->from == 0 && serverHash->to == localSize;
    // A digest that took more or fewer bytes than the file now has counts as differing too, for
    // instance when the file grew while it was sent.
    if (hashSaid && (serverHash->hex != digest_->Hex() || digest_->Position() != localSize)) {
        hashDiffered_ = true;
        text_ = std::string("The server's copy has another ") + digest_->Name() + " than the file";
        return Verdict::Differs;
    }
    if (!serverSize && !hashSaid) return Verdict::NothingChecked;
    text_ = shownName_ + ": ";
    // Without a hash the size must have been said here, or the line above would have returned.
    if (startUnchecked_ && !hashSaid) {
        text_ += "size " + GroupedNumber(localSize) + " bytes confirmed; content not checked";
        return Verdict::Confirmed;
    }
    if (serverSize) text_ += GroupedNumber(localSize) + (hashSaid ? " bytes, " : " bytes ");
    if (hashSaid) text_ += std::string(digest_->Name()) + " ";
    text_ += "confirmed by the server";
    return Verdict::Confirmed;
}

}  // namespace transfer
