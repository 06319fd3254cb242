#pragma once

#include "app/delivery_check.h"
#include "app/file_list.h"
#include "app/retry_policy.h"

#include <cstdint>
#include <functional>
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
// a server's copy that differs is a failed try too. Under a temporary name
// the file goes up as .NAME.part and is renamed once checked. When Send
// returns false the client's ErrorMessage says why the last try failed.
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
    };

    TFileUpload(ftp::TFtpClient& client, const TRetryPolicy& policy, Hooks hooks, bool temporaryName = false);

    // The first try starts at byte `from` (REST + STOR when above 0).
    bool Send(const FileEntry& file, std::int64_t from = 0);

private:
    bool Try(const FileEntry& file, std::int64_t from);
    // The server holds the file as sent, under its own name.
    bool Delivered(const FileEntry& file, TDeliveryCheck& check);
    TSendFailure LastFailure(const FileEntry& file) const;
    // Where the server's partial copy ends, 0 to send the whole file again.
    std::int64_t ResumePoint(const FileEntry& file);
    void SetType(bool ascii);

    ftp::TFtpClient& client_;
    const TRetryPolicy& policy_;
    Hooks hooks_;
    const bool temporaryName_;
    std::string storeName_;  // what STOR names: the file's name or its temporary one
    bool copyDiffers_ = false;
    // The server's copy under the store name is this upload's to continue:
    // a try has sent bytes into it, or the caller started past 0. Until
    // then it may be an older file, which a try that failed before its
    // first byte (a refused data connection) left as it was.
    bool copyIsOurs_ = false;
    // The connection's TYPE is the client's: false on a fresh connection
    // and the first file of a run, which may find ASCII or binary.
    bool typeSet_ = true;
};

}  // namespace app
