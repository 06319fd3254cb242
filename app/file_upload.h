#pragma once

#include "app/delivery_check.h"
#include "app/file_list.h"
#include "app/retry_policy.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ftp {
class TFtpClient;
}

namespace app {

// Sends one file of a run (a list entry, or a file inside a folder) to the
// client's current directory, over the client's open connection, and tries
// again where a new connection may cure the failure (TRetryPolicy): it logs
// in again through the owner and, for a binary file the local copy of which
// has not changed, resumes with SIZE, REST and STOR when the server offers
// REST STREAM and a try has sent bytes into the server's copy (an older
// file under the name is no start); otherwise the file goes whole again. Each retry and its reason
// goes to the log. A binary file that went up is checked (TDeliveryCheck):
// a server's copy that differs is a failed try too, and a check whose reply
// the connection's end cut off is asked again first after the new log-in.
// Under a temporary name the file goes up as .NAME.part and is renamed once
// checked. When the file fails the client's ErrorMessage says why the last
// try failed.
//
// Where the owner lets it, a check that is only SIZE goes with one of the next
// file's commands instead of being waited for: Send then returns
// Unproven, the next file's upload carries the check, and the owner calls
// Settle once that upload's try is over (hooks.earlierFile), before anything
// else.
class TFileUpload {
public:
    struct Hooks {
        // Logs in again and enters the run's directory; false when it failed.
        std::function<bool()> reconnect;
        // A line for the window's log.
        std::function<void(const std::string&)> log;
        // Waits `ms` milliseconds for a retry; false when the user cancelled.
        std::function<bool(int ms)> pause;
        // A try starts at byte `from` of the file.
        std::function<void(std::int64_t from)> starting;
        // The user has stopped the run.
        std::function<bool()> cancelled;
        // A try is over: the file before, whose check this try carried, is
        // settled now; false when the run stops there.
        std::function<bool()> earlierFile;
    };

    enum class Result {
        Sent,      // on the server and, where the server can say, confirmed
        Failed,    // for good; ErrorMessage says why
        Unproven,  // sent, its check on the way: Settle it
        Stopped,   // the run stopped at the file before (earlierFile)
    };

    TFileUpload(ftp::TFtpClient& client, const TRetryPolicy& policy, Hooks hooks, const FileEntry& file,
                bool temporaryName = false);

    const FileEntry& File() const { return file_; }
    // The first try starts at byte `from` (REST + STOR when above 0);
    // `checkAhead`: the check may go with one of the next file's commands.
    Result Send(std::int64_t from = 0, bool checkAhead = false);
    // After Unproven: the check's verdict, and the retries a failed one
    // asks for; Sent or Failed.
    Result Settle();

private:
    // Tries until the file is sent, fails for good or goes ahead unproven.
    Result Run(std::int64_t from, bool checkAhead);
    Result TryOnce(std::int64_t from, bool checkAhead);
    // The check alone, once more, after its reply was cut off.
    Result Recheck();
    bool Try(std::int64_t from);
    // A try's check came out as `verdict`: the file is sent (and renamed
    // into place) or the try failed.
    Result Judged(TDeliveryCheck::Verdict verdict);
    // After a failed try: the retry policy's pause and a new log-in; false
    // when the file fails for good. `from` is where the next try starts.
    bool Recover(std::int64_t& from);
    TSendFailure LastFailure() const;
    // Where the server's partial copy ends, 0 to send the whole file again.
    std::int64_t ResumePoint();
    void SetType(bool ascii);

    ftp::TFtpClient& client_;
    const TRetryPolicy& policy_;
    Hooks hooks_;
    const FileEntry file_;
    TDeliveryCheck check_;
    const bool temporaryName_;
    std::string storeName_;  // what STOR names: the file's name or its temporary one
    int failed_ = 0;         // the tries that failed so far
    bool copyDiffers_ = false;
    // A try's failure as it stood before the file before was settled.
    std::optional<TSendFailure> tryFailure_;
    // The last check's reply never came: the next try asks it again before
    // it sends anything.
    bool recheck_ = false;
    // The server's copy under the store name is this upload's to continue:
    // a try has sent bytes into it (wrote_), or the caller started past 0
    // or under a temporary name. Until then it may be an older file, which a
    // try that failed before its first byte (a refused data connection)
    // left as it was.
    bool copyIsOurs_ = false;
    bool wrote_ = false;
    // The connection's TYPE is the client's: false on a fresh connection
    // and the first file of a run, which may find ASCII or binary.
    bool typeSet_ = true;
};

}  // namespace app
