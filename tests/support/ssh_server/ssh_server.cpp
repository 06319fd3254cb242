#include "tests/support/ssh_server/ssh_server.h"

#include "tests/support/real_servers/real_ftp_server.h"

#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace {

constexpr int kStartTimeoutMs = 20000;

struct Account {
    uid_t uid;
    gid_t gid;
    std::string name;
};

// The account sshd runs as and logs in: see the header.
Account ServerAccount() {
    const passwd* entry = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    if (!entry) throw std::runtime_error("sshd: no account to run as (\"nobody\" is missing)");
    return {entry->pw_uid, entry->pw_gid, entry->pw_name};
}

// A port nobody listens on now; sshd may still lose it, and is then started on another.
std::uint16_t FreePort(const std::string& address) {
    const bool v6 = address.find(':') != std::string::npos;
    const int handle = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    }
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    if (handle < 0 || ::bind(handle, any, length) != 0 || ::getsockname(handle, any, &length) != 0)
        throw std::runtime_error("no free port on " + address);
    ::close(handle);
    return ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                    : reinterpret_cast<sockaddr_in&>(storage).sin_port);
}

void WriteText(const QString& path, const std::string& text, QFileDevice::Permissions mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.setPermissions(mode))
        throw std::runtime_error("sshd: cannot write " + path.toStdString());
}

std::string ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void Copy(const std::string& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(QString::fromStdString(from), to) || !QFile::setPermissions(to, QFileDevice::Permissions(0x7755)))
        throw std::runtime_error("sshd: cannot copy " + from + " to " + to.toStdString());
}

}  // namespace

std::string RunProgram(const std::string& program, const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program + " " + args.join(' ').toStdString() +
                                 " failed: " + process.readAll().toStdString() + process.errorString().toStdString());
    return process.readAll().toStdString();
}

SshServer::SshServer() : userName_(ServerAccount().name) {
    if (!folder_.isValid()) throw std::runtime_error("sshd: no temporary folder");
}

SshServer::~SshServer() {
    Stop();
}

std::string SshServer::FilePath(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
}

std::string SshServer::Root() const {
    return FilePath("root");
}

std::string SshServer::PathOf(const std::string& name) const {
    return Root() + "/" + name;
}

std::string SshServer::ReadFile(const std::string& name) const {
    return ReadText(QString::fromStdString(PathOf(name)));
}

void SshServer::WriteFile(const std::string& name, const std::string& bytes) const {
    WriteText(QString::fromStdString(PathOf(name)), bytes, QFileDevice::Permissions(0x6666));
    const Account account = ServerAccount();
    if (::geteuid() == 0 && ::chown(PathOf(name).c_str(), account.uid, account.gid) != 0)
        throw std::runtime_error("cannot give " + PathOf(name) + " to " + account.name);
}

std::string SshServer::HostKeyLine() const {
    const std::string line = ReadText(folder_.filePath("host_ed25519.pub"));
    return line.substr(0, line.find(" dravik"));
}

std::string SshServer::OtherKeyLine() const {
    const std::string line = ReadText(folder_.filePath("other_ed25519.pub"));
    return line.substr(0, line.find(" dravik"));
}

std::string SshServer::HostKeyFingerprint() const {
    // "256 SHA256:… comment (ED25519)"
    const std::string line =
        RunProgram("ssh-keygen", {"-l", "-E", "sha256", "-f", folder_.filePath("host_ed25519.pub")});
    const std::size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
}

std::string SshServer::ClientKey() const {
    return FilePath("id_plain");
}

std::string SshServer::ClientKeyWithPassphrase() const {
    return FilePath("id_locked");
}

std::string SshServer::Log() const {
    QFile file(folder_.filePath("sshd.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

int SshServer::AcceptedLogIns() const {
    const std::string log = Log();
    int count = 0;
    for (std::size_t at = log.find("Accepted "); at != std::string::npos; at = log.find("Accepted ", at + 1)) ++count;
    return count;
}

void SshServer::MakeKeys() {
    const auto make = [this](const char* name, const std::string& passphrase) {
        RunProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", QString::fromStdString(passphrase), "-C",
                                  QStringLiteral("dravik-%1").arg(name), "-f", folder_.filePath(name)});
    };
    make("host_ed25519", "");
    make("other_ed25519", "");
    make("id_plain", "");
    make("id_locked", KeyPassphrase());
    WriteText(folder_.filePath("authorized_keys"),
              ReadText(folder_.filePath("id_plain.pub")) + ReadText(folder_.filePath("id_locked.pub")),
              QFileDevice::Permissions(0x6444));
}

void SshServer::WriteConfiguration(const SshdOptions& options) {
    const QString dir = folder_.path();
    Copy(ServerProgram("openssh-server", "usr/sbin/sshd"), dir + "/sshd");
    Copy(DRAVIK_PAM_SHIM, dir + "/pam_confdir_shim.so");
    if (!QDir().mkpath(dir + "/root") || !QDir().mkpath(dir + "/pam.d"))
        throw std::runtime_error("sshd: cannot make its folders");
    WriteText(dir + "/check_password", "#!/bin/sh\nIFS= read -r password\n[ \"$password\" = '" + Password() + "' ]\n",
              QFileDevice::Permissions(0x7755));
    WriteText(dir + "/pam.d/sshd",
              "auth required pam_exec.so expose_authtok quiet " + (dir + "/check_password").toStdString() +
                  "\nauth required pam_permit.so\naccount required pam_permit.so\n"
                  "session required pam_permit.so\npassword required pam_deny.so\n",
              QFileDevice::Permissions(0x6444));
    std::string sftp = "internal-sftp -d " + Root();
    if (options.scripted) {
        Copy(DRAVIK_SCRIPTED_SFTP_SERVER, dir + "/scripted_sftp_server.py");
        sftp =
            "/usr/bin/python3 " + FilePath("scripted_sftp_server.py") + " " + Root() + " " + options.scriptedBehaviours;
    }
    std::string config = "HostKey " + FilePath("host_ed25519") + "\nAuthorizedKeysFile " + FilePath("authorized_keys") +
                         "\nListenAddress " + options.address +
                         "\nStrictModes no\nUsePAM yes\nPasswordAuthentication yes\n"
                         "KbdInteractiveAuthentication yes\nPubkeyAuthentication yes\nPidFile none\n"
                         "LogLevel VERBOSE\nUseDNS no\nMaxStartups 100\nSubsystem sftp " +
                         sftp + "\n";
    if (!options.authenticationMethods.empty())
        config += "AuthenticationMethods " + options.authenticationMethods + "\n";
    config += options.extraConfiguration;
    WriteText(dir + "/sshd_config", config, QFileDevice::Permissions(0x6444));
    // An sshd running as another account reads its own folder.
    if (::geteuid() != 0) return;
    const Account account = ServerAccount();
    QDirIterator each(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    bool given = ::chown(dir.toLocal8Bit().constData(), account.uid, account.gid) == 0;
    while (each.hasNext())
        given = ::chown(each.next().toLocal8Bit().constData(), account.uid, account.gid) == 0 && given;
    if (!given) throw std::runtime_error("sshd: cannot give its folder to " + account.name);
}

bool SshServer::StartOn(std::uint16_t port) {
    port_ = port;
    const QString dir = folder_.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", dir + "/pam_confdir_shim.so");
    environment.insert("DRAVIK_PAM_CONFDIR", dir + "/pam.d");
    process_.setProcessEnvironment(environment);
    const Account account = ServerAccount();
    process_.setChildProcessModifier([account] {
        ::setpgid(0, 0);
        if (::geteuid() != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0) ::_exit(126);
    });
    process_.setStandardOutputFile(dir + "/sshd.log");
    process_.setStandardErrorFile(dir + "/sshd.log", QIODevice::Append);
    process_.start(dir + "/sshd", {"-D", "-e", "-f", dir + "/sshd_config", "-p", QString::number(port)});
    if (!process_.waitForStarted(kStartTimeoutMs)) throw std::runtime_error("sshd does not start: " + Log());
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (Log().find("Server listening on") != std::string::npos) return true;
        if (process_.waitForFinished(20)) {
            if (Log().find("Address already in use") != std::string::npos) return false;
            throw std::runtime_error("sshd ended at once:\n" + Log());
        }
    }
    throw std::runtime_error("sshd does not listen:\n" + Log());
}

void SshServer::Launch(const SshdOptions& options) {
    address_ = options.address;
    MakeKeys();
    WriteConfiguration(options);
    for (int attempt = 0; attempt < 5; ++attempt)
        if (StartOn(FreePort(address_))) return;
    throw std::runtime_error("sshd: no free port after five attempts\n" + Log());
}

void SshServer::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    const auto group = static_cast<pid_t>(process_.processId());
    ::kill(-group, SIGTERM);
    if (!process_.waitForFinished(5000)) ::kill(-group, SIGKILL);
    process_.waitForFinished(5000);
    ::kill(-group, SIGKILL);  // session processes a client still holds
}

std::unique_ptr<SshServer> StartSshd(const SshdOptions& options) {
    auto server = std::make_unique<SshServer>();
    server->Launch(options);
    return server;
}

}  // namespace testsupport
