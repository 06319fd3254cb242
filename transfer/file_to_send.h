#pragma once

#include <cstdint>
#include <string>

namespace transfer {

// One file a run sends (or a preview looks at): of the list, or of a
// folder's tree.
struct FileToSend {
    std::string localPath;
    std::string remoteName;  // below the run's directory
    std::string shownName;   // control characters escaped (shown_name.h)
    bool ascii = false;
    std::int64_t size = 0;
};

}  // namespace transfer
