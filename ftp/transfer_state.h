#pragma once

// The state of one data transfer (RETR, LIST, NLST, STOR or APPE): made fresh
// when the transfer step starts and dropped when that step ends, so nothing of
// one transfer can leak into the next. The client holds it only while the
// step runs (TFtpPhase::Transferring); a routine that finds none has nothing
// to do.

#include "ftp/local_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ftp {

struct TFtpTransfer {
    // The open local file; nullptr when receiving into OnDisplayFile, and
    // once closed (a receive's data connection ended, an upload refused).
    std::unique_ptr<TFtpLocalFile> LocalFile;
    std::int64_t TransferCount = 0;    // bytes moved, RestartOffset not counted
    std::uint32_t BeganTick = 0;       // when the transfer step began
    std::uint32_t StartTick = 0;       // when the data began to move; 0 not yet
    bool FinalReplySeen = false;       // the final positive reply to the data command is in
    bool DataConnected = false;        // the data connection stands (or stood)
    bool DataSecured = false;          // its TLS handshake is done, or it needs none
    bool DataClosed = false;           // the data connection (or the listener waiting for it) has ended
    std::uint16_t DataCloseError = 0;  // how it ended: 0 orderly, else the socket's error
    // Uploads only.
    bool ServerReady = false;       // the server answered 125 or 150
    bool EndOfFile = false;         // the local file has been read to its end and our end of the data asked for
    bool PreviousByteCR = false;    // an ASCII upload's last file byte sent was a CR
    bool HeldForTheServer = false;  // a passive upload's start is out; the rest waits for the 125 or 150
    // What the server had acknowledged when last looked (every MiB handed
    // over), and the count at which to look next: the statistics line of an
    // upload that failed counts no more than that.
    std::int64_t AcknowledgedCount = 0;
    std::int64_t NextAcknowledgedLook = 0;
    // A transfer cut short on the client side (an abort, a local read or
    // write error, a receive error, an upload's data connection lost before
    // the end of the file): the code the step ends with instead of success,
    // once the final reply and the close are in. 0: none.
    std::uint16_t Failure = 0;
    // Why, when the failure was noted before the server's first reply to the
    // upload and is not shown yet; nullptr otherwise.
    const char* UnshownFailure = nullptr;
    // The passive data connect failed: the line the step ends with once the
    // server has answered the data command. Empty: no such failure.
    std::string ConnectFailure;
};

}  // namespace ftp
