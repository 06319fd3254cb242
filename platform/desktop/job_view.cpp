/*
 * Mirrors a job's progress to a view in the desktop's job tray over D-Bus. RequestView asks for a
 * view, and ViewGiven either falls back to the older interface, gives up, or records the view's
 * address and sends what has piled up. Update and Finish only write to wanted_; SendState compares
 * that with sent_, sends the differences and then the end, if there is one. interface_ doubles as
 * the sign that a view is open: it is None before the view arrives and again after SendEnd, and
 * then nothing is sent.
 */
#include "platform/desktop/job_view.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include <algorithm>

namespace platform {
namespace {

const QString kServer = QStringLiteral("org.kde.JobViewServer");
const QString kServerPath = QStringLiteral("/JobViewServer");
const QString kServerV2 = QStringLiteral("org.kde.JobViewServerV2");
const QString kViewV3 = QStringLiteral("org.kde.JobViewV3");
const QString kViewV2 = QStringLiteral("org.kde.JobViewV2");
const QString kCancelRequested = QStringLiteral("cancelRequested");
constexpr int kRequestTimeoutMs = 5000;
// The job's capabilities: it can be cancelled (1), not suspended (2).
constexpr int kKillable = 1;
// terminate's error codes, as the job tray reads them.
constexpr uint kNoError = 0;
constexpr uint kCancelledByUser = 1;
constexpr uint kFailed = 100;
const QString kBytes = QStringLiteral("bytes");
const QString kFileLabel = QStringLiteral("File");

// Whole percents, rounded down and capped at 100: 50 of 200 bytes give 25, 250 of 200 give 100. An
// unknown or zero total gives 0 and avoids the division.
uint Percent(const TJobProgress& p) {
    return p.totalBytes > 0 ? static_cast<uint>(std::min<std::int64_t>(100, p.doneBytes * 100 / p.totalBytes)) : 0;
}

// An unknown speed counts as 0 and fractions are cut off. The senders compare these results, so a
// move from 1500.2 to 1500.9 sends nothing.
qulonglong Speed(const TJobProgress& p) {
    return p.bytesPerSecond ? static_cast<qulonglong>(*p.bytesPerSecond) : 0;
}

// Negative counts become 0; the bare cast would turn -1 into a huge unsigned number.
qulonglong Bytes(std::int64_t count) {
    return static_cast<qulonglong>(std::max<std::int64_t>(0, count));
}

}  // namespace

TJobView::TJobView(const TNames& names, const std::string& title, std::int64_t totalBytes, QObject* parent)
    : QObject(parent), names_(names) {
    wanted_.title = QString::fromStdString(title);
    wanted_.progress.totalBytes = totalBytes;
    // Without a bus interface_ stays None, so Update and Finish just store their values, and
    // Done() is true from the start.
    if (QDBusConnection::sessionBus().isConnected())
        RequestView(Interface::V3);
    else
        done_ = true;
}

TJobView::~TJobView() {
    EndWithoutOutcome();
}

void TJobView::RequestView(Interface server) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kServer, kServerPath, server == Interface::V3 ? kServerV2 : kServer, QStringLiteral("requestView"));
    // The two servers take different arguments. The newer one gets the title at once in its map of
    // hints; for the older one it follows as the view's first setInfoMessage.
    if (server == Interface::V3)
        call << names_.desktopEntry << kKillable << QVariantMap{{QStringLiteral("title"), wanted_.title}};
    else
        call << names_.appName << names_.iconName << kKillable;
    // The watcher is a child of this object and goes with it, so the reply handler cannot run on a
    // destroyed TJobView.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kRequestTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, server](QDBusPendingCallWatcher* w) { ViewGiven(w, server); });
}

void TJobView::ViewGiven(QDBusPendingCallWatcher* call, Interface server) {
    // Deferred, because this runs inside the watcher's own signal and the reply is still read from
    // it below.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A server of the older kind answers that it knows no such method;
        // where no server runs there is nobody to ask.
        if (server == Interface::V3 && call->error().type() != QDBusError::ServiceUnknown)
            RequestView(Interface::V2);
        else
            done_ = true;
        return;
    }
    interface_ = server;
    // The reply carries the name of the connection that sent it, so later calls go to the very
    // server that made this view.
    viewService_ = reply.service();
    viewPath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusConnection::sessionBus().connect(viewService_, viewPath_, ViewInterface(server), kCancelRequested, this,
                                          SLOT(CancelRequested()));
    // sent_ is still empty, so the complete state goes out, followed by the end if Finish was
    // called while the request was under way.
    SendState();
}

void TJobView::Update(const TJobProgress& progress) {
    wanted_.progress = progress;
    if (interface_ != Interface::None) SendState();
}

void TJobView::Finish(const std::string& outcome, bool success) {
    wanted_.end = TEnd{outcome, success};
    if (interface_ != Interface::None) SendState();
}

// The last progress goes out before the end, since terminate closes the view.
void TJobView::SendState() {
    if (interface_ == Interface::V3)
        SendProgressV3(wanted_.progress);
    else
        SendProgressV2(wanted_.progress);
    sent_ = wanted_.progress;
    if (wanted_.end) SendEnd();
}

// Only what changed since the last update goes out.
void TJobView::SendProgressV3(const TJobProgress& p) {
    // For a job that moves from 10 to 20 of 200 bytes, with the same file and speed, the map holds
    // just processedBytes 20 and percent 10.
    QVariantMap changed;
    if (!sent_) changed.insert(QStringLiteral("title"), wanted_.title);
    if (!sent_ || sent_->currentFile != p.currentFile) {
        changed.insert(QStringLiteral("descriptionLabel1"), kFileLabel);
        changed.insert(QStringLiteral("descriptionValue1"), QString::fromStdString(p.currentFile));
    }
    if (!sent_ || sent_->totalBytes != p.totalBytes) changed.insert(QStringLiteral("totalBytes"), Bytes(p.totalBytes));
    if (!sent_ || sent_->doneBytes != p.doneBytes) {
        changed.insert(QStringLiteral("processedBytes"), Bytes(p.doneBytes));
        changed.insert(QStringLiteral("percent"), Percent(p));
    }
    if (!sent_ || Speed(*sent_) != Speed(p)) changed.insert(QStringLiteral("speed"), Speed(p));
    if (!changed.isEmpty()) Call(QStringLiteral("update"), {changed});
}

// Makes the same comparisons as SendProgressV3, but the older interface takes a separate call for
// each property instead of one map.
void TJobView::SendProgressV2(const TJobProgress& p) {
    if (!sent_) Call(QStringLiteral("setInfoMessage"), {wanted_.title});
    if (!sent_ || sent_->currentFile != p.currentFile)
        Call(QStringLiteral("setDescriptionField"), {0u, kFileLabel, QString::fromStdString(p.currentFile)});
    if (!sent_ || sent_->totalBytes != p.totalBytes)
        Call(QStringLiteral("setTotalAmount"), {Bytes(p.totalBytes), kBytes});
    if (!sent_ || sent_->doneBytes != p.doneBytes) {
        Call(QStringLiteral("setProcessedAmount"), {Bytes(p.doneBytes), kBytes});
        Call(QStringLiteral("setPercent"), {Percent(p)});
    }
    if (!sent_ || Speed(*sent_) != Speed(p)) Call(QStringLiteral("setSpeed"), {Speed(p)});
}

void TJobView::SendEnd() {
    const QString outcome = QString::fromStdString(wanted_.end->outcome);
    // A cancel outweighs a reported success: after CancelRequested, even Finish with success true
    // sends its outcome as the error, and the V3 code is kCancelledByUser.
    const bool success = wanted_.end->success && !cancelled_;
    const QString error = success ? QString() : outcome;
    if (interface_ == Interface::V3) {
        Call(QStringLiteral("update"), {QVariantMap{{QStringLiteral("infoMessage"), outcome}}});
        const uint code = cancelled_ ? kCancelledByUser : success ? kNoError : kFailed;
        Call(QStringLiteral("terminate"), {code, error, QVariantMap()});
    } else {
        Call(QStringLiteral("setInfoMessage"), {outcome});
        Call(QStringLiteral("terminate"), {error});
    }
    // Must precede the reset of interface_, from which the name of the signal's interface is
    // derived.
    QDBusConnection::sessionBus().disconnect(viewService_, viewPath_, ViewInterface(interface_), kCancelRequested, this,
                                             SLOT(CancelRequested()));
    interface_ = Interface::None;
    done_ = true;
}

// A view left open (the program ends in the middle of a run) goes as cancelled.
void TJobView::EndWithoutOutcome() {
    // Covers both a view that never came and one that SendEnd has already closed, so the
    // destructor does not end a job twice.
    if (interface_ == Interface::None) return;
    cancelled_ = true;
    // An empty outcome; cancelled_ alone decides the code that SendEnd passes on.
    wanted_.end = TEnd{};
    SendEnd();
}

void TJobView::Call(const QString& method, const QVariantList& arguments) {
    SendToView(viewService_, viewPath_, interface_, method, arguments);
}

void TJobView::SendToView(const QString& service, const QString& path, Interface view, const QString& method,
                          const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, ViewInterface(view), method);
    call.setArguments(arguments);
    // Sends without waiting for or watching a reply, so an error from the view goes unnoticed and
    // the run is not held up.
    QDBusConnection::sessionBus().send(call);
}

// Everything but V3 maps to the V2 name, so callers need an open view for the answer to mean
// anything.
QString TJobView::ViewInterface(Interface view) {
    return view == Interface::V3 ? kViewV3 : kViewV2;
}

// Only notes the cancel and passes it on. The view stays open until the run calls Finish or this
// object is destroyed.
void TJobView::CancelRequested() {
    cancelled_ = true;
    if (OnCancel) OnCancel();
}

}  // namespace platform
