// The real program on Wayland: a headless weston (its headless back end,
// started here in the foreground with a runtime folder of its own), Dravik on
// Qt's wayland platform, the app id it gives its window read from the
// client's own protocol log (WAYLAND_DEBUG), and the screen taken with
// weston-screenshooter. With DRAVIK_SCREENSHOT_DIR set, the screen is kept
// there as wayland.png.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The same name goes to weston as --socket and to its clients as WAYLAND_DISPLAY; being relative,
// it is looked up in XDG_RUNTIME_DIR.
const QString kSocket = QStringLiteral("dravik-test-wayland");

// Tests the condition before the deadline, so it runs at least once even with maxMs 0. The thread
// just sleeps between tries and handles no Qt events, so a condition must fetch what it waits for
// itself.
bool WaitFor(const std::function<bool()>& condition, int maxMs = 30000) {
    QDeadlineTimer deadline(maxMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// SetUp starts the compositor and returns once its socket exists; dravik_ is left for the test to
// start. TearDown stops whichever of the two still runs.
class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid() && runtime_.isValid() && shots_.isValid());
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment_.insert("HOME", home_.path());
        environment_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment_.insert("WAYLAND_DISPLAY", kSocket);
        // With no DISPLAY, a client cannot fall back to an X server of the user's desktop.
        environment_.remove("DISPLAY");
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dravik-test-bus");
        // The screenshooter is offered to clients only with --debug.
        weston_.setProcessEnvironment(environment_);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        // The 800 by 600 output is what the test's pixel positions rely on; an idle time of 0
        // keeps the screen from blanking during long waits.
        weston_.start("weston", {"--backend=headless-backend.so", "--socket=" + kSocket, "--width=800", "--height=600",
                                 "--use-pixman", "--idle-time=0", "--debug"});
        ASSERT_TRUE(weston_.waitForStarted()) << "weston: " << weston_.errorString().toStdString();
        // An early exit of weston also ends the wait, so its output is reported at once and not
        // after 30 seconds.
        const bool listening = WaitFor(
            [&] { return QFileInfo::exists(runtime_.filePath(kSocket)) || weston_.state() == QProcess::NotRunning; });
        ASSERT_TRUE(listening && weston_.state() == QProcess::Running) << "weston did not start:\n"
                                                                       << weston_.readAll().toStdString();
    }
    void TearDown() override {
        // The client goes before the compositor, so it is not cut off from its display while
        // closing.
        for (QProcess* process : {&dravik_, &weston_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
            process->waitForFinished();
        }
    }

    // The output as weston-screenshooter takes it.
    QImage Screen() {
        QDir folder(shots_.path());
        // With the folder emptied first, a file found afterwards comes from this shot, whatever
        // name the screenshooter gives it.
        for (const QString& old : folder.entryList({"*.png"})) folder.remove(old);
        QProcess shooter;
        shooter.setProcessEnvironment(environment_);
        shooter.setWorkingDirectory(shots_.path());
        shooter.start("weston-screenshooter", QStringList());
        EXPECT_TRUE(shooter.waitForFinished(20000) && shooter.exitCode() == 0)
            << shooter.readAllStandardError().toStdString();
        const QStringList taken = folder.entryList({"*.png"});
        // A null image means no shot was written; callers test isNull() before reading pixels.
        return taken.isEmpty() ? QImage() : QImage(folder.filePath(taken.first()));
    }

    // Declared before the processes, so the folders are removed after the process objects are
    // gone.
    QTemporaryDir home_, runtime_, shots_;
    QProcessEnvironment environment_;
    QProcess weston_, dravik_;
};

TEST_F(Wayland, TheWindowRunsNativelyUnderTheDesktopFilesAppId) {
    // The desktop's shell has drawn its background and panel.
    QImage before;
    // (10, 300) lies on the left edge and (790, 10) at the top right; they differ once panel and
    // background are both drawn. The last shot stays in before for the later comparison.
    ASSERT_TRUE(WaitFor([&] {
        before = Screen();
        return !before.isNull() && before.pixel(10, 300) != before.pixel(790, 10);
    })) << weston_.readAll().toStdString();

    const QString file = home_.filePath("notes.txt");
    QFile(file).open(QIODevice::WriteOnly);
    // A copy, so that the protocol log is not switched on for the screenshooter, which uses
    // environment_.
    QProcessEnvironment environment = environment_;
    environment.insert("QT_QPA_PLATFORM", "wayland");
    environment.insert("WAYLAND_DEBUG", "client");
    dravik_.setProcessEnvironment(environment);
    QByteArray protocol;
    dravik_.start(DRAVIK_PROGRAM, {file});
    ASSERT_TRUE(dravik_.waitForStarted());
    // The window's first frame is on its surface.
    const bool shown = WaitFor([&] {
        // No event loop runs here, so this wait is what moves the output into QProcess; the log is
        // gathered because a message may arrive in pieces.
        dravik_.waitForReadyRead(50);
        protocol += dravik_.readAllStandardError();
        return (protocol.contains("xdg_toplevel") && protocol.contains(".attach(wl_buffer")) ||
               dravik_.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(shown && dravik_.state() == QProcess::Running) << protocol.right(4000).toStdString();
    EXPECT_TRUE(protocol.contains("set_app_id(\"dravik\")")) << "the app id is the desktop file's name";
    EXPECT_TRUE(protocol.contains("set_title(\"Dravik\")"));
    EXPECT_FALSE(protocol.contains("wl_shell_surface")) << "a window of the xdg shell";

    QImage after;
    EXPECT_TRUE(WaitFor([&] {
        after = Screen();
        return !after.isNull() && after != before;
    })) << "the window never showed on the screen";
    // Unset or empty, the variable leaves nothing behind: the shots vanish with their temporary
    // folder.
    const QString keep = qEnvironmentVariable("DRAVIK_SCREENSHOT_DIR");
    if (!keep.isEmpty() && !after.isNull()) {
        QDir().mkpath(keep);
        EXPECT_TRUE(after.save(QDir(keep).filePath("wayland.png")));
    }
}

}  // namespace
