/*
 * Stores the trimmed feature lines of a server's reply and answers questions about them. Lookups
 * go through Find, which compares only the first word of a line; Parameters then cuts that word
 * off to get the rest.
 */
#include "ftp/features.h"

#include <strings.h>

namespace ftp {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view NameOf(std::string_view line) {
    // Without a space find gives npos, and min turns that into the whole line.
    return line.substr(0, std::min(line.find(' '), line.size()));
}

}  // namespace

TFtpFeatures TFtpFeatures::FromLines(const std::vector<std::string>& lines) {
    TFtpFeatures features;
    features.known_ = true;
    for (const std::string& line : lines) {
        const std::string_view feature = Trimmed(line);
        if (!feature.empty()) features.lines_.emplace_back(feature);
    }
    return features;
}

TFtpFeatures TFtpFeatures::NoneOffered() {
    // An empty list still sets known_, which sets this apart from a default-constructed object.
    return FromLines({});
}

const std::string* TFtpFeatures::Find(std::string_view name) const {
    for (const std::string& line : lines_) {
        const std::string_view listed = NameOf(line);
        // Equal lengths are required first, so "MLS" does not match "MLST" and strncasecmp stays
        // inside both views, which need not be null-terminated.
        if (listed.size() == name.size() && ::strncasecmp(listed.data(), name.data(), name.size()) == 0) return &line;
    }
    return nullptr;
}

bool TFtpFeatures::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

std::optional<std::string> TFtpFeatures::Parameters(std::string_view name) const {
    const std::string* line = Find(name);
    if (!line) return std::nullopt;
    return std::string(Trimmed(std::string_view(*line).substr(NameOf(*line).size())));
}

bool TFtpFeatures::RestartsStreams() const {
    const std::optional<std::string> rest = Parameters("REST");
    return rest && ::strcasecmp(rest->c_str(), "STREAM") == 0;
}

}  // namespace ftp
