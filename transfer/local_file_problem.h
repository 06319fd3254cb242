#pragma once

#include <string>

namespace transfer {

// Why the local file at `path` cannot be sent, looked at now: "No longer
// there", "Permission denied", "Not a regular file" (a FIFO, a device, a
// folder put in its place; never waited on), or another system error text.
// Empty when it can be opened for reading.
std::string LocalFileProblem(const std::string& path);

}  // namespace transfer
