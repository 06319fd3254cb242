#pragma once

#include "app/file_list.h"
#include "app/server_copy.h"
#include "settings/global_settings.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace app {

// What one run does with a file that the server holds already: the Options
// choice, or the user's answer to the question where the choice is Ask; an
// answer given "for the rest of the run" becomes the choice until the run
// ends. Resuming is for a binary file whose copy on the server is shorter,
// on a server that takes REST STREAM; where it is not, the file is replaced.
class TExistingFileRule {
public:
    enum class TAnswer { Replace, Skip, Resume };
    struct TQuestion {
        const FileEntry& file;
        const TServerCopy& copy;
        bool resumable;  // Resume may be offered
    };
    struct TReply {
        TAnswer answer = TAnswer::Skip;
        bool forTheRest = false;
    };
    // Puts the question to the user.
    using TAsk = std::function<TReply(const TQuestion&)>;

    TExistingFileRule(settings::TExistingFiles choice, TAsk ask);

    // Whether the server must be asked what it holds before a store: not
    // under Replace, which sends nothing more than before.
    bool NeedsServerCopy() const { return choice_ != settings::TExistingFiles::Replace; }

    // Where the file's store begins: 0 for the whole file, a byte offset to
    // resume from, nothing when the file is skipped.
    std::optional<std::int64_t> StoreFrom(const FileEntry& file, const TServerCopy& copy, bool restStream);

private:
    std::optional<std::int64_t> Apply(TAnswer answer, const TServerCopy& copy, bool resumable) const;

    settings::TExistingFiles choice_;
    TAsk ask_;
};

}  // namespace app
