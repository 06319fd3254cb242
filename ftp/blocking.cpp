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
    const bool goOn = TCustomFtpCli::FireProgress();
    if (Timeout > 0) DeadlineTick = platform::GetTickCount() + static_cast<std::uint32_t>(Timeout) * 1000;
    return goOn;
}

bool TFtpClient::ExecuteBlocking(TStepRoutine Start) {
    try {
        (this->*Start)();
    } catch (...) {
        return false;  // a refused start: nothing runs, nothing to wait for
    }
    return WaitForRequestEnd();
}

bool TFtpClient::WaitForRequestEnd() {
    DeadlineTick = platform::GetTickCount() + static_cast<std::uint32_t>(std::max(Timeout, 0)) * 1000;
    const std::uint64_t abortsBefore = AbortCount;
    for (;;) {
        // First, so that a request that ended during its start pumps nothing.
        if (ClientState == stIdle) return StepError == 0 && AbortCount == abortsBefore;
        if (platform::Terminated() || DeadlinePassed()) return GiveUp();
        if (MultiThreaded) net::TWSocket::ProcessMessages();
        platform::WaitForMessages(MillisecondsToDeadline());
    }
}

bool TFtpClient::DeadlinePassed() const {
    return Timeout > 0 && static_cast<std::int32_t>(platform::GetTickCount() - DeadlineTick) > 0;
}

std::uint32_t TFtpClient::MillisecondsToDeadline() const {
    if (Timeout <= 0) return kLongestSleepMs;
    const auto left = static_cast<std::int32_t>(DeadlineTick - platform::GetTickCount());
    return static_cast<std::uint32_t>(std::clamp(left + 1, 1, static_cast<std::int32_t>(kLongestSleepMs)));
}

bool TFtpClient::GiveUp() {
    AbortNow();
    ErrorMessage = "426 Timeout";
    ReplyCode = 426;
    return false;
}

}  // namespace ftp
