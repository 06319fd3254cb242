#pragma once

// Real FTP servers for the tests, each on 127.0.0.1 with a port of its own,
// serving a fresh temporary folder that a log-in can write into. The server is
// stopped (its process group, by PID) and the folder removed when the object
// goes. Usage:
//
//     auto server = testsupport::StartPyftpdlib();   // throws when it cannot start
//     client.HostName = "127.0.0.1";
//     client.Port = std::to_string(server->Port());
//     client.UserName = server->UserName();
//     client.PassWord = server->PassWord();
//     ... upload "a.bin" ...
//     EXPECT_EQ(server->ReadFile("a.bin"), expected);
//
// Both servers take PORT and PASV; uploads land with the server's own line
// ends in ASCII mode (LF on Linux). vsftpd runs unprivileged (as "ftp", or
// "nobody" where no "ftp" account exists, when started by root) and logs in
// the anonymous account ("anonymous" with any password).
//
// Everything a server reads or serves lies in its own temporary folder, open
// to the user it runs as, so the tests work from a checkout in any folder
// (also one below a folder only its owner may enter, as root's home is).
//
// Where the C servers come from: never from an installed package (that would
// start a system service and replace the machine's own FTP server). Each is
// listed in the [servers] section of scripts/debian-packages.txt, and
// ./test (scripts/setup, through scripts/fetch-test-servers) unpacks its
// Debian package into the build folder's test-servers/PACKAGE/ and installs
// the shared libraries it needs. A launcher asks ServerProgram for the
// program's path and starts it in the foreground with a configuration of
// its own. To run another server, add its package to [servers] and call, for
// example, ServerProgram("pure-ftpd", "usr/sbin/pure-ftpd"). A server that
// cannot start makes its test fail with a message saying why (the server's
// own output, or why it needs root); no test skips.

#include "tests/support/temporary_folder.h"

#include <QProcess>

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class RealFtpServer {
public:
    RealFtpServer(std::string name, std::string userName, std::string passWord);
    ~RealFtpServer();

    RealFtpServer(const RealFtpServer&) = delete;
    RealFtpServer& operator=(const RealFtpServer&) = delete;

    const std::string& Name() const { return name_; }
    std::uint16_t Port() const { return port_; }
    // The address it listens on: "127.0.0.1" or "::1" unless the launcher
    // was given another.
    const std::string& Address() const { return address_; }
    const std::string& UserName() const { return userName_; }
    const std::string& PassWord() const { return passWord_; }

    // The folder a log-in starts in, on the local disk.
    std::string Root() const;
    // Path on the local disk of a name relative to the log-in folder.
    std::string PathOf(const std::string& name) const;
    // Whole contents of a file the server holds; throws when it cannot be read.
    std::string ReadFile(const std::string& name) const;
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // What the server wrote to its log so far (for failure messages).
    std::string Log() const;

    // A server that stops answering: every process of it, its sessions'
    // too, is stopped (SIGSTOP) until Resume; its connections stay open,
    // silent.
    void Pause();
    void Resume();

    // Used by the launchers.
    TemporaryFolder& Folder() { return folder_; }
    QProcess& Process() { return process_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    void SetAddress(std::string address) { address_ = std::move(address); }

private:
    void Stop();

    std::string name_;
    std::string userName_;
    std::string passWord_;
    std::uint16_t port_ = 0;
    std::string address_ = "127.0.0.1";
    bool paused_ = false;
    TemporaryFolder folder_;
    QProcess process_;
};

// FTP over TLS for a server: its certificate and key (PEM files), and TLS
// from the first byte instead of AUTH TLS. With it, a server requires TLS for
// the log-in and for every data connection.
struct ServerTls {
    std::string certificate;
    std::string key;
    bool implicit = false;
};

// pyftpdlib from Debian's Python on a system-chosen port; user "dravik",
// password "secret". With tls: its TLS handler (explicit TLS only).
// address: where it listens, "127.0.0.1" or "::1" (IPv6; Address() tells).
std::unique_ptr<RealFtpServer> StartPyftpdlib(const ServerTls* tls = nullptr, const std::string& address = "127.0.0.1");

// vsftpd in the foreground with a configuration of its own, on a free port,
// passive data connections on its address. With tls: ssl_enable with its strict
// defaults (require_ssl_reuse, an upload must end with close_notify).
// address: "127.0.0.1" or "::1" (listen_ipv6, EPSV and EPRT), or any other
// address of this host (the benchmark's emulated link). extraLines: more
// configuration lines ("max_per_ip=2\n"), read after its own, so they win.
std::unique_ptr<RealFtpServer> StartVsftpd(const ServerTls* tls = nullptr, const std::string& address = "127.0.0.1",
                                           const std::string& extraLines = {});

// pure-ftpd from its unpacked package, in the foreground, requiring TLS for
// the log-in and the data (-Y 2, explicit TLS); user "dravik", password
// "secret" (a virtual user of its own user database, run as the unprivileged
// user vsftpd runs as), passive data connections on 127.0.0.1. It needs root
// (each session sets its groups); for an ordinary user it throws saying so.
std::unique_ptr<RealFtpServer> StartPureFtpdWithTls(const ServerTls& tls);

// proftpd from its unpacked package, in the foreground on a free port of
// 127.0.0.1; user "dravik", password "secret" (an account of its own user
// file). It offers SIZE, REST STREAM and, through mod_digest, HASH
// ("HASH MD5;SHA-1*;SHA-256;" in FEAT; "OPTS HASH SHA-256" chooses). Runs as
// the unprivileged user when started by root, else as the user running it.
std::unique_ptr<RealFtpServer> StartProftpd();

// The path of a program in a server's unpacked Debian package, pathInPackage
// as the package installs it without the leading "/" ("usr/sbin/vsftpd").
// Throws, saying how to get it, when it is not there.
std::string ServerProgram(const std::string& package, const std::string& pathInPackage);

}  // namespace testsupport
