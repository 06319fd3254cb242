#pragma once

// An observer of an upload run's files: whoever keeps a record of the run
// (its journal) or tells a run how an earlier run left a file. The run calls
// it on the thread's event loop, at the points where a file's state changes,
// and Progressed after each chunk (so it must be cheap: keep a number, write
// nothing). Every member has a default that does nothing, so an observer
// takes only what it needs. The observer outlives the run.

#include "transfer/run_outcome.h"

#include <cstdint>
#include <string>

namespace transfer {

// A file of the run as the observer sees it.
struct ObservedFile {
    std::string localPath;   // its own bytes
    std::string remoteName;  // below the run's directory, the server's bytes
    bool ascii = false;
};

// How a file is to start, by what an earlier run left.
enum class EarlierRun {
    Unknown,    // no earlier run knows it: the existing-file rule decides
    Confirmed,  // it is on the server, confirmed, and unchanged here: not sent again
    Continue,   // an earlier try of it was cut off: continued where the server's copy ends
    Whole,      // an earlier try was cut off but the local file changed since: sent whole
};

// What the delivery check confirmed of a file sent.
struct Confirmation {
    std::int64_t size = 0;       // the local file's size when sent
    bool sizeConfirmed = false;  // the server said its copy has that size
    std::string hash;            // the hash the server confirmed ("SHA-256"); empty: none
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // Before the look-up of a file on the server.
    virtual EarlierRun Before(const ObservedFile&) { return EarlierRun::Unknown; }
    // A try begins at byte `from`.
    virtual void Sending(const ObservedFile&, std::int64_t /*from*/) {}
    // The bytes of the file sent so far, counted from 0.
    virtual void Progressed(std::int64_t /*sent*/) {}
    // The same, naming the file: several may be in flight at once.
    virtual void Progressed(const ObservedFile&, std::int64_t sent) { Progressed(sent); }
    virtual void Sent(const ObservedFile&, const Confirmation&) {}
    virtual void Skipped(const ObservedFile&) {}
    virtual void Failed(const ObservedFile&, const std::string& /*reason*/) {}
    // The run is over; called once, before the run's Finished.
    virtual void Ended(const RunOutcome&) {}
};

}  // namespace transfer
