/*
 * Sends a desktop notification over the session bus without blocking, and keeps the pending call
 * so that the destructor can wait for it.
 */
#include "app/run_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace app {

TRunNotifier::~TRunNotifier() {
    if (pending_) pending_->waitForFinished();
}

void TRunNotifier::Notify(const std::string& outcome) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Argument types must match the service's signature: 0u is an unsigned id that replaces no
    // earlier notification, and -1 leaves the expiry to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Dravik") << 0u << QStringLiteral("dravik") << QString::fromStdString(outcome) << QString()
         << QStringList() << QVariantMap() << -1;
    pending_ = std::make_unique<QDBusPendingCall>(bus.asyncCall(call, kReplyTimeoutMs));
}

}  // namespace app
