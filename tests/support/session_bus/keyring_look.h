#pragma once

// The keyring of the private session bus that with_session_bus
// --secret-service started, looked at from outside the program with
// secret-tool. QtKeychain names an entry by its label (attribute "server")
// and the profile (attribute "user").

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// Under load the tool and the keyring may take many seconds to answer.
inline constexpr int kKeyringAnswerMs = 60000;

// Whether secret-tool succeeded, and what it printed. One that does not end
// in time fails the test: its silence says nothing of the keyring.
inline std::pair<bool, std::string> RunSecretTool(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    QProcess tool;
    tool.start("secret-tool", list);
    const bool finished = tool.waitForFinished(kKeyringAnswerMs);
    if (!finished) ADD_FAILURE() << "secret-tool " << list.join(' ').toStdString() << " did not end in time";
    return {finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
            tool.readAllStandardOutput().toStdString()};
}

// The password the keyring holds for the profile under the label.
inline std::optional<std::string> InKeyring(const std::string& label, const std::string& profile) {
    auto [found, password] = RunSecretTool({"lookup", "server", label, "user", profile});
    if (!found) return std::nullopt;
    return password;
}

inline void RemoveFromKeyring(const std::string& label, const std::string& profile) {
    ASSERT_TRUE(RunSecretTool({"clear", "server", label, "user", profile}).first);
}

// Locks the login keyring, as the desktop does at times. Nothing on the
// private bus can ask the user to unlock it, so it stays locked.
inline void LockLoginKeyring() {
    QProcess send;
    send.start("dbus-send",
               {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_TRUE(send.waitForFinished(kKeyringAnswerMs) && send.exitCode() == 0)
        << send.readAllStandardError().toStdString();
}

// The keyring daemon, to be stopped for a while (SIGSTOP) as a keyring that
// waits for the user to unlock it would be; 0 outside with_session_bus.
inline pid_t KeyringDaemon() {
    const char* pid = std::getenv("DRAVIK_TEST_KEYRING_PID");
    return pid ? static_cast<pid_t>(std::atol(pid)) : 0;
}

}  // namespace testsupport
