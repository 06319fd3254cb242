#pragma once

// What `dravik send --dry-run` prints of a preview (transfer/send_preview.h),
// on standard output, one line per file or folder in the run's order, then
// a summary:
//   would send a.bin (1,234 bytes, new)
//   would replace b.bin (1,234 bytes): another size
//   would resume c.bin from byte 1,000 of 200,003
//   would ask about d.bin (1,234 bytes): it exists on the server
//   would pass over e.bin: same size, and the server's copy is not older
//   would make the folder site/img
//   would fail site/x: a file of that name is on the server
//   dry run, nothing sent: 1 to send, 1 to replace, 1 to resume, 1 to ask about, 1 to pass over, to home server
// ("dry run: nothing to send to home server" when no file is left).
// --quiet leaves out the lines per file. A run's folder that is not on the
// server is asked about on a terminal (the lines then say what would follow
// a yes); without one the run would end there, and so does the report.

#include "cli/exit_status.h"
#include "transfer/send_preview.h"

#include <iosfwd>
#include <string>

namespace cli {

struct PreviewReporting {
    std::string program;          // starts the lines on standard error ("dravik send")
    std::string destination;      // names the server in the summary
    std::string remoteDirectory;  // the run's, shown where it is missing
    bool terminal = false;        // someone could answer the run's questions
    bool quiet = false;
    bool identityRefused = false;  // the host refused a certificate or host key
};

std::string PreviewLine(const transfer::PreviewEntry& entry);

// Prints the report and gives the exit status: 0 when the server was asked,
// 3 when the connection, the log-in or (without a terminal) the run's folder
// failed, 4 when a certificate or host key was refused, 1 when interrupted.
ExitStatus ReportPreview(const transfer::PreviewOutcome& outcome, const PreviewReporting& reporting, std::ostream& out,
                         std::ostream& err);

}  // namespace cli
