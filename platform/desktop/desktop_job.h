#pragma once

// What the desktop shows of a run while it works and tells when it ends, in
// one place the window calls: the job in the tray (job_view.h), the bar on
// the dock (launcher_entry.h) and the notification with its buttons
// (notifications.h). Each of them asks nothing of the desktop and waits for
// nothing; where a service is missing its part shows nothing.
//
//     job.Started("Sending to home server", totalBytes);
//     job.Progress(done, total, bytesPerSecond, "c.bin");   // as often as the window refreshes
//     job.Asking(true); ... job.Asking(false);              // a question waits: the dock says so
//     job.Finished("6 files sent to home server", true, links);
//
// Finished notifies also without Started (a log-in that failed). Where the
// notification service offers actions, the notification has "Show" (the
// hooks' show) and, when the run sent files with links, "Copy link" (every
// file's link, one a line, on the clipboard) and "Open" (the one file's
// link, or the folder's). While such a notification is open, and while the
// links it copied are on the clipboard, the program does not end when its
// last window closes (for at most kStayForButtonsMs after the latest of
// them), so that the buttons still work after a window that closes by
// itself and the links can still be pasted.

#include "links/web_links.h"
#include "platform/desktop/job_view.h"
#include "platform/desktop/launcher_entry.h"
#include "platform/desktop/notifications.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QEventLoopLocker;
class QTimer;

namespace platform {

class TDesktopJob final : public QObject {
public:
    static constexpr int kStayForButtonsMs = 10 * 60 * 1000;

    struct Hooks {
        std::function<void()> cancel;  // the job was cancelled in the tray
        std::function<void()> show;    // "Show" on the notification
    };

    explicit TDesktopJob(Hooks hooks, QObject* parent = nullptr);
    ~TDesktopJob() override;

    void Started(const std::string& title, std::int64_t totalBytes);
    // Counts of the whole run; ignored while no run goes.
    void Progress(std::int64_t doneBytes, std::int64_t totalBytes, std::optional<double> bytesPerSecond,
                  const std::string& currentFile);
    void Asking(bool waiting);
    void Finished(const std::string& outcome, bool success, links::TSentLinks sentLinks);

    // The last run sent files that have links; CopyLinks puts them on the
    // clipboard, one a line.
    bool HasLinks() const { return !links_.files.empty(); }
    void CopyLinks();

private:
    std::vector<TNotificationButton> Buttons();
    void StayWhileWanted();
    void EndStayWhenDone();

    Hooks hooks_;
    // The run's job, and earlier ones whose end waits for their view.
    std::unique_ptr<TJobView> job_;
    std::vector<std::unique_ptr<TJobView>> endingJobs_;
    TLauncherEntry launcher_;
    TNotifications notifications_;
    links::TSentLinks links_;
    bool notificationOpen_ = false;
    std::unique_ptr<QEventLoopLocker> stay_;
    QTimer* stayLimit_ = nullptr;
};

}  // namespace platform
