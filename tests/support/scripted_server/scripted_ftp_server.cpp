/*
 * Plays a scripted FTP server for one control connection on a thread of its own. The constructor
 * opens the listener and starts the thread; Run accepts the client, then walks the script's steps,
 * reading a command first where a step asks for one, and carries out each step's actions on the
 * control and data sockets. What the client sent and what went wrong is recorded under mutex_, so
 * a test can read it while the thread runs. Sockets, pending_ and the data ports belong to the
 * thread until the destructor has joined it. Waits run in short slices so that stop_ is noticed
 * quickly.
 */
#include "tests/support/scripted_server/scripted_ftp_server.h"

#include "tests/support/scripted_server/plain_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr int kWaitLimitMs = kPeerWaitMs;
// The longest a single poll or sleep lasts, and so roughly how long the destructor waits for a
// thread that is idle in one.
constexpr int kPollSliceMs = 20;

// A listening socket on 127.0.0.1 with a port the system picks.
int ListenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in addr = LoopbackAddress(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Resets the descriptor to -1, so closing twice is harmless and later code can test for an open
// socket.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Closing with a zero linger time sends RST instead of FIN.
void ResetFd(int& fd) {
    if (fd < 0) return;
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    CloseFd(fd);
}

// "PORT h1,h2,h3,h4,p1,p2" gives p1 * 256 + p2; 0 when the text is not one.
std::uint16_t PortOfPortCommand(const std::string& line) {
    unsigned h[4], p1, p2;
    // All six numbers must be read. "PORT 127,0,0,1,195,80" gives 195 * 256 + 80 = 50000; the host
    // part is read but not used, as data connections go to loopback anyway.
    if (std::sscanf(line.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p1, &p2) != 6) return 0;
    if (p1 > 255 || p2 > 255) return 0;
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

}  // namespace

// A step that runs without waiting for a command, such as a greeting sent once the client has
// connected.
FtpScript::Step& FtpScript::Accept() {
    Step& step = steps_.emplace_back();
    step.afterCommand = false;
    return step;
}

FtpScript::Step& FtpScript::Command() {
    return steps_.emplace_back();
}

ScriptedFtpServer::ScriptedFtpServer(FtpScript script) : script_(std::move(script)) {
    listenFd_ = ListenOnLoopback();
    if (listenFd_ < 0) throw std::runtime_error("scripted FTP server: cannot listen on 127.0.0.1");
    port_ = LocalPort(listenFd_);
    // Started last: the thread uses listenFd_, and the port is already listening when the
    // constructor returns, so a client can connect at once.
    thread_ = std::thread([this] { Run(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
    // The order matters: the flag lets the thread leave its waits, and the descriptors are closed
    // only after the join, when nothing else uses them.
    stop_ = true;
    thread_.join();
    CloseFd(dataFd_);
    CloseFd(dataListenFd_);
    CloseFd(controlFd_);
    CloseFd(listenFd_);
}

std::vector<std::string> ScriptedFtpServer::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string ScriptedFtpServer::ControlBytes() const {
    std::lock_guard lock(mutex_);
    return controlBytes_;
}

std::vector<std::string> ScriptedFtpServer::DataReceived() const {
    std::lock_guard lock(mutex_);
    return dataReceived_;
}

std::vector<std::string> ScriptedFtpServer::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

bool ScriptedFtpServer::ClientClosed() const {
    std::lock_guard lock(mutex_);
    return clientClosed_;
}

// Returns false on time-out. True means that the steps are over, whether they all ran or one
// failed, so check Failures too.
bool ScriptedFtpServer::WaitForScriptEnd(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return scriptEnded_; });
}

void ScriptedFtpServer::Run() {
    if (AcceptControl()) {
        for (const FtpScript::Step& step : script_.Steps()) {
            if (Stopping()) break;
            // A client that closes, or stays silent past the wait limit, ends the script here
            // without a recorded failure.
            if (step.afterCommand && !ReadCommand()) break;
            if (!RunStep(step)) break;
        }
    }
    {
        // Set under the mutex that WaitForScriptEnd holds while it checks, so the wake-up cannot
        // be missed. It is set even when no client came, which spares the waiting test its full
        // time-out.
        std::lock_guard lock(mutex_);
        scriptEnded_ = true;
    }
    changed_.notify_all();
    // Keeps recording commands after the script's end, so Commands may still grow once
    // WaitForScriptEnd has returned.
    ReadUntilClosed();
}

bool ScriptedFtpServer::AcceptControl() {
    if (!WaitReadable(listenFd_)) {
        Fail("no control connection");
        return false;
    }
    controlFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (controlFd_ < 0) Fail(std::string("accept: ") + std::strerror(errno));
    return controlFd_ >= 0;
}

// The first action that fails ends the step, and through Run the whole script.
bool ScriptedFtpServer::RunStep(const FtpScript::Step& step) {
    for (const FtpScript::Action& action : step.actions) {
        if (Stopping() || !RunAction(action)) return false;
    }
    return true;
}

bool ScriptedFtpServer::RunAction(const FtpScript::Action& action) {
    using A = FtpScript::Action;
    switch (action.kind) {
        case A::Send: return Write(controlFd_, Expand(action.text));
        case A::Pause:
            // Sleeps in slices to notice a stop: 50 ms becomes 20, 20 and 10.
            for (int waited = 0; waited < action.ms && !Stopping(); waited += kPollSliceMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kPollSliceMs, action.ms - waited)));
            }
            return true;
        case A::Close: CloseFd(controlFd_); return true;
        case A::Reset: ResetFd(controlFd_); return true;
        // Commands that arrive during this wait are recorded but get no reply, and later steps do
        // not see them.
        case A::AwaitClose: ReadUntilClosed(); return true;
        case A::ListenData:
            // Replaces any earlier listener. This action has to come before a Send whose text has
            // {pasv} or {epsv}, because Expand uses the port stored here.
            CloseFd(dataListenFd_);
            dataListenFd_ = ListenOnLoopback();
            dataListenPort_ = dataListenFd_ >= 0 ? LocalPort(dataListenFd_) : 0;
            if (dataListenFd_ < 0) Fail("cannot open the data listener");
            return dataListenFd_ >= 0;
        case A::AcceptData: return AcceptDataConnection();
        case A::ConnectData: return ConnectDataConnection();
        case A::SendData: return Write(dataFd_, action.text);
        case A::ReceiveData:
            // SIZE_MAX means no limit: it reads until the client ends the data connection, then
            // closes this side.
            if (!ReadData(SIZE_MAX)) return false;
            CloseFd(dataFd_);
            return true;
        // Leaves the data connection open, so that a later action can read on, close it or reset
        // it.
        case A::ReceiveDataUpTo: return ReadData(action.limit);
        case A::CloseData: CloseFd(dataFd_); return true;
        case A::ResetData: ResetFd(dataFd_); return true;
    }
    return false;
}

// Takes one line from pending_, receiving more only when no full line is there. If "USER a" and
// "PASS b" arrive in one chunk, the first call returns the former and the next call finds the
// latter without touching the socket. The line end is stripped, with or without a CR.
bool ScriptedFtpServer::ReadCommand() {
    for (;;) {
        const auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            NoteCommand(line);
            return true;
        }
        if (controlFd_ < 0 || !WaitReadable(controlFd_)) return false;
        char chunk[4096];
        const ssize_t n = ::recv(controlFd_, chunk, sizeof chunk, 0);
        // An end of data and a receive error, such as a reset, both count as the client having
        // closed.
        if (n <= 0) {
            std::lock_guard lock(mutex_);
            clientClosed_ = true;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        // Raw bytes, line ends included, and also those of a line that never gets completed.
        controlBytes_.append(chunk, static_cast<std::size_t>(n));
    }
}

void ScriptedFtpServer::ReadUntilClosed() {
    while (!Stopping() && controlFd_ >= 0 && ReadCommand()) {
    }
}

// Adds one entry to dataReceived_ per successful call, even an empty one when the client sent
// nothing. A time-out records a failure and drops the bytes read so far.
bool ScriptedFtpServer::ReadData(std::size_t limit) {
    if (dataFd_ < 0) {
        Fail("no data connection to read");
        return false;
    }
    std::string bytes;
    while (bytes.size() < limit) {
        if (!WaitReadable(dataFd_)) {
            Fail("data connection never ended");
            return false;
        }
        char chunk[65536];
        // Never asks for more than the limit leaves: with a limit of 100000 and 65536 bytes read,
        // the next recv takes at most 34464. The rest stays in the socket.
        const ssize_t n = ::recv(dataFd_, chunk, std::min(sizeof chunk, limit - bytes.size()), 0);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    std::lock_guard lock(mutex_);
    dataReceived_.push_back(std::move(bytes));
    return true;
}

bool ScriptedFtpServer::AcceptDataConnection() {
    if (dataListenFd_ < 0 || !WaitReadable(dataListenFd_)) {
        Fail("no data connection to accept");
        return false;
    }
    CloseFd(dataFd_);
    dataFd_ = ::accept4(dataListenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Each listener serves one data connection, so another transfer needs a new ListenData first.
    CloseFd(dataListenFd_);
    if (dataFd_ < 0) Fail("data accept failed");
    return dataFd_ >= 0;
}

bool ScriptedFtpServer::ConnectDataConnection() {
    // The port comes from the latest valid PORT command, which NoteCommand stored when the line
    // was read.
    if (clientDataPort_ == 0) {
        Fail("no PORT command to connect to");
        return false;
    }
    CloseFd(dataFd_);
    dataFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = LoopbackAddress(clientDataPort_);
    if (dataFd_ < 0 || ::connect(dataFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Fail(std::string("data connect: ") + std::strerror(errno));
        CloseFd(dataFd_);
        return false;
    }
    return true;
}

// True means that recv or accept will not block, which includes a closed or broken connection; the
// caller learns which from its own call. False covers the time-out, a stop and a poll error.
bool ScriptedFtpServer::WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; waited < kWaitLimitMs && !Stopping(); waited += kPollSliceMs) {
        const int r = ::poll(&p, 1, kPollSliceMs);
        if (r > 0) return true;
        // An interrupted poll is retried and counts as a full slice.
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

bool ScriptedFtpServer::Write(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a lost client an error return; a SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail("write failed: the client has gone");
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces one placeholder at its first occurrence, looking for {pasv} before {epsv}. With data
// port 50000 they become "127,0,0,1,195,80" and "|||50000|"; text without either is sent
// unchanged.
std::string ScriptedFtpServer::Expand(const std::string& text) const {
    const std::pair<std::string, std::string> placeholders[] = {
        {"{pasv}", "127,0,0,1," + std::to_string(dataListenPort_ / 256) + "," + std::to_string(dataListenPort_ % 256)},
        {"{epsv}", "|||" + std::to_string(dataListenPort_) + "|"},
    };
    for (const auto& [placeholder, value] : placeholders) {
        const auto at = text.find(placeholder);
        if (at != std::string::npos) return text.substr(0, at) + value + text.substr(at + placeholder.size());
    }
    return text;
}

void ScriptedFtpServer::NoteCommand(const std::string& line) {
    // Runs before the step's actions, so a ConnectData in the step that answers PORT already has
    // the port. Other lines give 0 and leave the stored port alone.
    if (const std::uint16_t port = PortOfPortCommand(line)) clientDataPort_ = port;
    std::lock_guard lock(mutex_);
    commands_.push_back(line);
}

void ScriptedFtpServer::Fail(const std::string& what) {
    std::lock_guard lock(mutex_);
    failures_.push_back(what);
}

std::uint16_t ClosedLoopbackPort() {
    // Bound but never listening, so a connect is refused, and held for the
    // whole run, so that no other test can take the port meanwhile.
    static const int held = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = LoopbackAddress(0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }();
    // Every call gives the same port, as the socket is made once; 0 means it could not be bound.
    return held >= 0 ? LocalPort(held) : 0;
}

}  // namespace testsupport
