/*
 * Turns the journals of stopped upload runs into summaries for the user and into runs that can
 * start again. Listing only reads what the scan found; finishing first claims a journal, then
 * rebuilds the run's inputs from it and starts an upload run that reports back to the same
 * recorder. The ResumedRun owns that recorder and the run's inputs hold only a bare pointer to it,
 * so it has to outlive the run.
 */
#include "transfer/journal_resume.h"

#include <QDateTime>
#include <QFile>

#include <utility>

namespace transfer {
namespace {

using State = JournalEntry::State;

std::string LocalTime(std::int64_t utc) {
    // Qt formats month names in English whatever the locale.
    return QDateTime::fromSecsSinceEpoch(utc).toLocalTime().toString("d MMM yyyy HH:mm").toStdString();
}

std::string Files(int count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

StoppedRun Summary(const FoundJournal& found) {
    const RunJournal& journal = found.journal;
    StoppedRun run;
    run.path = found.path;
    run.destinationName = journal.destinationName;
    run.files = static_cast<int>(journal.files.size());
    // Skipped files count as sent and files in any other state as left: of 412 files with 30
    // confirmed and 7 skipped, 37 are sent and 375 left.
    run.sent = journal.Count(State::Confirmed) + journal.Count(State::Skipped);
    run.left = run.files - run.sent;
    run.stoppedUtc = journal.updatedUtc;
    return run;
}

}  // namespace

std::vector<StoppedRun> StoppedRuns(const std::string& folder, std::vector<std::string>& setAside) {
    JournalScan scan = ScanJournals(folder);
    // Appended, so messages the caller already holds stay.
    setAside.insert(setAside.end(), scan.setAside.begin(), scan.setAside.end());
    std::vector<StoppedRun> runs;
    for (const FoundJournal& found : scan.journals)
        if (!found.inUse) runs.push_back(Summary(found));
    return runs;
}

std::string FinishQuestion(const StoppedRun& run) {
    return "An upload of " + Files(run.files) + " to " + run.destinationName + " stopped on " +
           LocalTime(run.stoppedUtc) + ": " + std::to_string(run.sent) + " sent, " + std::to_string(run.left) +
           " left. Finish it now?";
}

std::string StoppedRunLine(const StoppedRun& run) {
    return LocalTime(run.stoppedUtc) + "  " + run.destinationName + "  " + std::to_string(run.sent) + " sent, " +
           std::to_string(run.left) + " left  " + run.path;
}

std::unique_ptr<ResumedRun> ResumedRun::Claim(const std::string& path, std::string& problem) {
    // Claimed before it is read, so the text parsed below belongs to a journal this process
    // already holds.
    std::optional<JournalFile> file = JournalFile::Claim(path, problem);
    if (!file) return nullptr;
    QFile text(QString::fromStdString(path));
    if (!text.open(QIODevice::ReadOnly)) {
        problem = "Cannot read " + path + ": " + text.errorString().toStdString();
        return nullptr;
    }
    JournalRead read = ReadJournal(text.readAll());
    if (!read.journal) {
        problem = "The journal " + path + " cannot be read (" + read.problem + ")";
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<ResumedRun>(
        new ResumedRun(JournalRecorder::ForEarlierRun(std::move(*file), std::move(*read.journal))));
}

RunInputs ResumedRun::Inputs() {
    const RunJournal& journal = Journal();
    RunInputs inputs;
    inputs.destinationName = journal.destinationName;
    inputs.serverName = journal.serverName;
    inputs.remoteDirectory = journal.remoteDirectory;
    inputs.items = journal.items;
    inputs.options.existing = journal.existing;
    inputs.options.temporaryNames = journal.temporaryNames;
    inputs.options.keepTimes = journal.keepTimes;
    inputs.options.asciiExtensions = journal.asciiExtensions;
    // The recorder lives on the heap, so this pointer stays good when the ResumedRun's owner is
    // moved, as FinishNewest does on returning.
    inputs.observer = recorder_.get();
    return inputs;
}

std::unique_ptr<ResumedRun> ResumedRun::ClaimNewest(const std::string& folder, std::vector<std::string>& setAside,
                                                    std::string& problem) {
    // Stands when no run is listed; a failed Claim replaces it, so with several failures the last
    // one tried is reported. It means something only when null is returned.
    problem = "No upload to finish";
    // Another process may take a journal between the listing and the claim; the loop then goes on
    // to the next run.
    for (const StoppedRun& stopped : StoppedRuns(folder, setAside))
        if (std::unique_ptr<ResumedRun> resumed = Claim(stopped.path, problem)) return resumed;
    return nullptr;
}

std::optional<FinishingRun> FinishNewest(const std::string& folder, RunHost& host, const StoreFor& storeFor,
                                         std::function<void(const RunOutcome&)> finished,
                                         std::vector<std::string>& setAside, std::string& problem) {
    FinishingRun finishing;
    finishing.resumed = ResumedRun::ClaimNewest(folder, setAside, problem);
    if (!finishing.resumed) return std::nullopt;
    RunInputs inputs = finishing.resumed->Inputs();
    inputs.makeStore = storeFor(finishing.resumed->Journal(), problem);
    if (!inputs.makeStore) return std::nullopt;
    finishing.run = std::make_unique<UploadRun>(std::move(inputs), host);
    // Set before Start, so the handler is in place however soon the run ends.
    finishing.run->Finished = std::move(finished);
    finishing.run->Start();
    return finishing;
}

void ResumedRun::Forget() {
    recorder_->Forget();
}

}  // namespace transfer
