#pragma once

// Listens, over a connection of its own to the session bus, for every
// com.canonical.Unity.LauncherEntry Update signal, as a dock does, and keeps
// each in order. It hears them on the thread's event loop.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace testsupport {

struct LauncherUpdate {
    QString appUri;
    QVariantMap properties;
};

class LauncherMonitor final : public QObject {
    Q_OBJECT

public:
    LauncherMonitor();
    ~LauncherMonitor() override;

    bool Listening() const { return listening_; }
    const std::vector<LauncherUpdate>& Updates() const { return updates_; }
    // The latest value each property was given.
    QVariantMap Latest() const;

private slots:
    void Update(const QString& appUri, const QVariantMap& properties);

private:
    QDBusConnection bus_;
    bool listening_ = false;
    std::vector<LauncherUpdate> updates_;
};

}  // namespace testsupport
