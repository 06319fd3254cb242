/*
 * Puts the dot after the last slash, so the temporary file stays in the target's folder.
 */
#include "transfer/temporary_name.h"

namespace transfer {

std::string TemporaryName(const std::string& remoteName) {
    const std::size_t slash = remoteName.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return remoteName.substr(0, name) + "." + remoteName.substr(name) + ".part";
}

}  // namespace transfer
