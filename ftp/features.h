#pragma once

// What the server says it can do, from its FEAT reply (RFC 2389): one entry
// per feature line, kept per control connection. Other parts of the client
// read it before they use an extension (UTF8, MLST, REST STREAM, SIZE, AUTH
// ...).
//
//     if (client.Features().Has("UTF8")) ...
//     client.Features().Parameters("REST")  -> "STREAM"
//     client.Features().Parameters("MLST")  -> "type*;size*;modify*;"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftp {

class TFtpFeatures {
public:
    // Nothing is known: FEAT has not been answered on this connection.
    TFtpFeatures() = default;
    // The feature lines of a FEAT reply, each as the server sent it (the
    // leading space and the line end may still be there).
    static TFtpFeatures FromLines(const std::vector<std::string>& lines);
    // FEAT was asked and refused: the server names no feature.
    static TFtpFeatures NoneOffered();

    // FEAT has been answered (listing features or refusing) on this connection.
    bool Known() const { return known_; }
    // The feature's name is listed; letter case ignored ("utf8" finds "UTF8").
    bool Has(std::string_view name) const;
    // The text after the feature's name ("STREAM" for "REST STREAM"), empty
    // when it has none; nothing when it is not listed.
    std::optional<std::string> Parameters(std::string_view name) const;
    // "REST STREAM" is listed: a transfer may start at a byte offset (RFC 3659).
    bool RestartsStreams() const;
    // Every feature line, trimmed, in the server's order.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    const std::string* Find(std::string_view name) const;

    bool known_ = false;
    std::vector<std::string> lines_;
};

}  // namespace ftp
