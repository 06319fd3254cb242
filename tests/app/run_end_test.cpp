// The end of a run told to the desktop: a test notification service on a
// private session bus (with_session_bus), the window uploading to a real
// pyftpdlib.
#include "app/run_notifier.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/session_bus/notification_service.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

using apptest::ProcessUntil;
using apptest::UploadTest;
using Strings = std::vector<std::string>;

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
    EXPECT_LT(clock.elapsed(), app::TRunNotifier::kReplyTimeoutMs);
    EXPECT_EQ(server->ReadFile("a.txt"), "text\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
