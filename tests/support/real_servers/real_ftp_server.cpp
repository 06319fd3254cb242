#include "tests/support/real_servers/real_ftp_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

constexpr int kStartTimeoutMs = 20000;

void Fail(const RealFtpServer& server, const std::string& what) {
    throw std::runtime_error(server.Name() + ": " + what + "\n" + server.Log());
}

void MakeFolder(const QString& path, QFileDevice::Permissions permissions) {
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, permissions))
        throw std::runtime_error("cannot make the folder " + path.toStdString());
}

// The server's process and every process it forked, by the parent ids in
// /proc: vsftpd gives each session a process session of its own, out of
// reach of the server's process group.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const pid_t pid = entry.toInt(&isProcess);
        QFile stat("/proc/" + entry + "/stat");
        if (!isProcess || !stat.open(QIODevice::ReadOnly)) continue;
        // "PID (NAME) STATE PPID ...", the name possibly with spaces and ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) children.emplace(fields[1].toInt(), pid);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto child = first; child != last; ++child) tree.push_back(child->second);
    }
    return tree;
}

void SignalProcessTree(const QProcess& process, int signal) {
    if (process.state() == QProcess::NotRunning) return;
    for (const pid_t pid : ProcessTree(static_cast<pid_t>(process.processId()))) ::kill(pid, signal);
}

QString ServerLogPath(RealFtpServer& server) {
    return server.Folder().filePath("server.log");
}

// The C servers say on either channel why they stop: both go to the log
// (pyftpdlib's standard output is its port).
void LogStandardOutput(RealFtpServer& server) {
    server.Process().setStandardOutputFile(ServerLogPath(server), QIODevice::Append);
}

// Ends a started child before its program runs, saying why in the log
// (its standard error); only calls that are safe after a fork.
template <std::size_t N>
[[noreturn]] void EndChild(const char (&why)[N]) {
    [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, why, N - 1);
    ::_exit(127);
}

// Started in a process group of its own so that Stop also ends the session
// processes a server forks.
void StartInOwnGroup(RealFtpServer& server, const QString& program, const QStringList& args,
                     std::function<void()> beforeExec = {}) {
    QProcess& process = server.Process();
    process.setChildProcessModifier([beforeExec] {
        ::setpgid(0, 0);
        if (beforeExec) beforeExec();
    });
    process.setStandardErrorFile(ServerLogPath(server), QIODevice::Append);
    process.start(program, args);
    if (!process.waitForStarted(kStartTimeoutMs))
        Fail(server, "does not start: " + process.errorString().toStdString());
}

// The server's address with the port, for a plain socket of the right family.
struct Endpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;

    Endpoint(const std::string& address, std::uint16_t port) {
        if (address.find(':') != std::string::npos) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
            v6.sin6_family = family = AF_INET6;
            v6.sin6_port = htons(port);
            if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) != 1) Unparsable(address);
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
            v4.sin_family = AF_INET;
            v4.sin_port = htons(port);
            if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1) Unparsable(address);
            length = sizeof v4;
        }
    }
    [[noreturn]] static void Unparsable(const std::string& address) {
        throw std::runtime_error("not an IP address: " + address);
    }
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&storage); }
    std::uint16_t Port() const {
        return ntohs(family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                                        : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
    }
};

// The sockets that listen on the TCP port, inode to owner's uid, from the
// kernel's tables of this network namespace (both address families).
std::map<std::string, std::string> ListeningSockets(std::uint16_t port) {
    constexpr const char* kListen = "0A";
    std::map<std::string, std::string> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            // "sl local:PORT remote:PORT st tx:rx tr:when retrnsmt uid timeout inode ...", ports in hex.
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const std::size_t colon = local.rfind(':');
            if (state == kListen && colon != std::string::npos &&
                std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                sockets.emplace(inode, uid);
        }
    }
    return sockets;
}

// The server's own processes hold a socket listening on its port. Asked of
// the kernel rather than by connecting: a connect proves only that someone
// listens there, and a probe connection would be taken by whoever it is (a
// scripted server of another test would take it for its client's). A
// process that made itself undumpable (proftpd) hides its descriptors from
// its own user: its socket is then the one that user owns, on a port below
// the system's own range that only our launchers choose.
bool ListensOnItsPort(const RealFtpServer& server, const QProcess& process) {
    const std::map<std::string, std::string> sockets = ListeningSockets(server.Port());
    if (sockets.empty()) return false;
    bool hidden = false;
    for (const pid_t pid : ProcessTree(static_cast<pid_t>(process.processId()))) {
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
        if (::access(folder.c_str(), R_OK) != 0) {
            hidden = true;
            continue;
        }
        for (const QString& fd : QDir(QString::fromStdString(folder)).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64];
            const ssize_t length = ::readlink((folder + fd.toStdString()).c_str(), target, sizeof target - 1);
            if (length <= 0) continue;
            const std::string link(target, static_cast<std::size_t>(length));  // "socket:[INODE]"
            if (link.starts_with("socket:[") && sockets.contains(link.substr(8, link.size() - 9))) return true;
        }
    }
    const std::string self = std::to_string(::geteuid());
    return hidden && ::geteuid() != 0 &&
           std::any_of(sockets.begin(), sockets.end(), [&](const auto& socket) { return socket.second == self; });
}

// The lowest port the system hands out by itself (for a bind to port 0 or a
// connect).
int FirstEphemeralPort() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 32768;
    range >> first;
    return first;
}

// A port nobody listens on right now; the server may still lose it to
// another process before it binds, so the caller retries. It lies below the
// system's own range: no listener on a port the system chose (another test's
// passive data port) can take it meanwhile and then pass for the server.
// 0 when a socket could bind to the port now, else the error: EADDRINUSE
// when another process holds it.
int BindError(const std::string& address, std::uint16_t port) {
    Endpoint endpoint(address, port);
    const int fd = ::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int error = ::bind(fd, endpoint.Address(), endpoint.length) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::uint16_t FreePort(const std::string& address) {
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(10000, FirstEphemeralPort() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<std::uint16_t>(ports(random));
        const int error = BindError(address, port);
        if (error == 0) return port;
        // No port of this address can be had (no loopback in this network
        // namespace, an address of another host): trying more says nothing.
        if (error != EADDRINUSE) throw std::runtime_error("cannot listen on " + address + ": " + std::strerror(error));
    }
    throw std::runtime_error("no free port on " + address);
}

// vsftpd started by root would serve the anonymous account with root's
// rights on the whole disk; it runs as an unprivileged user instead, and
// pure-ftpd's virtual user and proftpd's server are mapped to the same one.
// The user's name is the anonymous account's too (ftp_username): the "ftp"
// account exists only where some FTP server's package made it, "nobody" on
// every Debian system. Such a user may enter no folder of the checkout (it
// can lie below root's home, 0700): what it reads lies in the server's
// temporary folder.
struct ServerUser {
    uid_t uid;
    gid_t gid;
    QString name;
};

ServerUser UnprivilegedUser() {
    if (::geteuid() != 0) {
        if (const passwd* self = ::getpwuid(::geteuid())) return {self->pw_uid, self->pw_gid, self->pw_name};
        throw std::runtime_error("vsftpd: the user running the tests has no account name");
    }
    for (const char* name : {"ftp", "nobody"}) {
        if (const passwd* entry = ::getpwnam(name)) return {entry->pw_uid, entry->pw_gid, entry->pw_name};
    }
    throw std::runtime_error("no unprivileged user to run vsftpd as");
}

// Where vsftpd listens: one of its two listeners, never both. Passive data
// connections of IPv4 sessions go to the same address; IPv6 ones answer
// EPSV, which names no address.
QString ListenLines(const std::string& address) {
    if (address.find(':') != std::string::npos)
        return QStringLiteral("listen=NO\nlisten_ipv6=YES\nlisten_address6=%1\n").arg(QString::fromStdString(address));
    return QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=%1\npasv_address=%1\n")
        .arg(QString::fromStdString(address));
}

QString VsftpdConfig(const RealFtpServer& server, const ServerUser& user, const QString& secureDir,
                     const QString& logPath) {
    // The whole server runs as the user that starts it (see ServerUser), with
    // no chroot, so the anonymous account lands in a writable root folder.
    // No sandboxing: it needs kernel features a container may lack. Passive
    // data connections take any free port on 127.0.0.1, so parallel servers
    // never compete for a range.
    return QStringLiteral(
               "%6listen_port=%1\n"
               "background=NO\nrun_as_launching_user=YES\n"
               "anonymous_enable=YES\nlocal_enable=NO\nanon_root=%2\nwrite_enable=YES\n"
               "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
               "anon_world_readable_only=NO\nanon_umask=022\nno_anon_password=NO\n"
               "ascii_upload_enable=YES\nascii_download_enable=YES\n"
               "pasv_enable=YES\nport_enable=YES\nconnect_from_port_20=NO\n"
               "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nsecure_chroot_dir=%3\n"
               "dirmessage_enable=NO\nxferlog_enable=NO\nmax_clients=0\nmax_per_ip=0\n"
               "vsftpd_log_file=%4\nlog_ftp_protocol=YES\nftp_username=%5\nnopriv_user=%5\n")
        .arg(server.Port())
        .arg(QString::fromStdString(server.Root()), secureDir, logPath, user.name, ListenLines(server.Address()));
}

QString VsftpdTlsConfig(const ServerTls& tls) {
    return QStringLiteral(
               "ssl_enable=YES\nrsa_cert_file=%1\nrsa_private_key_file=%2\nimplicit_ssl=%3\n"
               "allow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
               "require_ssl_reuse=YES\nstrict_ssl_read_eof=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
               "ssl_tlsv1=NO\nssl_ciphers=HIGH\n")
        .arg(QString::fromStdString(tls.certificate), QString::fromStdString(tls.key), tls.implicit ? "YES" : "NO");
}

// proftpd's own user file: the one account, the password "secret" as a
// SHA-512 crypt hash, files owned by the server's unprivileged user.
QString ProftpdUsers(const RealFtpServer& server, const ServerUser& user) {
    return QStringLiteral(
               "%1:$6$dravikdravik$"
               "MovJKFpdulpIF0ptjIjvKmh1anKs6WAxM5QBHtxdTMaJspgQtogfjRTzQQPjI0oSzWbUQHdJIvZ3QinmvNBG1/"
               ":%2:%3::%4:/bin/sh\n")
        .arg(QString::fromStdString(server.UserName()))
        .arg(user.uid)
        .arg(user.gid)
        .arg(QString::fromStdString(server.Root()));
}

// In the foreground on 127.0.0.1 alone (without SocketBindTight it would
// listen on every address), no look-ups, no logs but its standard
// error, no control socket (a name shared by every proftpd of the machine),
// with mod_digest loaded from the unpacked package for HASH. It serves as
// the unprivileged user when started by root; started by another user it
// must be told that user, or it tries to become root.
QString ProftpdConfig(RealFtpServer& server, const ServerUser& user, const std::string& modules) {
    QString config = QStringLiteral(
                         "ServerType standalone\nServerName \"dravik test\"\nPort %1\nDefaultAddress 127.0.0.1\nSocketBindTight on\n"
                         "UseIPv6 off\nUseReverseDNS off\nWtmpLog off\nTransferLog none\nDelayTable none\n"
                         "PidFile %2\nScoreboardFile %3\nModulePath %4\nLoadModule mod_digest.c\n"
                         "AuthOrder mod_auth_file.c\nAuthUserFile %5\nRequireValidShell off\n"
                         "AllowOverwrite on\nAllowStoreRestart on\nDigestEngine on\n"
                         "DigestAlgorithms md5 sha1 sha256\n<Limit ALL>\n  AllowAll\n</Limit>\n"
                         "<IfModule mod_ctrls.c>\n  ControlsEngine off\n</IfModule>\n")
                         .arg(server.Port())
                         .arg(server.Folder().filePath("proftpd.pid"), server.Folder().filePath("proftpd.scoreboard"),
                              QString::fromStdString(modules), server.Folder().filePath("proftpd.users"));
    const group* entry = ::getgrgid(user.gid);
    return config + QStringLiteral("User %1\nGroup %2\n").arg(user.name, entry ? entry->gr_name : "nogroup");
}

void WriteConfigFile(RealFtpServer& server, const QString& name, const QString& text, QFileDevice::Permissions mode) {
    QFile file(server.Folder().filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.setPermissions(mode))
        Fail(server, "cannot write its " + name.toStdString());
}

// Whether a server that ended could not bind its port. Its own words say so
// (vsftpd's and pure-ftpd's, proftpd's); a socket that cannot bind there now
// is the sign for a server that said nothing. The words come first: the
// holder may be gone by the time it is looked for, as another launcher's
// probe or a passive data listener holds a port for a moment only.
bool LostItsPort(const RealFtpServer& server) {
    const std::string log = server.Log();
    return log.find("could not bind listening") != std::string::npos ||
           log.find("Address already in use") != std::string::npos ||
           BindError(server.Address(), server.Port()) == EADDRINUSE;
}

// False when the server ended because another process took its port
// meanwhile (the caller tries another); any other end fails with what the
// server said.
bool WaitUntilListening(RealFtpServer& server) {
    QProcess& process = server.Process();
    for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
        if (ListensOnItsPort(server, process)) return true;
        if (!process.waitForFinished(20)) continue;
        if (LostItsPort(server)) return false;
        Fail(server, "ended before it listened (exit status " + std::to_string(process.exitCode()) + "):");
    }
    Fail(server, "does not listen");
    return false;
}

// Each try on a port of its own until the server listens; five ports taken
// in a row fail with the last server's log.
std::unique_ptr<RealFtpServer> StartOnAFreePort(const std::function<std::unique_ptr<RealFtpServer>()>& start) {
    std::unique_ptr<RealFtpServer> server;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server = start();
        if (WaitUntilListening(*server)) return server;
    }
    Fail(*server, "no free port after five attempts");
    return {};
}

// A copy of the server's program in its own folder: the user it runs as may
// not enter the build folder.
QString ProgramCopy(RealFtpServer& server, const QString& program) {
    const QString copy = server.Folder().filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, copy) ||
        !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther))
        Fail(server, "cannot copy its program " + program.toStdString());
    return copy;
}

}  // namespace

RealFtpServer::RealFtpServer(std::string name, std::string userName, std::string passWord)
    : name_(std::move(name)), userName_(std::move(userName)), passWord_(std::move(passWord)) {
    if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
    // Servers that run as another user pass through to the root folder.
    QFile::setPermissions(folder_.path(), QFileDevice::Permissions(0x7711));
    MakeFolder(QString::fromStdString(Root()), QFileDevice::Permissions(0x7777));
}

RealFtpServer::~RealFtpServer() {
    Stop();
}

void RealFtpServer::Pause() {
    SignalProcessTree(process_, SIGSTOP);
    paused_ = true;
}

void RealFtpServer::Resume() {
    SignalProcessTree(process_, SIGCONT);
    paused_ = false;
}

void RealFtpServer::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    const auto group = static_cast<pid_t>(process_.processId());
    ::kill(-group, SIGTERM);
    if (paused_) Resume();  // a stopped process takes the signal only once it runs
    if (!process_.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        process_.waitForFinished(5000);
    }
    ::kill(-group, SIGKILL);  // session processes still held by a client
}

std::string RealFtpServer::Root() const {
    return folder_.filePath("root").toStdString();
}

std::string RealFtpServer::PathOf(const std::string& name) const {
    return Root() + "/" + name;
}

std::string RealFtpServer::ReadFile(const std::string& name) const {
    QFile file(QString::fromStdString(PathOf(name)));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + PathOf(name));
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void RealFtpServer::WriteFile(const std::string& name, const std::string& bytes) const {
    QFile file(QString::fromStdString(PathOf(name)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.setPermissions(QFileDevice::Permissions(0x6666)))  // the server may append to it
        throw std::runtime_error("cannot write " + PathOf(name));
}

std::string RealFtpServer::Log() const {
    std::string log;
    for (const char* name : {"server.log", "log/vsftpd.log"}) {
        QFile file(folder_.filePath(name));
        if (file.open(QIODevice::ReadOnly)) log += file.readAll().toStdString();
    }
    return log;
}

std::unique_ptr<RealFtpServer> StartPyftpdlib(const ServerTls* tls, const std::string& address) {
    if (tls && tls->implicit) throw std::runtime_error("pyftpdlib offers no implicit TLS");
    auto server = std::make_unique<RealFtpServer>("pyftpdlib", "dravik", "secret");
    server->SetAddress(address);
    QStringList args{DRAVIK_PYFTPD_SCRIPT, QString::fromStdString("--address=" + address),
                     QString::fromStdString(server->Root()), QString::fromStdString(server->UserName()),
                     QString::fromStdString(server->PassWord())};
    if (tls) args << QString::fromStdString(tls->certificate) << QString::fromStdString(tls->key);
    StartInOwnGroup(*server, "/usr/bin/python3", args);
    QProcess& process = server->Process();
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kStartTimeoutMs)) Fail(*server, "does not report its port");
    }
    bool ok = false;
    const int port = process.readLine().trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535) Fail(*server, "reports no port");
    server->SetPort(static_cast<std::uint16_t>(port));
    return server;
}

std::string ServerProgram(const std::string& package, const std::string& pathInPackage) {
    const std::string path = std::string(DRAVIK_TEST_SERVERS_DIR) + "/" + package + "/" + pathInPackage;
    if (!QFileInfo(QString::fromStdString(path)).isExecutable())
        throw std::runtime_error(package + " cannot start: " + path +
                                 " is missing. ./test unpacks it from the Debian package (scripts/setup runs "
                                 "scripts/fetch-test-servers " DRAVIK_TEST_SERVERS_DIR " " +
                                 package + ").");
    return path;
}

// pure-ftpd's sessions set their groups (setgroups) before they serve, which
// only root may: run by another user every log-in gets "421 Sorry, but I
// can't trust you".
void RequireRootForPureFtpd() {
    if (::geteuid() != 0)
        throw std::runtime_error(
            "pure-ftpd: needs root. Each of its sessions sets its groups (setgroups) before it serves a log-in, "
            "which only root may; run as another user it answers every log-in \"421 Sorry, but I can't trust "
            "you\". Run ./test as root for this test.");
}

// pure-ftpd keeps a file per session in /run/pure-ftpd, a folder fixed when
// it was built: in the child, before the server starts, a mount namespace of
// its own puts the server's folder in place of /run.
void GiveOwnRunFolder(const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0)
        EndChild("cannot give pure-ftpd a /run of its own (unshare, mount)\n");
}

std::unique_ptr<RealFtpServer> StartPureFtpdWithTls(const ServerTls& tls) {
    if (tls.implicit) throw std::runtime_error("pure-ftpd offers no implicit TLS");
    RequireRootForPureFtpd();
    const std::string folder = ServerProgram("pure-ftpd", "usr");
    const QString program = QString::fromStdString(folder + "/sbin/pure-ftpd");
    const ServerUser user = UnprivilegedUser();
    return StartOnAFreePort([&] {
        auto server = std::make_unique<RealFtpServer>("pure-ftpd", "dravik", "secret");
        const QString passwd = server->Folder().filePath("pureftpd.passwd");
        const QString database = server->Folder().filePath("pureftpd.pdb");
        QProcess users;
        users.start(QString::fromStdString(folder + "/bin/pure-pw"),
                    {"useradd", "dravik", "-u", QString::number(user.uid), "-g", QString::number(user.gid), "-d",
                     QString::fromStdString(server->Root()), "-f", passwd, "-m", "-F", database});
        users.write("secret\nsecret\n");
        users.closeWriteChannel();
        if (!users.waitForFinished(kStartTimeoutMs) || users.exitCode() != 0)
            Fail(*server, "cannot make its user database: " + users.readAllStandardError().toStdString());
        server->SetPort(FreePort("127.0.0.1"));
        const int passive = 20000 + static_cast<int>(server->Port()) % 40000;
        // -4 -S 127.0.0.1,PORT: loopback only; -H: no reverse look-ups; -E:
        // no anonymous log-ins; -A: every user chrooted; -g: its PID file
        // here, not the machine's.
        LogStandardOutput(*server);
        const QString run = server->Folder().filePath("run");
        MakeFolder(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        StartInOwnGroup(*server, program,
                        {"-S", QStringLiteral("127.0.0.1,%1").arg(server->Port()), "-4", "-H", "-E", "-A", "-l",
                         "puredb:" + database, "-Y", "2", "-2", QString::fromStdString(tls.certificate + "," + tls.key),
                         "-P", "127.0.0.1", "-p", QStringLiteral("%1:%2").arg(passive).arg(passive + 200), "-g",
                         server->Folder().filePath("pure-ftpd.pid")},
                        [run = QFile::encodeName(run).toStdString()] { GiveOwnRunFolder(run); });
        return server;
    });
}

std::unique_ptr<RealFtpServer> StartVsftpd(const ServerTls* tls, const std::string& address,
                                           const std::string& extraLines) {
    const QString program = QString::fromStdString(ServerProgram("vsftpd", "usr/sbin/vsftpd"));
    const ServerUser user = UnprivilegedUser();
    return StartOnAFreePort([&] {
        auto server = std::make_unique<RealFtpServer>("vsftpd", "anonymous", "guest");
        const QString secureDir = server->Folder().filePath("empty");
        const QString logDir = server->Folder().filePath("log");
        MakeFolder(secureDir, QFileDevice::Permissions(0x5555));
        MakeFolder(logDir, QFileDevice::Permissions(0x7777));
        const QString configPath = server->Folder().filePath("vsftpd.conf");
        server->SetAddress(address);
        server->SetPort(FreePort(address));
        WriteConfigFile(*server, "vsftpd.conf",
                        VsftpdConfig(*server, user, secureDir, logDir + "/vsftpd.log") +
                            (tls ? VsftpdTlsConfig(*tls) : QString()) + QString::fromStdString(extraLines),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // vsftpd reads only a configuration owned by the user it runs as.
        if (::chown(configPath.toLocal8Bit().constData(), user.uid, user.gid) != 0)
            Fail(*server, "cannot hand its configuration over");
        LogStandardOutput(*server);
        // vsftpd says why it stops on standard input, its control connection
        // when inetd starts it: that goes to the log too.
        const std::string log = QFile::encodeName(ServerLogPath(*server)).toStdString();
        StartInOwnGroup(*server, ProgramCopy(*server, program), {configPath}, [user, log] {
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) EndChild("cannot put the log on standard input\n");
            if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) EndChild("cannot become the user to run as\n");
        });
        return server;
    });
}

std::unique_ptr<RealFtpServer> StartProftpd() {
    const QString program = QString::fromStdString(ServerProgram("proftpd-core", "usr/sbin/proftpd"));
    const std::string modules = ServerProgram("proftpd-core", "usr/lib/proftpd");
    const ServerUser user = UnprivilegedUser();
    return StartOnAFreePort([&] {
        auto server = std::make_unique<RealFtpServer>("proftpd", "dravik", "secret");
        server->SetPort(FreePort("127.0.0.1"));
        WriteConfigFile(*server, "proftpd.users", ProftpdUsers(*server, user), QFileDevice::ReadOwner);
        WriteConfigFile(*server, "proftpd.conf", ProftpdConfig(*server, user, modules),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        LogStandardOutput(*server);
        StartInOwnGroup(*server, program, {"-n", "-c", server->Folder().filePath("proftpd.conf")});
        return server;
    });
}

}  // namespace testsupport
