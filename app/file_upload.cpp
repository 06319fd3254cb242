#include "app/file_upload.h"

#include "app/failure_reasons.h"
#include "app/temporary_name.h"
#include "ftp/ftpcli.h"

namespace app {
namespace {

std::string PauseText(int ms) {
    return ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// While a try runs: its first chunk once the server has taken the upload
// sets `written` (a passive upload sends its start before that), then the
// owner's progress handler goes on as it was.
class TCopyWatch {
public:
    TCopyWatch(ftp::TFtpClient& client, bool& written) : client_(client), shown_(client.OnProgress) {
        client_.OnProgress = [this, &written](ftp::TCustomFtpCli& sender, std::int64_t count, bool& abort) {
            if (sender.View().UploadTaken) written = true;
            if (shown_) shown_(sender, count, abort);
        };
    }
    ~TCopyWatch() { client_.OnProgress = shown_; }
    TCopyWatch(const TCopyWatch&) = delete;
    TCopyWatch& operator=(const TCopyWatch&) = delete;

private:
    ftp::TFtpClient& client_;
    const ftp::TFtpProgress shown_;
};

}  // namespace

TFileUpload::TFileUpload(ftp::TFtpClient& client, const TRetryPolicy& policy, Hooks hooks, bool temporaryName)
    : client_(client), policy_(policy), hooks_(std::move(hooks)), temporaryName_(temporaryName) {}

bool TFileUpload::Send(const FileEntry& file, std::int64_t from) {
    TDeliveryCheck check(client_, file);
    storeName_ = temporaryName_ ? TemporaryName(file.remoteName) : file.remoteName;
    // A leftover .NAME.part is there to be continued.
    copyIsOurs_ = temporaryName_ || from > 0;
    for (int failed = 0;; ++failed) {
        copyDiffers_ = false;
        if (Try(file, check.StartAt(from)) && Delivered(file, check)) return true;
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
        from = copyIsOurs_ ? ResumePoint(file) : 0;
    }
}

bool TFileUpload::Try(const FileEntry& file, std::int64_t from) {
    SetType(file.ascii);
    client_.LocalFileName = file.path;
    client_.HostFileName = storeName_;
    client_.StoreRestartAt = from;
    hooks_.starting(from);
    if (from > 0) hooks_.log(file.name + ": resuming at byte " + std::to_string(from));
    const TCopyWatch watch(client_, copyIsOurs_);
    return client_.ExecuteBlocking(from > 0 ? &ftp::TCustomFtpCli::StartResumeStore
                                            : &ftp::TCustomFtpCli::StartStoreFile);
}

bool TFileUpload::Delivered(const FileEntry& file, TDeliveryCheck& check) {
    switch (check.Confirm(storeName_)) {
        case TDeliveryCheck::Verdict::Differs: copyDiffers_ = true; return false;
        case TDeliveryCheck::Verdict::Failed: return false;
        case TDeliveryCheck::Verdict::Confirmed: hooks_.log(check.ConfirmedText()); break;
        case TDeliveryCheck::Verdict::NothingChecked: break;
    }
    return !temporaryName_ || MoveIntoPlace(client_, storeName_, file.remoteName);
}

TSendFailure TFileUpload::LastFailure(const FileEntry& file) const {
    TSendFailure failure;
    failure.code = TRetryPolicy::ReplyCodeOf(client_.ErrorMessage);
    failure.connectionLost = !client_.ControlConnectionOpen();
    failure.localProblem =
        client_.FailureOrigin == ftp::ftpFailureLocalFile || !LocalFileProblem(file.path, client_.ShareMode()).empty();
    failure.dataConnectionFailed = client_.FailureOrigin == ftp::ftpFailureDataConnection;
    failure.cancelled = hooks_.cancelled();
    failure.copyDiffers = copyDiffers_;
    return failure;
}

std::int64_t TFileUpload::ResumePoint(const FileEntry& file) {
    // An ASCII file's size on the server is not its size here.
    if (file.ascii) return 0;
    if (!client_.Features().RestartsStreams()) return 0;
    SetType(false);
    client_.HostFileName = storeName_;
    if (!client_.ExecuteBlocking(&ftp::TCustomFtpCli::StartSize)) return 0;
    const std::int64_t there = client_.SizeReplyValue;
    return there > 0 && there <= file.size ? there : 0;
}

void TFileUpload::SetType(bool ascii) {
    if (typeSet_ && ascii != client_.Binary()) return;
    typeSet_ = ascii ? client_.AsciiTypeSync() : client_.BinaryTypeSync();
}

}  // namespace app
