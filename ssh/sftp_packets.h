#pragma once

// The SFTP protocol's messages, version 3 (draft-ietf-secsh-filexfer-02),
// as bytes: requests are appended to a buffer, replies read from one. Pure:
// no I/O, no state beyond the buffer given.
//
// A packet is a uint32 length, a type byte and the type's fields; numbers
// are big-endian, strings a uint32 length and their bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ssh::sftp {

enum class Type : std::uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Setstat = 9,
    Remove = 13,
    Mkdir = 14,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

// SSH_FX_* status codes.
enum class Status : std::uint32_t {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
    BadMessage = 5,
    NoConnection = 6,
    ConnectionLost = 7,
    OpUnsupported = 8,
};

// SSH_FXF_* open flags.
inline constexpr std::uint32_t kOpenWrite = 0x02;
inline constexpr std::uint32_t kOpenCreate = 0x08;
inline constexpr std::uint32_t kOpenTruncate = 0x10;

inline constexpr std::uint32_t kVersion = 3;

struct Attributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;             // with the file type bits (S_IFDIR, …)
    std::optional<std::uint32_t> accessTime, modifyTime;  // seconds since the epoch
    bool operator==(const Attributes&) const = default;
};

// A reply of the server, its fields by type.
struct Reply {
    Type type = Type::Status;
    std::uint32_t id = 0;
    Status status = Status::Ok;  // Status
    std::string message;         // Status: the server's text
    std::string handle;          // Handle
    Attributes attributes;       // Attrs, and the first entry of a Name
    std::string name;            // Name: the first entry's file name
    std::string extended;        // ExtendedReply: the bytes after the id
};

// The server's VERSION: its version and the extensions it offers (name, data).
struct VersionReply {
    std::uint32_t version = 0;
    std::vector<std::pair<std::string, std::string>> extensions;
    bool Offers(std::string_view name) const;
};

// Appends one request to `out`. Write's data is appended by the caller
// through BeginWrite/EndWrite so that file bytes are copied only once.
class RequestWriter {
public:
    explicit RequestWriter(std::string& out) : out_(out) {}

    void Init();
    void PathRequest(Type type, std::uint32_t id, std::string_view path);  // Lstat, Stat, Remove, Realpath
    void Open(std::uint32_t id, std::string_view path, std::uint32_t flags);
    void HandleRequest(Type type, std::uint32_t id, std::string_view handle);  // Close, Fstat
    void Setstat(std::uint32_t id, std::string_view path, const Attributes& attributes);
    void Mkdir(std::uint32_t id, std::string_view path);
    void Rename(std::uint32_t id, std::string_view from, std::string_view to);
    // An extension's request: its name, then each of `strings`.
    void Extended(std::uint32_t id, std::string_view request, const std::vector<std::string_view>& strings);
    // check-file-name: the file, the algorithms asked for ("sha256,sha1"), the range, one block for the whole range.
    void CheckFileName(std::uint32_t id, std::string_view path, std::string_view algorithms, std::uint64_t from,
                       std::uint64_t length);
    // A Write whose `size` data bytes follow: returns where in `out` they go
    // (the buffer grows by `size`; the caller fills them).
    std::size_t Write(std::uint32_t id, std::string_view handle, std::uint64_t offset, std::uint32_t size);

private:
    std::size_t Begin(Type type);
    void End(std::size_t start);
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void String(std::string_view value);
    void Attrs(const Attributes& attributes);

    std::string& out_;
};

// The length of the first whole packet in `bytes` (its 4 length bytes
// included), or nothing while it is incomplete. A length above `limit` is
// reported as 0: the stream is broken.
std::optional<std::size_t> WholePacketLength(std::string_view bytes, std::size_t limit);

// Reads one packet's body (after the length). Nothing when it is malformed.
std::optional<Reply> ParseReply(std::string_view body);
std::optional<VersionReply> ParseVersion(std::string_view body);

// check-file's reply (after the id: "check-file", the algorithm used, the
// hash bytes).
struct CheckFileReply {
    std::string algorithm;  // "sha256"
    std::string hash;       // raw bytes
};
std::optional<CheckFileReply> ParseCheckFileReply(std::string_view extended);

}  // namespace ssh::sftp
