#pragma once

// Finishing an upload run that stopped before its end (killed, logged out,
// power lost), from its journal: what a start-up question, `dravik resume`
// and `dravik resume --list` need, whatever shows them.
//
//     std::vector<std::string> setAside;   // messages for the user
//     for (const auto& stopped : transfer::StoppedRuns(transfer::JournalFolder(), setAside)) ...
//
//     std::string problem;
//     auto resume = transfer::ResumedRun::Claim(stopped.path, problem);   // null: in use or gone
//     transfer::RunInputs inputs = resume->Inputs();
//     inputs.makeStore = ...the store of the profile resume->Journal().destinationName...;
//     transfer::UploadRun run(std::move(inputs), host);   // `resume` outlives it
//
// The resumed run sends what its journal does not hold as confirmed: a file
// confirmed and unchanged here is not sent again, the file cut off is
// continued where the server's copy ends (checked by hash where the server
// can), a local file changed since goes whole, and files new in its
// folders as usual.

#include "transfer/journal_recorder.h"
#include "transfer/upload_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace transfer {

struct StoppedRun {
    std::string path;             // the journal
    std::string destinationName;  // the profile's name
    int files = 0;
    int sent = 0;  // confirmed or skipped
    int left = 0;
    std::int64_t stoppedUtc = 0;  // when its journal was last written
};

// The runs whose journals no process holds, newest first; journals that
// cannot be trusted are set aside, one message each in `setAside`.
std::vector<StoppedRun> StoppedRuns(const std::string& folder, std::vector<std::string>& setAside);

// "An upload of 412 files to home server stopped on 4 Jan 2027 21:30: 37
// sent, 375 left. Finish it now?" (the time in the local time zone).
std::string FinishQuestion(const StoppedRun& run);
// "4 Jan 2027 21:30  home server  37 sent, 375 left  /path/of/the/journal", for a list.
std::string StoppedRunLine(const StoppedRun& run);

class ResumedRun {
public:
    // The journal at `path` taken over; null, with `problem` set, when
    // another process has it, it is gone, or it cannot be trusted.
    static std::unique_ptr<ResumedRun> Claim(const std::string& path, std::string& problem);

    const RunJournal& Journal() const { return recorder_->Journal(); }
    // The run's inputs: destination, items and options as the journal has
    // them, and this resume as its observer; makeStore is the caller's.
    RunInputs Inputs();
    // The journal goes: the run is not to be finished.
    void Forget();
    JournalRecorder& Recorder() { return *recorder_; }

    // The newest stopped run in `folder`, claimed; null, with `problem` set,
    // when there is none ("No upload to finish") or none can be claimed.
    static std::unique_ptr<ResumedRun> ClaimNewest(const std::string& folder, std::vector<std::string>& setAside,
                                                   std::string& problem);

private:
    explicit ResumedRun(std::unique_ptr<JournalRecorder> recorder) : recorder_(std::move(recorder)) {}
    std::unique_ptr<JournalRecorder> recorder_;
};

// A stopped run being finished: its journal held, its upload run started.
// The run goes before the journal it reports to.
struct FinishingRun {
    std::unique_ptr<ResumedRun> resumed;
    std::unique_ptr<UploadRun> run;
};
// The store for a journal's destination (its profile); nothing when the
// profile is gone, with `problem` set.
using StoreFor =
    std::function<std::function<std::unique_ptr<RemoteStore>()>(const RunJournal& journal, std::string& problem)>;
// `dravik resume`: the newest stopped run in `folder` finished through
// `host`; `finished` as UploadRun::Finished. Nothing, with `problem` set,
// when there is no run to finish or its profile is gone.
std::optional<FinishingRun> FinishNewest(const std::string& folder, RunHost& host, const StoreFor& storeFor,
                                         std::function<void(const RunOutcome&)> finished,
                                         std::vector<std::string>& setAside, std::string& problem);

}  // namespace transfer
