// What the desktop shows of a run, against test services on a private
// session bus (with_session_bus): a job server of either kind, a dock that
// listens for launcher entries, and a notification service with and without
// buttons.
#include "platform/desktop/desktop_job.h"
#include "tests/app/about/recording_shell_opener.h"
#include "tests/support/session_bus/job_view_server.h"
#include "tests/support/session_bus/launcher_monitor.h"
#include "tests/support/session_bus/notification_service.h"

#include "platform/core/message_loop.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::JobViewServer;
using testsupport::RecordedCall;
using testsupport::RecordedView;
using Strings = std::vector<std::string>;

// Looks at the condition before the time, so one that already holds gives true without turning the
// loop. After maxMs it gives false and leaves it to the caller to fail the test.
bool ProcessUntil(const std::function<bool()>& condition, int maxMs = 10000) {
    QDeadlineTimer deadline(maxMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        platform::WaitForMessages(20);
    }
    return true;
}

// Turns the loop a while, so that what would come has come.
void Settle() {
    ProcessUntil([] { return false; }, 200);
}

const links::TSentLinks kTwoFiles{"https://example.org/files/",
                                  {"https://example.org/files/a%20b.txt", "https://example.org/files/trip/c.png"}};
const links::TSentLinks kOneFile{"https://example.org/files/", {"https://example.org/files/a.txt"}};
const QString kDock = QStringLiteral("application://dravik.desktop");

class DesktopJobTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // bus address that the runner has to provide.
    void SetUp() override {
        ASSERT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "run under with_session_bus";
    }
    // The hooks count into the fixture, which therefore has to outlive the job. If there is a job
    // already, it is destroyed only once the new one is built; tests that make several reset it
    // themselves first.
    platform::TDesktopJob& MakeJob() {
        job = std::make_unique<platform::TDesktopJob>(
            platform::TDesktopJob::Hooks{.cancel = [this] { ++cancels; }, .show = [this] { ++shows; }});
        return *job;
    }
    std::unique_ptr<platform::TDesktopJob> job;
    int cancels = 0;
    int shows = 0;
};

// ---- the job tray

std::vector<std::string> Methods(const RecordedView& view) {
    std::vector<std::string> methods;
    for (const RecordedCall& call : view.calls) methods.push_back(call.method);
    return methods;
}

// The latest arguments of `method`.
QVariantList LastOf(const RecordedView& view, const std::string& method) {
    // Searches from the end, since a method may be called again with newer values. If it was never
    // called the list is empty, and value(n) on it then reads as an empty text or 0.
    for (auto it = view.calls.rbegin(); it != view.calls.rend(); ++it)
        if (it->method == method) return it->arguments;
    return {};
}

class JobTray : public DesktopJobTest, public ::testing::WithParamInterface<JobViewServer::Kind> {
protected:
    // What the view shows, read the same way from either interface: title,
    // file, done, total, percent, speed.
    struct Shown {
        QString title, file;
        qulonglong done = 0, total = 0;
        uint percent = 0;
        qulonglong speed = 0;
    };
    Shown ShownOn(const RecordedView& view) const {
        // The newer interface keeps its state as named properties. The older one has a call for
        // each value, so every field is taken from the latest call of its own method.
        if (GetParam() == JobViewServer::Kind::V2) {
            const QVariantMap p = view.Properties();
            return {p["title"].toString(),
                    p["descriptionValue1"].toString(),
                    p["processedBytes"].toULongLong(),
                    p["totalBytes"].toULongLong(),
                    p["percent"].toUInt(),
                    p["speed"].toULongLong()};
        }
        return {LastOf(view, "setInfoMessage").value(0).toString(),
                LastOf(view, "setDescriptionField").value(2).toString(),
                LastOf(view, "setProcessedAmount").value(0).toULongLong(),
                LastOf(view, "setTotalAmount").value(0).toULongLong(),
                LastOf(view, "setPercent").value(0).toUInt(),
                LastOf(view, "setSpeed").value(0).toULongLong()};
    }
    // terminate's error code (0 with the older interface, which has none)
    // and message.
    std::pair<uint, QString> End(const RecordedView& view) const {
        const QVariantList end = LastOf(view, "terminate");
        if (GetParam() == JobViewServer::Kind::V2) return {end.value(0).toUInt(), end.value(1).toString()};
        return {0, end.value(0).toString()};
    }
};

TEST_P(JobTray, ShowsTheRunAndItsEnd) {
    JobViewServer server(GetParam());
    ASSERT_TRUE(server.Serving());
    platform::TDesktopJob& desktop = MakeJob();
    desktop.Started("Sending to home server", 4000);
    ASSERT_TRUE(ProcessUntil([&] { return !server.Views().empty(); }));
    const RecordedView& view = *server.Views()[0];
    if (GetParam() == JobViewServer::Kind::V2)
        EXPECT_EQ(view.request, (QVariantList{"dravik", 1, QVariantMap{{"title", "Sending to home server"}}}));
    else
        EXPECT_EQ(view.request, (QVariantList{"Dravik", "dravik", 1}));  // cancel, no suspend

    // The loop does not turn between the two reports, so the wait below is for the speed of the
    // second, 500000. It is also the second that the view must end on: 3000 of 4000 bytes is 75
    // per cent.
    desktop.Progress(1000, 4000, 250000.0, "a.txt");
    desktop.Progress(3000, 4000, 500000.0, "b.bin");
    // The speed is the last of the older interface's calls.
    ASSERT_TRUE(ProcessUntil([&] { return ShownOn(view).speed == 500000; }));
    const Shown shown = ShownOn(view);
    EXPECT_EQ(shown.title, "Sending to home server");
    EXPECT_EQ(shown.file, "b.bin");
    EXPECT_EQ(shown.total, 4000u);
    EXPECT_EQ(shown.percent, 75u);
    EXPECT_EQ(shown.speed, 500000u);

    // The same progress again sends nothing.
    const std::size_t calls = view.calls.size();
    desktop.Progress(3000, 4000, 500000.0, "b.bin");
    Settle();
    EXPECT_EQ(view.calls.size(), calls);

    desktop.Finished("2 files sent to home server", true, {});
    ASSERT_TRUE(ProcessUntil([&] { return view.Terminated(); }));
    EXPECT_EQ(End(view), (std::pair<uint, QString>{0, ""}));
    EXPECT_EQ(cancels, 0);
    const std::vector<std::string> methods = Methods(view);
    // One run ends its view once; a second terminate would go to a view that is already finished.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "terminate"), 1);
}

TEST_P(JobTray, AFailedRunEndsWithItsOutcomeAsTheError) {
    JobViewServer server(GetParam());
    ASSERT_TRUE(server.Serving());
    // Start and end come without a turn of the loop in between, so the server has had no chance to
    // hand out a view yet. The job has to keep the outcome until there is one.
    MakeJob().Started("Sending to home server", 10);
    job->Finished("1 of 2 files sent: c.bin failed (553 Permission denied)", false, {});
    // Told before the view was there: it comes once the view is.
    ASSERT_TRUE(ProcessUntil([&] { return !server.Views().empty() && server.Views()[0]->Terminated(); }));
    const auto [code, message] = End(*server.Views()[0]);
    EXPECT_EQ(message, "1 of 2 files sent: c.bin failed (553 Permission denied)");
    if (GetParam() == JobViewServer::Kind::V2) {
        EXPECT_EQ(code, 100u);
    }
}

TEST_P(JobTray, CancelInTheTrayCancelsTheRun) {
    JobViewServer server(GetParam());
    ASSERT_TRUE(server.Serving());
    MakeJob().Started("Sending to home server", 10);
    ASSERT_TRUE(ProcessUntil([&] { return !server.Views().empty(); }));
    Settle();  // the view's cancel signal is listened to
    server.Cancel(0);
    ASSERT_TRUE(ProcessUntil([&] { return cancels == 1; }));
    // The hook just counts, so the test reports the end itself, as a run does after it stops.
    // Finished gets the same false as for a failed run; the job must remember the cancel to end
    // the view with code 1 and not 100.
    job->Finished("0 of 1 file sent", false, {});
    ASSERT_TRUE(ProcessUntil([&] { return server.Views()[0]->Terminated(); }));
    if (GetParam() == JobViewServer::Kind::V2) {
        EXPECT_EQ(End(*server.Views()[0]).first, 1u);  // killed by the user
    }
}

TEST_P(JobTray, EachRunHasAViewOfItsOwn) {
    JobViewServer server(GetParam());
    ASSERT_TRUE(server.Serving());
    // Both runs are started before the loop turns, so two requests for a view are under way
    // together. Each answer has to find its own run, or the end of the first would close the view
    // of the second.
    MakeJob().Started("Sending to one", 10);
    job->Finished("1 file sent to one", true, {});
    job->Started("Sending to two", 10);
    ASSERT_TRUE(ProcessUntil([&] { return server.Views().size() == 2 && server.Views()[1]->calls.size() > 0; }));
    EXPECT_TRUE(server.Views()[0]->Terminated());
    EXPECT_EQ(ShownOn(*server.Views()[1]).title, "Sending to two");
}

// Runs each JobTray test against both kinds of server; the function gives the test names a
// readable ending in place of an index.
INSTANTIATE_TEST_SUITE_P(Servers, JobTray, ::testing::Values(JobViewServer::Kind::V2, JobViewServer::Kind::OlderOnly),
                         [](const auto& info) { return info.param == JobViewServer::Kind::V2 ? "V2" : "OlderOnly"; });

// No job server, no dock, no notification service: nothing waits.
TEST_F(DesktopJobTest, WithoutDesktopServicesNothingWaits) {
    QElapsedTimer clock;
    clock.start();
    {
        platform::TDesktopJob& desktop = MakeJob();
        desktop.Started("Sending to home server", 10);
        desktop.Progress(5, 10, std::nullopt, "a.txt");
        desktop.Asking(true);
        desktop.Asking(false);
        desktop.Finished("1 file sent to home server", true, kOneFile);
        job.reset();
    }
    // The loop is never turned, so the time is that of the calls themselves and of the destructor.
    // A single call that waited for its answer until the timeout would already go over the limit.
    EXPECT_LT(clock.elapsed(), platform::TNotifications::kReplyTimeoutMs);
}

// ---- the dock

TEST_F(DesktopJobTest, TheDockShowsTheProgressAndAWaitingQuestion) {
    // Has to listen before the job starts: signals are not kept for those who come later, and the
    // first update would be missed.
    testsupport::LauncherMonitor dock;
    ASSERT_TRUE(dock.Listening());
    platform::TDesktopJob& desktop = MakeJob();
    desktop.Started("Sending to home server", 4000);
    desktop.Progress(1000, 4000, std::nullopt, "a.txt");
    desktop.Progress(1000, 4000, std::nullopt, "a.txt");  // no change, no signal
    desktop.Progress(1001, 4000, std::nullopt, "a.txt");  // less than the dock shows
    desktop.Asking(true);
    desktop.Asking(false);
    desktop.Finished("1 file sent to home server", true, {});
    // Waits for the five updates, then a little longer, so that a sixth sent by mistake is there
    // when the sizes are compared.
    ASSERT_TRUE(ProcessUntil([&] { return dock.Updates().size() >= 5; }));
    Settle();
    // Each update carries only what has changed: progress-visible comes at the start and the end,
    // not with every step. 1000 of 4000 is 0.25, while 1001 of 4000 is 0.25025, too small a step
    // to be sent.
    const std::vector<QVariantMap> expected{
        {{"progress", 0.0}, {"progress-visible", true}},
        {{"progress", 0.25}},
        {{"urgent", true}},
        {{"urgent", false}},
        {{"progress-visible", false}},
    };
    ASSERT_EQ(dock.Updates().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dock.Updates()[i].appUri, kDock);
        EXPECT_EQ(dock.Updates()[i].properties, expected[i]) << i;
    }
}

// ---- the notification

class Notification : public DesktopJobTest {
protected:
    // The `nth` notification (1-based), once it has come.
    const testsupport::ShownNotification& Shown(const testsupport::NotificationService& service, std::size_t nth = 1) {
        EXPECT_TRUE(ProcessUntil([&] { return service.Notifications().size() >= nth; }));
        // If the notification has not come, at() throws and gtest reports the test as failed, so
        // nothing is read past the end of the list.
        return service.Notifications().at(nth - 1);
    }
};

TEST_F(Notification, ButtonsComeWhereTheServiceOffersActions) {
    struct Case {
        QStringList capabilities;
        links::TSentLinks links;
        Strings actions;
    };
    const Strings show{"show", "Show"};
    const Strings all{"show", "Show", "copy", "Copy link", "open", "Open"};
    // Two things decide on the buttons. Without the "actions" capability there are none, even with
    // links to offer; with it, Show is there in any case, and Copy link and Open need links.
    const Case cases[] = {
        {{"actions", "body"}, kTwoFiles, all},
        {{"actions", "body"}, {}, show},
        {{"body"}, kTwoFiles, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(u',').toStdString() + " " + std::to_string(c.links.files.size()));
        testsupport::NotificationService service(c.capabilities);
        ASSERT_TRUE(service.Serving());
        MakeJob();
        job->Finished("2 files sent to home server", true, c.links);
        const testsupport::ShownNotification& shown = Shown(service);
        EXPECT_EQ(shown.summary, "2 files sent to home server");
        EXPECT_EQ(shown.appName, "Dravik");
        EXPECT_EQ(shown.actions, c.actions);
        // Ends the job while the service of this turn still exists. The next turn has a service
        // with other capabilities and starts with a job of its own.
        job.reset();
    }
}

TEST_F(Notification, EachButtonDoesItsPart) {
    testsupport::RecordingShellOpener opener;
    for (const links::TSentLinks& sent : {kTwoFiles, kOneFile}) {
        testsupport::NotificationService service({"actions"});
        ASSERT_TRUE(service.Serving());
        MakeJob();
        // The counter belongs to the fixture and would otherwise carry the press of the first
        // round into the second.
        shows = 0;
        std::size_t nth = 0;
        for (const char* key : {"show", "copy", "open"}) {
            // Every button gets a notification of its own, and nth picks the one just sent. The
            // Settle after the press lets it arrive before the next Finished takes the buttons
            // away from this notification.
            job->Finished("sent", true, sent);
            service.Press(Shown(service, ++nth).id, QString::fromLatin1(key));
            Settle();
        }
        // Three buttons were pressed and one of them is "show", so the other two must not call the
        // hook.
        EXPECT_EQ(shows, 1);
        QStringList links;
        for (const std::string& link : sent.files) links << QString::fromStdString(link);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), links.join(u'\n'));
        // One file opens itself; several open their folder.
        ASSERT_FALSE(opener.opened.isEmpty());
        EXPECT_EQ(opener.opened.takeLast().toString().toStdString(),
                  sent.files.size() == 1 ? sent.files[0] : sent.folder);
        job.reset();
    }
}

// A later notification takes the buttons: the earlier one's do nothing.
TEST_F(Notification, OnlyTheLatestNotificationsButtonsWork) {
    testsupport::NotificationService service({"actions"});
    ASSERT_TRUE(service.Serving());
    MakeJob();
    job->Finished("Cannot connect to ftp.example.org", false, {});
    const uint first = Shown(service).id;
    job->Finished("1 file sent to home server", true, kOneFile);
    const uint second = Shown(service, 2).id;
    // The service has shown the second notification, but its answer with the id may still be on
    // the way to the job. Until it arrives the job cannot tell the two apart.
    Settle();
    service.Press(first, "show");
    Settle();
    EXPECT_EQ(shows, 0);
    service.Press(second, "show");
    ASSERT_TRUE(ProcessUntil([&] { return shows == 1; }));
}

// The program does not end with its last window while the notification's
// buttons may still be pressed; it ends once the notification is closed.
TEST_F(Notification, TheProgramStaysWhileItsButtonsAreShown) {
    testsupport::NotificationService service({"actions"});
    ASSERT_TRUE(service.Serving());
    MakeJob().Finished("1 file sent to home server", true, {});
    const uint id = Shown(service).id;
    Settle();  // the id of the notification is known
    QWidget window;
    window.show();
    // Fires once exec turns the loop and closes the only window, at which point a Qt program ends
    // by default. Here the notification has to hold it until the Dismiss half a second later.
    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer::singleShot(500, [&] { service.Dismiss(id); });
    QTimer::singleShot(10000, qApp, &QCoreApplication::quit);  // in case it stays for good
    QElapsedTimer clock;
    clock.start();
    QApplication::exec();
    // The lower bound shows that closing the window did not end the program, the upper one that
    // the dismissal did and not the timer kept in reserve.
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(clock.elapsed(), 10000);
}

// ---- the clipboard, under a private X server (xvfb-run)

// Another program (xclip) reads the copied links while this one serves them.
TEST_F(DesktopJobTest, ClipboardHoldsTheLinksForOtherPrograms) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    MakeJob().Finished("2 files sent to home server", true, kTwoFiles);
    // Takes no argument: it copies the links that the last Finished handed over.
    job->CopyLinks();
    QProcess reader;
    reader.start("xclip", {"-out", "-selection", "clipboard"});
    // Under X the program that owns the clipboard hands over the text when another asks for it. A
    // blocking wait for xclip's end would stop this loop, and xclip would never get its answer.
    ASSERT_TRUE(reader.waitForStarted()) << "xclip: " << reader.errorString().toStdString();
    // The event loop turns meanwhile: this program answers xclip's request.
    ASSERT_TRUE(ProcessUntil([&] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // The links are joined by a line end with none after the last, and %20 stays as it is, so each
    // line can be used as a link directly.
    EXPECT_EQ(reader.readAllStandardOutput().toStdString(),
              "https://example.org/files/a%20b.txt\nhttps://example.org/files/trip/c.png");
}

}  // namespace
