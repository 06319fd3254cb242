#pragma once

// Keeps the journal of one upload run as the run goes: an observer of the
// run's files (see RunObserver) that lists every file of the run's items as
// waiting (folders walked once here) and writes the journal at the run's start,
// then at most once per interval (never per chunk) while its state changes,
// and at its end: removed when every file is done, kept otherwise for a
// later start to finish. A recorder made from an earlier run's journal
// tells the run how that run left each file (Before): a file confirmed and
// unchanged here since is not sent again, a file cut off is continued, or
// sent whole where the local file changed (its size or modification time).
//
//     std::string problem;
//     auto recorder = transfer::JournalRecorder::ForNewRun(inputs, transfer::JournalFolder(), problem);
//     inputs.observer = recorder.get();   // null: the run goes on without a journal (problem says why)
//     transfer::UploadRun run(std::move(inputs), host);
//
// A journal that cannot be written is told once through OnProblem and the
// run goes on; the recorder must outlive the run.

#include "transfer/journal_file.h"
#include "transfer/run_observer.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace transfer {

class JournalRecorder final : public RunObserver {
public:
    static constexpr std::chrono::milliseconds kInterval{250};

    static std::unique_ptr<JournalRecorder> ForNewRun(const RunInputs& inputs, const std::string& folder,
                                                      std::string& problem);
    // Finishes the run `earlier` recorded in `file` (claimed).
    static std::unique_ptr<JournalRecorder> ForEarlierRun(JournalFile file, RunJournal earlier);

    // A journal that cannot be written, once per recorder.
    std::function<void(const std::string& problem)> OnProblem;

    const RunJournal& Journal() const { return journal_; }
    const std::string& Path() const { return file_.Path(); }
    // Removes the journal at once: the run is not to be finished later.
    void Forget();
    // Times the journal was written so far.
    int Writes() const { return writes_; }

    EarlierRun Before(const ObservedFile& file) override;
    void Sending(const ObservedFile& file, std::int64_t from) override;
    void Progressed(std::int64_t sent) override;
    void Progressed(const ObservedFile& file, std::int64_t sent) override;
    void Sent(const ObservedFile& file, const Confirmation& confirmed) override;
    void Skipped(const ObservedFile& file) override;
    void Failed(const ObservedFile& file, const std::string& reason) override;
    void Ended(const RunOutcome& outcome) override;

private:
    JournalRecorder(JournalFile file, RunJournal journal);
    JournalEntry& EntryOf(const ObservedFile& file);
    void ListItems();
    void Changed();
    void WriteNow();

    JournalFile file_;
    RunJournal journal_;
    JournalEntry* inFlight_ = nullptr;  // the entry Progressed updates (the last one named)
    bool ended_ = false;
    bool told_ = false;
    int writes_ = 0;
    QObject context_;
    QTimer timer_;
};

}  // namespace transfer
