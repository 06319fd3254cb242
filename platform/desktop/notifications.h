#pragma once

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with buttons where the
// service offers actions. The constructor asks the service what it offers
// (GetCapabilities), without waiting; a notification told before the answer
// is in goes out once it is (or its time is up). Where the service offers no
// actions, and where no service answers, a notification goes as its text
// alone.
//
// Every call is asynchronous: without a session bus or a service nothing
// fails and nothing waits. Only the destructor waits, at most
// kReplyTimeoutMs, for a notification still on its way, so that a program
// that ends at once still gets its word out.
//
// A button's action runs on the thread's event loop when the user presses
// it on the latest notification (an earlier one's buttons are gone). OnClosed
// runs once that notification is closed, by the user, by its time running
// out or by a button; also when its buttons could not be shown after all.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusPendingCall;

namespace platform {

struct TNotificationButton {
    QString key;    // the action's key on the bus
    QString label;  // the button's text
    std::function<void()> press;
};

class TNotifications final : public QObject {
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = 1000;

    // `appName` and `iconName` go with every notification.
    TNotifications(QString appName, QString iconName, QObject* parent = nullptr);
    ~TNotifications() override;

    // Shows `summary`; with its buttons where the service offers actions.
    // Returns whether the buttons went with it or may still go (the
    // service's answer is not in yet); OnClosed follows where they did not.
    bool Notify(const std::string& summary, std::vector<TNotificationButton> buttons);

    std::function<void()> OnClosed;

private slots:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    struct TWaiting {
        std::string summary;
        std::vector<TNotificationButton> buttons;
    };

    void AskCapabilities();
    void CapabilitiesAnswered(const QDBusPendingCall& call);
    bool Send(TWaiting notification);

    QString appName_, iconName_;
    std::unique_ptr<QDBusPendingCall> capabilities_;
    bool capabilitiesKnown_ = false;
    bool offersActions_ = false;
    std::optional<TWaiting> waiting_;
    std::unique_ptr<QDBusPendingCall> pending_;
    // The latest notification with buttons: its id once the service gave it.
    std::optional<uint> shownId_;
    int notifications_ = 0;
    std::vector<TNotificationButton> buttons_;
};

}  // namespace platform
