#pragma once

// "Replace it when different": whether the server's copy of a file is the
// local file as it is now, judged by what Stat says (size, modification
// time) and, where the times cannot tell, by the server's hash of the whole
// copy against the local file's.
//
//     const transfer::Difference found = transfer::CompareByStat(copy, file.localPath, file.ascii);
//     if (found.verdict == transfer::Difference::Verdict::Unknown) transfer::CompareHashes(store, file, done);

#include "transfer/file_to_send.h"
#include "transfer/remote_store.h"

#include <functional>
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

// What CompareHashes found, and how its HASH request went (Success where
// none was sent), so that a caller tells a broken connection from a server
// that would not say.
struct HashComparison {
    Difference found;
    StoreOutcome request;
};

// Where the times cannot tell: the server's hash of the whole copy of
// `file.remoteName`, by the first of the store's algorithms the local file
// can be hashed by, against the local file's. Different ("nothing tells
// whether it changed") for an ASCII file, where no algorithm serves, and
// where the server gives no hash. `done` runs once: at once where nothing is
// asked, else from the store's callback.
void CompareHashes(RemoteStore& store, const FileToSend& file, std::function<void(const HashComparison&)> done);

}  // namespace transfer
