#pragma once

// The line `dravik send` prints for each file once its fate is known, where
// no progress line is shown (standard error is no terminal):
//   "sent a.bin (1,234 bytes, SHA-256 confirmed by the server)"
//   "sent a.bin (1,234 bytes confirmed by the server)"    SIZE alone
//   "sent b.txt (18 bytes, not checked)"                  ASCII, or a server that cannot say
//   "skipped b.bin: it exists on the server"
//   "failed c.bin: Permission denied"
// A pure function: the words follow the run's own log lines.

#include "transfer/run_host.h"

#include <string>

namespace cli {

std::string FileEndingLine(const transfer::FileEnding& ending);

}  // namespace cli
