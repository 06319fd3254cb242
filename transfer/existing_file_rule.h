#pragma once

#include "transfer/remote_store.h"
#include "transfer/run_host.h"
#include "transfer/run_inputs.h"

#include <cstdint>
#include <optional>

namespace transfer {

// What one run does with a file that the server holds already: the run's
// choice, or the user's answer where the choice is to ask; an answer given
// "for the rest of the run" becomes the choice until the run ends. Resuming
// is for a binary file whose copy on the server is shorter, on a store that
// resumes, outside temporary names; where it is not, the file is replaced.
class ExistingFileRule {
public:
    explicit ExistingFileRule(ExistingFiles choice) : choice_(choice) {}

    // Whether the server must be asked what it holds before a put: not
    // under Replace, which sends nothing more.
    bool NeedsServerCopy() const { return choice_ != ExistingFiles::Replace; }
    // The question must be put to the host before StoreFrom can say.
    bool Asks(const std::optional<RemoteFileInfo>& copy) const;
    // Whether Resume may be offered for this copy.
    static bool Resumable(const RemoteFileInfo& copy, std::int64_t localSize, bool ascii, bool storeResumes);

    // Where the put begins: 0 for the whole file, an offset to resume from,
    // nothing when the file is skipped. `answer` is the host's, where Asks.
    std::optional<std::int64_t> StoreFrom(const std::optional<RemoteFileInfo>& copy, bool resumable,
                                          const std::optional<ExistingFileAnswer>& answer);

private:
    ExistingFiles choice_;
};

}  // namespace transfer
