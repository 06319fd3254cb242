#pragma once

// A freedesktop notification service for tests: it owns
// org.freedesktop.Notifications on the session bus (a private one, see
// with_session_bus) over a connection of its own, answers GetCapabilities
// with the capabilities it was made with, and keeps every call it receives
// and every notification. It presses a notification's button (ActionInvoked,
// then NotificationClosed) as a user would. It answers on the thread's event
// loop, so the test turns the loop while it waits for a notification.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace testsupport {

struct ShownNotification {
    uint id = 0;
    std::string appName;
    std::string summary;
    std::vector<std::string> actions;  // key, label, key, label ...
};

class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Without "actions" a notification's buttons are not shown.
    explicit NotificationService(QStringList capabilities = {QStringLiteral("body")});
    ~NotificationService() override;

    // The name is owned and the object serves: false without a session bus.
    bool Serving() const { return serving_; }
    // Every call's method name, in order.
    const std::vector<std::string>& Calls() const { return calls_; }
    const std::vector<ShownNotification>& Notifications() const { return notifications_; }
    std::vector<std::string> Summaries() const;

    // The user presses the button `key` of notification `id`.
    void Press(uint id, const QString& key);
    // The user closes notification `id` without a button.
    void Dismiss(uint id);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    void Signal(const char* name, const QVariantList& arguments);

    QDBusConnection bus_;
    QStringList capabilities_;
    bool serving_ = false;
    std::vector<std::string> calls_;
    std::vector<ShownNotification> notifications_;
};

}  // namespace testsupport
