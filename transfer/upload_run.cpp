// The upload run, written as coroutines over the store's and the host's
// callbacks (run_task.h): each step reads as the sequential code it is, and
// every wait returns to the event loop.
#include "transfer/upload_run.h"

#include "transfer/changed_file.h"
#include "transfer/delivery_check.h"
#include "transfer/existing_file_rule.h"
#include "transfer/file_to_send.h"
#include "transfer/folder_listings.h"
#include "transfer/folder_tree.h"
#include "transfer/local_file_problem.h"
#include "transfer/retry_policy.h"
#include "transfer/run_task.h"
#include "transfer/shown_name.h"
#include "transfer/temporary_name.h"
#include "transfer/transfer_rate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace transfer {
namespace {

using run::Await;
using run::Task;
using StatResult = std::pair<StoreOutcome, std::optional<RemoteFileInfo>>;
using SizeResult = std::pair<StoreOutcome, std::optional<std::int64_t>>;
using HashResult = std::pair<StoreOutcome, std::optional<RemoteHash>>;
using ListResult = std::pair<StoreOutcome, std::optional<std::vector<ListedEntry>>>;

// Progress is sampled for the speed this often, never per chunk.
constexpr std::int64_t kRateSampleMs = 250;

std::string PauseText(int ms) {
    return ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string WithReason(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

// A sentence that another follows: without its own full stop.
std::string WithoutFullStop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

// Seconds since the epoch; -1 when it cannot be told.
std::int64_t LocalModifyTime(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_mtim.tv_sec) : -1;
}

}  // namespace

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
    // Its place in the run, for the connection that goes on with it.
    bool last = false;
    int number = 0;
    int count = 0;
    std::int64_t itemBase = 0;
    std::int64_t itemBytes = 0;
    // Its connection left the run: another goes on with it.
    bool handedOver = false;
    bool bytesCounted = false;  // its bytes are in the run's done bytes already
};

enum class Ending {
    Sent,        // on the server and, where the server can say, confirmed
    Failed,      // for good
    Unproven,    // sent, its size check on the way with the next file's commands
    Stopped,     // the run stopped at the file before
    HandedOver,  // its connection left the run: another goes on with it
};
struct Tried {
    Ending ending;
    StoreOutcome failure;  // Failed: the last try's
};

// One step of the run's work, in the run's order: an item of the list, or
// one entry of a folder's tree.
struct WorkUnit {
    std::size_t item = 0;
    std::optional<std::size_t> entry;  // of the item's tree; nothing: the item itself
    int fileNumber = 0;                // an entry's file: 1-based within its tree
    std::int64_t base = 0;             // an entry: the bytes of the tree's files before it
    bool last = false;                 // the run's last unit
};

// The log-in's answers, given once per run and taken by every later log-in.
struct LoginMemory {
    std::set<std::string> trusted;  // fingerprints the user trusted
    bool plainAgreed = false;
};

// What the connections of one run share: the inputs, the existing-file rule,
// the outcome, the work in order (taken once each), the folders still being
// made, and the turn for questions (one at a time).
class RunState {
public:
    RunState(RunInputs in, RunHost& runHost)
        : inputs(std::move(in)), host(runHost), policy(inputs.options.retryPausesMs), rule(inputs.options.existing) {}

    RunInputs inputs;
    RunHost& host;
    RetryPolicy policy;
    ExistingFileRule rule;
    RunOutcome outcome;
    std::vector<std::shared_ptr<const FolderTree>> trees;  // each item's; nothing for a file
    std::vector<std::vector<std::string>> notMade;         // each item's folders the server refused
    std::vector<WorkUnit> units;
    std::shared_ptr<LoginMemory> login = std::make_shared<LoginMemory>();
    bool cancelled = false;
    bool stopped = false;       // a connection ended the run: no more work is taken
    bool timesRefused = false;  // the server set no modification time: not asked again
    FolderListings listings;    // "Replace it when different": what any connection listed
    bool several = false;       // more than one connection sends
    int serving = 0;            // connections taking work now
    std::int64_t runBytes = 0;  // of every file of the run
    int fileCount = 0;          // to send
    QObject context;

    // Every file the run is to send, folders walked once here, so that a
    // run that stops early says how many were never tried; and the work.
    void Plan() {
        trees.resize(inputs.items.size());
        notMade.resize(inputs.items.size());
        for (std::size_t i = 0; i < inputs.items.size(); ++i) {
            const RunItem& item = inputs.items[i];
            units.push_back({i, std::nullopt});
            if (item.rejection.empty() && (item.tree || IsFolder(item.localPath))) {
                trees[i] = item.tree ? item.tree : std::make_shared<const FolderTree>(WalkFolder(item.localPath));
                outcome.files += trees[i]->fileCount + static_cast<int>(trees[i]->passedOver.size());
                runBytes += trees[i]->totalBytes;
                fileCount += trees[i]->fileCount;
                PlanTree(i);
            } else {
                ++outcome.files;
                if (!item.rejection.empty()) continue;
                runBytes += std::max<std::int64_t>(LocalFileSize(item.localPath), 0);
                ++fileCount;
            }
        }
        if (!units.empty()) units.back().last = true;
    }

    // The next unit, once; nothing when all are taken or the run stops.
    const WorkUnit* Take() {
        if (stopped || cancelled || next_ == units.size()) return nullptr;
        const WorkUnit& unit = units[next_];
        if (unit.entry && trees[unit.item]->items[*unit.entry].kind == FolderItem::Kind::Folder)
            openFolders_.insert(next_);
        ++next_;
        return &unit;
    }
    std::size_t IndexOf(const WorkUnit& unit) const { return static_cast<std::size_t>(&unit - units.data()); }

    // A file whose connection left the run, for another to go on with;
    // taken before new work.
    void HandOver(std::unique_ptr<Upload> upload) { handedOver_.push_back(std::move(upload)); }
    std::unique_ptr<Upload> TakeHandedOver() {
        if (stopped || cancelled || handedOver_.empty()) return nullptr;
        std::unique_ptr<Upload> upload = std::move(handedOver_.front());
        handedOver_.pop_front();
        return upload;
    }
    bool AnyHandedOver() const { return !handedOver_.empty(); }

    // Waits until every folder taken before unit `index` is made (or
    // refused): its parents are on the server before it. True when it waited.
    Task<bool> FoldersBefore(std::size_t index) {
        bool waited = false;
        while (!openFolders_.empty() && *openFolders_.begin() < index) {
            co_await Await<bool>([&](auto resume) { folderWaiters_.push_back(resume); });
            waited = true;
        }
        co_return waited;
    }
    void FolderDone(std::size_t index) {
        openFolders_.erase(index);
        for (auto& waiter : std::exchange(folderWaiters_, {}))
            QTimer::singleShot(0, &context, [waiter] { waiter(true); });
    }

    // One question to the user at a time: the others wait for their turn.
    Task<void> TakeTurn() {
        if (!questionOpen_) {
            questionOpen_ = true;
            co_return;
        }
        co_await Await<bool>([&](auto resume) { turnWaiters_.push_back(resume); });
    }
    // The turn goes to the next waiting, or is free.
    void GiveTurn() {
        if (turnWaiters_.empty()) {
            questionOpen_ = false;
            return;
        }
        QTimer::singleShot(0, &context, [next = turnWaiters_.front()] { next(true); });
        turnWaiters_.pop_front();
    }

    // Several connections: the files in flight, each connection's bytes of
    // its file and rate, for the run's one total.
    void Sending(int lane, const std::string& name) {
        if (!several) return;
        lanes_[lane].name = name;
        ShowSending();
    }
    void FileOver(int lane, std::int64_t size) {
        doneBytes_ += size;
        lanes_[lane] = {};
        if (several) ShowSending();
    }
    void Progressed(int lane, std::int64_t at, std::optional<double> rate, RunProgress& progress) {
        LaneProgress& own = lanes_[lane];
        own.at = at;
        own.rate = rate;
        progress.runTotalBytes = runBytes;
        progress.runDoneBytes = doneBytes_;
        for (const auto& [number, each] : lanes_) {
            progress.runDoneBytes += each.at;
            if (!each.name.empty()) progress.sending.push_back(each.name);
        }
        if (!several) return;
        double total = 0;
        for (const auto& [number, each] : lanes_) total += each.rate.value_or(0);
        progress.bytesPerSecond = total > 0 ? std::optional<double>(total) : std::nullopt;
        progress.secondsLeft =
            total >= 1
                ? std::optional<std::int64_t>(static_cast<std::int64_t>((runBytes - progress.runDoneBytes) / total))
                : std::nullopt;
    }

private:
    void PlanTree(std::size_t item) {
        const FolderTree& tree = *trees[item];
        std::int64_t base = 0;
        int fileNumber = 0;
        for (std::size_t i = 0; i < tree.items.size(); ++i) {
            const bool file = tree.items[i].kind != FolderItem::Kind::Folder;
            units.push_back({item, i, file ? ++fileNumber : 0, base});
            if (file) base += tree.items[i].size;
        }
    }
    void ShowSending() {
        std::vector<std::string> names;
        for (const auto& [number, each] : lanes_)
            if (!each.name.empty()) names.push_back(each.name);
        if (names.empty()) return;
        std::string text = names.size() == 1 ? "Sending " : std::to_string(names.size()) + " files sending: ";
        for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
        host.Status(text);
    }

    struct LaneProgress {
        std::string name;
        std::int64_t at = 0;
        std::optional<double> rate;
    };
    std::map<int, LaneProgress> lanes_;
    std::int64_t doneBytes_ = 0;  // of the files over
    std::size_t next_ = 0;
    std::deque<std::unique_ptr<Upload>> handedOver_;
    std::set<std::size_t> openFolders_;
    std::vector<std::function<void(bool)>> folderWaiters_;
    bool questionOpen_ = false;
    std::deque<std::function<void(bool)>> turnWaiters_;
};

// The run's host as one connection speaks to it: with several connections,
// each log line carries the connection's number ("[2] > STOR b.jpg").
class LaneHost final : public RunHost {
public:
    LaneHost(RunHost& host, std::string prefix) : host_(host), prefix_(std::move(prefix)) {}

    void Log(const std::string& line) override { host_.Log(prefix_ + line); }
    void Progress(const RunProgress& progress) override { host_.Progress(progress); }
    void Status(const std::string& text) override { host_.Status(text); }
    void Tell(const std::string& failure) override { host_.Tell(failure); }
    void FileEnded(const FileEnding& ending) override { host_.FileEnded(ending); }
    void AskMakeDirectory(const std::string& shownPath, std::function<void(bool)> answer) override {
        host_.AskMakeDirectory(shownPath, std::move(answer));
    }
    void AskExistingFile(const ExistingFileQuestion& question,
                         std::function<void(ExistingFileAnswer)> answer) override {
        host_.AskExistingFile(question, std::move(answer));
    }
    void AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) override {
        host_.AskTryTheRest(failure, std::move(answer));
    }
    void AskTrust(const PeerIdentity& identity, std::function<void(bool)> answer) override {
        host_.AskTrust(identity, std::move(answer));
    }
    void AskPlainLogin(const std::string& server, std::function<void(bool)> answer) override {
        host_.AskPlainLogin(server, std::move(answer));
    }

private:
    RunHost& host_;
    std::string prefix_;
};

// One connection of the run: its own store, logged in as the first was,
// taking the run's work one unit at a time until none is left.
class Lane {
public:
    Lane(RunState& state, int number)
        : state_(state),
          inputs_(state.inputs),
          host_(state.host, state.several ? "[" + std::to_string(number) + "] " : std::string()),
          policy_(state.policy),
          rule_(state.rule),
          outcome_(state.outcome),
          cancelled_(state.cancelled),
          timesRefused_(state.timesRefused),
          listings_(state.listings),
          trees_(state.trees),
          number_(number),
          store_(inputs_.makeStore()) {
        store_->OnLog = [this](const std::string& line) { host_.Log(line); };
    }

    // The first connection logs in, and enters (or makes) the run's directory.
    Task<bool> LogIn() {
        const StoreOutcome login = co_await Connect();
        if (login.Succeeded()) co_return true;
        if (cancelled_ || login.origin == FailureOrigin::Cancelled) {
            outcome_.end = RunOutcome::End::Cancelled;
            co_return false;
        }
        outcome_.loginOrigin = login.origin;
        outcome_.loginIdentityRefused = login.identityRefused;
        EndUnconnected(WithReason("Cannot connect to " + ShownName(inputs_.serverName), login.text));
        co_return false;
    }

    // Sends the run's work; a later connection logs in first, and one the
    // server refuses is no failure: the others send its share.
    Task<void> Serve() {
        if (cancelled_) co_return;
        if (number_ > 1) {
            const StoreOutcome in = co_await LogInAgain();
            if (!in.Succeeded()) {
                if (!cancelled_) {
                    host_.Log(WithReason("Connection " + std::to_string(number_) + " is not used", in.text));
                    ++outcome_.refusedConnections;
                }
                store_->Abort();
                co_return;
            }
            ++outcome_.connections;
        }
        ++state_.serving;
        bool going = true;
        // A file handed over while this one settled its last is taken too;
        // one leaving hands its last over as well, unless no other takes
        // work any more: the files handed over are then its own again.
        do {
            going = co_await SendWork();
            going = going && co_await SettleEarlierFile();
            if (going && leaving_ && state_.serving == 1 && state_.AnyHandedOver()) leaving_ = false;
        } while (going && !leaving_ && state_.AnyHandedOver());
        --state_.serving;
        if (!going) state_.stopped = true;
    }

    // Logs out where the connection stands.
    Task<void> End(bool always) {
        if (always || store_->Connected()) co_await Await<StoreOutcome>([&](auto resume) { store_->End(resume); });
    }

    void Cancel() {
        if (store_) store_->Abort();
        if (endWait_) std::exchange(endWait_, {})();
    }

private:
    // Takes the run's work until none is left, the run stops (false) or
    // this connection leaves it.
    Task<bool> SendWork() {
        bool going = true;
        while (going && !leaving_) {
            if (std::unique_ptr<Upload> handed = state_.TakeHandedOver()) {
                going = co_await GoOnWith(std::move(handed));
                continue;
            }
            const WorkUnit* unit = state_.Take();
            if (!unit) break;
            if (unit->entry)
                going = co_await SendEntry(*unit);
            else
                going = co_await SendItem(*unit);
        }
        co_return going;
    }

    // ---- Waits.

    // The run's answers to a log-in's questions are taken by every later one.
    Task<StoreOutcome> Connect() {
        LoginQuestions questions;
        const std::shared_ptr<LoginMemory> memory = state_.login;
        questions.trust = [this, memory](const PeerIdentity& identity, std::function<void(bool)> answer) {
            if (memory->trusted.count(identity.fingerprint)) return answer(true);
            host_.AskTrust(identity, [memory, fingerprint = identity.fingerprint, answer](bool yes) {
                if (yes) memory->trusted.insert(fingerprint);
                answer(yes);
            });
        };
        questions.plainLogin = [this, memory](const std::string& server, std::function<void(bool)> answer) {
            if (memory->plainAgreed) return answer(true);
            host_.AskPlainLogin(server, [memory, answer](bool yes) {
                memory->plainAgreed = yes;
                answer(yes);
            });
        };
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->Connect(questions, resume); });
    }

    // A question to the host, in its turn; a cancel answers it with `onCancel`.
    template <typename T>
    Task<T> Ask(std::function<void(std::function<void(T)>)> ask, T onCancel) {
        co_await state_.TakeTurn();
        const T answer = co_await AskInTurn<T>(std::move(ask), onCancel);
        state_.GiveTurn();
        co_return answer;
    }
    // The same, with the turn taken.
    template <typename T>
    Task<T> AskInTurn(std::function<void(std::function<void(T)>)> ask, T onCancel) {
        if (cancelled_) co_return onCancel;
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

    // With one connection the status names the file; with several, the
    // run's files in flight.
    void SendingStatus(const std::string& text) {
        if (!state_.several) host_.Status(text);
    }

    void EndUnconnected(const std::string& failure) {
        outcome_.end = RunOutcome::End::NotConnected;
        outcome_.failure = failure;
        host_.Log(failure);
        host_.Tell(failure);
        store_->Abort();
    }

public:
    // The run's directory, made where the user agrees; every CWD of the run
    // sends these same bytes.
    Task<bool> EnterRunDirectory() {
        const std::string& directory = inputs_.remoteDirectory;
        if (directory.empty()) co_return true;
        StoreOutcome entered = co_await ChangeDirectory(directory);
        if (entered.Succeeded()) co_return true;
        const std::string cannot = WithReason("Cannot change directory to " + ShownName(directory), entered.text);
        host_.Log(cannot);
        const bool make =
            co_await Ask<bool>([&](auto answer) { host_.AskMakeDirectory(ShownName(directory), answer); }, false);
        if (!make) {
            EndWithoutDirectory(cannot, false);
            co_return false;
        }
        const StoreOutcome made =
            co_await Await<StoreOutcome>([&](auto resume) { store_->MakeDirectory(directory, resume); });
        if (!made.Succeeded()) {
            host_.Log(WithReason("Cannot create directory " + ShownName(directory), made.text));
            EndWithoutDirectory(WithReason("Cannot create directory " + ShownName(directory), made.text), false);
            co_return false;
        }
        entered = co_await ChangeDirectory(directory);
        if (entered.Succeeded()) co_return true;
        // No file may go to the log-in directory instead.
        const std::string cannotEnter = WithReason("Cannot change directory to " + ShownName(directory), entered.text);
        host_.Log(cannotEnter);
        EndWithoutDirectory(cannotEnter, true);
        co_return false;
    }

private:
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
        again.text = WithReason("Cannot change directory to " + ShownName(inputs_.remoteDirectory), again.text);
        co_return again;
    }

    // Every file the run is to send, folders walked once here, so that a

    // An item of the list: passed over, a file sent, or a folder's passed
    // over entries told (its entries are units of their own).
    Task<bool> SendItem(const WorkUnit& unit) {
        const RunItem& item = inputs_.items[unit.item];
        const std::string shown = item.shownName.empty() ? ShownName(LastPathPart(item.localPath)) : item.shownName;
        if (!item.rejection.empty()) {
            outcome_.PassedOver(shown, item.rejection);
            host_.Log("Passed over " + ShownName(item.localPath) + ": " + item.rejection);
            co_return true;
        }
        if (trees_[unit.item]) {
            PassOver(*trees_[unit.item]);
            co_return true;
        }
        FileToSend file{item.localPath, LastPathPart(item.localPath), shown, item.ascii,
                        std::max<std::int64_t>(LocalFileSize(item.localPath), 0)};
        SendingStatus("Sending " + shown);
        itemBase_ = 0;
        itemBytes_ = file.size;
        co_return co_await SendCounted(file, unit.last, 1, 1);
    }

    void PassOver(const FolderTree& tree) {
        // Named as the tree's own items are: from the folder's name on.
        const std::string parent =
            tree.items.empty() ? std::string()
                               : tree.items.front().localPath.substr(
                                     0, tree.items.front().localPath.size() - tree.items.front().remotePath.size());
        for (const transfer::PassedOver& passed : tree.passedOver) {
            const bool inside = !parent.empty() && passed.localPath.rfind(parent, 0) == 0;
            outcome_.PassedOver(ShownName(inside ? passed.localPath.substr(parent.size()) : passed.localPath),
                                passed.reason);
            host_.Log("Passed over " + ShownName(passed.localPath) + ": " + passed.reason);
        }
    }

    // A folder's entry, once the folders before it are made: a folder made,
    // or a file sent; nothing below a folder the server refused.
    Task<bool> SendEntry(const WorkUnit& unit) {
        const std::size_t index = state_.IndexOf(unit);
        if (co_await state_.FoldersBefore(index) && (state_.stopped || cancelled_)) co_return true;
        const FolderTree& tree = *trees_[unit.item];
        const FolderItem& entry = tree.items[*unit.entry];
        std::vector<std::string>& notMade = state_.notMade[unit.item];
        const bool refusedAbove = InsideAny(entry.remotePath, notMade);
        if (entry.kind == FolderItem::Kind::Folder) {
            bool going = true;
            if (!refusedAbove) going = co_await MakeFolder(entry.remotePath, unit.last, notMade);
            state_.FolderDone(index);
            co_return going;
        }
        if (refusedAbove) co_return true;
        itemBase_ = unit.base;
        itemBytes_ = tree.totalBytes;
        SendingStatus("Sending " + ShownName(entry.remotePath) + ", file " + std::to_string(unit.fileNumber) + " of " +
                      std::to_string(tree.fileCount));
        FileToSend file{entry.localPath, entry.remotePath, ShownName(entry.remotePath),
                        inputs_.options.AsciiByExtension(entry.remotePath), entry.size};
        co_return co_await SendCounted(file, unit.last, unit.fileNumber, tree.fileCount);
    }

    Task<bool> MakeFolder(const std::string& remotePath, bool last, std::vector<std::string>& notMade) {
        // A refused MKD asks the user: the file before is settled first.
        if (!co_await SettleEarlierFile()) co_return false;
        bool made = false;
        if (!co_await MakeRemoteFolder(remotePath, last, made)) co_return false;
        if (!made) notMade.push_back(remotePath);
        co_return true;
    }

    Task<bool> SendCounted(const FileToSend& file, bool last, int number, int count) {
        const bool going = co_await SendFile(file, last, number, count);
        state_.FileOver(number_, std::exchange(handedOver_, false) ? 0 : file.size);
        co_return going;
    }

    // A file another connection handed over when it left the run: on from
    // where the server's copy is, on this connection.
    Task<bool> GoOnWith(std::unique_ptr<Upload> upload) {
        if (!co_await SettleEarlierFile()) co_return false;
        itemBase_ = upload->itemBase;
        itemBytes_ = upload->itemBytes;
        currentNumber_ = upload->number;
        currentCount_ = upload->count;
        upload->handedOver = false;
        const bool counted = upload->bytesCounted;
        const std::int64_t size = upload->file.size;
        co_await NextStart(*upload);
        const bool going = co_await SendUpload(std::move(upload));
        state_.FileOver(number_, std::exchange(handedOver_, false) || counted ? 0 : size);
        co_return going;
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
        outcome_.Failed(ShownName(remotePath), "cannot create the folder: " + mkd.text);
        co_return co_await GoOnAfter(WithReason("Cannot create directory " + ShownName(remotePath), mkd.text), last);
    }

    // A file: what the server holds where the rule needs it, the upload and
    // its counting. False when the run stops here. A file's size check may
    // go with one of the next file's commands; the last file of the run
    // waits for its own.
    Task<bool> SendFile(const FileToSend& file, bool last, int number, int count) {
        // The look-up, and a question about the server's copy, come after
        // the file before is settled.
        const EarlierRun earlier = Observer().Before(Observed(file));
        if (earlier == EarlierRun::Confirmed) co_return SentBefore(file);
        if ((rule_.NeedsServerCopy() || earlier == EarlierRun::Continue) && !co_await SettleEarlierFile())
            co_return false;
        std::optional<std::int64_t> from = co_await StartOf(file, earlier);
        if (cancelled_) co_return false;
        if (!from) {
            Observer().Skipped(Observed(file));
            std::string why = std::exchange(skipReason_, {});
            if (why.empty()) why = "it exists on the server";
            host_.Log("Skipped " + file.shownName + ": " + why);
            host_.FileEnded(EndingOf(FileEnding::Fate::Skipped, file, {}, why));
            host_.Status("Skipped " + file.shownName);
            outcome_.Skipped(file.shownName);
            co_return true;
        }
        currentNumber_ = number;
        currentCount_ = count;
        auto upload = std::make_unique<Upload>(file, store_->Features(), *from, inputs_.options.temporaryNames);
        upload->last = last;
        upload->number = number;
        upload->count = count;
        upload->itemBase = itemBase_;
        upload->itemBytes = itemBytes_;
        co_return co_await SendUpload(std::move(upload));
    }

    // The upload's tries and its end; false when the run stops there.
    Task<bool> SendUpload(std::unique_ptr<Upload> upload) {
        // The rename must see the check's verdict first.
        const Tried tried = co_await Tries(*upload, !upload->last && !inputs_.options.temporaryNames);
        rate_.Stop();
        switch (tried.ending) {
            case Ending::Stopped: co_return false;
            case Ending::Unproven: earlierFile_ = std::move(upload); co_return true;
            case Ending::HandedOver:
                handedOver_ = true;
                state_.HandOver(std::move(upload));
                co_return true;
            case Ending::Sent:
            case Ending::Failed: break;
        }
        co_return co_await Counted(*upload, tried, upload->last);
    }

    // A file's end: counted as sent, or told as failed; false when the run
    // stops there.
    Task<bool> Counted(const Upload& upload, const Tried& tried, bool last) {
        if (tried.ending == Ending::Sent) {
            ++outcome_.sent;
            outcome_.sentPaths.push_back(upload.file.remoteName);
            Observer().Sent(Observed(upload.file), ConfirmationOf(upload));
            host_.FileEnded(EndingOf(FileEnding::Fate::Sent, upload.file, ConfirmationOf(upload), {}));
            if (inputs_.options.keepTimes) co_await KeepModifyTime(upload.file);
            co_return true;
        }
        if (cancelled_ || tried.failure.origin == FailureOrigin::Cancelled) co_return false;
        // The local file's own trouble says more than the store's line about it.
        const std::string localProblem = LocalFileProblem(upload.file.localPath);
        const std::string reason = localProblem.empty() ? tried.failure.text : localProblem;
        outcome_.Failed(upload.file.shownName, reason);
        Observer().Failed(Observed(upload.file), reason);
        host_.FileEnded(EndingOf(FileEnding::Fate::Failed, upload.file, {}, reason));
        co_return co_await GoOnAfter(WithReason("Cannot send " + upload.file.shownName + " to remote host", reason),
                                     last);
    }

    // The file whose size check went ahead with the next one's commands:
    // settled and counted; false when the run stops there.
    Task<bool> SettleEarlierFile() {
        if (!earlierFile_) co_return true;
        std::unique_ptr<Upload> upload = std::move(earlierFile_);
        const Tried tried = co_await Settle(*upload);
        if (tried.ending == Ending::HandedOver) {
            // Its bytes were counted when it went unproven.
            upload->bytesCounted = true;
            state_.HandOver(std::move(upload));
            co_return true;
        }
        co_return co_await Counted(*upload, tried, false);
    }

    // With more to send and the connection open, the host decides; otherwise
    // the run ends here, told why.
    Task<bool> GoOnAfter(const std::string& failure, bool last) {
        const std::string sentence = WithoutFullStop(failure);
        host_.Log(sentence);
        if (!last && store_->Connected() && !state_.stopped) {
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

    // ---- What an earlier run of these files left (the journal).

    RunObserver& Observer() {
        static RunObserver nobody;
        return inputs_.observer ? *inputs_.observer : nobody;
    }

    static ObservedFile Observed(const FileToSend& file) { return {file.localPath, file.remoteName, file.ascii}; }

    static FileEnding EndingOf(FileEnding::Fate fate, const FileToSend& file, Confirmation confirmation,
                               std::string reason) {
        return {fate, file.shownName, file.localPath, file.remoteName, std::move(confirmation), std::move(reason)};
    }

    static Confirmation ConfirmationOf(const Upload& upload) {
        const DeliveryCheck::Proof proof = upload.check.Proven();
        return {upload.file.size, proof != DeliveryCheck::Proof::None,
                proof == DeliveryCheck::Proof::Hash ? upload.check.Algorithm() : std::string()};
    }

    bool SentBefore(const FileToSend& file) {
        ++outcome_.sent;
        outcome_.sentPaths.push_back(file.remoteName);
        host_.Log(file.shownName + ": sent and confirmed before, not sent again");
        return true;
    }

    // Where the put begins: as an earlier run left the file, else by the rule.
    Task<std::optional<std::int64_t>> StartOf(const FileToSend& file, EarlierRun earlier) {
        if (earlier == EarlierRun::Whole) co_return 0;
        if (earlier == EarlierRun::Continue) {
            // Named, not a temporary: it must live across the wait.
            const std::string storeName =
                inputs_.options.temporaryNames ? TemporaryName(file.remoteName) : file.remoteName;
            co_return co_await ResumePoint(file, storeName);
        }
        if (inputs_.options.existing == ExistingFiles::ReplaceChanged) co_return co_await StartIfChanged(file);
        co_return co_await StoreStartOf(file);
    }

    // "Replace it when different": 0 to send it whole, nothing (skipReason_
    // saying why) when the server's copy is the file.
    Task<std::optional<std::int64_t>> StartIfChanged(const FileToSend& file) {
        const StatResult stat = co_await ListedOrStat(file);
        if (!stat.first.Succeeded()) {
            host_.Log(file.shownName + ": sent whole, the server did not say whether it has it (" + stat.first.text +
                      ")");
            co_return 0;
        }
        if (!stat.second || stat.second->directory) co_return 0;
        Difference found = CompareByStat(*stat.second, file.localPath, file.ascii);
        if (found.verdict == Difference::Verdict::Unknown) found = co_await CompareHashes(file);
        if (found.verdict == Difference::Verdict::Same) {
            skipReason_ = found.reason;
            co_return std::nullopt;
        }
        host_.Log(file.shownName + ": replaced, " + found.reason);
        co_return 0;
    }

    // The server's copy as its folder's listing shows it, where the store
    // lists; else, for a name the listing lacks, and while another
    // connection lists its folder, as Stat says.
    Task<StatResult> ListedOrStat(const FileToSend& file) {
        if (store_->Features().listing) {
            const std::string folder = FolderListings::FolderOf(file.remoteName);
            if (!listings_.Asked(folder)) {
                listings_.Begin(folder);
                const ListResult listed = co_await Await<ListResult>([&](auto resume) {
                    store_->List(folder, [resume](const StoreOutcome& outcome,
                                                  const std::optional<std::vector<ListedEntry>>& entries) {
                        resume({outcome, entries});
                    });
                });
                listings_.Keep(folder, listed.first.Succeeded() ? listed.second : std::nullopt);
            }
            if (std::optional<RemoteFileInfo> copy = listings_.Find(file.remoteName))
                co_return StatResult{StoreOutcome::Success(), std::move(copy)};
        }
        co_return co_await Stat(file.remoteName);
    }

    // What the server holds under `name`.
    Task<StatResult> Stat(const std::string& name) {
        co_return co_await Await<StatResult>([&](auto resume) {
            store_->Stat(name, [resume](const StoreOutcome& outcome, const std::optional<RemoteFileInfo>& info) {
                resume({outcome, info});
            });
        });
    }

    // Where the times cannot tell: the server's hash of its copy against the file's.
    Task<Difference> CompareHashes(const FileToSend& file) {
        const HashComparison compared =
            co_await Await<HashComparison>([&](auto resume) { transfer::CompareHashes(*store_, file, resume); });
        co_return compared.found;
    }

    // "Keep the files' modification times": the local one set on the
    // server's copy; a server that cannot is told of once and asked no more.
    Task<void> KeepModifyTime(const FileToSend& file) {
        if (timesRefused_ || !store_->Connected()) co_return;
        const std::int64_t modified = LocalModifyTime(file.localPath);
        if (modified < 0) co_return;
        const StoreOutcome set = co_await Await<StoreOutcome>(
            [&](auto resume) { store_->SetModifyTime(file.remoteName, modified, resume); });
        if (set.Succeeded()) co_return;
        if (set.origin == FailureOrigin::Server) {
            timesRefused_ = true;
            host_.Log("The server keeps no modification times (" + set.text + "): files have the time they were sent");
        } else {
            host_.Log(WithReason(file.shownName + ": its modification time was not kept", set.text));
        }
    }

    // Where the put begins by what the server holds and the rule; nothing
    // when the file is skipped.
    Task<std::optional<std::int64_t>> StoreStartOf(const FileToSend& file) {
        if (!rule_.NeedsServerCopy()) co_return 0;
        const StatResult stat = co_await Stat(file.remoteName);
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
            // Another connection's answer "for the rest" may make it no question.
            co_await state_.TakeTurn();
            ExistingFileQuestion question;
            question.shownName = file.shownName;
            question.localPath = file.localPath;
            question.localSize = file.size;
            question.serverSize = stat.second->size;
            question.serverModifyTimeUtc = stat.second->modifyTimeUtc;
            question.resumable = resumable;
            if (rule_.Asks(stat.second))
                answer = co_await AskInTurn<ExistingFileAnswer>(
                    [&](auto reply) { host_.AskExistingFile(question, reply); }, ExistingFileAnswer{});
            state_.GiveTurn();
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
            if (!co_await Recover(upload, tried)) co_return Tried{EndingOf(upload), tried};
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
        if (!co_await Recover(upload, judged)) co_return Tried{EndingOf(upload), judged};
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
        Observer().Sending(Observed(file), from);
        state_.Sending(number_, file.shownName);
        rate_.Start(file.size, from, clock_.elapsed());
        lastSampleMs_ = clock_.elapsed();
        PutRequest put;
        put.localPath = file.localPath;
        put.remoteName = storeName;
        put.from = from;
        put.ascii = file.ascii && store_->Features().asciiMode;
        if (!check.Algorithm().empty())
            put.bytesRead = [&check](const char* data, std::size_t size) { check.BytesRead(data, size); };
        // Made once: the observer hears of every chunk.
        put.progress = [this, &file, from, observed = Observed(file)](std::int64_t sent) {
            Progressed(file, observed, from + sent);
        };
        co_return co_await Await<StoreOutcome>([&](auto resume) { store_->Put(put, resume); });
    }

    void Progressed(const FileToSend& file, const ObservedFile& observed, std::int64_t at) {
        Observer().Progressed(observed, at);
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
        state_.Progressed(number_, at, progress.bytesPerSecond, progress);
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
    // when the file fails for good, or goes to another connection
    // (handedOver). A new connection that fails is a failed try of its own,
    // but one the server refuses while other connections of the run send
    // (its limit of connections at once) leaves the run instead, and its
    // file is no failed try.
    Task<bool> Recover(Upload& upload, StoreOutcome& failure) {
        const FileToSend& file = upload.file;
        int& failed = upload.failed;
        if (leaving_) {
            upload.handedOver = !cancelled_;
            co_return false;
        }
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
            if (OthersSendFor(again)) {
                --failed;
                Leave(again, file);
                upload.handedOver = true;
                co_return false;
            }
            failure = again;
        }
    }

    static Ending EndingOf(const Upload& upload) { return upload.handedOver ? Ending::HandedOver : Ending::Failed; }

    // A new log-in refused for the server's limit of connections at once
    // (421) while another connection of the run takes work.
    bool OthersSendFor(const StoreOutcome& refused) const {
        return state_.several && !cancelled_ && refused.serverCode == 421 && state_.serving > 1;
    }

    // This connection sends no more: counted as refused, so that the run's
    // connections are those the server took.
    void Leave(const StoreOutcome& refused, const FileToSend& file) {
        leaving_ = true;
        --outcome_.connections;
        ++outcome_.refusedConnections;
        store_->Abort();
        host_.Log(WithoutFullStop(
                      WithReason("Connection " + std::to_string(number_) + " is not used any more", refused.text)) +
                  "; " + file.shownName + " goes on another connection");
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

    RunState& state_;
    const RunInputs& inputs_;
    LaneHost host_;
    const RetryPolicy& policy_;
    ExistingFileRule& rule_;
    RunOutcome& outcome_;
    const bool& cancelled_;
    bool& timesRefused_;
    FolderListings& listings_;
    const std::vector<std::shared_ptr<const FolderTree>>& trees_;
    const int number_;  // 1-based
    std::unique_ptr<RemoteStore> store_;
    // A file sent whose size check went with one of the next one's commands.
    std::unique_ptr<Upload> earlierFile_;
    // The server refused this connection's new log-in while others sent.
    bool leaving_ = false;
    bool handedOver_ = false;  // the file just ended went to another connection
    // Why the file being looked at is passed over, where the rule says more than that it exists.
    std::string skipReason_;
    // The item being sent: the bytes of its files sent before the current
    // one, and all of them.
    std::int64_t itemBase_ = 0;
    std::int64_t itemBytes_ = 0;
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

class UploadRun::Body {
public:
    Body(RunInputs inputs, RunHost& host, UploadRun& owner) : state_(std::move(inputs), host), owner_(owner) {}

    ~Body() {
        // The frames first: their waits close, then the stores go quietly.
        task_ = std::nullopt;
        laneTasks_.clear();
        lanes_.clear();
    }

    void Start() {
        if (task_) return;
        task_.emplace(Run());
        task_->Begin([this] {
            // Told from the event loop, so the host may destroy the run in it.
            QTimer::singleShot(0, &state_.context, [this] {
                running_ = false;
                if (state_.inputs.observer) state_.inputs.observer->Ended(state_.outcome);
                if (owner_.Finished) owner_.Finished(state_.outcome);
            });
        });
    }

    void Cancel() {
        if (!running_ || state_.cancelled) return;
        state_.cancelled = true;
        for (const auto& lane : lanes_) lane->Cancel();
    }

    bool Running() const { return running_; }

private:
    Task<void> Run() {
        running_ = true;
        state_.Plan();
        // No more log-ins than files to send.
        const int connections = std::clamp(state_.inputs.options.connections, 1, std::max(1, state_.fileCount));
        state_.several = connections > 1;
        lanes_.push_back(std::make_unique<Lane>(state_, 1));
        Lane& first = *lanes_.front();
        if (co_await first.LogIn() && co_await first.EnterRunDirectory()) {
            for (int number = 2; number <= connections; ++number)
                lanes_.push_back(std::make_unique<Lane>(state_, number));
            co_await AllLanes();
        } else {
            state_.stopped = true;
        }
        RunOutcome& outcome = state_.outcome;
        if (state_.cancelled) {
            outcome.end = RunOutcome::End::Cancelled;
            state_.host.Status("File transfer aborted");
        }
        if (state_.stopped || state_.cancelled) co_return;
        state_.host.Status(outcome.StatusText());
        for (const auto& lane : lanes_) co_await lane->End(lane == lanes_.front());
    }

    // Every connection serves until the work is done; one alone is simply awaited.
    Task<void> AllLanes() {
        if (lanes_.size() == 1) co_return co_await lanes_.front()->Serve();
        co_await Await<bool>([&](auto resume) {
            pending_ = lanes_.size();
            for (const auto& lane : lanes_) {
                laneTasks_.push_back(lane->Serve());
                laneTasks_.back().Begin([this, resume] {
                    // From the event loop: the lane's frame is not ended inside itself.
                    QTimer::singleShot(0, &state_.context, [this, resume] {
                        if (--pending_ == 0) resume(true);
                    });
                });
            }
        });
    }

    RunState state_;
    UploadRun& owner_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<Task<void>> laneTasks_;
    std::size_t pending_ = 0;  // lanes still serving
    std::optional<Task<void>> task_;
    bool running_ = false;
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
