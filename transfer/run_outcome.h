#pragma once

#include "transfer/store_outcome.h"

#include <string>
#include <vector>

namespace transfer {

// A file the run did not send, and why ("permission denied", "not a regular
// file"), in the words shown to the user.
struct FileNotSent {
    std::string name;  // shown form
    std::string reason;
};

// How an upload run ended, as a value: what was sent, skipped, failed or
// passed over, and why the run stopped early. Its texts name every file not
// sent: "6 files sent to home server", "5 files sent, 1 skipped (c.bin), to
// home server", "2 of 4 files sent; c.bin: permission denied; fifo: not a
// regular file".
struct RunOutcome {
    enum class End {
        Completed,     // every item was tried
        Stopped,       // a failure ended the run, or the user chose not to go on
        NotConnected,  // the log-in failed
        NoDirectory,   // the run's directory could not be entered (or made)
        Cancelled,     // the host cancelled
    };
    End end = End::Completed;
    int files = 0;  // the files the run was to send, those passed over with them
    int sent = 0;
    // The files counted in `sent`, by their server bytes below the run's
    // directory ("a.txt", "photos/2026/b.jpg"), in the run's order.
    std::vector<std::string> sentPaths;
    std::vector<std::string> skipped;     // the server had them and the rule kept its copy; in the run's order
    std::vector<FileNotSent> failed;      // tried and not sent, in the run's order
    std::vector<FileNotSent> passedOver;  // never tried: not a regular file, gone, unreadable
    // End::NotConnected and NoDirectory: "Cannot connect to example.org:
    // Login incorrect", "Cannot change directory to site: …".
    std::string failure;
    // End::NotConnected: where the log-in failed (FailureOrigin::Tls for a
    // certificate the user did not trust or a server without the required
    // encryption; Server for a refused log-in; Connection for no answer).
    FailureOrigin loginOrigin = FailureOrigin::None;
    // End::NotConnected: the log-in ended because the peer's certificate or
    // host key was refused (StoreOutcome::identityRefused).
    bool loginIdentityRefused = false;
    // The connections that logged in and sent (RunOptions::connections at
    // most): fewer where the server refused the others.
    int connections = 1;
    // The later connections whose log-in failed while the first stood, and
    // those whose new log-in after a break the server refused while others
    // sent (a server's limit of connections at once).
    int refusedConnections = 0;

    bool EverythingSent() const { return end == End::Completed && failed.empty() && passedOver.empty(); }
    void Failed(const std::string& name, const std::string& reason);
    void PassedOver(const std::string& name, const std::string& reason);
    void Skipped(const std::string& name);

    // The one line told to the desktop; `destination` names the server (the
    // profile's name).
    std::string Text(const std::string& destination) const;
    // The status bar's last text: "File transfer completed" (", 1 file
    // skipped"), otherwise what was not sent and why, after "File transfer
    // aborted" when the run stopped early.
    std::string StatusText() const;
};

}  // namespace transfer
