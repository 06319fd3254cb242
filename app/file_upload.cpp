#include "app/file_upload.h"

#include "app/failure_reasons.h"
#include "ftp/ftpcli.h"

namespace app {
namespace {

std::string PauseText(int ms) {
    return ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The client's own lines for a local file it could not open or that changed
// while it was sent.
bool LocalSideFailure(const std::string& errorMessage) {
    return errorMessage.find("ocal file") != std::string::npos;
}

}  // namespace

TFileUpload::TFileUpload(ftp::TFtpClient& client, const TRetryPolicy& policy, Hooks hooks)
    : client_(client), policy_(policy), hooks_(std::move(hooks)) {}

bool TFileUpload::Send(const FileEntry& file) {
    std::int64_t from = 0;
    for (int failed = 0;; ++failed) {
        if (Try(file, from)) return true;
        const TSendFailure failure = LastFailure(file);
        if (!TRetryPolicy::Retryable(failure)) return false;
        const std::optional<int> pause = policy_.PauseAfter(failed + 1);
        if (!pause) return false;
        // The failure's own text is what the user is told in the end: keep it
        // across the new log-in.
        const std::string why = client_.ErrorMessage;
        hooks_.log(file.name + ": try " + std::to_string(failed + 2) + " of " + std::to_string(policy_.Retries() + 1) +
                   " in " + PauseText(*pause) + " after: " + RequestFailureReason(why, client_.Timeout));
        client_.AbortSync();
        if (!hooks_.pause(*pause)) {
            client_.ErrorMessage = why;
            return false;
        }
        // A new connection starts in the server's own type, whatever the
        // client last set.
        typeSet_ = false;
        if (!hooks_.reconnect()) {
            from = 0;
            continue;
        }
        from = ResumePoint(file);
    }
}

bool TFileUpload::Try(const FileEntry& file, std::int64_t from) {
    SetType(file.ascii);
    client_.LocalFileName = file.path;
    client_.HostFileName = file.remoteName;
    client_.StoreRestartAt = from;
    hooks_.starting(from);
    if (from > 0) hooks_.log(file.name + ": resuming at byte " + std::to_string(from));
    return client_.ExecuteBlocking(from > 0 ? &ftp::TCustomFtpCli::StartResumeStore
                                            : &ftp::TCustomFtpCli::StartStoreFile);
}

TSendFailure TFileUpload::LastFailure(const FileEntry& file) const {
    TSendFailure failure;
    failure.code = TRetryPolicy::ReplyCodeOf(client_.ErrorMessage);
    failure.connectionLost = !client_.ControlConnectionOpen();
    failure.localProblem =
        LocalSideFailure(client_.ErrorMessage) || !LocalFileProblem(file.path, client_.ShareMode()).empty();
    failure.cancelled = hooks_.cancelled();
    return failure;
}

std::int64_t TFileUpload::ResumePoint(const FileEntry& file) {
    // An ASCII file's size on the server is not its size here.
    if (file.ascii) return 0;
    const auto rest = client_.Features().Parameters("REST");
    if (!rest || rest->find("STREAM") == std::string::npos) return 0;
    SetType(false);
    client_.HostFileName = file.remoteName;
    if (!client_.ExecuteBlocking(&ftp::TCustomFtpCli::StartSize)) return 0;
    const std::int64_t there = client_.SizeReplyValue;
    return there > 0 && there <= file.size ? there : 0;
}

void TFileUpload::SetType(bool ascii) {
    if (typeSet_ && ascii != client_.Binary()) return;
    typeSet_ = ascii ? client_.AsciiTypeSync() : client_.BinaryTypeSync();
}

}  // namespace app
