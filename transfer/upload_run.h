#pragma once

// The upload run: every item of its inputs sent to one remote store, with the
// questions put to its host. The run is asynchronous on the thread's event
// loop: Start returns at once, the host is called while the loop turns, and
// Finished runs once, later, with the outcome. The run takes its inputs as
// they are at construction and reads nothing else while it runs.
//
//     transfer::UploadRun run(inputs, host);
//     run.Finished = [](const transfer::RunOutcome& outcome) { ... };
//     run.Start();
//     ... the event loop turns; Cancel() from the host ends it early ...
//
// For each file, in order: what the server holds under its name where the
// existing-file rule needs it (Stat; the question where the rule is to ask),
// the put in ASCII or binary by its tick or, in a folder, its extension,
// under a temporary name where asked (".NAME.part", renamed once checked),
// the delivery check (size, and the hash where the store offers one), and
// retries where a new connection may cure the failure: after the retry
// policy's pause a new log-in, the run's directory by the same bytes (a
// failed one is a failed try: nothing is ever stored elsewhere), and a
// resume where the server's copy is this upload's. A file that fails for
// good asks the host whether to try the rest while the connection stands.
//
// With RunOptions::connections above 1, as many stores as that send at once,
// each made by RunInputs::makeStore and logged in once the first one stands
// in the run's directory (the first's answers to the log-in's questions are
// taken, never asked again); one the server refuses is no failure, the
// others send its share (RunOutcome::connections says how many sent). The
// files are taken in the run's order, each by one connection only; a
// folder's entries wait until the folders before them are made; questions
// come one at a time, and a connection waits for an answer only where it
// needs one. A connection whose new log-in after a break the server refuses
// with 421 while another takes work leaves the run: its file goes on another
// connection from where the server's copy ends, the refusal no failed try,
// and it counts among the refused. Log lines then begin with the
// connection's number ("[2] ").
//
// The run may be destroyed at any time outside its own Finished; a question
// answered after that is ignored.

#include "transfer/run_host.h"
#include "transfer/run_inputs.h"
#include "transfer/run_outcome.h"

#include <functional>
#include <memory>

namespace transfer {

class UploadRun {
public:
    UploadRun(RunInputs inputs, RunHost& host);
    ~UploadRun();
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;

    // Runs once, from the event loop, when the run is over; the run may be
    // destroyed inside it.
    std::function<void(const RunOutcome&)> Finished;

    // Begins the run; once only.
    void Start();
    // Ends the run as soon as it can: the running store operation is
    // aborted, a pause or an open question ends, and Finished follows with
    // End::Cancelled. Nothing once the run is over.
    void Cancel();
    bool Running() const;

private:
    class Body;
    std::unique_ptr<Body> body_;
};

}  // namespace transfer
