#pragma once

// A fake FTP server for reply-level tests: cases a real server will not
// produce (split and odd replies, refusals, drops, resets, silence, over-long
// lines) and exact transcripts of what the client sent.
//
// It listens on 127.0.0.1 on a port the system chooses, accepts one control
// connection and plays a script on it from a thread of its own, with blocking
// sockets, while the test's event loop drives the client. A script is a list of
// steps; the first may run as soon as the client connects (the welcome), every
// other one runs after the next command line has been read. A step is a list of
// actions run in order:
//
//     testsupport::FtpScript script;
//     script.Accept().Send("220-Hello\r\n").Pause(30).Send("220 ready\r\n");
//     script.Command().Send("331 Password required\r\n");
//     script.Command().Send("23").Pause(30).Send("0 Logged in\r\n");  // one reply, two writes
//     script.Command().Send("221 Bye\r\n").Close();
//     testsupport::ScriptedFtpServer server(std::move(script));
//     client.HostName = "127.0.0.1"; client.Port = server.PortText();
//     ... run the client until its request is done ...
//     EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER u", "PASS p", "QUIT"}));
//
// Once the script has run out the server goes on reading and recording
// commands, without answering, until the client closes or the server is
// destroyed: a script with no steps is a server that never answers.
//
// Data connections: ListenData opens a passive listener whose address a Send
// text names with the placeholder {pasv} ("127,0,0,1,p1,p2"; {epsv} gives
// the "|||port|" of an EPSV reply), so
//     script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
//     script.Command().Send("150 Here it comes\r\n").AcceptData().SendData(bytes).CloseData()
//         .Send("226 Done\r\n");
// ConnectData connects to the port named by the last PORT command (always on
// 127.0.0.1, whatever address the command names). ReceiveData reads one data
// connection to its end, closes it and keeps its bytes (DataReceived);
// ReceiveDataUpTo(n) keeps only its first n bytes and leaves the connection
// open, unread beyond them, for a CloseData or ResetData. Where a reply
// stands relative to the data actions is the script's choice, so either order
// of final reply and close can be played.
//
// Every wait inside the server is bounded (20 s); a failed action (a client
// that never connects, for example) is recorded in Failures() and ends the
// script.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FtpScript {
public:
    struct Action {
        enum Kind {
            Send,             // one write of `text` on the control connection
            Pause,            // wait `ms` milliseconds
            Close,            // orderly close of the control connection
            Reset,            // abortive close (RST) of the control connection
            AwaitClose,       // read and record commands until the client closes
            ListenData,       // open the passive data listener
            AcceptData,       // accept the client's data connection on it
            ConnectData,      // connect to the port of the last PORT command
            SendData,         // write `text` on the data connection
            ReceiveData,      // read the data connection to its end, keep the bytes
            ReceiveDataUpTo,  // read at most `limit` bytes of it, keep them, leave it open
            CloseData,        // orderly close of the data connection
            ResetData,        // abortive close (RST) of the data connection
        };
        Kind kind;
        std::string text;
        int ms = 0;
        std::size_t limit = 0;
    };

    class Step {
    public:
        Step& Send(std::string text) { return Add(Action::Send, std::move(text)); }
        Step& Pause(int ms) { return Add(Action::Pause, {}, ms); }
        Step& Close() { return Add(Action::Close); }
        Step& Reset() { return Add(Action::Reset); }
        Step& AwaitClose() { return Add(Action::AwaitClose); }
        Step& ListenData() { return Add(Action::ListenData); }
        Step& AcceptData() { return Add(Action::AcceptData); }
        Step& ConnectData() { return Add(Action::ConnectData); }
        Step& SendData(std::string bytes) { return Add(Action::SendData, std::move(bytes)); }
        Step& ReceiveData() { return Add(Action::ReceiveData); }
        Step& ReceiveDataUpTo(std::size_t limit) {
            Add(Action::ReceiveDataUpTo);
            actions.back().limit = limit;
            return *this;
        }
        Step& CloseData() { return Add(Action::CloseData); }
        Step& ResetData() { return Add(Action::ResetData); }

        bool afterCommand = true;
        std::vector<Action> actions;

    private:
        Step& Add(Action::Kind kind, std::string text = {}, int ms = 0) {
            actions.push_back({kind, std::move(text), ms});
            return *this;
        }
    };

    // The step run as soon as the client connects; call it first, at most once.
    Step& Accept();
    // A step run after the next command line has been read.
    Step& Command();

    const std::deque<Step>& Steps() const { return steps_; }

private:
    std::deque<Step> steps_;  // a deque keeps the references handed out valid
};

class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(FtpScript script);
    ~ScriptedFtpServer();

    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }

    // The command lines received so far, in order, without their CR LF.
    std::vector<std::string> Commands() const;
    // Every byte received on the control connection so far.
    std::string ControlBytes() const;
    // The bytes of each data connection read with ReceiveData or
    // ReceiveDataUpTo, in order.
    std::vector<std::string> DataReceived() const;
    // Actions that could not be carried out.
    std::vector<std::string> Failures() const;
    // True once the client has closed the control connection.
    bool ClientClosed() const;

    // Waits until every step has run (or the script failed); false on time-out.
    bool WaitForScriptEnd(int timeoutMs = 20000) const;

private:
    void Run();
    bool AcceptControl();
    bool RunStep(const FtpScript::Step& step);
    bool RunAction(const FtpScript::Action& action);
    bool ReadCommand();
    void ReadUntilClosed();
    bool ReadData(std::size_t limit);
    bool AcceptDataConnection();
    bool ConnectDataConnection();
    bool WaitReadable(int fd);
    bool Write(int fd, const std::string& bytes);
    std::string Expand(const std::string& text) const;
    void NoteCommand(const std::string& line);
    void Fail(const std::string& what);
    bool Stopping() const { return stop_.load(); }

    FtpScript script_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    int controlFd_ = -1;
    int dataListenFd_ = -1;
    std::uint16_t dataListenPort_ = 0;
    int dataFd_ = -1;
    std::uint16_t clientDataPort_ = 0;
    std::string pending_;  // control bytes read but not yet cut into lines

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> commands_;
    std::string controlBytes_;
    std::vector<std::string> dataReceived_;
    std::vector<std::string> failures_;
    bool clientClosed_ = false;
    bool scriptEnded_ = false;

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback port that nobody listens on, for refused connects; the same one
// for the whole run.
std::uint16_t ClosedLoopbackPort();

}  // namespace testsupport
