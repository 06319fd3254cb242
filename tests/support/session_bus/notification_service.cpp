#include "tests/support/session_bus/notification_service.h"

#include <QDBusMessage>

namespace testsupport {
namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// NotificationClosed's reason for a notification the user dismissed.
constexpr uint kDismissedByUser = 2;

}  // namespace

NotificationService::NotificationService(QStringList capabilities)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dravik-test-notifications"))),
      capabilities_(std::move(capabilities)) {
    serving_ = bus_.isConnected() && bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(kServiceName);
}

NotificationService::~NotificationService() {
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(bus_.name());
}

std::vector<std::string> NotificationService::Summaries() const {
    std::vector<std::string> summaries;
    for (const ShownNotification& notification : notifications_) summaries.push_back(notification.summary);
    return summaries;
}

QStringList NotificationService::GetCapabilities() {
    calls_.push_back("GetCapabilities");
    return capabilities_;
}

uint NotificationService::Notify(const QString& appName, uint, const QString&, const QString& summary, const QString&,
                                 const QStringList& actions, const QVariantMap&, int) {
    calls_.push_back("Notify");
    ShownNotification shown{
        static_cast<uint>(notifications_.size() + 1), appName.toStdString(), summary.toStdString(), {}};
    for (const QString& action : actions) shown.actions.push_back(action.toStdString());
    notifications_.push_back(shown);
    return shown.id;
}

void NotificationService::Press(uint id, const QString& key) {
    Signal("ActionInvoked", {id, key});
    Signal("NotificationClosed", {id, kDismissedByUser});
}

void NotificationService::Dismiss(uint id) {
    Signal("NotificationClosed", {id, kDismissedByUser});
}

void NotificationService::Signal(const char* name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kServiceName, QString::fromLatin1(name));
    signal.setArguments(arguments);
    bus_.send(signal);
}

}  // namespace testsupport
