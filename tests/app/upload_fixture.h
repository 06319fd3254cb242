#pragma once

#include "ftp/ftpcli.h"
#include "settings/global_settings.h"
#include "tests/app/firewalled_server.h"
#include "tests/app/window_fixture.h"
#include "tests/support/random_bytes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <functional>
#include <iostream>
#include <sstream>

namespace apptest {

using testsupport::RandomBytes;

// A window whose profile and options lead to a real pyftpdlib on 127.0.0.1
// (or another server a derived test starts).
class UploadTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings::GlobalSettings = {};
        // The runs' transcripts here are in active mode, the default of old.
        settings::GlobalSettings.UsePassive = false;
        // The runs here are about plain FTP: no AUTH TLS to refuse first.
        settings::GlobalSettings.Encryption = settings::TEncryption::PlainOnly;
        // One connection: the transcripts here are of a single log-in.
        settings::GlobalSettings.Connections = 1;
        server = StartServer();
    }
    virtual std::unique_ptr<testsupport::RealFtpServer> StartServer() { return StartFirewalledPyftpdlib(); }
    void TearDown() override {
        if (HasFailure() && form) {
            std::cerr << "--- the window's log\n"
                      << form->DisplayMemo->toPlainText().toStdString() << "\n--- the server's log\n"
                      << server->Log() << '\n';
        }
        WindowTest::TearDown();
        settings::GlobalSettings = {};
    }

    app::TForm1& OpenWithProfile(std::vector<std::string> arguments) {
        app::TForm1& window = OpenWatched(std::move(arguments));
        window.hostcmbox->setEditText("test");
        window.addressedit->setText("127.0.0.1");
        window.useredit->setText("dravik");
        window.passedit->setText(QString::fromStdString(server->PassWord()));
        settings::GlobalSettings.UseFirewall = true;
        settings::GlobalSettings.FirewallHost = "127.0.0.1";
        settings::GlobalSettings.FirewallPort = std::to_string(server->Port());
        return window;
    }
    // The window with the commands it sends watched (SentSoFar, WhenSent), no profile yet.
    app::TForm1& OpenWatched(std::vector<std::string> arguments) {
        app::TForm1& window = Open(std::move(arguments));
        window.FTP->OnCommand = [this](ftp::TCustomFtpCli&, std::string& command) { Sent(command); };
        return window;
    }

    // The log, one entry per line.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream text(form->DisplayMemo->toPlainText().toStdString());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    // The commands the client sent, without the "> " prefix.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& line : Log())
            if (line.rfind("> ", 0) == 0) commands.push_back(line.substr(2));
        return commands;
    }
    // The first word of every command sent.
    std::vector<std::string> Verbs() const {
        std::vector<std::string> verbs;
        for (const std::string& command : Commands()) verbs.push_back(command.substr(0, command.find(' ')));
        return verbs;
    }
    // The offset of the one REST the run sent; 0, and a failure, for none or several.
    std::int64_t OnlyRestOffset() const {
        const std::vector<std::string> rest = CommandsOf({"REST"});
        EXPECT_EQ(rest.size(), 1u);
        return rest.size() == 1 ? std::stoll(rest[0].substr(5)) : 0;
    }
    // The sent commands that start with one of the given words.
    std::vector<std::string> CommandsOf(std::initializer_list<const char*> verbs) const {
        std::vector<std::string> picked;
        for (const std::string& command : Commands())
            for (const char* verb : verbs)
                if (command.rfind(verb, 0) == 0) picked.push_back(command);
        return picked;
    }
    // How many commands starting with `verb` the client has sent so far, as
    // they go out: the log shows them a moment later, a few times a second.
    std::size_t SentSoFar(const char* verb) const {
        return static_cast<std::size_t>(std::count_if(
            sent_.begin(), sent_.end(), [verb](const std::string& command) { return command.rfind(verb, 0) == 0; }));
    }
    // Runs `action` from the event loop right after the `nth` command starting
    // with `verb` has gone out, while its reply is still on the way: a poll
    // of SentSoFar can miss a fetch that ends within a millisecond.
    void WhenSent(const char* verb, std::size_t nth, std::function<void()> action) {
        trigger_ = {verb, nth, std::move(action)};
    }
    // Runs `action` at once, before the `nth` command starting with `verb`
    // goes out: the server's state changes before it can answer.
    void BeforeSending(const char* verb, std::size_t nth, std::function<void()> action) {
        before_ = {verb, nth, std::move(action)};
    }
    // Cuts the data connection of the first `cuts` tries once `cutAt` bytes
    // of the file are out (at once for a try resumed beyond it); the
    // retries follow at once.
    void CutTransfers(app::TForm1& window, std::int64_t cutAt, int cuts) {
        window.RetryPauses = {10, 10, 10, 10, 10};
        AfterEachChunk(window, [this, cutAt, cuts](ftp::TCustomFtpCli&, std::int64_t count, bool& abort) {
            // A cut try ends there: the next event is the next try's.
            if (cutsMade_ < cuts && count >= cutAt) {
                ++cutsMade_;
                abort = true;
            }
        });
    }
    // Runs `step` on each chunk's progress event, after the window's own handling of it.
    static void AfterEachChunk(app::TForm1& window, ftp::TFtpProgress step) {
        window.FTP->OnProgress = [shown = window.FTP->OnProgress, step = std::move(step)](
                                     ftp::TCustomFtpCli& client, std::int64_t count, bool& abort) {
            shown(client, count, abort);
            step(client, count, abort);
        };
    }
    std::vector<std::string> LogLinesWith(const std::string& part) const {
        std::vector<std::string> lines;
        for (const std::string& line : Log())
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }
    bool ServerHas(const std::string& name) const {
        return QFile::exists(QString::fromStdString(server->PathOf(name)));
    }

    std::unique_ptr<testsupport::RealFtpServer> server;

private:
    struct Trigger {
        const char* verb = "";
        std::size_t nth = 0;
        std::function<void()> action;
    };

    void Sent(const std::string& command) {
        const auto sentBefore = SentSoFar(before_.verb);
        if (before_.action && command.rfind(before_.verb, 0) == 0 && sentBefore + 1 == before_.nth)
            std::exchange(before_.action, {})();
        sent_.push_back(command);
        if (trigger_.action && SentSoFar(trigger_.verb) == trigger_.nth)
            QTimer::singleShot(0, std::exchange(trigger_.action, {}));
    }

    std::vector<std::string> sent_;
    Trigger trigger_;
    Trigger before_;
    int cutsMade_ = 0;
};

}  // namespace apptest
