/*
 * Checks after an upload that the server's copy matches the local file, by size and, where the
 * server offers a usable hash, by digest. The client's OnFileBytesRead callback feeds the digest
 * during the transfer, and StartAt lines the digest up with the byte the transfer starts from.
 * Afterwards Confirm asks the server and waits, or ConfirmLater sends SIZE ahead and Settle takes
 * the answer. Agreement leaves a sentence in confirmed_, a mismatch leaves its reason in the
 * client's ErrorMessage.
 */
#include "app/delivery_check.h"

#include "app/server_command.h"
#include "ftp/ftpcli.h"
#include "ftp/reply_parse.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace app {
namespace {

// Texts of different length are unequal, since both ends are given to std::equal. The casts are
// needed because tolower is undefined for negative char values.
bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The local file's bytes now; -1 when it cannot be told.
std::int64_t LocalSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

}  // namespace

// Picks the strongest supported hash from a list such as "SHA-1*;SHA-256;MD5". The first name
// loses its star and is only remembered; the second returns Sha256 at once. SHA-1 is chosen only
// after the whole list has been read without SHA-256.
std::optional<transfer::UploadDigest::Algorithm> OfferedHash(std::string_view featParameters) {
    bool sha1 = false;
    std::size_t start = 0;
    while (start <= featParameters.size()) {
        // Without a further semicolon find gives npos, and min turns that into the end of the
        // text. The last name is then still read, and start = end + 1 ends the loop.
        const std::size_t end = std::min(featParameters.find(';', start), featParameters.size());
        std::string_view name = featParameters.substr(start, end - start);
        while (!name.empty() && (name.back() == '*' || name.back() == ' ')) name.remove_suffix(1);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        if (SameLetters(name, "SHA-256")) return transfer::UploadDigest::Algorithm::Sha256;
        sha1 = sha1 || SameLetters(name, "SHA-1");
        start = end + 1;
    }
    if (sha1) return transfer::UploadDigest::Algorithm::Sha1;
    return std::nullopt;
}

// Reads the first four words of a reply such as "213 SHA-256 0-1048 ab12..." and ignores the rest.
// A reply for another algorithm or another byte range gives no hash, so it can't be mistaken for a
// mismatch.
std::optional<std::string> HashOfReply(const std::string& replyLine, std::string_view algorithm, std::int64_t size) {
    std::istringstream words(replyLine);
    std::string code, name, range, hex;
    if (!(words >> code >> name >> range >> hex)) return std::nullopt;
    if (code != "213" || !SameLetters(name, algorithm) || range != "0-" + std::to_string(size)) return std::nullopt;
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) return std::nullopt;
    // Servers may write the digits A to F in either case; the result is always lower case.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
    return hex;
}

std::string GroupedNumber(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    // Works from the right, so earlier insertions do not shift later positions: 1234567 gets a
    // comma at 4, then at 1, giving 1,234,567. Stopping at 0 keeps "123" from starting with a
    // comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return number < 0 ? "-" + digits : digits;
}

TDeliveryCheck::TDeliveryCheck(ftp::TFtpClient& client, const FileEntry& file) : client_(client), file_(file) {
    // An ASCII transfer may change line ends, so neither bytes nor size can be compared; Confirm
    // leaves early for the same reason.
    if (file.ascii) return;
    const auto offered = client.Features().Parameters("HASH");
    const auto algorithm = offered ? OfferedHash(*offered) : std::nullopt;
    if (!algorithm) return;
    digest_ = std::make_unique<transfer::UploadDigest>(*algorithm);
    // The callback holds a bare pointer to the digest, so it must be cleared whenever the digest
    // goes, as the destructor and StartAt do.
    client_.OnFileBytesRead = [digest = digest_.get()](ftp::TCustomFtpCli&, std::span<const char> bytes) {
        digest->Add(bytes);
    };
}

TDeliveryCheck::~TDeliveryCheck() {
    if (digest_) client_.OnFileBytesRead = nullptr;
}

// Gives the byte at which the transfer should start. prefixSent false, with from above 0, marks
// the bytes already on the server as unchecked.
std::int64_t TDeliveryCheck::StartAt(std::int64_t from, bool prefixSent) {
    // After a differing hash the copy is not built upon: the start goes back to byte 0.
    if (hashDiffered_) from = 0;
    if (from == 0) startUnchecked_ = false;
    // Stays set through later resumes, even with prefixSent true; only a start from 0 clears it,
    // because the old bytes are still part of the copy.
    if (from > 0 && !prefixSent) startUnchecked_ = true;
    // Bytes the hash never saw (the server kept them from before) are read
    // here: the server's HASH then judges them with the rest.
    if (digest_ && from > digest_->Position() && !HashLocalBytes(from)) {
        // If the local bytes cannot be read the hash is given up and the size check remains. The
        // callback goes first, since it points into the digest.
        client_.OnFileBytesRead = nullptr;
        digest_.reset();
    }
    return digest_ ? digest_->Rewind(from) : from;
}

// Carries on from the digest's own position. From 0 to 2,500,000 it reads two chunks of 1,048,576
// bytes and one of 402,848.
bool TDeliveryCheck::HashLocalBytes(std::int64_t to) {
    QFile file(QString::fromStdString(file_.path));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(digest_->Position())) return false;
    std::vector<char> chunk(1 << 20);
    while (digest_->Position() < to) {
        const qint64 wanted = std::min<qint64>(static_cast<qint64>(chunk.size()), to - digest_->Position());
        const qint64 read = file.read(chunk.data(), wanted);
        // Covers a read error and a file that ends before the wanted byte; without it the loop
        // would never finish.
        if (read <= 0) return false;
        digest_->Add(std::span<const char>(chunk.data(), static_cast<std::size_t>(read)));
    }
    return true;
}

// Asks for the size first, as it is the cheaper question, and for the hash only if the size does
// not differ. The two helpers change verdict only to Failed, when the connection is gone; an empty
// result with the connection open means the server did not say.
TDeliveryCheck::Verdict TDeliveryCheck::Confirm(const std::string& remoteName) {
    confirmed_.clear();
    if (file_.ascii) return Verdict::NothingChecked;
    Verdict verdict = Verdict::Confirmed;
    const std::int64_t local = LocalSize(file_.path);
    const std::optional<std::int64_t> size = ServerSize(remoteName, verdict);
    if (verdict == Verdict::Failed) return verdict;
    if (size && *size != local) return SizeMismatch(*size, local);
    const std::optional<std::string> hash = ServerHash(remoteName, local, verdict);
    if (verdict == Verdict::Failed) return verdict;
    // An equal hash counts only if the digest covered exactly as many bytes as the file has now. A
    // hash can be present only when digest_ is set, so the pointer is valid here.
    if (hash && (*hash != digest_->Hex() || digest_->Position() != local)) {
        hashDiffered_ = true;
        return Mismatch(std::string("The server's copy has another ") + digest_->Name() + " than the file");
    }
    return Agreed(local, size.has_value(), hash.has_value());
}

// Only for files where the size is the sole check. With a digest the HASH exchange is needed as
// well, and that is done in Confirm.
bool TDeliveryCheck::ConfirmLater(const std::string& remoteName) {
    if (file_.ascii || digest_ || !client_.Features().Has("SIZE")) return false;
    return client_.SendAhead("SIZE " + remoteName);
}

TDeliveryCheck::Verdict TDeliveryCheck::Settle(const std::string& remoteName) {
    const ftp::TFtpAheadCommand& ahead = client_.Ahead();
    const bool answered = ahead.Now() == ftp::TFtpAheadCommand::State::Answered;
    // As when it is waited for: a refused SIZE (500, 502, 550) is no mismatch.
    std::optional<std::int64_t> size;
    // Must be read before ClearAhead, because ahead refers to the client's own record of the
    // command.
    if (answered && ahead.ReplyCode() == 213) size = ftp::SizeOfReply(ahead.ReplyLine());
    client_.ClearAhead();
    // No answer on a connection that is still open means asking again and waiting; on a closed one
    // the file fails.
    if (!answered) return client_.ControlConnectionOpen() ? Confirm(remoteName) : Verdict::Failed;
    confirmed_.clear();
    const std::int64_t local = LocalSize(file_.path);
    if (size && *size != local) return SizeMismatch(*size, local);
    return Agreed(local, size.has_value(), false);
}

// Words the result by what was checked. A file a.bin of 1234567 bytes with only its size confirmed
// gives "a.bin: 1,234,567 bytes confirmed by the server".
TDeliveryCheck::Verdict TDeliveryCheck::Agreed(std::int64_t local, bool sizeSaid, bool hashSaid) {
    if (!sizeSaid && !hashSaid) return Verdict::NothingChecked;
    confirmed_.assign(file_.name).append(": ");
    // A hash covers the whole file, including bytes kept from before, so only a size-only check
    // has to admit that the content was not looked at.
    if (startUnchecked_ && !hashSaid) {
        confirmed_.append("size ").append(GroupedNumber(local)).append(" bytes confirmed; content not checked");
        return Verdict::Confirmed;
    }
    if (sizeSaid) confirmed_.append(GroupedNumber(local)).append(hashSaid ? " bytes, " : " bytes ");
    if (hashSaid) confirmed_.append(digest_->Name()).append(" ");
    confirmed_.append("confirmed by the server");
    return Verdict::Confirmed;
}

std::optional<std::int64_t> TDeliveryCheck::ServerSize(const std::string& remoteName, Verdict& verdict) {
    if (!client_.Features().Has("SIZE")) return std::nullopt;
    // StartSize is passed no name, so the name is set on the client first.
    client_.HostFileName = remoteName;
    if (AskServer(client_, &ftp::TCustomFtpCli::StartSize)) return client_.SizeReplyValue;
    // A server that will not say is no mismatch; a broken connection fails the file.
    if (!client_.ControlConnectionOpen()) verdict = Verdict::Failed;
    return std::nullopt;
}

std::optional<std::string> TDeliveryCheck::ServerHash(const std::string& remoteName, std::int64_t size,
                                                      Verdict& verdict) {
    if (!digest_) return std::nullopt;
    // The server reads the whole file before it answers HASH: a big file
    // gets a second of patience for every 20 MB on top of the usual wait.
    const std::int32_t timeout = client_.Timeout;
    // For 500,000,000 bytes this adds 25 seconds. A size of -1 adds nothing, and a timeout of 0 or
    // less is left alone.
    if (timeout > 0) client_.Timeout = timeout + static_cast<std::int32_t>(std::max<std::int64_t>(size, 0) / 20000000);
    // The choice holds for the connection; a new one starts with the
    // server's default again.
    const std::string algorithm = digest_->Name();
    std::optional<std::string> hash;
    // HASH is sent only once the server has accepted the algorithm with 200; otherwise it could
    // answer with a different hash.
    if (AskServerRaw(client_, "OPTS HASH " + algorithm) && client_.ReplyCode == 200 &&
        AskServerRaw(client_, "HASH " + remoteName))
        hash = HashOfReply(client_.ReplyLine, algorithm, size);
    // Put back whatever the replies were, so that later commands wait the usual time.
    client_.Timeout = timeout;
    if (!client_.ControlConnectionOpen()) verdict = Verdict::Failed;
    return hash;
}

TDeliveryCheck::Verdict TDeliveryCheck::SizeMismatch(std::int64_t server, std::int64_t local) {
    return Mismatch("The server's copy has " + GroupedNumber(server) + " bytes, not " + GroupedNumber(local));
}

// No command failed here, so the client has no error text for this case; the reason is stored in
// the place where its errors are kept.
TDeliveryCheck::Verdict TDeliveryCheck::Mismatch(std::string why) {
    client_.ErrorMessage = std::move(why);
    return Verdict::Differs;
}

}  // namespace app
