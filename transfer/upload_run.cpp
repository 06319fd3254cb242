// The upload run, written as coroutines over the store's and the host's
// callbacks (run_task.h): each step reads as the sequential code it is, and
// every wait returns to the event loop.
#include "transfer/upload_run.h"

#include "transfer/delivery_check.h"
#include "transfer/existing_file_rule.h"
#include "transfer/folder_tree.h"
#include "transfer/local_file_problem.h"
#include "transfer/retry_policy.h"
#include "transfer/run_task.h"
#include "transfer/temporary_name.h"
#include "transfer/transfer_rate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace transfer {
namespace {

using run::Await;
using run::Task;
using StatResult = std::pair<StoreOutcome, std::optional<RemoteFileInfo>>;
using SizeResult = std::pair<StoreOutcome, std::optional<std::int64_t>>;
using HashResult = std::pair<StoreOutcome, std::optional<RemoteHash>>;

// Progress is sampled for the speed this often, never per chunk.
constexpr std::int64_t kRateSampleMs = 250;

std::string PauseText(int ms) {
    return ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string LastPart(const std::string& path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string LowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A name as a log line shows it: control characters as escapes, so that a
// name never breaks the line.
std::string Shown(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

// A sentence that another follows: without its own full stop.
std::string WithoutFullStop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True when `path` lies inside the remote folder `folder`.
bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

// One file to send: of the list, or of a folder's tree.
struct FileToSend {
    std::string localPath;
    std::string remoteName;  // below the run's directory
    std::string shownName;
    bool ascii = false;
    std::int64_t size = 0;
};

// One file's upload across its tries, kept while its size check goes ahead.
struct Upload {
    Upload(FileToSend toSend, const StoreFeatures& features, std::int64_t start, bool temporaryNames)
        : file(std::move(toSend)),
          check(features, file.localPath, file.shownName, file.ascii),
          storeName(temporaryNames ? TemporaryName(file.remoteName) : file.remoteName),
          from(start),
          copyIsOurs(temporaryNames || start > 0) {}

    FileToSend file;
    DeliveryCheck check;
    std::string storeName;  // the file's name, or its temporary one
    std::int64_t from;      // where the next try starts
    // The server's copy is this upload's to continue: the caller started
    // past 0, or a leftover .part is there to be continued; or a try sent
    // bytes (wrote).
    bool copyIsOurs;
    bool wrote = false;
    bool recheck = false;      // the last check's answer never came: ask it again first
    bool copyDiffers = false;  // the last check found another copy than the file
    int failed = 0;            // the tries that failed so far
};

enum class Ending {
    Sent,      // on the server and, where the server can say, confirmed
    Failed,    // for good
    Unproven,  // sent, its size check on the way with the next file's commands
    Stopped,   // the run stopped at the file before
};
struct Tried {
    Ending ending;
    StoreOutcome failure;  // Failed: the last try's
};

class UploadRun::Body {
public:
    Body(RunInputs inputs, RunHost& host, UploadRun& owner)
        : inputs_(std::move(inputs)),
          host_(host),
          owner_(owner),
          policy_(inputs_.options.retryPausesMs),
          rule_(inputs_.options.existing) {}

    ~Body() {
        // The frame first: its waits close, then the store goes quietly.
        task_ = std::nullopt;
        store_.reset();
    }

    void Start() {
        if (task_) return;
        task_.emplace(Run());
        task_->Begin([this] {
            // Told from the event loop, so the host may destroy the run in it.
            QTimer::singleShot(0, &context_, [this] {
                running_ = false;
                if (owner_.Finished) owner_.Finished(outcome_);
            });
        });
    }

    void Cancel() {
        if (!running_ || cancelled_) return;
        cancelled_ = true;
        if (store_) store_->Abort();
        if (endWait_) std::exchange(endWait_, {})();
    }

    bool Running() const { return running_; }

private:
    // ---- Waits.

    Task<StoreOutcome> Connect() {
        LoginQuestions questions;
        questions.trust = [this](const PeerIdentity& identity, std::function<void(bool)> answer) {
            host_.AskTrust(identity, std::move(answer));
        };
        questions.plainLogin = [this](const std::string& server, std::function<void(bool)> answer) {
            host_.AskPlainLogin(server, std::move(answer));
        };
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->Connect(questions, resume); });
    }

    // A question to the host; a cancel answers it with `onCancel`.
    template <typename T>
    Task<T> Ask(std::function<void(std::function<void(T)>)> ask, T onCancel) {
        T answer = co_await Await<T>([&](auto resume) {
            endWait_ = [resume, onCancel] { resume(onCancel); };
            ask(resume);
        });
        endWait_ = nullptr;
        co_return answer;
    }

    // False when a cancel ended the pause.
    Task<bool> Pause(int ms) {
        const bool waited = co_await Await<bool>([&](auto resume) {
            endWait_ = [resume] { resume(false); };
            QTimer::singleShot(ms, &context_, [resume] { resume(true); });
        });
        endWait_ = nullptr;
        co_return waited && !cancelled_;
    }

    // ---- The run.

    Task<void> Run() {
        running_ = true;
        store_ = inputs_.makeStore();
        store_->OnLog = [this](const std::string& line) { host_.Log(line); };
        CountFiles();
        bool going = co_await LogIn() && co_await EnterRunDirectory();
        for (std::size_t i = 0; going && i < inputs_.items.size(); ++i)
            going = co_await SendItem(i, i + 1 == inputs_.items.size());
        going = going && co_await SettleEarlierFile();
        if (cancelled_) {
            outcome_.end = RunOutcome::End::Cancelled;
            host_.Status("File transfer aborted");
        }
        if (!going || cancelled_) co_return;
        host_.Status(outcome_.StatusText());
        co_await Await<StoreOutcome>([&](auto resume) { store_->End(resume); });
    }

    Task<bool> LogIn() {
        const StoreOutcome login = co_await Connect();
        if (login.Succeeded()) co_return true;
        if (cancelled_ || login.origin == FailureOrigin::Cancelled) {
            outcome_.end = RunOutcome::End::Cancelled;
            co_return false;
        }
        EndUnconnected(WithReason("Cannot connect to " + Shown(inputs_.serverName), login.text));
        co_return false;
    }

    void EndUnconnected(const std::string& failure) {
        outcome_.end = RunOutcome::End::NotConnected;
        outcome_.failure = failure;
        host_.Log(failure);
        host_.Tell(failure);
        store_->Abort();
    }

    // The run's directory, made where the user agrees; every CWD of the run
    // sends these same bytes.
    Task<bool> EnterRunDirectory() {
        const std::string& directory = inputs_.remoteDirectory;
        if (directory.empty()) co_return true;
        StoreOutcome entered = co_await ChangeDirectory(directory);
        if (entered.Succeeded()) co_return true;
        const std::string cannot = WithReason("Cannot change directory to " + Shown(directory), entered.text);
        host_.Log(cannot);
        const bool make =
            co_await Ask<bool>([&](auto answer) { host_.AskMakeDirectory(Shown(directory), answer); }, false);
        if (!make) {
            EndWithoutDirectory(cannot, false);
            co_return false;
        }
        const StoreOutcome made =
            co_await Await<StoreOutcome>([&](auto resume) { store_->MakeDirectory(directory, resume); });
        if (!made.Succeeded()) {
            host_.Log(WithReason("Cannot create directory " + Shown(directory), made.text));
            EndWithoutDirectory(WithReason("Cannot create directory " + Shown(directory), made.text), false);
            co_return false;
        }
        entered = co_await ChangeDirectory(directory);
        if (entered.Succeeded()) co_return true;
        // No file may go to the log-in directory instead.
        const std::string cannotEnter = WithReason("Cannot change directory to " + Shown(directory), entered.text);
        host_.Log(cannotEnter);
        EndWithoutDirectory(cannotEnter, true);
        co_return false;
    }

    // The connection stays open (for the picker, the next OK) unless it is
    // somewhere no file may go.
    void EndWithoutDirectory(const std::string& failure, bool close) {
        outcome_.end = cancelled_ ? RunOutcome::End::Cancelled : RunOutcome::End::NoDirectory;
        outcome_.failure = failure;
        if (close) store_->Abort();
    }

    Task<StoreOutcome> ChangeDirectory(const std::string& path) {
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->ChangeDirectory(path, resume); });
    }

    // A new connection after a failed try: the log-in and the run's directory
    // by the same bytes; a failure of either is the try's.
    Task<StoreOutcome> LogInAgain() {
        StoreOutcome again = co_await Connect();
        if (!again.Succeeded() || inputs_.remoteDirectory.empty()) co_return again;
        again = co_await ChangeDirectory(inputs_.remoteDirectory);
        if (again.Succeeded()) co_return again;
        // This connection is in another folder: no file may go there.
        store_->Abort();
        again.origin = again.origin == FailureOrigin::Cancelled ? again.origin : FailureOrigin::Connection;
        again.text = WithReason("Cannot change directory to " + Shown(inputs_.remoteDirectory), again.text);
        co_return again;
    }

    // Every file the run is to send, folders walked once here, so that a
    // run that stops early says how many were never tried.
    void CountFiles() {
        trees_.resize(inputs_.items.size());
        for (std::size_t i = 0; i < inputs_.items.size(); ++i) {
            const RunItem& item = inputs_.items[i];
            if (item.rejection.empty() && IsFolder(item.localPath)) {
                trees_[i] = WalkFolder(item.localPath);
                outcome_.files += trees_[i]->fileCount + static_cast<int>(trees_[i]->passedOver.size());
            } else {
                ++outcome_.files;
            }
        }
    }

    // False when the run stops here.
    Task<bool> SendItem(std::size_t index, bool last) {
        const RunItem& item = inputs_.items[index];
        const std::string shown = item.shownName.empty() ? Shown(LastPart(item.localPath)) : item.shownName;
        if (!item.rejection.empty()) {
            outcome_.PassedOver(shown, item.rejection);
            host_.Log("Passed over " + Shown(item.localPath) + ": " + item.rejection);
            co_return true;
        }
        if (trees_[index]) co_return co_await SendFolder(*trees_[index], last);
        FileToSend file{item.localPath, LastPart(item.localPath), shown, item.ascii,
                        std::max<std::int64_t>(LocalFileSize(item.localPath), 0)};
        host_.Status("Sending " + shown);
        itemBase_ = 0;
        itemBytes_ = file.size;
        co_return co_await SendFile(file, last, 1, 1);
    }

    Task<bool> SendFolder(const FolderTree& tree, bool last) {
        // Named as the tree's own items are: from the folder's name on.
        const std::string parent =
            tree.items.empty() ? std::string()
                               : tree.items.front().localPath.substr(
                                     0, tree.items.front().localPath.size() - tree.items.front().remotePath.size());
        for (const transfer::PassedOver& passed : tree.passedOver) {
            const bool inside = !parent.empty() && passed.localPath.rfind(parent, 0) == 0;
            outcome_.PassedOver(Shown(inside ? passed.localPath.substr(parent.size()) : passed.localPath),
                                passed.reason);
            host_.Log("Passed over " + Shown(passed.localPath) + ": " + passed.reason);
        }
        itemBase_ = 0;
        itemBytes_ = tree.totalBytes;
        std::vector<std::string> notMade;  // folders the server refused, with all they hold
        int fileNumber = 0;
        for (std::size_t i = 0; i < tree.items.size(); ++i) {
            const FolderItem& entry = tree.items[i];
            const bool lastEntry = last && i + 1 == tree.items.size();
            if (std::any_of(notMade.begin(), notMade.end(),
                            [&](const std::string& folder) { return Below(entry.remotePath, folder); }))
                continue;
            if (entry.kind == FolderItem::Kind::Folder) {
                // A refused MKD asks the user: the file before is settled first.
                if (!co_await SettleEarlierFile()) co_return false;
                bool made = false;
                if (!co_await MakeRemoteFolder(entry.remotePath, lastEntry, made)) co_return false;
                if (!made) notMade.push_back(entry.remotePath);
                continue;
            }
            ++fileNumber;
            host_.Status("Sending " + Shown(entry.remotePath) + ", file " + std::to_string(fileNumber) + " of " +
                         std::to_string(tree.fileCount));
            const auto& ascii = inputs_.options.asciiExtensions;
            FileToSend file{
                entry.localPath, entry.remotePath, Shown(entry.remotePath),
                std::find(ascii.begin(), ascii.end(), LowerExtension(LastPart(entry.remotePath))) != ascii.end(),
                entry.size};
            if (!co_await SendFile(file, lastEntry, fileNumber, tree.fileCount)) co_return false;
            itemBase_ += entry.size;
        }
        co_return true;
    }

    // MKD, or an existing folder used as it is (the server refuses MKD but
    // CWD goes in; as many ".." come back out). False when the run stops.
    Task<bool> MakeRemoteFolder(const std::string& remotePath, bool last, bool& made) {
        const StoreOutcome mkd =
            co_await Await<StoreOutcome>([&](auto resume) { store_->MakeDirectory(remotePath, resume); });
        made = mkd.Succeeded();
        if (made) co_return true;
        if (store_->Connected() && (co_await ChangeDirectory(remotePath)).Succeeded()) {
            made = true;
            const auto depth = std::count(remotePath.begin(), remotePath.end(), '/') + 1;
            for (std::ptrdiff_t up = 0; up < depth && made; ++up) made = (co_await ChangeDirectory("..")).Succeeded();
            if (made) co_return true;
        }
        // Nothing the folder holds is sent: the outcome names the folder.
        outcome_.Failed(Shown(remotePath), "cannot create the folder: " + mkd.text);
        co_return co_await GoOnAfter(WithReason("Cannot create directory " + Shown(remotePath), mkd.text), last);
    }

    // A file: what the server holds where the rule needs it, the upload and
    // its counting. False when the run stops here. A file's size check may
    // go with one of the next file's commands; the last file of the run
    // waits for its own.
    Task<bool> SendFile(const FileToSend& file, bool last, int number, int count) {
        // The look-up, and a question about the server's copy, come after
        // the file before is settled.
        if (rule_.NeedsServerCopy() && !co_await SettleEarlierFile()) co_return false;
        std::optional<std::int64_t> from = co_await StoreStartOf(file);
        if (cancelled_) co_return false;
        if (!from) {
            host_.Log("Skipped " + file.shownName + ": it exists on the server");
            host_.Status("Skipped " + file.shownName);
            outcome_.Skipped(file.shownName);
            co_return true;
        }
        currentNumber_ = number;
        currentCount_ = count;
        auto upload = std::make_unique<Upload>(file, store_->Features(), *from, inputs_.options.temporaryNames);
        // The rename must see the check's verdict first.
        const Tried tried = co_await Tries(*upload, !last && !inputs_.options.temporaryNames);
        rate_.Stop();
        switch (tried.ending) {
            case Ending::Stopped: co_return false;
            case Ending::Unproven: earlierFile_ = std::move(upload); co_return true;
            case Ending::Sent:
            case Ending::Failed: break;
        }
        co_return co_await Counted(*upload, tried, last);
    }

    // A file's end: counted as sent, or told as failed; false when the run
    // stops there.
    Task<bool> Counted(const Upload& upload, const Tried& tried, bool last) {
        if (tried.ending == Ending::Sent) {
            ++outcome_.sent;
            co_return true;
        }
        if (cancelled_ || tried.failure.origin == FailureOrigin::Cancelled) co_return false;
        // The local file's own trouble says more than the store's line about it.
        const std::string localProblem = LocalFileProblem(upload.file.localPath);
        const std::string reason = localProblem.empty() ? tried.failure.text : localProblem;
        outcome_.Failed(upload.file.shownName, reason);
        co_return co_await GoOnAfter(WithReason("Cannot send " + upload.file.shownName + " to remote host", reason),
                                     last);
    }

    // The file whose size check went ahead with the next one's commands:
    // settled and counted; false when the run stops there.
    Task<bool> SettleEarlierFile() {
        if (!earlierFile_) co_return true;
        const std::unique_ptr<Upload> upload = std::move(earlierFile_);
        const Tried tried = co_await Settle(*upload);
        co_return co_await Counted(*upload, tried, false);
    }

    // With more to send and the connection open, the host decides; otherwise
    // the run ends here, told why.
    Task<bool> GoOnAfter(const std::string& failure, bool last) {
        const std::string sentence = WithoutFullStop(failure);
        host_.Log(sentence);
        if (!last && store_->Connected()) {
            if (co_await Ask<bool>([&](auto answer) { host_.AskTryTheRest(sentence, answer); }, false) && !cancelled_)
                co_return true;
        } else {
            host_.Tell(sentence);
        }
        store_->Abort();
        outcome_.end = cancelled_ ? RunOutcome::End::Cancelled : RunOutcome::End::Stopped;
        host_.Status(outcome_.StatusText());
        co_return false;
    }

    // Where the put begins by what the server holds and the rule; nothing
    // when the file is skipped.
    Task<std::optional<std::int64_t>> StoreStartOf(const FileToSend& file) {
        if (!rule_.NeedsServerCopy()) co_return 0;
        const StatResult stat = co_await Await<StatResult>([&](auto resume) {
            store_->Stat(file.remoteName,
                         [resume](const StoreOutcome& outcome, const std::optional<RemoteFileInfo>& info) {
                             resume({outcome, info});
                         });
        });
        if (!stat.first.Succeeded()) {
            const StoreOutcome& why = stat.first;
            host_.Log(file.shownName + ": the server did not say whether it has this file (" +
                      (why.serverCode ? std::to_string(why.serverCode) + " " : std::string()) + why.text +
                      "), so it is sent whole");
            co_return 0;
        }
        // Under a temporary name the put goes to .NAME.part: the copy under
        // the name itself is no start for it.
        const bool resumable =
            stat.second && ExistingFileRule::Resumable(*stat.second, file.size, file.ascii,
                                                       store_->Features().resume && !inputs_.options.temporaryNames);
        std::optional<ExistingFileAnswer> answer;
        if (rule_.Asks(stat.second)) {
            ExistingFileQuestion question;
            question.shownName = file.shownName;
            question.localPath = file.localPath;
            question.localSize = file.size;
            question.serverSize = stat.second->size;
            question.serverModifyTimeUtc = stat.second->modifyTimeUtc;
            question.resumable = resumable;
            answer = co_await Ask<ExistingFileAnswer>([&](auto reply) { host_.AskExistingFile(question, reply); },
                                                      ExistingFileAnswer{});
        }
        co_return rule_.StoreFrom(stat.second, resumable, answer);
    }

    // Tries until the file is on the server and checked, fails for good, or
    // (`checkAhead`) goes on unproven with its size asked ahead.
    Task<Tried> Tries(Upload& upload, bool checkAhead) {
        for (;;) {
            StoreOutcome tried = StoreOutcome::Success();
            if (!upload.recheck) {
                upload.from = upload.check.StartAt(upload.from, upload.wrote);
                tried = co_await PutOnce(upload.file, upload.storeName, upload.from, upload.check);
                upload.wrote = upload.wrote || tried.Succeeded() || tried.bytesStored;
                // The file before, whose check this try carried, is settled
                // now; it may log in again, and this try stands as it was.
                if (!co_await SettleEarlierFile()) co_return Tried{Ending::Stopped, tried};
            }
            upload.recheck = false;
            if (tried.Succeeded()) {
                if (checkAhead && upload.check.Checks() && upload.check.Algorithm().empty() &&
                    store_->Features().size && store_->SizeAhead(upload.storeName))
                    co_return Tried{Ending::Unproven, tried};
                tried = co_await Verify(upload);
                if (tried.Succeeded()) tried = co_await MoveIntoPlace(upload.storeName, upload.file.remoteName);
                if (tried.Succeeded()) co_return Tried{Ending::Sent, tried};
            }
            if (cancelled_)
                co_return Tried{Ending::Failed, StoreOutcome::Failure(FailureOrigin::Cancelled, "Cancelled")};
            if (!co_await Recover(upload, tried)) co_return Tried{Ending::Failed, tried};
            co_await NextStart(upload);
        }
    }

    // After Unproven: the verdict of the size asked ahead, and the retries
    // a failed one asks for.
    Task<Tried> Settle(Upload& upload) {
        const RemoteStore::AheadSize ahead = store_->TakeSizeAhead();
        StoreOutcome judged = StoreOutcome::Success();
        if (ahead.answered) {
            // As when it is waited for: a refused SIZE is no mismatch.
            const std::int64_t local = LocalFileSize(upload.file.localPath);
            switch (upload.check.Judge(local, ahead.size, std::nullopt)) {
                case DeliveryCheck::Verdict::Confirmed: host_.Log(upload.check.Text()); break;
                case DeliveryCheck::Verdict::NothingChecked: break;
                case DeliveryCheck::Verdict::Differs: judged = CopyDiffers(upload); break;
            }
        } else if (store_->Connected()) {
            // Never sent: asked now.
            judged = co_await Verify(upload);
        } else {
            // Its connection went before the answer came: asked again after the new log-in.
            upload.recheck = true;
            judged = StoreOutcome::Failure(FailureOrigin::Connection, "The connection ended before the size came");
        }
        if (judged.Succeeded()) co_return Tried{Ending::Sent, judged};
        if (!co_await Recover(upload, judged)) co_return Tried{Ending::Failed, judged};
        co_await NextStart(upload);
        co_return co_await Tries(upload, false);
    }

    // Where the next try starts: the server's copy where it is this upload's.
    Task<void> NextStart(Upload& upload) {
        upload.from = (upload.copyIsOurs || upload.wrote) && !upload.recheck
                          ? co_await ResumePoint(upload.file, upload.storeName)
                          : 0;
    }

    Task<StoreOutcome> PutOnce(const FileToSend& file, const std::string& storeName, std::int64_t from,
                               DeliveryCheck& check) {
        if (from > 0) host_.Log(file.shownName + ": resuming at byte " + std::to_string(from));
        rate_.Start(file.size, from, clock_.elapsed());
        lastSampleMs_ = clock_.elapsed();
        PutRequest put;
        put.localPath = file.localPath;
        put.remoteName = storeName;
        put.from = from;
        put.ascii = file.ascii && store_->Features().asciiMode;
        if (!check.Algorithm().empty())
            put.bytesRead = [&check](const char* data, std::size_t size) { check.BytesRead(data, size); };
        put.progress = [this, &file, from](std::int64_t sent) { Progressed(file, from + sent); };
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->Put(put, resume); });
    }

    void Progressed(const FileToSend& file, std::int64_t at) {
        const std::int64_t now = clock_.elapsed();
        if (now - lastSampleMs_ >= kRateSampleMs) {
            rate_.Sample(at, now);
            lastSampleMs_ = now;
        }
        RunProgress progress;
        progress.doneBytes = itemBase_ + at;
        progress.totalBytes = itemBytes_;
        progress.fileDoneBytes = at;
        progress.fileBytes = file.size;
        progress.fileNumber = currentNumber_;
        progress.fileCount = currentCount_;
        progress.currentName = file.shownName;
        progress.bytesPerSecond = rate_.BytesPerSecond();
        progress.secondsLeft = rate_.SecondsLeft();
        host_.Progress(progress);
    }

    // The check after a put: a success when the copy is the file (or nothing
    // could be checked), else why not; `recheck` when its answer was cut off.
    Task<StoreOutcome> Verify(Upload& upload) {
        const FileToSend& file = upload.file;
        const std::string& storeName = upload.storeName;
        DeliveryCheck& check = upload.check;
        bool& recheck = upload.recheck;
        if (!check.Checks()) co_return StoreOutcome::Success();
        const std::int64_t local = LocalFileSize(file.localPath);
        std::optional<std::int64_t> size;
        if (store_->Features().size) {
            const SizeResult said = co_await Await<SizeResult>([&](auto resume) {
                store_->Size(storeName, [resume](const StoreOutcome& outcome, const std::optional<std::int64_t>& s) {
                    resume({outcome, s});
                });
            });
            // A server that will not say is no mismatch; a broken connection fails the try.
            if (said.first.origin == FailureOrigin::Connection || said.first.origin == FailureOrigin::Cancelled) {
                recheck = true;
                co_return said.first;
            }
            size = said.first.Succeeded() ? said.second : std::nullopt;
        }
        std::optional<RemoteHash> hash;
        if (!check.Algorithm().empty() && (!size || *size == local)) {
            const HashResult said = co_await Await<HashResult>([&](auto resume) {
                store_->Hash(storeName, check.Algorithm(), 0, local,
                             [resume](const StoreOutcome& outcome, const std::optional<RemoteHash>& h) {
                                 resume({outcome, h});
                             });
            });
            if (said.first.origin == FailureOrigin::Connection || said.first.origin == FailureOrigin::Cancelled) {
                recheck = true;
                co_return said.first;
            }
            hash = said.second;
        }
        switch (check.Judge(local, size, hash)) {
            case DeliveryCheck::Verdict::Confirmed: host_.Log(check.Text()); break;
            case DeliveryCheck::Verdict::NothingChecked: break;
            case DeliveryCheck::Verdict::Differs: co_return CopyDiffers(upload);
        }
        co_return StoreOutcome::Success();
    }

    // The server holds another copy than the file: a failed try, and one
    // worth another, since the copy may come out right.
    static StoreOutcome CopyDiffers(Upload& upload) {
        upload.copyDiffers = true;
        return StoreOutcome::Failure(FailureOrigin::Server, upload.check.Text());
    }

    Task<StoreOutcome> MoveIntoPlace(const std::string& storeName, const std::string& remoteName) {
        if (storeName == remoteName) co_return StoreOutcome::Success();
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->Rename(storeName, remoteName, resume); });
    }

    // After a failed try: the policy's pause and a new connection; false
    // when the file fails for good. A new connection that fails is a failed
    // try of its own.
    Task<bool> Recover(Upload& upload, StoreOutcome& failure) {
        const FileToSend& file = upload.file;
        int& failed = upload.failed;
        for (;;) {
            if (!std::exchange(upload.copyDiffers, false) && !RetryPolicy::Retryable(failure)) co_return false;
            const std::optional<int> pause = policy_.PauseAfter(++failed);
            if (!pause) co_return false;
            host_.Log(file.shownName + ": try " + std::to_string(failed + 1) + " of " +
                      std::to_string(policy_.Retries() + 1) + " in " + PauseText(*pause) + " after: " + failure.text);
            store_->Abort();
            if (!co_await Pause(*pause)) {
                failure = StoreOutcome::Failure(FailureOrigin::Cancelled, "Cancelled");
                co_return false;
            }
            const StoreOutcome again = co_await LogInAgain();
            if (again.Succeeded()) co_return true;
            failure = again;
        }
    }

    // Where the server's copy ends, 0 to send the whole file again.
    Task<std::int64_t> ResumePoint(const FileToSend& file, const std::string& storeName) {
        // An ASCII file's size on the server is not its size here.
        if (file.ascii || !store_->Features().resume) co_return 0;
        const SizeResult said = co_await Await<SizeResult>([&](auto resume) {
            store_->Size(storeName, [resume](const StoreOutcome& outcome, const std::optional<std::int64_t>& s) {
                resume({outcome, s});
            });
        });
        const std::int64_t there = said.first.Succeeded() ? said.second.value_or(0) : 0;
        co_return there > 0 && there <= file.size ? there : 0;
    }

    RunInputs inputs_;
    RunHost& host_;
    UploadRun& owner_;
    RetryPolicy policy_;
    ExistingFileRule rule_;
    std::unique_ptr<RemoteStore> store_;
    std::optional<Task<void>> task_;
    // A file sent whose size check went with one of the next one's commands.
    std::unique_ptr<Upload> earlierFile_;
    // Each item's tree, walked when the run starts; nothing for a file.
    std::vector<std::optional<FolderTree>> trees_;
    // The item being sent: the bytes of its files sent before the current
    // one, and all of them.
    std::int64_t itemBase_ = 0;
    std::int64_t itemBytes_ = 0;
    RunOutcome outcome_;
    bool running_ = false;
    bool cancelled_ = false;
    // Ends the open pause or question at once (a cancel).
    std::function<void()> endWait_;
    TransferRate rate_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    std::int64_t lastSampleMs_ = 0;
    int currentNumber_ = 0;
    int currentCount_ = 0;
    QObject context_;
};

UploadRun::UploadRun(RunInputs inputs, RunHost& host) : body_(std::make_unique<Body>(std::move(inputs), host, *this)) {}

UploadRun::~UploadRun() = default;

void UploadRun::Start() {
    body_->Start();
}

void UploadRun::Cancel() {
    body_->Cancel();
}

bool UploadRun::Running() const {
    return body_->Running();
}

}  // namespace transfer
