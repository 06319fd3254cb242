#include "cli/upload_start.h"

#include <iostream>

namespace cli {

void StartUploadRun(RunStart start) {
    std::cerr << "dravik send: this build has no upload run yet: nothing was sent" << std::endl;
    start.ended(RunEnd{});
}

}  // namespace cli
