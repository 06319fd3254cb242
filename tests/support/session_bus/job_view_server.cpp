#include "tests/support/session_bus/job_view_server.h"

#include <QDBusMessage>

namespace testsupport {
namespace {

const QString kServiceName = QStringLiteral("org.kde.JobViewServer");
const QString kServerPath = QStringLiteral("/JobViewServer");

class ViewV3 final : public RecordedView {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.JobViewV3")

public slots:
    void terminate(uint errorCode, const QString& errorMessage, const QVariantMap& hints) {
        Record("terminate", {errorCode, errorMessage, hints});
    }
    void update(const QVariantMap& properties) { Record("update", {properties}); }
};

class ViewV2 final : public RecordedView {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.JobViewV2")

public slots:
    void terminate(const QString& errorMessage) { Record("terminate", {errorMessage}); }
    void setSuspended(bool suspended) { Record("setSuspended", {suspended}); }
    void setTotalAmount(qulonglong amount, const QString& unit) { Record("setTotalAmount", {amount, unit}); }
    void setProcessedAmount(qulonglong amount, const QString& unit) { Record("setProcessedAmount", {amount, unit}); }
    void setPercent(uint percent) { Record("setPercent", {percent}); }
    void setSpeed(qulonglong bytesPerSecond) { Record("setSpeed", {bytesPerSecond}); }
    void setInfoMessage(const QString& message) { Record("setInfoMessage", {message}); }
    bool setDescriptionField(uint number, const QString& name, const QString& value) {
        Record("setDescriptionField", {number, name, value});
        return true;
    }
    void clearDescriptionField(uint number) { Record("clearDescriptionField", {number}); }
    void setDestUrl(const QDBusVariant& url) { Record("setDestUrl", {url.variant()}); }
    void setError(uint errorCode) { Record("setError", {errorCode}); }
};

class ServerV2 final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.JobViewServerV2")

public:
    explicit ServerV2(JobViewServer& owner) : owner_(owner) {}

public slots:
    QDBusObjectPath requestView(const QString& desktopEntry, int capabilities, const QVariantMap& hints) {
        return owner_.NewView({desktopEntry, capabilities, hints});
    }

private:
    JobViewServer& owner_;
};

class OlderServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.JobViewServer")

public:
    explicit OlderServer(JobViewServer& owner) : owner_(owner) {}

public slots:
    QDBusObjectPath requestView(const QString& appName, const QString& appIconName, int capabilities) {
        return owner_.NewView({appName, appIconName, capabilities});
    }

private:
    JobViewServer& owner_;
};

QString ViewPath(std::size_t index) {
    return QStringLiteral("/JobViewServer/JobView_%1").arg(index + 1);
}

}  // namespace

bool RecordedView::Terminated() const {
    return !calls.empty() && calls.back().method == "terminate";
}

QVariantMap RecordedView::Properties() const {
    QVariantMap latest;
    for (const RecordedCall& call : calls) {
        if (call.method != "update") continue;
        const QVariantMap properties = call.arguments.value(0).toMap();
        for (auto it = properties.begin(); it != properties.end(); ++it) latest.insert(it.key(), it.value());
    }
    return latest;
}

JobViewServer::JobViewServer(Kind kind)
    : kind_(kind),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dravik-test-job-views"))) {
    if (kind == Kind::V2)
        server_ = std::make_unique<ServerV2>(*this);
    else
        server_ = std::make_unique<OlderServer>(*this);
    serving_ = bus_.isConnected() && bus_.registerObject(kServerPath, server_.get(), QDBusConnection::ExportAllSlots) &&
               bus_.registerService(kServiceName);
}

JobViewServer::~JobViewServer() {
    bus_.unregisterService(kServiceName);
    for (std::size_t i = 0; i < views_.size(); ++i) bus_.unregisterObject(ViewPath(i));
    bus_.unregisterObject(kServerPath);
    QDBusConnection::disconnectFromBus(bus_.name());
}

QDBusObjectPath JobViewServer::NewView(const QVariantList& request) {
    std::unique_ptr<RecordedView> view;
    if (kind_ == Kind::V2)
        view = std::make_unique<ViewV3>();
    else
        view = std::make_unique<ViewV2>();
    view->request = request;
    const QString path = ViewPath(views_.size());
    bus_.registerObject(path, view.get(), QDBusConnection::ExportAllSlots);
    views_.push_back(std::move(view));
    return QDBusObjectPath(path);
}

void JobViewServer::Cancel(std::size_t index) {
    const QString view = kind_ == Kind::V2 ? QStringLiteral("org.kde.JobViewV3") : QStringLiteral("org.kde.JobViewV2");
    bus_.send(QDBusMessage::createSignal(ViewPath(index), view, QStringLiteral("cancelRequested")));
}

}  // namespace testsupport

#include "job_view_server.moc"
