#pragma once

// Where the client's request stands, as one value. A request starts from
// Ended, runs its steps (Starting between them inside a compound request,
// WaitingReply or Transferring while one runs) and ends in Ended again; an
// abort passes through Ending on its way there.
//
// Each change is counted, so that a routine that has just run one of the
// owner's handlers can tell whether the request moved on meanwhile (an abort
// from the handler, or another request started by it) and stop: whatever the
// routine was about to do belongs to a request that is no longer its own.
//
// Only TCustomFtpCli::SetPhase changes the value; everyone may read it.

#include <cstdint>

namespace ftp {

enum class TFtpPhase : std::uint8_t {
    Ended,         // no request runs: none has started yet, or the last one has ended
    Starting,      // a compound request is starting its next step; a guard that refuses it ends the request
    WaitingReply,  // a step runs: its command is out (or the connection is being opened)
    Transferring,  // a data transfer step runs: its data connection, replies and local file
    Ending,        // an abort is closing what the request held: no step ends or starts now
};

// The name of a phase, for logs and test messages.
const char* PhaseName(TFtpPhase phase);

class TFtpRequestPhase {
public:
    TFtpPhase Value() const { return value_; }
    // A request is in force: it will end with one OnRequestDone.
    bool RequestRunning() const { return value_ != TFtpPhase::Ended && value_ != TFtpPhase::Ending; }
    // One of its steps runs and may end.
    bool StepRunning() const { return value_ == TFtpPhase::WaitingReply || value_ == TFtpPhase::Transferring; }
    // Numbers the requests: the running or last one; 0 before the first.
    std::uint32_t Serial() const { return serial_; }

    // The count of changes so far, to compare after a handler has run.
    using Mark = std::uint64_t;
    Mark Now() const { return changes_; }
    bool MovedSince(Mark mark) const { return changes_ != mark; }

private:
    friend class TCustomFtpCli;
    // Every call counts as a change, whatever the value was.
    void Set(TFtpPhase next) {
        if (value_ == TFtpPhase::Ended && next != TFtpPhase::Ended) ++serial_;
        value_ = next;
        ++changes_;
    }

    TFtpPhase value_ = TFtpPhase::Ended;
    std::uint32_t serial_ = 0;
    Mark changes_ = 0;
};

}  // namespace ftp
