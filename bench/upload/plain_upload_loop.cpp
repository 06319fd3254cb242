// The ceiling of the upload design: the same FTP dialogue as Dravik's client,
// but a tight loop over plain sockets: 1514-byte sends on a non-blocking data
// connection, the next one only once the previous one has been handed to the
// kernel, the file read through a large buffer. No event loop, no events.
//
//     plain_upload_loop PORT USER PASS active|passive FILE...
//
// Logs in on 127.0.0.1:PORT, stores every FILE under its base name in binary
// mode, and quits. Exit status 0 when every file was answered with 226 or 250.

#include "bench/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both the size of a read from the file and the most that one send is offered.
constexpr std::size_t kChunk = 1514;

// Leaves through exit, so destructors of the callers' locals do not run and no QUIT is sent.
// Callers rely on it not returning and have no error path of their own.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "plain_upload_loop: %s\n", what.c_str());
    std::exit(1);
}

using bench::Loopback;

// The connect is a blocking one; Store switches a data socket to non-blocking only afterwards, so
// no pending connect has to be handled here.
int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Die("connect");
    return fd;
}

// Replies carry no mark of the command they answer, so they must be read strictly in order. One
// left unread would be taken for the answer to the next command.
class Control {
public:
    explicit Control(std::uint16_t port) : fd_(ConnectTo(port)) {}

    // The final line of the next reply.
    std::string Reply() {
        // A reply may span lines: of "230-Welcome" and "230 Done" the first is skipped for its
        // dash and the second returned. Lines under four characters or not starting with a digit
        // are skipped too.
        for (;;) {
            const std::string line = Line();
            if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] != '-') return line;
        }
    }
    // Reads a reply without sending anything, as needed for the welcome and for the second reply
    // to STOR. atoi stops at the space, so "226 Done" gives 226.
    int Code() { return std::atoi(Reply().c_str()); }
    std::string Command(const std::string& text) {
        Send(text);
        return Reply();
    }
    void Send(const std::string& text) {
        const std::string line = text + "\r\n";
        // A partial send counts as a failure; the socket is blocking and commands are short.
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) Die("send");
    }
    int Fd() const { return fd_; }

private:
    std::string Line() {
        for (;;) {
            // One recv may bring several lines or part of one. What follows the first line end
            // stays in held_ for the next call, so a 150 and a 226 arriving together are both
            // seen.
            const auto end = held_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = held_.substr(0, end);
                held_.erase(0, end + 2);
                return line;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) Die("control connection closed");
            held_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int fd_;
    std::string held_;
};

// Only the port is used, as ConnectTo goes to loopback whatever address the reply names. An ending
// of 195,80 gives 195 * 256 + 80 = 50000.
std::uint16_t PasvPort(const std::string& reply) {
    unsigned h1, h2, h3, h4, p1, p2;
    const auto open = reply.find('(');
    if (open == std::string::npos ||
        std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        Die("bad 227: " + reply);
    return static_cast<std::uint16_t>(p1 * 256 + p2);
}

// The port is known and listening on return, so it can be announced to the server at once.
int ListenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Die("listen");
    port = ntohs(address.sin_port);
    return fd;
}

// Returns once the kernel has taken all the bytes, which keeps one chunk outstanding.
void SendChunk(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full send buffer is waited out in poll, without a time limit, instead of spinning
            // on send.
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, -1);
        } else {
            Die("data send");
        }
    }
}

void SendFile(int dataFd, const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) Die(std::string("cannot open ") + path);
    // Static, so it outlives the FILE that uses it and is allocated once for all files. setvbuf
    // has to come before the first read.
    static std::vector<char> readAhead(256 * 1024);
    std::setvbuf(file.get(), readAhead.data(), _IOFBF, readAhead.size());
    char chunk[kChunk];
    // The last chunk may be shorter, and an empty file sends nothing.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) SendChunk(dataFd, chunk, n);
}

// False means that the final reply was not 226 or 250; a refusal before the transfer ends the
// whole program.
bool Store(Control& control, bool passive, const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    int dataFd = -1;
    int listenFd = -1;
    if (passive) {
        dataFd = ConnectTo(PasvPort(control.Command("PASV")));
    } else {
        std::uint16_t port = 0;
        listenFd = ListenOnLoopback(port);
        // The port travels as two bytes: 50000 is sent as 195,80.
        if (control.Command("PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256))
                .rfind("200", 0) != 0)
            Die("PORT refused");
    }
    const int first = std::atoi(control.Command("STOR " + name).c_str());
    if (first != 125 && first != 150) Die("STOR refused");
    if (!passive) {
        // Accepted only after STOR has its first reply; a server that connected earlier waits in
        // the backlog.
        dataFd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listenFd);
    }
    ::fcntl(dataFd, F_SETFL, O_NONBLOCK);
    SendFile(dataFd, path);
    ::shutdown(dataFd, SHUT_WR);
    ::close(dataFd);
    // Closing the data connection is what marks the end of the file, so the final reply can be
    // awaited only now.
    const int final = control.Code();
    return final == 226 || final == 250;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) Die("usage: plain_upload_loop PORT USER PASS active|passive FILE...");
    Control control(static_cast<std::uint16_t>(std::atoi(argv[1])));
    // The server speaks first; its welcome must be read before USER, or each later answer would be
    // matched to the wrong command.
    if (control.Code() != 220) Die("no welcome");
    int code = std::atoi(control.Command(std::string("USER ") + argv[2]).c_str());
    // PASS is sent only when asked for; a server that answers USER with 230 has logged in already.
    if (code == 331) code = std::atoi(control.Command(std::string("PASS ") + argv[3]).c_str());
    if (code != 230) Die("log-in refused");
    if (control.Command("TYPE I").rfind("200", 0) != 0) Die("TYPE I refused");
    const bool passive = std::strcmp(argv[4], "passive") == 0;
    bool allStored = true;
    // Store stands on the left of && so that it still runs after an earlier file has failed.
    for (int i = 5; i < argc; ++i) allStored = Store(control, passive, argv[i]) && allStored;
    control.Command("QUIT");
    return allStored ? 0 : 1;
}
