#pragma once

#include <QDateTime>

#include <cstdint>
#include <string>

namespace ftp {
class TFtpClient;
}

namespace app {

// What the server holds under a file's name before the file is stored.
struct TServerCopy {
    enum class State {
        Absent,   // the server answered 550: nothing under that name (or not a file)
        Present,  // a file is there
        Unknown,  // the server did not say (a refused command, a lost connection)
    };
    State state = State::Unknown;
    std::int64_t size = -1;  // in bytes; -1 when the server did not say
    QDateTime modified;      // invalid when the server did not say (SIZE gives no date)
    std::string reply;       // Unknown: the server's reply or the client's error line
};

// Asks the server about `remoteName` in the current directory: MLST where
// FEAT offered it (size and modify facts), else SIZE in binary type (TYPE I
// goes first when the connection is in ASCII, since a size in ASCII type is
// not the file's). A 550 to either means Absent. The client's ErrorMessage
// is what it was before, so that the store's own failure is what a later
// error tells.
TServerCopy LookUpServerCopy(ftp::TFtpClient& client, const std::string& remoteName);

// An MLST modify fact, "YYYYMMDDHHMMSS" in UTC with an optional fraction;
// an invalid date for anything else.
QDateTime ServerTime(const std::string& modify);

}  // namespace app
