/*
 * Puts an object and then a bus name on a session bus connection of its own, records the summary
 * of incoming notifications and takes both down again on destruction.
 */
#include "tests/support/session_bus/notification_service.h"

namespace testsupport {
namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

NotificationService::NotificationService()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dravik-test-notifications"))) {
    // The object is registered before the name, so a client that sees the name owned finds the
    // object already there.
    serving_ =
        bus_.isConnected() &&
        bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots) &&
        bus_.registerService(kServiceName);
}

NotificationService::~NotificationService() {
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(bus_.name());
}

uint NotificationService::Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                                 const QStringList&, const QVariantMap&, int) {
    summaries_.push_back(summary.toStdString());
    // The id is the count after the push: 1 for the first call, never 0, and a new one even for a
    // replacement.
    return static_cast<uint>(summaries_.size());
}

}  // namespace testsupport
