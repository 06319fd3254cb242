#pragma once

// What the user is told about a server certificate that did not verify,
// before being asked whether to trust it.

#include <QString>

#include <string>
#include <vector>

namespace platform {

struct TCertificateQuestion {
    std::string server;  // "host:port"
    std::string subject;
    std::string issuer;
    std::string validFrom;
    std::string validUntil;
    std::string fingerprint;            // SHA-256, "3A:5F:..."
    std::vector<std::string> problems;  // "self-signed", "expired" ...
    // The server's certificate is not the one the user trusted for it.
    bool changed = false;
};

// The question as lines of plain text: the warning of a changed certificate,
// the problems, then one line per fact ("Subject: ...").
std::string CertificateText(const TCertificateQuestion& question);
// The same as rich text for a message box: the facts in a table, the
// fingerprint in a monospace font, eight bytes a line;
// every text of the server escaped.
QString CertificateRichText(const TCertificateQuestion& question);

}  // namespace platform
