#include "app/window_journal.h"

#include <iterator>
#include <utility>

namespace app {

void WindowJournal::Finish(std::vector<std::unique_ptr<transfer::ResumedRun>> runs) {
    waiting_.assign(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
    FinishNext();
}

const transfer::ResumedRun* WindowJournal::FinishNext() {
    if (resumed_ || waiting_.empty()) return nullptr;
    resumed_ = std::move(waiting_.front());
    waiting_.pop_front();
    return resumed_.get();
}

void WindowJournal::Attach(transfer::RunInputs& inputs, const std::function<void(const std::string&)>& log) {
    if (resumed_) {
        // The stopped run's files go where it sent the others, as it sent them.
        const transfer::RunJournal& journal = resumed_->Journal();
        inputs.remoteDirectory = journal.remoteDirectory;
        inputs.options.existing = journal.existing;
        inputs.options.temporaryNames = journal.temporaryNames;
        inputs.options.keepTimes = journal.keepTimes;
        inputs.options.asciiExtensions = journal.asciiExtensions;
        inputs.observer = &resumed_->Recorder();
        return;
    }
    // The run before is replaced by this one.
    if (recorder_) recorder_->Forget();
    std::string problem;
    recorder_ = transfer::JournalRecorder::ForNewRun(inputs, transfer::JournalFolder(), problem);
    if (!recorder_) {
        log("! No journal for this run: " + problem);
        return;
    }
    recorder_->OnProblem = [log](const std::string& failure) { log("! " + failure); };
    inputs.observer = recorder_.get();
}

void WindowJournal::RunEnded(const transfer::RunOutcome& outcome) {
    if (!outcome.EverythingSent()) return;
    // Its journal is gone: a new OK starts afresh.
    resumed_.reset();
    recorder_.reset();
}

}  // namespace app
