#pragma once

// The journal of the window's runs: each run behind OK writes one, so that
// a later start can finish it. The window keeps one journal: the stopped
// run it is finishing (until that run ends with every file done; the
// stopped runs to finish after it wait, claimed), or that of its last run,
// which a new OK replaces.
//
//     journal_.Attach(inputs, log);   // before the run starts on `inputs`
//     ... the run ...
//     journal_.RunEnded(outcome);

#include "transfer/journal_resume.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

class WindowJournal {
public:
    // The next runs finish these stopped runs, in this order, the first
    // now (the window lists its files).
    void Finish(std::vector<std::unique_ptr<transfer::ResumedRun>> runs);
    // The stopped run being finished, or null.
    const transfer::RunJournal* Finishing() const { return resumed_ ? &resumed_->Journal() : nullptr; }
    // Once the run being finished has ended with every file done: the next
    // stopped run to finish, now being finished; null when none waits or
    // the one before is not done.
    const transfer::ResumedRun* FinishNext();

    // Gives the run that is to start on `inputs` its journal: the stopped
    // run's destination, options and record where one is being finished,
    // else a new journal. A journal that cannot be written is a line for
    // `log`, and the run goes on without one.
    void Attach(transfer::RunInputs& inputs, const std::function<void(const std::string&)>& log);
    void RunEnded(const transfer::RunOutcome& outcome);

private:
    std::unique_ptr<transfer::ResumedRun> resumed_;
    std::deque<std::unique_ptr<transfer::ResumedRun>> waiting_;
    std::unique_ptr<transfer::JournalRecorder> recorder_;
};

}  // namespace app
