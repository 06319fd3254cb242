// The scripted server's data connections, driven by a plain blocking client,
// so that transfer tests can rely on them.

#include "tests/support/scripted_server/scripted_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = Loopback(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads up to and including the next LF.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

std::string ReadToEnd(int fd) {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

TEST(ScriptedServer, PlaysAPassiveDownload) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
    script.Command().Send("150 Here it comes\r\n").AcceptData().SendData("abc").CloseData().Send("226 Done\r\n");
    ScriptedFtpServer server(std::move(script));

    Fd control(ConnectTo(server.Port()));
    EXPECT_EQ(ReadLine(control.get()), "220 ready\r\n");
    SendAll(control.get(), "PASV\r\n");
    const std::string pasv = ReadLine(control.get());
    unsigned h1, h2, h3, h4, p1, p2;
    ASSERT_EQ(std::sscanf(pasv.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2),
              6)
        << pasv;
    EXPECT_EQ(h1, 127u);

    Fd data(ConnectTo(static_cast<std::uint16_t>(p1 * 256 + p2)));
    SendAll(control.get(), "RETR f\r\n");
    EXPECT_EQ(ReadLine(control.get()), "150 Here it comes\r\n");
    EXPECT_EQ(ReadToEnd(data.get()), "abc");
    EXPECT_EQ(ReadLine(control.get()), "226 Done\r\n");
    EXPECT_TRUE(server.WaitForScriptEnd());
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"PASV", "RETR f"}));
    EXPECT_TRUE(server.Failures().empty());
}

TEST(ScriptedServer, PlaysAnActiveUpload) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().Send("200 PORT ok\r\n");
    script.Command().ConnectData().Send("150 Send it\r\n").ReceiveData().Send("226 Got it\r\n");
    ScriptedFtpServer server(std::move(script));

    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr = Loopback(0);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    const unsigned port = ntohs(addr.sin_port);

    Fd control(ConnectTo(server.Port()));
    EXPECT_EQ(ReadLine(control.get()), "220 ready\r\n");
    SendAll(control.get(), "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n");
    EXPECT_EQ(ReadLine(control.get()), "200 PORT ok\r\n");
    SendAll(control.get(), "STOR f\r\n");
    {
        Fd data(::accept(listener.get(), nullptr, nullptr));
        EXPECT_EQ(ReadLine(control.get()), "150 Send it\r\n");
        SendAll(data.get(), "xyz");
    }
    EXPECT_EQ(ReadLine(control.get()), "226 Got it\r\n");
    EXPECT_TRUE(server.WaitForScriptEnd());
    EXPECT_EQ(server.DataReceived(), std::vector<std::string>{"xyz"});
    EXPECT_TRUE(server.Failures().empty());
}

}  // namespace
