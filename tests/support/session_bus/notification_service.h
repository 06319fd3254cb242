#pragma once

// A freedesktop notification service for tests: it owns
// org.freedesktop.Notifications on the session bus (a private one, see
// with_session_bus) over a connection of its own, and keeps the summary of
// every Notify call it receives. It answers on the thread's event loop, so
// the test turns the loop while it waits for a notification.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace testsupport {

class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    NotificationService();
    ~NotificationService() override;

    // The name is owned and the object serves: false without a session bus.
    bool Serving() const { return serving_; }
    const std::vector<std::string>& Summaries() const { return summaries_; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    QDBusConnection bus_;
    bool serving_ = false;
    std::vector<std::string> summaries_;
};

}  // namespace testsupport
