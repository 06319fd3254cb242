#pragma once

// A job server for tests, as Plasma's job tray offers it: it owns
// org.kde.JobViewServer on the session bus (a private one, see
// with_session_bus) over a connection of its own and serves, at
// /JobViewServer, either org.kde.JobViewServerV2 (views speaking
// org.kde.JobViewV3) or only the older org.kde.JobViewServer (views speaking
// org.kde.JobViewV2). It keeps every request and every call each view
// receives, in order, and cancels a view as the tray's Cancel does. It
// answers on the thread's event loop, so the test turns the loop while it
// waits.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct RecordedCall {
    std::string method;
    QVariantList arguments;
};

// One view the server gave: what it was asked for and every call since.
class RecordedView : public QObject {
public:
    QVariantList request;  // requestView's arguments
    std::vector<RecordedCall> calls;
    bool Terminated() const;
    // The latest value each property was given (JobViewV3's update).
    QVariantMap Properties() const;

protected:
    void Record(const char* method, QVariantList arguments) { calls.push_back({method, std::move(arguments)}); }
};

class JobViewServer final : public QObject {
    Q_OBJECT

public:
    enum class Kind { V2, OlderOnly };

    explicit JobViewServer(Kind kind);
    ~JobViewServer() override;

    // The name is owned and the object serves: false without a session bus.
    bool Serving() const { return serving_; }
    const std::vector<std::unique_ptr<RecordedView>>& Views() const { return views_; }
    // The tray's Cancel on view `index`.
    void Cancel(std::size_t index);

    QDBusObjectPath NewView(const QVariantList& request);

private:
    Kind kind_;
    QDBusConnection bus_;
    std::unique_ptr<QObject> server_;
    bool serving_ = false;
    std::vector<std::unique_ptr<RecordedView>> views_;
};

}  // namespace testsupport
