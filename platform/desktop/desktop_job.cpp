#include "platform/desktop/desktop_job.h"

#include "platform/desktop/shell_open.h"

#include <QClipboard>
#include <QEventLoopLocker>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

namespace platform {
namespace {

const QString kDesktopEntry = QStringLiteral("dravik");
const QString kAppName = QStringLiteral("Dravik");
const QString kIconName = QStringLiteral("dravik");

bool ClipboardIsOurs() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->ownsClipboard();
}

}  // namespace

TDesktopJob::TDesktopJob(Hooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      jobView_(kDesktopEntry, kAppName, kIconName),
      launcher_(QStringLiteral("application://") + kDesktopEntry + QStringLiteral(".desktop")),
      notifications_(kAppName, kIconName),
      stayLimit_(new QTimer(this)) {
    jobView_.OnCancel = [this] {
        if (hooks_.cancel) hooks_.cancel();
    };
    notifications_.OnClosed = [this] {
        notificationOpen_ = false;
        EndStayWhenDone();
    };
    stayLimit_->setSingleShot(true);
    stayLimit_->setInterval(kStayForButtonsMs);
    connect(stayLimit_, &QTimer::timeout, this, [this] { stay_.reset(); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TDesktopJob::EndStayWhenDone);
}

TDesktopJob::~TDesktopJob() = default;

void TDesktopJob::Started(const std::string& title, std::int64_t totalBytes) {
    running_ = true;
    jobView_.Start(title, totalBytes);
    launcher_.ShowProgress(0);
}

void TDesktopJob::Progress(std::int64_t doneBytes, std::int64_t totalBytes, std::optional<double> bytesPerSecond,
                           const std::string& currentFile) {
    if (!running_) return;
    jobView_.Update({doneBytes, totalBytes, bytesPerSecond, currentFile});
    if (totalBytes > 0) launcher_.ShowProgress(static_cast<double>(doneBytes) / static_cast<double>(totalBytes));
}

void TDesktopJob::Asking(bool waiting) {
    launcher_.SetUrgent(waiting && running_);
}

void TDesktopJob::Finished(const std::string& outcome, bool success, links::TSentLinks sentLinks) {
    if (running_) jobView_.Finish(outcome, success);
    running_ = false;
    launcher_.SetUrgent(false);
    launcher_.HideProgress();
    links_ = std::move(sentLinks);
    notificationOpen_ = notifications_.Notify(outcome, Buttons());
    if (notificationOpen_) StayForButtons();
}

std::vector<TNotificationButton> TDesktopJob::Buttons() {
    std::vector<TNotificationButton> buttons{{QStringLiteral("show"), QStringLiteral("Show"), hooks_.show}};
    if (!HasLinks()) return buttons;
    buttons.push_back({QStringLiteral("copy"), QStringLiteral("Copy link"), [this] { CopyLinks(); }});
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
}

// The program stays while the notification's buttons or the copied links
// may still be wanted.
void TDesktopJob::StayForButtons() {
    if (!stay_) stay_ = std::make_unique<QEventLoopLocker>();
    stayLimit_->start();
}

void TDesktopJob::EndStayWhenDone() {
    if (!notificationOpen_ && !ClipboardIsOurs()) stay_.reset();
}

}  // namespace platform
