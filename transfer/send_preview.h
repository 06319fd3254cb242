#pragma once

// A preview of an upload run: what the run of the same inputs would do with
// each file, found by asking the server only what it holds. It logs in
// through the same store (the host answers the log-in's questions), enters
// the run's directory, walks the items as the run does (folder_tree.h) and
// asks Stat of every file and folder, judging each by the run's own rules
// (existing_file_rule.h, changed_file.h: the server's hash where the times
// cannot tell); a folder that stat does not find (FTP's SIZE finds none)
// is entered and left, as the run finds it. It makes no directory and
// stores, renames or deletes nothing: the server sees only the log-in's
// commands, CWD, stat and hash requests.
//
//     transfer::SendPreview preview(inputs, host);
//     preview.Finished = [](const transfer::PreviewOutcome& outcome) { ... };
//     preview.Start();
//
// Asynchronous as the run is: Start returns at once, Finished runs once,
// later, from the event loop; the preview may be destroyed inside it or at
// any time outside it. A folder that is not on the server would be made,
// and everything in it would be sent. The rule "ask" gives Ask for a file
// the server holds: whoever plans the run turns it into "skip" where nobody
// can answer.

#include "transfer/run_host.h"
#include "transfer/run_inputs.h"
#include "transfer/store_outcome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace transfer {

// One file or folder of the preview, in the run's order.
struct PreviewEntry {
    enum class Action {
        Send,        // not on the server: sent whole
        Replace,     // on the server: sent whole over its copy
        Resume,      // on the server and shorter: continued from `from`
        Ask,         // on the server: the run would ask what to do
        PassOver,    // not sent: the server's copy is kept, or the file cannot be sent
        MakeFolder,  // a folder not on the server: made, and all it holds sent
        Fail,        // would fail: a folder that cannot be made (a file has its name)
    };
    Action action = Action::Send;
    std::string shownName;  // control characters escaped (shown_name.h)
    std::int64_t size = 0;  // a file's, here
    std::int64_t from = 0;  // Resume: the server's copy's size
    // Why, where the rule says more than the action: "another size", "same
    // size, and the server's copy is not older", "it exists on the server",
    // "not a regular file", "the server did not say whether it has it".
    std::string reason;
};

struct PreviewOutcome {
    enum class End {
        Completed,     // every item was looked at
        NotConnected,  // the log-in failed
        Cancelled,
    };
    End end = End::Completed;
    // The run's directory is not on the server (the run would ask to make
    // it); every file is then Send and every folder MakeFolder.
    bool directoryMissing = false;
    std::vector<PreviewEntry> entries;
    // NotConnected: "Cannot connect to example.org: Login incorrect", where
    // it failed, and whether a certificate or host key was refused.
    std::string failure;
    FailureOrigin loginOrigin = FailureOrigin::None;
    bool loginIdentityRefused = false;
};

class SendPreview {
public:
    // `host` gets the dialogue (Log) and the log-in's questions (AskTrust,
    // AskPlainLogin); it is asked nothing else.
    SendPreview(RunInputs inputs, RunHost& host);
    ~SendPreview();
    SendPreview(const SendPreview&) = delete;
    SendPreview& operator=(const SendPreview&) = delete;

    std::function<void(const PreviewOutcome&)> Finished;

    // Begins; once only.
    void Start();
    // Ends it as soon as it can (the store's operation aborted); Finished
    // follows with End::Cancelled.
    void Cancel();

private:
    class Body;
    std::unique_ptr<Body> body_;
};

}  // namespace transfer
