// The blocking layer: every call starts a request and sleeps in the event loop
// until the request ends, the deadline passes or the program is ending.

#include "ftp/ftp_client.h"
#include "net/wsocket.h"
#include "platform/message_loop.h"
#include "platform/tick.h"

#include <algorithm>

namespace ftp {
namespace {

// Without a time-out the wait still wakes now and then to see whether the
// program is ending.
constexpr std::uint32_t kLongestSleepMs = 1000;

}  // namespace

TFtpClient::TFtpClient(QObject* Owner) : TCustomFtpCli(Owner) {}

bool TFtpClient::LogInSync() { return ExecuteBlocking(&TCustomFtpCli::StartLogIn); }
bool TFtpClient::ChangeDirSync() { return ExecuteBlocking(&TCustomFtpCli::StartChangeDir); }
bool TFtpClient::ParentDirSync() { return ExecuteBlocking(&TCustomFtpCli::StartParentDir); }
bool TFtpClient::BinaryTypeSync() { return ExecuteBlocking(&TCustomFtpCli::StartBinaryType); }
bool TFtpClient::AsciiTypeSync() { return ExecuteBlocking(&TCustomFtpCli::StartAsciiType); }
bool TFtpClient::StoreFileSync() { return ExecuteBlocking(&TCustomFtpCli::StartStoreFile); }
bool TFtpClient::ListDirSync() { return ExecuteBlocking(&TCustomFtpCli::StartListDir); }
bool TFtpClient::MakeDirSync() { return ExecuteBlocking(&TCustomFtpCli::StartMakeDir); }
bool TFtpClient::QuitSync() { return ExecuteBlocking(&TCustomFtpCli::StartQuit); }
bool TFtpClient::AbortSync() { return ExecuteBlocking(&TCustomFtpCli::AbortNow); }

void TFtpClient::AbortNow() {
    if (ClientState != stIdle) ++AbortCount;
    TCustomFtpCli::AbortNow();
}

bool TFtpClient::FireProgress() {
    ++ProgressCount;
    return TCustomFtpCli::FireProgress();
}

bool TFtpClient::ExecuteBlocking(TStepRoutine Start) {
    try {
        (this->*Start)();
    } catch (...) {
        return false;  // a refused start: nothing runs, nothing to wait for
    }
    return WaitForRequestEnd();
}

// Each pass handles what is pending. A pass that moved a transfer on is
// followed at once by the next, without a clock read: the silence has not
// begun. A pass that moved nothing renews the deadline if chunks moved since
// it was last set, gives up once it has passed, and otherwise sleeps until an
// event arrives or the deadline comes.
bool TFtpClient::WaitForRequestEnd() {
    DeadlineTick = DeadlineFrom(platform::GetTickCount());
    const std::uint64_t abortsBefore = AbortCount;
    std::uint64_t progressAtDeadline = ProgressCount;
    for (;;) {
        // First, so that a request that ended during its start pumps nothing.
        if (ClientState == stIdle) return StepError == 0 && AbortCount == abortsBefore;
        if (platform::Terminated()) return GiveUp();
        const std::uint64_t progressBefore = ProgressCount;
        PumpPendingMessages();
        if (ProgressCount != progressBefore || ClientState == stIdle) continue;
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
    ReplyCode = 426;
    return false;
}

}  // namespace ftp
