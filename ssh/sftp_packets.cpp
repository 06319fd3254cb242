/*
 * Converts SFTP requests to bytes and replies back from bytes. A request reserves its length field
 * in Begin, appends its fields and has the length filled in by End. On the way in,
 * WholePacketLength finds where a packet ends, and ParseReply or ParseVersion then reads the body
 * without those length bytes. Reader remembers an overrun, so the parsers read field after field
 * and test ok once before they return a result.
 */
#include "ssh/sftp_packets.h"

#include <cstring>

namespace ssh::sftp {
namespace {

// Each bit says that a field is present. The fields follow in the order of these constants, so
// reader and writer must both keep to it.
constexpr std::uint32_t kAttrSize = 0x01;
constexpr std::uint32_t kAttrUidGid = 0x02;
constexpr std::uint32_t kAttrPermissions = 0x04;
constexpr std::uint32_t kAttrAccessModifyTime = 0x08;
constexpr std::uint32_t kAttrExtended = 0x80000000;

void PutU32(char* at, std::uint32_t value) {
    at[0] = static_cast<char>(value >> 24);
    at[1] = static_cast<char>(value >> 16);
    at[2] = static_cast<char>(value >> 8);
    at[3] = static_cast<char>(value);
}

// Reads fields off the front of a packet body; any overrun clears ok.
class Reader {
public:
    // Only a view is held, so the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok = true;

    std::uint8_t U8() {
        if (!Need(1)) return 0;
        const auto value = static_cast<std::uint8_t>(bytes_[0]);
        bytes_.remove_prefix(1);
        return value;
    }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes_[i]);
        bytes_.remove_prefix(4);
        return value;
    }
    std::uint64_t U64() {
        // The high half is read in its own statement because C++ does not fix which operand of |
        // is evaluated first.
        const std::uint64_t high = U32();
        return high << 32 | U32();
    }
    std::string String() {
        const std::uint32_t size = U32();
        // The claimed length is checked before anything is copied, so a huge one in a short packet
        // allocates nothing.
        if (!Need(size)) return {};
        std::string value(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return value;
    }
    Attributes Attrs() {
        Attributes attributes;
        const std::uint32_t flags = U32();
        if (flags & kAttrSize) attributes.size = U64();
        // The two 32-bit ids are read as one 64-bit number and dropped, only to reach the next
        // field.
        if (flags & kAttrUidGid) U64();
        if (flags & kAttrPermissions) attributes.permissions = U32();
        if (flags & kAttrAccessModifyTime) {
            attributes.accessTime = U32();
            attributes.modifyTime = U32();
        }
        if (flags & kAttrExtended) {
            // Testing ok ends the loop at the first overrun; otherwise a false count could keep it
            // running for billions of rounds.
            for (std::uint32_t count = U32(); ok && count > 0; --count) {
                String();
                String();
            }
        }
        return attributes;
    }
    std::string_view Rest() const { return bytes_; }
    bool AtEnd() const { return bytes_.empty(); }

private:
    // Once ok is false it stays false, even for a later read that would fit, so every read after
    // an overrun gives zero or an empty string.
    bool Need(std::size_t size) {
        if (bytes_.size() < size) ok = false;
        return ok;
    }
    std::string_view bytes_;
};

}  // namespace

bool VersionReply::Offers(std::string_view name) const {
    for (const auto& extension : extensions)
        if (extension.first == name) return true;
    return false;
}

// Returns an offset, not a pointer: the buffer may already hold earlier packets, and it may move
// as it grows.
std::size_t RequestWriter::Begin(Type type) {
    const std::size_t start = out_.size();
    out_.append(4, '\0');
    out_ += static_cast<char>(type);
    return start;
}

// The length leaves out its own 4 bytes. Init takes 4 + 1 + 4 = 9 bytes, so 5 is written.
void RequestWriter::End(std::size_t start) {
    PutU32(out_.data() + start, static_cast<std::uint32_t>(out_.size() - start - 4));
}

void RequestWriter::U32(std::uint32_t value) {
    char bytes[4];
    PutU32(bytes, value);
    out_.append(bytes, 4);
}

void RequestWriter::U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value >> 32));
    U32(static_cast<std::uint32_t>(value));
}

void RequestWriter::String(std::string_view value) {
    U32(static_cast<std::uint32_t>(value.size()));
    out_.append(value);
}

void RequestWriter::Attrs(const Attributes& attributes) {
    std::uint32_t flags = 0;
    if (attributes.size) flags |= kAttrSize;
    if (attributes.permissions) flags |= kAttrPermissions;
    // One flag covers both times. A missing access time is filled with the modify time, while an
    // access time alone is not sent.
    if (attributes.modifyTime) flags |= kAttrAccessModifyTime;
    U32(flags);
    if (attributes.size) U64(*attributes.size);
    if (attributes.permissions) U32(*attributes.permissions);
    if (attributes.modifyTime) {
        U32(attributes.accessTime.value_or(*attributes.modifyTime));
        U32(*attributes.modifyTime);
    }
}

void RequestWriter::Init() {
    const std::size_t start = Begin(Type::Init);
    // Init carries the version where the other requests carry their id.
    U32(kVersion);
    End(start);
}

void RequestWriter::PathRequest(Type type, std::uint32_t id, std::string_view path) {
    const std::size_t start = Begin(type);
    U32(id);
    String(path);
    End(start);
}

void RequestWriter::Open(std::uint32_t id, std::string_view path, std::uint32_t flags) {
    const std::size_t start = Begin(Type::Open);
    U32(id);
    String(path);
    U32(flags);
    // Empty attributes still take four bytes, a flags word of 0.
    Attrs({});
    End(start);
}

void RequestWriter::HandleRequest(Type type, std::uint32_t id, std::string_view handle) {
    // A handle travels as a counted string just like a path, so the two requests have the same
    // layout.
    PathRequest(type, id, handle);
}

void RequestWriter::Setstat(std::uint32_t id, std::string_view path, const Attributes& attributes) {
    const std::size_t start = Begin(Type::Setstat);
    U32(id);
    String(path);
    Attrs(attributes);
    End(start);
}

void RequestWriter::Mkdir(std::uint32_t id, std::string_view path) {
    const std::size_t start = Begin(Type::Mkdir);
    U32(id);
    String(path);
    Attrs({});
    End(start);
}

void RequestWriter::Rename(std::uint32_t id, std::string_view from, std::string_view to) {
    const std::size_t start = Begin(Type::Rename);
    U32(id);
    String(from);
    String(to);
    End(start);
}

void RequestWriter::Extended(std::uint32_t id, std::string_view request, const std::vector<std::string_view>& strings) {
    const std::size_t start = Begin(Type::Extended);
    U32(id);
    String(request);
    for (const std::string_view s : strings) String(s);
    End(start);
}

void RequestWriter::CheckFileName(std::uint32_t id, std::string_view path, std::string_view algorithms,
                                  std::uint64_t from, std::uint64_t length) {
    const std::size_t start = Begin(Type::Extended);
    U32(id);
    String("check-file-name");
    String(path);
    String(algorithms);
    U64(from);
    U64(length);
    U32(0);  // block size 0: one hash over the whole range
    End(start);
}

std::size_t RequestWriter::Write(std::uint32_t id, std::string_view handle, std::uint64_t offset, std::uint32_t size) {
    const std::size_t start = Begin(Type::Write);
    U32(id);
    String(handle);
    U64(offset);
    U32(size);
    const std::size_t data = out_.size();
    // The buffer grows before End, so the length counts data not yet filled in. In an empty buffer
    // with a 4-byte handle and 10 data bytes, the data starts at 29 and the length is 35.
    out_.resize(data + size);
    End(start);
    return data;
}

std::optional<std::size_t> WholePacketLength(std::string_view bytes, std::size_t limit) {
    if (bytes.size() < 4) return std::nullopt;
    Reader reader(bytes);
    const std::uint32_t length = reader.U32();
    // Zero is rejected as well, since a packet has at least its type byte. Testing the limit first
    // avoids waiting for bytes that a broken length only claims.
    if (length == 0 || length > limit) return 0;
    if (bytes.size() < 4 + static_cast<std::size_t>(length)) return std::nullopt;
    return 4 + static_cast<std::size_t>(length);
}

std::optional<Reply> ParseReply(std::string_view body) {
    Reader reader(body);
    Reply reply;
    // The cast accepts any byte; types not handled below end in the default case.
    reply.type = static_cast<Type>(reader.U8());
    reply.id = reader.U32();
    switch (reply.type) {
        case Type::Status:
            reply.status = static_cast<Status>(reader.U32());
            // Servers of the first drafts end the message early; the code is what counts.
            if (!reader.AtEnd()) reply.message = reader.String();
            break;
        case Type::Handle: reply.handle = reader.String(); break;
        case Type::Attrs: reply.attributes = reader.Attrs(); break;
        case Type::Name:
            // A Name without entries has no first name to give, so it counts as malformed. Entries
            // after the first are left unread.
            if (reader.U32() == 0) return std::nullopt;
            reply.name = reader.String();
            reader.String();  // the long name
            reply.attributes = reader.Attrs();
            break;
        case Type::ExtendedReply: reply.extended = std::string(reader.Rest()); break;
        case Type::Data: break;
        default: return std::nullopt;
    }
    // One test covers every read above. Bytes left over after the known fields are not an error.
    if (!reader.ok) return std::nullopt;
    return reply;
}

std::optional<VersionReply> ParseVersion(std::string_view body) {
    Reader reader(body);
    // A VERSION packet has no request id, which is why ParseReply cannot read it.
    if (static_cast<Type>(reader.U8()) != Type::Version) return std::nullopt;
    VersionReply version;
    version.version = reader.U32();
    while (reader.ok && !reader.AtEnd()) {
        std::string name = reader.String();
        std::string data = reader.String();
        // A pair cut off in the middle is not stored, and the whole reply is then rejected below.
        if (reader.ok) version.extensions.emplace_back(std::move(name), std::move(data));
    }
    if (!reader.ok) return std::nullopt;
    return version;
}

std::optional<CheckFileReply> ParseCheckFileReply(std::string_view extended) {
    Reader reader(extended);
    CheckFileReply reply;
    if (reader.String() != "check-file") return std::nullopt;
    reply.algorithm = reader.String();
    // The hash has no length of its own: it is whatever follows the algorithm, and an empty one is
    // rejected.
    reply.hash = std::string(reader.Rest());
    if (!reader.ok || reply.hash.empty()) return std::nullopt;
    return reply;
}

}  // namespace ssh::sftp
