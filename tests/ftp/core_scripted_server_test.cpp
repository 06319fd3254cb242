// The scripted server's data connections, driven by a plain blocking client,
// so that transfer tests can rely on them.

#include "tests/support/scripted_server/plain_peer.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::ConnectTo;
using testsupport::FtpScript;
using testsupport::PlainListener;
using testsupport::ReadToEnd;
using testsupport::ScriptedFtpServer;
using testsupport::UniqueFd;
using testsupport::WriteAll;

// Reads up to and including the next LF.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    // Takes one byte per call, so nothing after the LF leaves the socket: a 150 and a 226 that
    // arrive together still come out as two lines. A close or an error also ends the loop, and the
    // part read so far is returned without an LF.
    while (::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

TEST(ScriptedServer, PlaysAPassiveDownload) {
    FtpScript script;
    script.Accept().Send("220 ready\r\n");
    script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
    script.Command().Send("150 Here it comes\r\n").AcceptData().SendData("abc").CloseData().Send("226 Done\r\n");
    ScriptedFtpServer server(std::move(script));

    const UniqueFd control = ConnectTo(server.Port());
    EXPECT_EQ(ReadLine(control.Get()), "220 ready\r\n");
    WriteAll(control.Get(), "PASV\r\n");
    const std::string pasv = ReadLine(control.Get());
    unsigned h1, h2, h3, h4, p1, p2;
    ASSERT_EQ(std::sscanf(pasv.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2),
              6)
        << pasv;
    EXPECT_EQ(h1, 127u);

    // The reply gives the port as two bytes, high one first: 19 and 137 make 19 * 256 + 137 =
    // 5001. The connection is made before RETR is sent, because the script starts listening in the
    // PASV step and accepts in the RETR step.
    const UniqueFd data = ConnectTo(static_cast<std::uint16_t>(p1 * 256 + p2));
    WriteAll(control.Get(), "RETR f\r\n");
    EXPECT_EQ(ReadLine(control.Get()), "150 Here it comes\r\n");
    EXPECT_EQ(ReadToEnd(data.Get()), "abc");
    EXPECT_EQ(ReadLine(control.Get()), "226 Done\r\n");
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

    PlainListener listener;
    const unsigned port = listener.Port();

    const UniqueFd control = ConnectTo(server.Port());
    EXPECT_EQ(ReadLine(control.Get()), "220 ready\r\n");
    // The reverse split of the port: 5001 goes out as 19 and 137.
    WriteAll(control.Get(), "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n");
    EXPECT_EQ(ReadLine(control.Get()), "200 PORT ok\r\n");
    WriteAll(control.Get(), "STOR f\r\n");
    {
        // The script connects before it sends the 150, so the connection is accepted first. The
        // inner scope ends the client's side of it before the 226 is awaited, since the script
        // sends that only after receiving the data.
        const UniqueFd data = listener.Accept();
        EXPECT_EQ(ReadLine(control.Get()), "150 Send it\r\n");
        WriteAll(data.Get(), "xyz");
    }
    EXPECT_EQ(ReadLine(control.Get()), "226 Got it\r\n");
    EXPECT_TRUE(server.WaitForScriptEnd());
    EXPECT_EQ(server.DataReceived(), std::vector<std::string>{"xyz"});
    EXPECT_TRUE(server.Failures().empty());
}

}  // namespace
