#pragma once

namespace app {

// Switches core dumps off for this process for good: the soft and the hard
// core-size limit go to 0 and the process is made non-dumpable, so that a
// crash never writes the passwords it holds to disk (not even through a
// core_pattern pipe, which ignores the size limit) and other processes of the
// user cannot read its memory through ptrace or /proc. Call it first in main,
// before any password is read. Returns false when the kernel refused either.
bool ForbidCoreDumps();

}  // namespace app
