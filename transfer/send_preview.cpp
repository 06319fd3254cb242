// The preview, written as coroutines over the store's callbacks as the run
// is (run_task.h).
#include "transfer/send_preview.h"

#include "transfer/changed_file.h"
#include "transfer/delivery_check.h"
#include "transfer/existing_file_rule.h"
#include "transfer/file_to_send.h"
#include "transfer/folder_tree.h"
#include "transfer/run_task.h"
#include "transfer/shown_name.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace transfer {
namespace {

using run::Await;
using run::Task;
using Action = PreviewEntry::Action;
using StatResult = std::pair<StoreOutcome, std::optional<RemoteFileInfo>>;

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

class SendPreview::Body {
public:
    Body(RunInputs inputs, RunHost& host) : inputs_(std::move(inputs)), host_(host), rule_(inputs_.options.existing) {}

    ~Body() {
        // The frame first: its waits close, then the store goes quietly.
        task_.reset();
        store_.reset();
    }

    void Start(std::function<void()> ended) {
        if (task_) return;
        task_.emplace(Run());
        // Told from the event loop, so that the owner may destroy the preview in it.
        task_->Begin([this, ended = std::move(ended)] { QTimer::singleShot(0, &context_, ended); });
    }

    void Cancel() {
        if (cancelled_) return;
        cancelled_ = true;
        if (store_) store_->Abort();
    }

    const PreviewOutcome& Outcome() const { return outcome_; }

private:
    // The connection is gone (or the preview cancelled): nothing more can be
    // asked. Told by the store's state, not the failure's origin alone: a
    // refusal is no broken link while the connection stands.
    bool Broken(const StoreOutcome& outcome) const {
        if (outcome.Succeeded()) return false;
        return cancelled_ || outcome.origin == FailureOrigin::Cancelled || outcome.timedOut || !store_->Connected();
    }

    Task<void> Run() {
        store_ = inputs_.makeStore();
        store_->OnLog = [this](const std::string& line) { host_.Log(line); };
        if (co_await LogIn() && co_await EnterRunDirectory()) {
            for (const RunItem& item : inputs_.items)
                if (!co_await LookAtItem(item)) break;
        }
        if (cancelled_) outcome_.end = PreviewOutcome::End::Cancelled;
        if (outcome_.end != PreviewOutcome::End::Completed) {
            store_->Abort();
            co_return;
        }
        co_await Await<StoreOutcome>([&](auto resume) { store_->End(resume); });
    }

    Task<bool> LogIn() {
        LoginQuestions questions;
        questions.trust = [this](const PeerIdentity& identity, std::function<void(bool)> answer) {
            host_.AskTrust(identity, std::move(answer));
        };
        questions.plainLogin = [this](const std::string& server, std::function<void(bool)> answer) {
            host_.AskPlainLogin(server, std::move(answer));
        };
        const StoreOutcome login =
            co_await Await<StoreOutcome>([&](auto resume) { store_->Connect(questions, resume); });
        if (login.Succeeded()) co_return true;
        outcome_.loginOrigin = login.origin;
        outcome_.loginIdentityRefused = login.identityRefused;
        Stop(WithReason("Cannot connect to " + ShownName(inputs_.serverName), login.text));
        co_return false;
    }

    // A directory the server refuses to enter is taken as missing: the run
    // would ask to make it.
    Task<bool> EnterRunDirectory() {
        const std::string& directory = inputs_.remoteDirectory;
        if (directory.empty()) co_return true;
        const StoreOutcome entered = co_await ChangeDirectory(directory);
        if (entered.Succeeded()) co_return true;
        const std::string cannot = WithReason("Cannot change directory to " + ShownName(directory), entered.text);
        if (Broken(entered)) {
            Stop(cannot);
            co_return false;
        }
        host_.Log(cannot);
        outcome_.directoryMissing = true;
        co_return true;
    }

    void Stop(const std::string& failure) {
        outcome_.end = cancelled_ ? PreviewOutcome::End::Cancelled : PreviewOutcome::End::NotConnected;
        outcome_.failure = failure;
        host_.Log(failure);
    }

    // False when nothing more can be asked.
    Task<bool> LookAtItem(const RunItem& item) {
        const std::string shown = item.shownName.empty() ? ShownName(LastPathPart(item.localPath)) : item.shownName;
        if (!item.rejection.empty()) {
            Add({Action::PassOver, shown, 0, 0, item.rejection});
            co_return true;
        }
        if (item.tree || IsFolder(item.localPath)) {
            const std::shared_ptr<const FolderTree> tree =
                item.tree ? item.tree : std::make_shared<const FolderTree>(WalkFolder(item.localPath));
            co_return co_await LookAtTree(*tree);
        }
        // Named, not a temporary: it must live across the waits.
        const FileToSend file{item.localPath, LastPathPart(item.localPath), shown, item.ascii,
                              std::max<std::int64_t>(LocalFileSize(item.localPath), 0)};
        co_return co_await LookAtFile(file, false);
    }

    Task<bool> LookAtTree(const FolderTree& tree) {
        for (const PassedOver& passed : tree.passedOver)
            Add({Action::PassOver, ShownName(passed.localPath), 0, 0, passed.reason});
        std::vector<std::string> missing, refused;  // folders not on the server, and those that cannot be made
        for (const FolderItem& entry : tree.items) {
            if (InsideAny(entry.remotePath, refused)) continue;  // the run sends nothing below
            const bool parentMissing = InsideAny(entry.remotePath, missing);
            if (entry.kind == FolderItem::Kind::File) {
                const FileToSend file{entry.localPath, entry.remotePath, ShownName(entry.remotePath),
                                      inputs_.options.AsciiByExtension(entry.remotePath), entry.size};
                if (!co_await LookAtFile(file, parentMissing)) co_return false;
                continue;
            }
            PreviewEntry folder{Action::MakeFolder, ShownName(entry.remotePath), 0, 0, {}};
            if (outcome_.directoryMissing || parentMissing) {
                missing.push_back(entry.remotePath);
                Add(folder);
                continue;
            }
            const StatResult stat = co_await Stat(entry.remotePath);
            if (Broken(stat.first)) co_return Lost(entry.remotePath, stat.first);
            if (stat.second && !stat.second->directory) {
                Add({Action::Fail, folder.shownName, 0, 0, "a file of that name is on the server"});
                refused.push_back(entry.remotePath);
                continue;
            }
            if (stat.second) continue;  // there already, used as it is
            // A server that tells only files' sizes (SIZE) finds no folder:
            // entered, it is there, as the run finds it.
            const std::optional<bool> there = co_await Enters(entry.remotePath);
            if (!there) co_return Lost(entry.remotePath, lost_);
            if (*there) continue;
            missing.push_back(entry.remotePath);
            Add(folder);
        }
        co_return true;
    }

    // What the run would do with one file; false when nothing more can be asked.
    Task<bool> LookAtFile(const FileToSend& file, bool parentMissing) {
        PreviewEntry entry{Action::Send, file.shownName, file.size, 0, {}};
        if (outcome_.directoryMissing || parentMissing) {
            Add(entry);
            co_return true;
        }
        const StatResult stat = co_await Stat(file.remoteName);
        if (Broken(stat.first)) co_return Lost(file.remoteName, stat.first);
        const std::optional<RemoteFileInfo>& copy = stat.second;
        if (!stat.first.Succeeded()) {
            entry.reason = "the server did not say whether it has it";
        } else if (copy && !copy->directory) {
            if (!co_await Judge(file, *copy, entry)) co_return Lost(file.remoteName, lost_);
        }
        Add(entry);
        co_return true;
    }

    // The server holds a copy: the rule's verdict, into `entry`; false when
    // the connection broke on the way.
    Task<bool> Judge(const FileToSend& file, const RemoteFileInfo& copy, PreviewEntry& entry) {
        lost_ = StoreOutcome::Success();
        if (inputs_.options.existing == ExistingFiles::ReplaceChanged) {
            Difference found = CompareByStat(copy, file.localPath, file.ascii);
            if (found.verdict == Difference::Verdict::Unknown) found = co_await CompareHashes(file);
            if (Broken(lost_)) co_return false;
            entry.action = found.verdict == Difference::Verdict::Same ? Action::PassOver : Action::Replace;
            entry.reason = found.reason;
            co_return true;
        }
        if (rule_.Asks(copy)) {
            entry.action = Action::Ask;
            co_return true;
        }
        const bool resumable = ExistingFileRule::Resumable(
            copy, file.size, file.ascii, store_->Features().resume && !inputs_.options.temporaryNames);
        const std::optional<std::int64_t> from = rule_.StoreFrom(copy, resumable, std::nullopt);
        if (!from) {
            entry.action = Action::PassOver;
            entry.reason = "it exists on the server";
        } else {
            entry.action = *from > 0 ? Action::Resume : Action::Replace;
            entry.from = *from;
        }
        co_return true;
    }

    // Where the times cannot tell: the server's hash of its copy against the
    // file's, as the run compares them; lost_ says why where the connection broke.
    Task<Difference> CompareHashes(const FileToSend& file) {
        const HashComparison compared =
            co_await Await<HashComparison>([&](auto resume) { transfer::CompareHashes(*store_, file, resume); });
        if (Broken(compared.request)) lost_ = compared.request;
        co_return compared.found;
    }

    // Whether the folder can be entered, coming back out as many levels;
    // nothing (lost_ saying why) when the connection broke on the way.
    Task<std::optional<bool>> Enters(const std::string& remotePath) {
        lost_ = co_await ChangeDirectory(remotePath);
        if (Broken(lost_)) co_return std::nullopt;
        if (!lost_.Succeeded()) co_return false;
        const auto depth = std::count(remotePath.begin(), remotePath.end(), '/') + 1;
        for (std::ptrdiff_t up = 0; up < depth; ++up) {
            lost_ = co_await ChangeDirectory("..");
            // Not back where the run's files go: nothing more may be asked.
            if (!lost_.Succeeded()) co_return std::nullopt;
        }
        co_return true;
    }

    Task<StoreOutcome> ChangeDirectory(const std::string& path) {
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->ChangeDirectory(path, resume); });
    }

    Task<StatResult> Stat(const std::string& name) {
        co_return co_await Await<StatResult>([&](auto resume) {
            store_->Stat(name, [resume](const StoreOutcome& outcome, const std::optional<RemoteFileInfo>& info) {
                resume({outcome, info});
            });
        });
    }

    bool Lost(const std::string& name, const StoreOutcome& why) {
        Stop(WithReason("Cannot ask the server about " + ShownName(name), why.text));
        return false;
    }

    void Add(PreviewEntry entry) { outcome_.entries.push_back(std::move(entry)); }

    RunInputs inputs_;
    RunHost& host_;
    ExistingFileRule rule_;
    PreviewOutcome outcome_;
    std::unique_ptr<RemoteStore> store_;
    StoreOutcome lost_;  // the request the broken connection ended
    bool cancelled_ = false;
    std::optional<Task<void>> task_;
    QObject context_;
};

SendPreview::SendPreview(RunInputs inputs, RunHost& host) : body_(std::make_unique<Body>(std::move(inputs), host)) {}

SendPreview::~SendPreview() = default;

void SendPreview::Start() {
    body_->Start([this] {
        // Copied: the owner may destroy the preview inside Finished.
        const PreviewOutcome outcome = body_->Outcome();
        if (const std::function<void(const PreviewOutcome&)> finished = Finished) finished(outcome);
    });
}

void SendPreview::Cancel() {
    body_->Cancel();
}

}  // namespace transfer
