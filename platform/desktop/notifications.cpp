/*
 * Shows desktop notifications with optional buttons over D-Bus. The constructor subscribes to the
 * service's signals and asks for its capabilities; until CapabilitiesAnswered runs, Notify parks
 * its notification in waiting_. Send issues the call and makes that notification the current one,
 * whose id arrives later in shownId_. ActionInvoked and NotificationClosed act only on signals
 * that carry this id, because the service reports on other programs' notifications too.
 */
#include "platform/desktop/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kServerDefaultTimeout = -1;

QDBusMessage CallOfService(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

TNotifications::TNotifications(QString appName, QString iconName, QObject* parent)
    : QObject(parent), appName_(std::move(appName)), iconName_(std::move(iconName)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
    AskCapabilities();
}

// A notification still waiting for the capabilities goes out once they are
// in or their time is up; then its word gets out.
TNotifications::~TNotifications() {
    if (capabilities_ && !capabilitiesKnown_) {
        capabilities_->waitForFinished();
        // Called directly rather than left to the watcher, whose signal may not be delivered any
        // more. It can start the very call that pending_ waits for below.
        CapabilitiesAnswered(*capabilities_);
    }
    if (pending_) pending_->waitForFinished();
}

void TNotifications::AskCapabilities() {
    capabilities_ = std::make_unique<QDBusPendingCall>(
        QDBusConnection::sessionBus().asyncCall(CallOfService(QStringLiteral("GetCapabilities")), kReplyTimeoutMs));
    auto* watcher = new QDBusPendingCallWatcher(*capabilities_, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        CapabilitiesAnswered(*call);
    });
}

void TNotifications::CapabilitiesAnswered(const QDBusPendingCall& call) {
    // Both the watcher and the destructor can bring the answer; the first one counts.
    if (capabilitiesKnown_) return;
    capabilitiesKnown_ = true;
    const QDBusPendingReply<QStringList> reply = call;
    // An error or a timeout makes the reply invalid and so counts as a service without actions.
    offersActions_ = reply.isValid() && reply.value().contains(QStringLiteral("actions"));
    // waiting_ is emptied before Send runs, since Send may call OnClosed and that handler may
    // notify again.
    if (waiting_) Send(*std::exchange(waiting_, std::nullopt));
}

bool TNotifications::Notify(const std::string& summary, std::vector<TNotificationButton> buttons) {
    if (!QDBusConnection::sessionBus().isConnected()) return false;
    // Buttons go once the service said it shows them; it is asked once, at the start.
    if (!capabilitiesKnown_) {
        waiting_ = TWaiting{summary, std::move(buttons)};
        // Asks the stored copy, because the parameter has been moved from.
        return !waiting_->buttons.empty();
    }
    return Send({summary, std::move(buttons)});
}

bool TNotifications::Send(TWaiting notification) {
    if (!offersActions_) notification.buttons.clear();
    QStringList actions;
    // The service expects a flat list of alternating keys and labels, so two buttons make four
    // strings.
    for (const TNotificationButton& button : notification.buttons) actions << button.key << button.label;
    QDBusMessage call = CallOfService(QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << appName_ << 0u << iconName_ << QString::fromStdString(notification.summary) << QString() << actions
         << QVariantMap() << kServerDefaultTimeout;
    pending_ = std::make_unique<QDBusPendingCall>(QDBusConnection::sessionBus().asyncCall(call, kReplyTimeoutMs));
    // The buttons belong to this notification alone, once its id is known.
    buttons_ = std::move(notification.buttons);
    // Without an id the two signal slots ignore everything, so a late signal for the previous
    // notification cannot reach the new buttons.
    shownId_.reset();
    // Numbers the notifications so that late replies can be told apart: if the reply to number 1
    // arrives after number 2 was sent, 1 differs from notifications_ and its id is dropped.
    const int shown = ++notifications_;
    if (buttons_.empty()) {
        // Nothing is left to press, so OnClosed runs at once, before Send returns.
        if (OnClosed) OnClosed();
        return false;
    }
    auto* watcher = new QDBusPendingCallWatcher(*pending_, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, shown](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (shown != notifications_) return;
        if (reply.isValid())
            shownId_ = reply.value();
        else if (OnClosed)
            OnClosed();
    });
    return true;
}

void TNotifications::ActionInvoked(uint id, const QString& key) {
    // An empty shownId_ differs from every id, so this also returns while no id is known.
    if (shownId_ != id) return;
    for (const TNotificationButton& button : buttons_) {
        if (button.key != key || !button.press) continue;
        // What the button does may notify anew, which replaces the buttons.
        const std::function<void()> press = button.press;
        press();
        return;
    }
}

void TNotifications::NotificationClosed(uint id, uint) {
    if (shownId_ != id) return;
    shownId_.reset();
    // The state is cleared before OnClosed runs; a handler that calls Notify sets new buttons,
    // which clearing afterwards would wipe out.
    buttons_.clear();
    if (OnClosed) OnClosed();
}

}  // namespace platform
