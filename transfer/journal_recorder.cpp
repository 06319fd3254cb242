/*
 * Follows a run's events and keeps its journal on disk up to date. A recorder starts from a new or
 * an earlier journal, lists the files of its items and writes at once. From then on Sending,
 * Progressed, Sent, Skipped and Failed change the entries in memory, and a single-shot timer
 * gathers those changes into one write. Before answers from what an earlier run recorded and must
 * be asked before Sending, which overwrites that record. Ended or Forget closes the recording by
 * removing the journal or, after an incomplete run, writing it a last time.
 */
#include "transfer/journal_recorder.h"

#include "transfer/folder_tree.h"

#include <QDateTime>

#include <sys/stat.h>

#include <utility>

namespace transfer {
namespace {

using State = JournalEntry::State;

// Size -1 means the file could not be examined.
struct LocalStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
};

LocalStamp StampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007. The cast comes
    // before the multiplication so that it is done in 64 bits.
    return {status.st_size, static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void Stamp(JournalEntry& entry) {
    const LocalStamp stamp = StampOf(entry.localPath);
    entry.localSize = stamp.size;
    entry.localModifiedNs = stamp.modifiedNs;
}

bool Unchanged(const JournalEntry& entry) {
    const LocalStamp now = StampOf(entry.localPath);
    // A file missing both then and now would compare equal (-1 and 0 on both sides), so the size
    // must also be a real one.
    return now.size >= 0 && now.size == entry.localSize && now.modifiedNs == entry.localModifiedNs;
}

std::int64_t NowUtc() {
    return QDateTime::currentSecsSinceEpoch();
}

}  // namespace

std::unique_ptr<JournalRecorder> JournalRecorder::ForNewRun(const RunInputs& inputs, const std::string& folder,
                                                            std::string& problem) {
    // The lock comes first; without it there is nothing to record into, and the caller gets null
    // with `problem` set.
    std::optional<JournalFile> file = JournalFile::Create(folder, problem);
    if (!file) return nullptr;
    RunJournal journal;
    journal.destinationName = inputs.destinationName;
    journal.serverName = inputs.serverName;
    journal.remoteDirectory = inputs.remoteDirectory;
    journal.items = inputs.items;
    journal.existing = inputs.options.existing;
    journal.temporaryNames = inputs.options.temporaryNames;
    journal.keepTimes = inputs.options.keepTimes;
    journal.asciiExtensions = inputs.options.asciiExtensions;
    journal.startedUtc = NowUtc();
    return std::unique_ptr<JournalRecorder>(new JournalRecorder(std::move(*file), std::move(journal)));
}

// The earlier states and start time are kept. ListItems then adds only files the journal does not
// know yet.
std::unique_ptr<JournalRecorder> JournalRecorder::ForEarlierRun(JournalFile file, RunJournal earlier) {
    return std::unique_ptr<JournalRecorder>(new JournalRecorder(std::move(file), std::move(earlier)));
}

// Named as the run names them: a file by its last part, a folder's files by
// their path from the folder's name on.
void JournalRecorder::ListItems() {
    for (const RunItem& item : journal_.items) {
        // Rejected items, and those that cannot be examined, get no file entry but stay in the
        // journal's items, where a later start can look at them again.
        if (!item.rejection.empty()) continue;
        struct stat status {};
        if (::stat(item.localPath.c_str(), &status) != 0) continue;
        if (!S_ISDIR(status.st_mode)) {
            // Called for its side effect: it adds a waiting entry when there is none and leaves an
            // existing one, with its state, as it is.
            EntryOf({item.localPath, LastPathPart(item.localPath), item.ascii});
            continue;
        }
        // The host's walk where it made one.
        const FolderTree walked = item.tree ? FolderTree{} : WalkFolder(item.localPath);
        // Entries that are not plain files are passed over. The ascii flag given here is
        // provisional; Sending sets the real one.
        for (const FolderItem& entry : (item.tree ? *item.tree : walked).items)
            if (entry.kind == FolderItem::Kind::File) EntryOf({entry.localPath, entry.remotePath, false});
    }
}

JournalRecorder::JournalRecorder(JournalFile file, RunJournal journal)
    : file_(std::move(file)), journal_(std::move(journal)) {
    // The timer is started only while idle, so the first change fixes the time of the next write
    // and a steady stream of chunks cannot put it off.
    timer_.setSingleShot(true);
    timer_.setInterval(kInterval);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { WriteNow(); });
    // Listing comes before the first write, so the journal names the files still to send even if
    // the process dies before the first transfer.
    ListItems();
    WriteNow();
}

// Finds the file's entry or adds a waiting one with the local file's present stamp. The reference
// is good only until the next entry is added. A found entry is not stamped again.
JournalEntry& JournalRecorder::EntryOf(const ObservedFile& file) {
    if (JournalEntry* entry = journal_.Find(file.localPath, file.remoteName)) return *entry;
    inFlight_ = nullptr;  // the vector may move
    JournalEntry& entry = journal_.files.emplace_back();
    entry.localPath = file.localPath;
    entry.remoteName = file.remoteName;
    entry.ascii = file.ascii;
    Stamp(entry);
    return entry;
}

EarlierRun JournalRecorder::Before(const ObservedFile& file) {
    const JournalEntry* entry = journal_.Find(file.localPath, file.remoteName);
    if (!entry) return EarlierRun::Unknown;
    // Compared with the stamp in the journal, from when the run last came to the file.
    const bool unchanged = Unchanged(*entry);
    switch (entry->state) {
        case State::Confirmed: return unchanged ? EarlierRun::Confirmed : EarlierRun::Unknown;
        // A half-sent file can be continued only if it is still the same; otherwise the bytes on
        // the server belong to older contents and it has to go whole.
        case State::InFlight: return unchanged ? EarlierRun::Continue : EarlierRun::Whole;
        case State::Waiting:
        case State::Skipped:
        case State::Failed: break;
    }
    return EarlierRun::Unknown;
}

void JournalRecorder::Sending(const ObservedFile& file, std::int64_t from) {
    JournalEntry& entry = EntryOf(file);
    // Stamped anew, because the file may have changed since it was listed and the offsets recorded
    // from here on refer to its present contents.
    Stamp(entry);
    entry.ascii = file.ascii;
    entry.state = State::InFlight;
    // Starts at the offset: when continuing from 4096 the entry says 4096, not 0. Progressed later
    // replaces this value and does not add to it.
    entry.sentBytes = from;
    inFlight_ = &entry;
    Changed();
}

void JournalRecorder::Progressed(std::int64_t sent) {
    // Progress with no file in flight is ignored, also when the lookup in the overload below finds
    // no entry.
    if (!inFlight_) return;
    inFlight_->sentBytes = sent;
    if (!timer_.isActive()) timer_.start();
}

void JournalRecorder::Progressed(const ObservedFile& file, std::int64_t sent) {
    // Looked up only when another file's chunk came in between.
    if (!inFlight_ || inFlight_->localPath != file.localPath || inFlight_->remoteName != file.remoteName)
        inFlight_ = journal_.Find(file.localPath, file.remoteName);
    Progressed(sent);
}

void JournalRecorder::Sent(const ObservedFile& file, const Confirmation& confirmed) {
    JournalEntry& entry = EntryOf(file);
    // The stamp stays the one taken by Sending, so a file edited during its transfer counts as
    // changed when a later run asks Before.
    entry.state = State::Confirmed;
    entry.confirmed = confirmed;
    inFlight_ = nullptr;
    Changed();
}

void JournalRecorder::Skipped(const ObservedFile& file) {
    EntryOf(file).state = State::Skipped;
    inFlight_ = nullptr;
    Changed();
}

void JournalRecorder::Failed(const ObservedFile& file, const std::string& reason) {
    JournalEntry& entry = EntryOf(file);
    entry.state = State::Failed;
    entry.reason = reason;
    inFlight_ = nullptr;
    Changed();
}

void JournalRecorder::Ended(const RunOutcome& outcome) {
    // The timer must be stopped before Remove, because a late tick would write the journal to disk
    // again after its lock is gone. `ended_` keeps Changed from starting it once more.
    timer_.stop();
    ended_ = true;
    // A file gone from a folder since the earlier run stays waiting: the run's outcome decides.
    if (outcome.EverythingSent())
        file_.Remove();
    else
        WriteNow();
}

// Removes the journal whatever became of the files, so the run can no longer be continued from it.
void JournalRecorder::Forget() {
    timer_.stop();
    ended_ = true;
    file_.Remove();
}

void JournalRecorder::Changed() {
    if (!ended_ && !timer_.isActive()) timer_.start();
}

void JournalRecorder::WriteNow() {
    journal_.updatedUtc = NowUtc();
    std::string problem;
    // Counts attempts, including those that fail.
    ++writes_;
    // Only the first failure is told, so a full disk does not bring a message with each write.
    // Later writes are still tried and may succeed.
    if (file_.Write(journal_, problem) || told_) return;
    told_ = true;
    if (OnProblem) OnProblem(problem);
}

}  // namespace transfer
