/*
 * Drives the tray job, the dock entry and the closing notification from one run's events. Started
 * creates the job, Progress and Asking update it and the dock, and Finished retires the job,
 * clears the dock and notifies. Afterwards an event loop locker keeps the application running
 * while the notification is open or the clipboard is still owned here, until a single-shot timer
 * releases it. Everything the buttons need later, the links and the hooks, is held in this object.
 */
#include "platform/desktop/desktop_job.h"

#include "platform/desktop/shell_open.h"

#include <QClipboard>
#include <QEventLoopLocker>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace platform {
namespace {

const QString kDesktopEntry = QStringLiteral("dravik");
const QString kAppName = QStringLiteral("Dravik");
const QString kIconName = QStringLiteral("dravik");
const TJobView::TNames kJobNames{kDesktopEntry, kAppName, kIconName};

bool ClipboardIsOurs() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->ownsClipboard();
}

}  // namespace

TDesktopJob::TDesktopJob(Hooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      launcher_(QStringLiteral("application://") + kDesktopEntry + QStringLiteral(".desktop")),
      notifications_(kAppName, kIconName),
      stayLimit_(new QTimer(this)) {
    // The flag is cleared before the check, which would otherwise still see an open notification
    // and keep the locker.
    notifications_.OnClosed = [this] {
        notificationOpen_ = false;
        EndStayWhenDone();
    };
    stayLimit_->setSingleShot(true);
    stayLimit_->setInterval(kStayForButtonsMs);
    // The time limit drops the locker unconditionally, even with the notification open or the
    // links still on the clipboard.
    connect(stayLimit_, &QTimer::timeout, this, [this] { stay_.reset(); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TDesktopJob::EndStayWhenDone);
}

// The notifications still send one that waits for the service's answer as
// they go; this object, gone before them, hears of it no more.
TDesktopJob::~TDesktopJob() {
    notifications_.OnClosed = nullptr;
}

void TDesktopJob::Started(const std::string& title, std::int64_t totalBytes) {
    // Ended jobs are freed here, at the next start, once they report Done. A job still running is
    // moved to the same list rather than destroyed, so its view can finish in its own time.
    std::erase_if(endingJobs_, [](const std::unique_ptr<TJobView>& job) { return job->Done(); });
    if (job_) endingJobs_.push_back(std::move(job_));
    job_ = std::make_unique<TJobView>(kJobNames, title, totalBytes);
    job_->OnCancel = [this] {
        if (hooks_.cancel) hooks_.cancel();
    };
    launcher_.ShowProgress(0);
}

void TDesktopJob::Progress(std::int64_t doneBytes, std::int64_t totalBytes, std::optional<double> bytesPerSecond,
                           const std::string& currentFile) {
    if (!job_) return;
    job_->Update({doneBytes, totalBytes, bytesPerSecond, currentFile});
    // A total of zero would divide by zero, so the bar then keeps its last position; 50 of 200
    // bytes shows 0.25.
    if (totalBytes > 0) launcher_.ShowProgress(static_cast<double>(doneBytes) / static_cast<double>(totalBytes));
}

void TDesktopJob::Asking(bool waiting) {
    // Without a job the dock is never marked urgent, for instance when a question comes up before
    // Started.
    launcher_.SetUrgent(waiting && job_);
}

void TDesktopJob::Finished(const std::string& outcome, bool success, links::TSentLinks sentLinks) {
    if (job_) {
        job_->Finish(outcome, success);
        endingJobs_.push_back(std::move(job_));
    }
    launcher_.SetUrgent(false);
    launcher_.HideProgress();
    // The links must be stored before Buttons runs, because it reads them to decide whether to
    // offer copying and opening.
    links_ = std::move(sentLinks);
    notificationOpen_ = notifications_.Notify(outcome, Buttons());
    if (notificationOpen_) StayWhileWanted();
}

std::vector<TNotificationButton> TDesktopJob::Buttons() {
    std::vector<TNotificationButton> buttons{{QStringLiteral("show"), QStringLiteral("Show"), hooks_.show}};
    if (!HasLinks()) return buttons;
    buttons.push_back({QStringLiteral("copy"), QStringLiteral("Copy link"), [this] { CopyLinks(); }});
    // The target is chosen at the click: one file opens its own link, while two or more open the
    // folder's.
    buttons.push_back({QStringLiteral("open"), QStringLiteral("Open"),
                       [this] { ShellOpen(links_.files.size() == 1 ? links_.files.front() : links_.folder); }});
    return buttons;
}

void TDesktopJob::CopyLinks() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !HasLinks()) return;
    QStringList lines;
    for (const std::string& link : links_.files) lines << QString::fromStdString(link);
    clipboard->setText(lines.join(u'\n'));
    StayWhileWanted();
}

// The program stays while the notification's buttons or the copied links
// may still be wanted.
void TDesktopJob::StayWhileWanted() {
    // One locker is enough, so an existing one is kept; start() restarts a running timer, so the
    // full limit counts from the latest notification or copy.
    if (!stay_) stay_ = std::make_unique<QEventLoopLocker>();
    stayLimit_->start();
}

void TDesktopJob::EndStayWhenDone() {
    // Called when either condition may have changed; the locker goes only when both are over, so
    // closing the notification does not end the stay while the copied links are still on the
    // clipboard.
    if (!notificationOpen_ && !ClipboardIsOurs()) stay_.reset();
}

}  // namespace platform
