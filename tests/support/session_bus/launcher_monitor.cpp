#include "tests/support/session_bus/launcher_monitor.h"

namespace testsupport {

LauncherMonitor::LauncherMonitor()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dravik-test-dock"))) {
    // Any sender, any path: a dock does not know where the signal comes from.
    listening_ =
        bus_.isConnected() && bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                           QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
}

LauncherMonitor::~LauncherMonitor() {
    QDBusConnection::disconnectFromBus(bus_.name());
}

QVariantMap LauncherMonitor::Latest() const {
    QVariantMap latest;
    for (const LauncherUpdate& update : updates_)
        for (auto it = update.properties.begin(); it != update.properties.end(); ++it)
            latest.insert(it.key(), it.value());
    return latest;
}

void LauncherMonitor::Update(const QString& appUri, const QVariantMap& properties) {
    updates_.push_back({appUri, properties});
}

}  // namespace testsupport
