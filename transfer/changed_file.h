#pragma once

// "Replace it when different": whether the server's copy of a file is the
// local file as it is now, judged by what Stat says (size, modification
// time) and, where the times cannot tell, by the server's hash of the whole
// copy against the local file's.
//
//     const transfer::Difference found = transfer::CompareByStat(copy, localPath);
//     if (found.verdict == transfer::Difference::Verdict::Unknown && hashOffered) ... CompareByHash ...

#include "transfer/remote_store.h"

#include <optional>
#include <string>

namespace transfer {

struct Difference {
    enum class Verdict {
        Same,       // the copy is the file: passed over
        Different,  // replaced
        Unknown,    // the sizes agree and nothing more tells
    };
    Verdict verdict = Verdict::Unknown;
    // Why, for the log: "same size, and the server's copy is not older".
    std::string reason;
};

// Different when the sizes differ or the server's copy is older than the
// local file; Same when the sizes agree and the copy is as new or newer;
// Unknown when the sizes agree (or the size is not said) and a time is not
// said. An ASCII file's size on the server is not its size here: only its
// time speaks.
Difference CompareByStat(const RemoteFileInfo& copy, const std::string& localPath, bool ascii);

// The local file's hash by `algorithm` ("SHA-256", "SHA-1"), read whole;
// nothing when it cannot be read or the algorithm is not known here.
std::optional<std::string> LocalFileHash(const std::string& localPath, const std::string& algorithm);

// Same or Different by the two hashes.
Difference CompareByHash(const std::string& algorithm, const std::string& serverHex, const std::string& localHex);

}  // namespace transfer
