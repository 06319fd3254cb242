// The pieces of the delivery check that need no server: which hash a FEAT
// line offers, reading a HASH reply, the verdict on what the server said,
// and the hash taken while a file is read in chunks, also across a resume.
#include "transfer/delivery_check.h"
#include "transfer/ftp/ftp_store.h"
#include "transfer/upload_digest.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using transfer::UploadDigest;
using Algorithm = transfer::UploadDigest::Algorithm;

// Bytes that differ from place to place, so that a hash resumed at the
// wrong byte cannot come out right; cheap to make in tens of MiB.
std::string Bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

std::string Sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Feeds bytes [from, to) in chunks of an odd size, as an upload takes them.
void Feed(transfer::UploadDigest& digest, const std::string& bytes, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += 1514)
        digest.Add(std::span<const char>(bytes).subspan(at, std::min<std::size_t>(1514, to - at)));
}

TEST(DeliveryCheck, TheBestHashOnOffer) {
    struct Case {
        const char* feat;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"MD5;SHA-1*;SHA-256;", {"SHA-256", "SHA-1"}},  // proftpd's mod_digest
        {"SHA-256*;SHA-1;MD5", {"SHA-256", "SHA-1"}},
        {"MD5*;sha-1", {"SHA-1"}},
        {"MD5*;CRC32", {}},
        {"SHA-512;SHA-2560", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(transfer::OfferedHashes(c.feat), c.offered) << c.feat;
}

TEST(DeliveryCheck, TheHashOfAReply) {
    const std::string hex = "d036eecd4917a682ea94570fb6f7a6b306494bcaa54916113072c098b8902875";
    struct Case {
        std::string reply;
        std::optional<std::string> hash;
        std::int64_t from = 0, to = 5000;
    };
    const Case cases[] = {
        {"213 SHA-256 0-5000 " + hex + " a.bin", hex},
        {"213 SHA-256 0-5000 " + hex + " a file with spaces.bin", hex},
        {"213 sha-256 0-5000 D036EECD4917A682EA94570FB6F7A6B306494BCAA54916113072C098B8902875 a.bin", hex},
        {"213 SHA-256 100-5000 " + hex + " a.bin", hex, 100},  // the range as said
        {"213 SHA-1 0-5000 " + hex + " a.bin", std::nullopt},  // not the hash asked for
        {"213 SHA-256 0- " + hex + " a.bin", std::nullopt},
        {"550 a.bin: No such file", std::nullopt},
        {"213 SHA-256 0-5000 not-hex a.bin", std::nullopt},
        {"213 SHA-256", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<transfer::RemoteHash> hash = transfer::HashOfReply(c.reply, "SHA-256");
        EXPECT_EQ(hash ? std::optional(hash->hex) : std::nullopt, c.hash) << c.reply;
        if (hash) {
            EXPECT_EQ(std::pair(hash->from, hash->to), std::pair(c.from, c.to)) << c.reply;
        }
    }
}

// The verdict on what the server said: a size other than the file's,
// longer or shorter, differs; a hash counts only when its range is the
// whole file; without a hash over a start no try sent, only the size is
// confirmed.
TEST(DeliveryCheck, TheVerdictOnWhatTheServerSaid) {
    const std::string bytes = Bytes(5000);
    transfer::StoreFeatures features;
    features.hashes = {"SHA-256"};
    const std::string hex = Sha256Of(bytes);
    const auto hashOf = [](std::int64_t from, std::int64_t to, std::string h) {
        return std::optional<transfer::RemoteHash>(transfer::RemoteHash{"SHA-256", from, to, std::move(h)});
    };
    using Verdict = transfer::DeliveryCheck::Verdict;
    struct Case {
        std::optional<std::int64_t> size;
        std::optional<transfer::RemoteHash> hash;
        Verdict verdict;
        std::string text;
    };
    const Case cases[] = {
        {5000, hashOf(0, 5000, hex), Verdict::Confirmed, "a.bin: 5,000 bytes, SHA-256 confirmed by the server"},
        {5010, hashOf(0, 5000, hex), Verdict::Differs, "The server's copy has 5,010 bytes, not 5,000"},
        {4990, std::nullopt, Verdict::Differs, "The server's copy has 4,990 bytes, not 5,000"},
        {5000, hashOf(0, 5000, std::string(64, '0')), Verdict::Differs,
         "The server's copy has another SHA-256 than the file"},
        {5000, hashOf(0, 2500, hex), Verdict::Confirmed, "a.bin: 5,000 bytes confirmed by the server"},
        {std::nullopt, hashOf(0, 2500, hex), Verdict::NothingChecked, ""},
        {std::nullopt, std::nullopt, Verdict::NothingChecked, ""},
    };
    for (const Case& c : cases) {
        transfer::DeliveryCheck check(features, "unused", "a.bin", false);
        check.StartAt(0, false);
        check.BytesRead(bytes.data(), bytes.size());
        EXPECT_EQ(check.Judge(5000, c.size, c.hash), c.verdict) << c.text;
        EXPECT_EQ(check.Text(), c.text);
    }
    transfer::DeliveryCheck sizeOnly({}, "unused", "a.bin", false);
    EXPECT_EQ(sizeOnly.StartAt(2000, false), 2000);
    EXPECT_EQ(sizeOnly.Judge(5000, 5000, std::nullopt), Verdict::Confirmed);
    EXPECT_EQ(sizeOnly.Text(), "a.bin: size 5,000 bytes confirmed; content not checked");
    transfer::DeliveryCheck ascii(features, "unused", "a.txt", true);
    EXPECT_EQ(ascii.Judge(5000, 1, std::nullopt), Verdict::NothingChecked);
}

TEST(DeliveryCheck, NumbersInGroupsOfThree) {
    EXPECT_EQ(transfer::GroupedNumber(0), "0");
    EXPECT_EQ(transfer::GroupedNumber(999), "999");
    EXPECT_EQ(transfer::GroupedNumber(1000), "1,000");
    EXPECT_EQ(transfer::GroupedNumber(3000000), "3,000,000");
    EXPECT_EQ(transfer::GroupedNumber(-1234567), "-1,234,567");
}

TEST(UploadDigest, ChunksGiveTheWholeFilesHash) {
    const std::string bytes = Bytes(3 * transfer::UploadDigest::kCheckpointBytes + 777);
    transfer::UploadDigest digest(Algorithm::Sha256);
    Feed(digest, bytes, 0, bytes.size());
    EXPECT_EQ(digest.Position(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(digest.Hex(), Sha256Of(bytes));
    EXPECT_EQ(digest.Hex(), Sha256Of(bytes)) << "asking twice changes nothing";

    transfer::UploadDigest sha1(Algorithm::Sha1);
    Feed(sha1, bytes, 0, bytes.size());
    EXPECT_EQ(
        sha1.Hex(),
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1).toHex().toStdString());
}

// A broken upload read further than the server kept: the hash goes back to a
// point at or before the server's size, and the bytes from there on, read
// again for sending, still give the whole file's hash.
TEST(UploadDigest, ARewindResumesAtAKeptPointAndStillHashesTheWholeFile) {
    const std::int64_t step = transfer::UploadDigest::kCheckpointBytes;
    const std::string bytes = Bytes(static_cast<std::size_t>(5 * step));
    struct Case {
        std::int64_t readTo;      // how far the broken try read
        std::int64_t serverHas;   // what the server kept
        std::int64_t resumeFrom;  // where the hash can go on
    };
    const Case cases[] = {
        {3 * step + 5000, 3 * step + 5000, 3 * step + 5000},  // everything arrived: no step back
        {3 * step + 5000, 3 * step + 10, -1},                 // the last kept point before it
        {3 * step + 5000, 100, 0},                            // before the first point: from the start
        {3 * step + 5000, 0, 0},
    };
    for (const Case& c : cases) {
        transfer::UploadDigest digest(Algorithm::Sha256);
        Feed(digest, bytes, 0, static_cast<std::size_t>(c.readTo));
        const std::int64_t from = digest.Rewind(c.serverHas);
        if (c.resumeFrom >= 0) {
            EXPECT_EQ(from, c.resumeFrom) << c.serverHas;
        }
        EXPECT_LE(from, c.serverHas);
        EXPECT_GT(from, c.serverHas - step - 1514) << "at most a point's distance and a chunk back";
        Feed(digest, bytes, static_cast<std::size_t>(from), bytes.size());
        EXPECT_EQ(digest.Hex(), Sha256Of(bytes)) << c.serverHas;
    }
}

// Only the latest points are kept: far enough back, the hash starts over.
TEST(UploadDigest, APointLongGoneStartsTheHashOver) {
    const std::int64_t step = transfer::UploadDigest::kCheckpointBytes;
    const std::size_t size = static_cast<std::size_t>((transfer::UploadDigest::kMaxCheckpoints + 4) * step);
    const std::string bytes = Bytes(size);
    transfer::UploadDigest digest(Algorithm::Sha256);
    Feed(digest, bytes, 0, size);
    EXPECT_EQ(digest.Rewind(2 * step + 1), 0);
    Feed(digest, bytes, 0, size);
    EXPECT_EQ(digest.Hex(), Sha256Of(bytes));
}

}  // namespace
