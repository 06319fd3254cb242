#pragma once

// TFtpClient: the FTP client with blocking calls. Each call starts one request
// of TCustomFtpCli and then keeps the calling thread's event loop turning,
// asleep until an event arrives, until the request is over or Timeout seconds
// pass without progress; it returns true when the request succeeded.
//
// A call must be made on the thread that owns the component. Handlers of the
// window and of the component run during the wait, so a handler can abort the
// running call (AbortSync); a second blocking call started from a handler
// finds the client busy and returns false at once.

#include "ftp/custom_ftp_cli.h"

#include <cstdint>

namespace ftp {

class TFtpClient : public TCustomFtpCli {
public:
    explicit TFtpClient(QObject* Owner = nullptr);

    // Seconds of silence a call waits: before the first chunk, between two
    // chunks of a transfer and after the last. 0 or less: no time-out.
    std::int32_t Timeout = 15;
    // The wait pumps the socket layer's own messages of the calling thread
    // (for a client on a thread of its own) instead of the application's.
    bool MultiThreaded = false;

    // Each starts the request named and waits for its end; false when the
    // start was refused, the request failed, it timed out ("426 Timeout" in
    // ErrorMessage) or it was aborted, from a handler inside its own start or
    // from elsewhere during the wait.
    bool LogInSync();
    bool ChangeDirSync();
    bool ParentDirSync();
    bool BinaryTypeSync();
    bool AsciiTypeSync();
    bool StoreFileSync();
    bool ListDirSync();
    bool MachineListSync();  // MLSD
    bool MakeDirSync();
    bool QuitSync();
    // Closes both connections and the local file at once; true unless the
    // last step had failed.
    bool AbortSync();

    // Runs any Start... request as a blocking call, as the calls above do.
    virtual bool ExecuteBlocking(TStepRoutine Start);

protected:
    // Every chunk renews the deadline: the wait sets it afresh once the
    // chunks rest, so that a chunk costs no clock read.
    bool FireProgress() override;
    // Waits for the end of the request of the innermost running call.
    virtual bool WaitForRequestEnd();
    void RequestEnded(std::uint32_t Serial, std::uint16_t Error) override;

    std::uint32_t DeadlineTick = 0;

private:
    std::uint32_t DeadlineFrom(std::uint32_t now) const;
    // How long a pass may sleep: until the deadline, and never long.
    std::uint32_t SleepFrom(std::uint32_t now) const;
    void PumpPendingMessages();
    bool GiveUp();

    // The request a blocking call waits for, by its serial number; the calls
    // nest when a handler run by a wait makes a call of its own.
    struct TWait {
        std::uint32_t Serial;
        TWait* Outer;
        bool Ended = false;
        std::uint16_t Error = 0;
    };
    TWait* InnermostWait = nullptr;
    // Counts the chunks of transfers: the wait renews the deadline from it.
    std::uint64_t ProgressCount = 0;
};

}  // namespace ftp
