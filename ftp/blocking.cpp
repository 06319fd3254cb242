// The blocking layer: every call starts a request and sleeps in the event loop
// until the request ends, the deadline passes or the program is ending.

#include "ftp/ftp_client.h"
#include "net/wsocket.h"
#include "platform/core/message_loop.h"
#include "platform/core/tick.h"

#include <algorithm>

namespace ftp {
namespace {

// Without a time-out the wait still wakes now and then to see whether the
// program is ending.
constexpr std::uint32_t kLongestSleepMs = 1000;

}  // namespace

TFtpClient::TFtpClient(QObject* Owner) : TCustomFtpCli(Owner) {}

bool TFtpClient::LogInSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartLogIn);
}
bool TFtpClient::ChangeDirSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartChangeDir);
}
bool TFtpClient::ParentDirSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartParentDir);
}
bool TFtpClient::BinaryTypeSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartBinaryType);
}
bool TFtpClient::AsciiTypeSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartAsciiType);
}
bool TFtpClient::StoreFileSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartStoreFile);
}
bool TFtpClient::ListDirSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartListDir);
}
bool TFtpClient::MachineListSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartMachineList);
}
bool TFtpClient::MakeDirSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartMakeDir);
}
bool TFtpClient::QuitSync() {
    return ExecuteBlocking(&TCustomFtpCli::StartQuit);
}

// Nothing to wait for: the abort is over when it returns.
bool TFtpClient::AbortSync() {
    AbortNow();
    return StepError == 0;
}

bool TFtpClient::FireProgress() {
    ++ProgressCount;
    return TCustomFtpCli::FireProgress();
}

// The call's request is the next one to begin; it is watched from before its
// start, since it may end (or be aborted) inside it.
bool TFtpClient::ExecuteBlocking(TStepRoutine Start) {
    TWait wait{Request.Serial() + 1, InnermostWait};
    InnermostWait = &wait;
    struct Unwatch {
        TWait*& innermost;
        TWait* outer;
        ~Unwatch() { innermost = outer; }
    } unwatch{InnermostWait, wait.Outer};
    try {
        (this->*Start)();
    } catch (...) {
        return false;  // a refused start: nothing runs, nothing to wait for
    }
    // A start that refused through OnRequestError began no request.
    if (Request.Serial() < wait.Serial) return false;
    return WaitForRequestEnd();
}

void TFtpClient::RequestEnded(std::uint32_t Serial, std::uint16_t Error) {
    for (TWait* wait = InnermostWait; wait != nullptr; wait = wait->Outer) {
        if (wait->Serial != Serial) continue;
        wait->Ended = true;
        wait->Error = Error;
    }
}

// Each pass handles what is pending. A pass that moved a transfer on is
// followed at once by the next, without a clock read: the silence has not
// begun. A pass that moved nothing renews the deadline if chunks moved since
// it was last set, gives up once it has passed, and otherwise sleeps until an
// event arrives or the deadline comes.
bool TFtpClient::WaitForRequestEnd() {
    const TWait& wait = *InnermostWait;
    DeadlineTick = DeadlineFrom(platform::GetTickCount());
    std::uint64_t progressAtDeadline = ProgressCount;
    for (;;) {
        // First, so that a request that ended during its start pumps nothing.
        if (wait.Ended) return wait.Error == 0;
        if (platform::Terminated()) return GiveUp();
        const std::uint64_t progressBefore = ProgressCount;
        PumpPendingMessages();
        if (ProgressCount != progressBefore || wait.Ended) continue;
        const std::uint32_t now = platform::GetTickCount();
        if (ProgressCount != progressAtDeadline) {
            progressAtDeadline = ProgressCount;
            DeadlineTick = DeadlineFrom(now);
        }
        if (Timeout > 0 && static_cast<std::int32_t>(now - DeadlineTick) > 0) return GiveUp();
        platform::WaitForMessages(SleepFrom(now));
    }
}

void TFtpClient::PumpPendingMessages() {
    if (MultiThreaded) {
        net::TWSocket::ProcessMessages();
    } else {
        platform::ProcessMessages();
    }
}

std::uint32_t TFtpClient::DeadlineFrom(std::uint32_t now) const {
    return now + static_cast<std::uint32_t>(std::max(Timeout, 0)) * 1000;
}

std::uint32_t TFtpClient::SleepFrom(std::uint32_t now) const {
    if (Timeout <= 0) return kLongestSleepMs;
    const auto left = static_cast<std::int32_t>(DeadlineTick - now);
    return static_cast<std::uint32_t>(std::clamp(left + 1, 1, static_cast<std::int32_t>(kLongestSleepMs)));
}

bool TFtpClient::GiveUp() {
    AbortNow();
    ErrorMessage = "426 Timeout";
    FailureOrigin = ftpFailureElsewhere;
    ReplyCode = 426;
    return false;
}

}  // namespace ftp
