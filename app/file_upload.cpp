#include "app/file_upload.h"

#include "app/failure_reasons.h"
#include "app/temporary_name.h"
#include "transfer/temporary_name.h"
#include "ftp/ftpcli.h"

#include <utility>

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

TFileUpload::TFileUpload(ftp::TFtpClient& client, const TRetryPolicy& policy, Hooks hooks, const FileEntry& file,
                         bool temporaryName)
    : client_(client),
      policy_(policy),
      hooks_(std::move(hooks)),
      file_(file),
      check_(client, file_),
      temporaryName_(temporaryName),
      storeName_(temporaryName ? transfer::TemporaryName(file.remoteName) : file.remoteName) {}

TFileUpload::Result TFileUpload::Send(std::int64_t from, bool checkAhead) {
    // A leftover .NAME.part is there to be continued.
    copyIsOurs_ = temporaryName_ || from > 0;
    // The rename must see the check's verdict first.
    return Run(from, checkAhead && !temporaryName_);
}

TFileUpload::Result TFileUpload::Settle() {
    const Result result = Judged(check_.Settle(storeName_));
    if (result != Result::Failed) return result;
    std::int64_t from = 0;
    if (!Recover(from)) return Result::Failed;
    return Run(from, false);
}

TFileUpload::Result TFileUpload::Run(std::int64_t from, bool checkAhead) {
    for (;;) {
        copyDiffers_ = false;
        const Result result = recheck_ ? Recheck() : TryOnce(from, checkAhead);
        if (result != Result::Failed) return result;
        if (!Recover(from)) return Result::Failed;
    }
}

TFileUpload::Result TFileUpload::TryOnce(std::int64_t from, bool checkAhead) {
    const bool stored = Try(check_.StartAt(from, wrote_));
    if (hooks_.earlierFile) {
        // The file before may log in again and ask the server on its own
        // account: this try's failure is taken as it stands now.
        const std::optional<TSendFailure> failure = stored ? std::nullopt : std::optional(LastFailure());
        const std::string why = client_.ErrorMessage;
        const ftp::TFtpFailureOrigin origin = client_.FailureOrigin;
        if (!hooks_.earlierFile()) return Result::Stopped;
        client_.ErrorMessage = why;
        client_.FailureOrigin = origin;
        tryFailure_ = failure;
    }
    if (!stored) return Result::Failed;
    if (checkAhead && check_.ConfirmLater(storeName_)) return Result::Unproven;
    return Judged(check_.Confirm(storeName_));
}

TFileUpload::Result TFileUpload::Recheck() {
    recheck_ = false;
    SetType(false);  // some servers answer SIZE only in binary mode
    return Judged(check_.Confirm(storeName_));
}

bool TFileUpload::Recover(std::int64_t& from) {
    TSendFailure failure = tryFailure_ ? *std::exchange(tryFailure_, std::nullopt) : LastFailure();
    // A new log-in that fails, or does not reach the run's directory, is a
    // failed try too: nothing is stored until one has.
    for (;;) {
        if (!TRetryPolicy::Retryable(failure)) return false;
        const std::optional<int> pause = policy_.PauseAfter(++failed_);
        if (!pause) return false;
        // The failure's own text is what the user is told in the end: keep it
        // across the new log-in.
        const std::string why = client_.ErrorMessage;
        hooks_.log(file_.name + ": try " + std::to_string(failed_ + 1) + " of " +
                   std::to_string(policy_.Retries() + 1) + " in " + PauseText(*pause) +
                   " after: " + RequestFailureReason(why, client_.Timeout));
        client_.AbortSync();
        if (!hooks_.pause(*pause)) {
            client_.ErrorMessage = why;
            return false;
        }
        // A new connection starts in the server's own type, whatever the
        // client last set.
        typeSet_ = false;
        if (hooks_.reconnect()) break;
        failure = LastFailure();
    }
    from = (copyIsOurs_ || wrote_) && !recheck_ ? ResumePoint() : 0;
    return true;
}

bool TFileUpload::Try(std::int64_t from) {
    SetType(file_.ascii);
    client_.LocalFileName = file_.path;
    client_.HostFileName = storeName_;
    client_.StoreRestartAt = from;
    hooks_.starting(from);
    if (from > 0) hooks_.log(file_.name + ": resuming at byte " + std::to_string(from));
    const TCopyWatch watch(client_, wrote_);
    return client_.ExecuteBlocking(from > 0 ? &ftp::TCustomFtpCli::StartResumeStore
                                            : &ftp::TCustomFtpCli::StartStoreFile);
}

TFileUpload::Result TFileUpload::Judged(TDeliveryCheck::Verdict verdict) {
    switch (verdict) {
        case TDeliveryCheck::Verdict::Differs: copyDiffers_ = true; return Result::Failed;
        // The question went unanswered: it is asked again after the new log-in.
        case TDeliveryCheck::Verdict::Failed: recheck_ = true; return Result::Failed;
        case TDeliveryCheck::Verdict::Confirmed: hooks_.log(check_.ConfirmedText()); break;
        case TDeliveryCheck::Verdict::NothingChecked: break;
    }
    if (temporaryName_ && !MoveIntoPlace(client_, storeName_, file_.remoteName)) return Result::Failed;
    return Result::Sent;
}

TSendFailure TFileUpload::LastFailure() const {
    TSendFailure failure;
    failure.code = TRetryPolicy::ReplyCodeOf(client_.ErrorMessage);
    failure.connectionLost = !client_.ControlConnectionOpen();
    failure.localProblem =
        client_.FailureOrigin == ftp::ftpFailureLocalFile || !LocalFileProblem(file_.path, client_.ShareMode()).empty();
    failure.dataConnectionFailed = client_.FailureOrigin == ftp::ftpFailureDataConnection;
    failure.cancelled = hooks_.cancelled();
    failure.copyDiffers = copyDiffers_;
    return failure;
}

std::int64_t TFileUpload::ResumePoint() {
    // An ASCII file's size on the server is not its size here.
    if (file_.ascii) return 0;
    if (!client_.Features().RestartsStreams()) return 0;
    SetType(false);
    client_.HostFileName = storeName_;
    if (!client_.ExecuteBlocking(&ftp::TCustomFtpCli::StartSize)) return 0;
    const std::int64_t there = client_.SizeReplyValue;
    return there > 0 && there <= file_.size ? there : 0;
}

void TFileUpload::SetType(bool ascii) {
    if (typeSet_ && ascii != client_.Binary()) return;
    typeSet_ = ascii ? client_.AsciiTypeSync() : client_.BinaryTypeSync();
}

}  // namespace app
