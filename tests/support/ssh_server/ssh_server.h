#pragma once

// OpenSSH's sshd for the tests, on a loopback port of its own, serving SFTP
// from a fresh temporary folder; stopped (its process group, by PID) and the
// folder removed when the object goes. Usage:
//
//     auto server = testsupport::StartSshd();   // throws, with sshd's words, when it cannot start
//     config.host = server->Address(); config.port = server->Port();
//     config.user = server->UserName(); config.password = server->Password();
//     ... put "a.bin" ...
//     EXPECT_EQ(server->ReadFile("a.bin"), expected);
//
// sshd comes from its Debian package, unpacked into the build folder (the
// [servers] list; ServerProgram), never installed as a service. It runs in
// the foreground (`sshd -D -e -f CONFIG -p PORT`) as an ordinary account:
// as the user running the tests, or "nobody" when that is root (root's sshd
// would need the privilege-separation account "sshd" and /run/sshd, which a
// machine without the openssh-server package lacks). An unprivileged sshd
// logs in only its own account, so that is the user name. Its host key,
// authorized_keys and password are the test's: PAM reads the folder's own
// configuration (pam_confdir_shim.cpp), which checks the password with pam_exec.

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

struct SshdOptions {
    // sshd's AuthenticationMethods ("password", "keyboard-interactive",
    // "publickey"); empty: any of them.
    std::string authenticationMethods;
    // Serve SFTP with scripted_sftp_server.py and these behaviours of it
    // (see the script) instead of sshd's internal-sftp.
    bool scripted = false;
    std::string scriptedBehaviours;
    std::string address = "127.0.0.1";  // or "::1"
    // More sshd_config lines ("Ciphers chacha20-poly1305@openssh.com\n"), after its own.
    std::string extraConfiguration;
};

class SshServer {
public:
    SshServer();
    ~SshServer();

    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    std::uint16_t Port() const { return port_; }
    const std::string& Address() const { return address_; }
    const std::string& UserName() const { return userName_; }
    static std::string Password() { return "s3cret words"; }

    // The folder SFTP starts in, on the local disk, and a name in it.
    std::string Root() const;
    std::string PathOf(const std::string& name) const;
    std::string ReadFile(const std::string& name) const;
    void WriteFile(const std::string& name, const std::string& bytes) const;

    // The host key: its public line ("ssh-ed25519 AAAA…") and fingerprint ("SHA256:…").
    std::string HostKeyLine() const;
    std::string HostKeyFingerprint() const;
    // Another key's public line, as a host key that changed would show.
    std::string OtherKeyLine() const;

    // Private keys authorized_keys lists: one without a passphrase, one with KeyPassphrase().
    std::string ClientKey() const;
    std::string ClientKeyWithPassphrase() const;
    static std::string KeyPassphrase() { return "key words"; }

    // A file of the test's own folder (a known_hosts the test writes).
    std::string FilePath(const std::string& name) const;
    std::string Log() const;
    // How many log-ins sshd accepted so far ("Accepted " lines of its log).
    int AcceptedLogIns() const;

    // Used by StartSshd.
    void Launch(const SshdOptions& options);

private:
    void MakeKeys();
    void WriteConfiguration(const SshdOptions& options);
    bool StartOn(std::uint16_t port);
    void Stop();

    QTemporaryDir folder_;
    QProcess process_;
    std::string address_;
    std::string userName_;
    std::uint16_t port_ = 0;
};

std::unique_ptr<SshServer> StartSshd(const SshdOptions& options = {});

// Runs a program to its end; throws with its output when it fails.
std::string RunProgram(const std::string& program, const QStringList& args,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace testsupport
