// The run and its end told to the desktop: a test notification service, job
// server and dock on a private session bus (with_session_bus), the window
// uploading to a real pyftpdlib.
#include "app/file_list.h"
#include "platform/desktop/notifications.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/session_bus/job_view_server.h"
#include "tests/support/session_bus/launcher_monitor.h"
#include "tests/support/session_bus/notification_service.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using apptest::ProcessUntil;
using apptest::UploadTest;
using testsupport::JobViewServer;
using Strings = std::vector<std::string>;

QString TopLevelLogText() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* log = qobject_cast<app::TLogView*>(widget); log && log->isVisible()) return log->toPlainText();
    return {};
}

class RunEnd : public UploadTest {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        ASSERT_FALSE(qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "run under with_session_bus";
    }
};

TEST_F(RunEnd, TheDesktopIsToldThatEveryFileArrived) {
    testsupport::NotificationService service;
    ASSERT_TRUE(service.Serving());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("b.bin", "bee")});
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Summaries().empty(); }));
    EXPECT_EQ(service.Summaries(), Strings{"2 files sent to test"});
}

// The server refuses the second file (a folder has its name): the
// notification names it and why.
TEST_F(RunEnd, TheDesktopIsToldWhichFileFailedAndWhy) {
    testsupport::NotificationService service;
    ASSERT_TRUE(service.Serving());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("c.bin"))));
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("c.bin", "new")});
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Summaries().empty(); }));
    ASSERT_EQ(service.Summaries().size(), 1u);
    EXPECT_EQ(service.Summaries()[0].rfind("1 of 2 files sent; c.bin: ", 0), 0u) << service.Summaries()[0];
}

// A log-in that fails is told too, with its reason.
TEST_F(RunEnd, TheDesktopIsToldThatTheLogInFailed) {
    testsupport::NotificationService service;
    ASSERT_TRUE(service.Serving());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    window.passedit->setText("wrong");
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Summaries().empty(); }));
    ASSERT_EQ(service.Summaries().size(), 1u);
    EXPECT_EQ(service.Summaries()[0].rfind("Cannot connect to 127.0.0.1: ", 0), 0u) << service.Summaries()[0];
    EXPECT_EQ(dialogs.messages, Strings{service.Summaries()[0]}) << "the message box says the same";
}

// A file skipped because the server has it is neither sent nor failed.
TEST_F(RunEnd, TheDesktopIsToldWhichFileWasSkipped) {
    testsupport::NotificationService service;
    ASSERT_TRUE(service.Serving());
    server->WriteFile("b.bin", "old");
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("b.bin", "bee")});
    settings::GlobalSettings.ExistingFiles = settings::TExistingFiles::Skip;
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Summaries().empty(); }));
    EXPECT_EQ(service.Summaries(), Strings{"1 file sent, 1 skipped (b.bin), to test"});
    EXPECT_EQ(server->ReadFile("b.bin"), "old");
}

// With "Exit when done" the window closes by itself; the word still goes out.
TEST_F(RunEnd, AWindowThatClosesByItselfStillTellsTheOutcome) {
    testsupport::NotificationService service;
    ASSERT_TRUE(service.Serving());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    settings::GlobalSettings.ExitWhenDone = true;
    window.OKBnClick();
    EXPECT_FALSE(window.isVisible());
    form.reset();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Summaries().empty(); }));
    EXPECT_EQ(service.Summaries(), Strings{"1 file sent to test"});
}

// A bus without a notification service answers the call with an error at
// once: the run ends and the window goes without waiting for it.
TEST_F(RunEnd, WithoutANotificationServiceNothingWaits) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    settings::GlobalSettings.ExitWhenDone = true;
    QElapsedTimer clock;
    clock.start();
    window.OKBnClick();
    form.reset();
    EXPECT_LT(clock.elapsed(), platform::TNotifications::kReplyTimeoutMs);
    EXPECT_EQ(server->ReadFile("a.txt"), "text\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

// The job tray and the dock follow the run from the log-in to its end.
TEST_F(RunEnd, TheTrayAndTheDockFollowTheRun) {
    JobViewServer jobs(JobViewServer::Kind::V2);
    testsupport::LauncherMonitor dock;
    ASSERT_TRUE(jobs.Serving() && dock.Listening());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt"), MakeFile("b.bin", std::string(300000, 'b'))});
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !jobs.Views().empty() && jobs.Views()[0]->Terminated(); }));
    const testsupport::RecordedView& view = *jobs.Views()[0];
    const QVariantMap shown = view.Properties();
    EXPECT_EQ(shown["title"].toString(), "Sending to test");
    EXPECT_EQ(shown["totalBytes"].toULongLong(), 300005u);
    EXPECT_EQ(shown["processedBytes"].toULongLong(), 300005u);
    EXPECT_EQ(shown["percent"].toUInt(), 100u);
    EXPECT_EQ(shown["infoMessage"].toString(), "2 files sent to test");
    EXPECT_EQ(view.calls.back().arguments.value(0).toUInt(), 0u) << "a success";

    ASSERT_TRUE(ProcessUntil([&] { return dock.Latest().value("progress-visible", true) == false; }));
    ASSERT_FALSE(dock.Updates().empty());
    EXPECT_EQ(dock.Updates().front().properties["progress-visible"], true);
    EXPECT_EQ(dock.Latest()["progress"].toDouble(), 1.0);
    for (const testsupport::LauncherUpdate& update : dock.Updates())
        EXPECT_EQ(update.appUri, "application://dravik.desktop");
}

// Cancel in the tray is the window's Cancel: the run stops and the window closes.
// The job's view and the Cancel go over the bus, the file over loopback: the
// server stops reading at the file's first chunk, so the file is still on its
// way when the Cancel comes, however slowly the bus answers.
TEST_F(RunEnd, CancelInTheTrayStopsTheRun) {
    JobViewServer jobs(JobViewServer::Kind::V2);
    ASSERT_TRUE(jobs.Serving());
    const std::string big(8 << 20, 'x');
    app::TForm1& window = OpenWithProfile({MakeFile("big.bin", big), MakeFile("after.txt")});
    bool sending = false;
    AfterEachChunk(window, [&](ftp::TCustomFtpCli&, std::int64_t, bool&) {
        if (!std::exchange(sending, true)) server->Pause();
    });
    bool cancelled = false;
    QTimer tray, ignored;
    // A Cancel that stops nothing lets the file go on at last, as the checks below show.
    ignored.setSingleShot(true);
    QObject::connect(&ignored, &QTimer::timeout, [&] { server->Resume(); });
    QObject::connect(&tray, &QTimer::timeout, [&] {
        if (cancelled || !sending || jobs.Views().empty()) return;
        cancelled = true;
        jobs.Cancel(0);
        ignored.start(30000);
    });
    tray.start(10);
    window.OKBnClick();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(window.isVisible());
    EXPECT_LT(server->ReadFile("big.bin").size(), big.size()) << "the file stopped on its way";
    EXPECT_FALSE(ServerHas("after.txt"));
    ASSERT_TRUE(ProcessUntil([&] { return jobs.Views()[0]->Terminated(); }));
    EXPECT_EQ(jobs.Views()[0]->calls.back().arguments.value(0).toUInt(), 1u) << "cancelled by the user";
}

// A question waiting for the user turns the dock's entry urgent until it is answered.
TEST_F(RunEnd, AWaitingQuestionMakesTheDockUrgent) {
    testsupport::LauncherMonitor dock;
    ASSERT_TRUE(dock.Listening());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(server->PathOf("c.bin"))));
    app::TForm1& window = OpenWithProfile({MakeFile("c.bin", "new"), MakeFile("a.txt")});
    dialogs.answers = {true};  // try the rest
    window.OKBnClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    ASSERT_TRUE(ProcessUntil([&] { return dock.Latest().value("progress-visible", true) == false; }));
    std::vector<bool> urgency;
    for (const testsupport::LauncherUpdate& update : dock.Updates())
        if (update.properties.contains("urgent")) urgency.push_back(update.properties["urgent"].toBool());
    EXPECT_EQ(urgency, (std::vector<bool>{true, false}));
}

// With the profile's web address, the window and the notification copy one
// link per file sent, folders and odd names included.
TEST_F(RunEnd, TheLinksOfTheFilesSentAreCopied) {
    testsupport::NotificationService service({"actions", "body"});
    ASSERT_TRUE(service.Serving());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("trip"))));
    MakeFile("trip/day 1.png", "png");
    app::TForm1& window = OpenWithProfile({MakeFile("a b.txt"), PathOf("trip")});
    window.weburledit->setText("https://example.org/files/");
    EXPECT_FALSE(window.CopyLinksBn->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return window.ListView1->topLevelItem(1)->text(1) != app::kCountingText; }));
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Notifications().empty(); }));
    const QString links = "https://example.org/files/a%20b.txt\nhttps://example.org/files/trip/day%201.png";
    EXPECT_EQ(service.Notifications()[0].actions, (Strings{"show", "Show", "copy", "Copy link", "open", "Open"}));
    service.Press(service.Notifications()[0].id, "copy");
    ASSERT_TRUE(ProcessUntil([&] { return QGuiApplication::clipboard()->text() == links; }));

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(window.CopyLinksBn->isHidden());
    window.CopyLinksBn->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), links);
}

// "Show" on the notification brings an open window up again.
TEST_F(RunEnd, ShowBringsUpTheWindow) {
    testsupport::NotificationService service({"actions"});
    ASSERT_TRUE(service.Serving());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    window.show();
    window.OKBnClick();
    ASSERT_TRUE(ProcessUntil([&] { return !service.Notifications().empty(); }));
    window.setWindowState(Qt::WindowMinimized);
    service.Press(service.Notifications()[0].id, "show");
    ASSERT_TRUE(ProcessUntil([&] { return !(window.windowState() & Qt::WindowMinimized); }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(TopLevelLogText().isEmpty()) << "no log window of its own";
}

// "Show" on the notification of a window that closed by itself shows its log.
TEST_F(RunEnd, ShowAfterTheWindowClosedShowsItsLog) {
    testsupport::NotificationService service({"actions"});
    ASSERT_TRUE(service.Serving());
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    settings::GlobalSettings.ExitWhenDone = true;
    window.OKBnClick();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return !service.Notifications().empty(); }));
    service.Press(service.Notifications()[0].id, "show");
    ASSERT_TRUE(ProcessUntil([&] { return TopLevelLogText().contains("> STOR a.txt"); }));
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<app::TLogView*>(widget)) widget->close();
}

}  // namespace
