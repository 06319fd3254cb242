#pragma once

// One job in the desktop's job tray: Plasma's, through org.kde.JobViewServer
// on the session bus. The constructor asks the server for a view with
// org.kde.JobViewServerV2.requestView (views speaking org.kde.JobViewV3)
// and, where the server knows only the older interface, with
// org.kde.JobViewServer.requestView (views speaking org.kde.JobViewV2). The
// view may be cancelled from the tray; it cannot be suspended.
//
// Every call is asynchronous and nothing waits: without a session bus or a
// job server the request fails on its own and nothing shows. What the run
// tells before the view exists is kept, and the newest of it sent once the
// view is there, so a fast run still ends its view. Progress is sent only
// where it changed. A view not finished is ended, as cancelled, by the
// destructor.
//
// OnCancel runs on the thread's event loop when the user cancels the job in
// the tray; the job's end is then told as cancelled. Done() turns true once
// the job's end went to the view, or no view came.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDBusPendingCallWatcher;

namespace platform {

struct TJobProgress {
    std::int64_t doneBytes = 0;
    std::int64_t totalBytes = 0;
    std::optional<double> bytesPerSecond;
    std::string currentFile;  // shown form; empty between files
};

class TJobView final : public QObject {
    Q_OBJECT

public:
    struct TNames {
        QString desktopEntry;  // the program's desktop file without ".desktop"
        QString appName;       // what the older interface asks for
        QString iconName;
    };

    TJobView(const TNames& names, const std::string& title, std::int64_t totalBytes, QObject* parent = nullptr);
    ~TJobView() override;

    std::function<void()> OnCancel;

    bool Done() const { return done_; }
    void Update(const TJobProgress& progress);
    // The outcome shown as the job's last message; a failure also as its error.
    void Finish(const std::string& outcome, bool success);

private slots:
    void CancelRequested();

private:
    enum class Interface { None, V3, V2 };
    struct TEnd {
        std::string outcome;
        bool success = false;
    };
    struct TShown {
        QString title;
        TJobProgress progress;
        std::optional<TEnd> end;
    };

    void RequestView(Interface server);
    void ViewGiven(QDBusPendingCallWatcher* call, Interface server);
    void SendState();
    void SendProgressV3(const TJobProgress& progress);
    void SendProgressV2(const TJobProgress& progress);
    void SendEnd();
    void Call(const QString& method, const QVariantList& arguments);
    static QString ViewInterface(Interface view);
    static void SendToView(const QString& service, const QString& path, Interface view, const QString& method,
                           const QVariantList& arguments);
    void EndWithoutOutcome();

    TNames names_;
    bool done_ = false;
    Interface interface_ = Interface::None;
    QString viewService_, viewPath_;
    bool cancelled_ = false;
    TShown wanted_;
    std::optional<TJobProgress> sent_;
};

}  // namespace platform
