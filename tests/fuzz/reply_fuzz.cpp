// libFuzzer target: arbitrary bytes from a server, as the control connection
// receives them, through the line cutting and the reply parsing.
//
// The first input byte picks ftpAcceptLF and the size of the receptions; the
// rest is the server's byte stream, fed into the 4096-byte receive buffer the
// way the client reads it. Invariants are checked with abort(), so that a
// broken one is reported as a crash.

#include "ftp/reply_parse.h"
#include "ftp/reply_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

void ParseLine(const std::string& line, ftp::TFtpReplyReader& reader) {
    Check(line.find('\0') == std::string::npos);
    const ftp::TFtpReplyLine role = reader.Take(line);
    Check(role.role == ftp::TFtpReplyLine::Role::Text || (!line.empty() && line[0] >= '0' && line[0] <= '9'));
    Check(line.empty() || (line.back() != '\r' && line.back() != '\n'));
    Check(line.size() < ftp::kReceiveBufferSize);
    if (const auto reply = ftp::ParseReplyCode(line)) {
        Check(reply->end <= line.size());
        Check(reply->innerLine == (reply->end < line.size() && line[reply->end] == '-'));
        const auto number = ftp::ParseInteger(line, reply->end);
        Check(number.end >= reply->end && number.end <= line.size());
        Check(ftp::ParseQuotedPath(line).size() <= line.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool acceptLF = (data[0] & 1) != 0;
    const std::size_t chunk = 1 + (data[0] >> 1);  // 1 to 128 bytes per reception
    ++data;
    --size;

    char buffer[ftp::kReceiveBufferSize + 1] = {};
    std::size_t count = 0;
    std::string line;
    ftp::TFtpReplyReader reader;
    while (size > 0) {
        const std::size_t room = ftp::kReceiveBufferSize - count;
        if (room == 0) {
            count = 0;  // the client gives the connection up; start afresh
            buffer[0] = '\0';
            continue;
        }
        std::size_t n = chunk < room ? chunk : room;
        if (n > size) n = size;
        std::memcpy(buffer + count, data, n);
        data += n;
        size -= n;
        count += n;
        buffer[count] = '\0';
        while (count > 0 && ftp::CutReplyLine(buffer, count, acceptLF, line)) {
            Check(count <= ftp::kReceiveBufferSize && buffer[count] == '\0');
            ParseLine(line, reader);
        }
    }
    return 0;
}
