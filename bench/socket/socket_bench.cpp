// Pushes data over loopback in the upload's pattern (1514-byte chunks, the
// next one only once the previous one has been handed on) twice in one run:
// through TWSocket on the event loop, and over a plain blocking socket in a
// tight loop. Prints MB/s and CPU seconds of both and their ratio.
//
//   socket_bench [MiB]      (default 1024)

#include "net/wsocket.h"
#include "platform/core/message_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "bench/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kChunk = 1514;

// Counts the calling thread alone, so the reading done by Sink's thread stays out of the figure.
// Both readings of a pair must come from the same thread.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using bench::Loopback;

// The receiving end: accepts one connection and reads it to the end with a
// large buffer on a thread of its own, as a server would.
class Sink {
public:
    Sink() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Port 0 lets the kernel choose; getsockname then replaces it in `address` with the real
        // port.
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0)
            throw std::runtime_error("sink: cannot listen");
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known. A client may connect before
        // Drain reaches accept, since the backlog holds the connection.
        thread_ = std::thread([this] { Drain(); });
    }
    ~Sink() {
        // Skipped when Received has already joined. Otherwise this blocks until the peer's
        // connection ends.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::uint16_t Port() const { return port_; }
    // Waits until the sender has closed; the bytes that arrived.
    std::uint64_t Received() {
        // The join also makes received_ readable without a lock, as Drain has finished writing it.
        // A second call would throw, because the thread is no longer joinable.
        thread_.join();
        return received_;
    }

private:
    void Drain() {
        const int peer = ::accept(listener_, nullptr, nullptr);
        std::vector<char> buffer(1 << 20);
        // recv gives 0 once the sender has closed and everything is read, which ends the loop; an
        // error ends it too.
        for (ssize_t n; (n = ::recv(peer, buffer.data(), buffer.size(), 0)) > 0;)
            received_ += static_cast<std::uint64_t>(n);
        ::close(peer);
    }

    int listener_;
    std::uint16_t port_ = 0;
    std::uint64_t received_ = 0;
    std::thread thread_;
};

struct Figures {
    double seconds;
    double cpuSeconds;  // of the sending thread
    std::uint64_t bytes;
};

Figures PlainBlockingLoop(std::uint64_t total, const char* chunk) {
    Sink sink;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(sink.Port());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("plain: cannot connect");
    const double start = Now();
    const double cpuStart = ThreadCpuSeconds();
    for (std::uint64_t sent = 0; sent < total;) {
        // The last chunk may be short: 1 MiB is 692 chunks of 1514 bytes and one of 888.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - sent));
        // send may take only part of what it is offered, so the rest is offered again before the
        // next chunk.
        for (std::size_t done = 0; done < n;) {
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that would end the process.
            const ssize_t k = ::send(fd, chunk + done, n - done, MSG_NOSIGNAL);
            if (k <= 0) throw std::runtime_error("plain: send failed");
            done += static_cast<std::size_t>(k);
        }
        sent += n;
    }
    ::close(fd);
    const double cpu = ThreadCpuSeconds() - cpuStart;
    // Waits for the sink to read to the end, so the wall time below includes data still in socket
    // buffers when the sender closed.
    const std::uint64_t bytes = sink.Received();
    return {Now() - start, cpu, bytes};
}

// The upload's state while it runs: one chunk out, the next from OnDataSent.
struct Upload {
    // EventDrivenUpload initialises these fields by position, so their order matters.
    std::uint64_t total;
    std::uint64_t sent = 0;
    const char* chunk;
    bool done = false;
    std::uint16_t error = 0;

    // Called once on connecting and then from every OnDataSent, so at most one chunk is
    // outstanding. The call after the last chunk closes the socket, which leads to
    // OnSessionClosed.
    void SendNext(net::TWSocket* socket) {
        if (sent == total) {
            socket->Close();
            return;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - sent));
        // Advanced before Send, so a callback arriving during Send would already see the new
        // position.
        sent += n;
        socket->Send(chunk, n);
    }
};

// How EventDrivenUpload waits: inside QEventLoop, or by calling platform::WaitForMessages
// repeatedly.
enum class Loop { exec, waitForMessages };

Figures EventDrivenUpload(std::uint64_t total, const char* chunk, Loop loop) {
    Sink sink;
    Upload upload{total, 0, chunk};
    QEventLoop eventLoop;
    net::TWSocket socket;
    socket.OnSessionConnected = [&upload](net::TWSocket* s, std::uint16_t error) {
        if (error == 0) upload.SendNext(s);
    };
    socket.OnDataSent = [&upload](net::TWSocket* s, std::uint16_t) { upload.SendNext(s); };
    // Ends either wait: quit() leaves exec, while the WaitForMessages loop watches `done`.
    socket.OnSessionClosed = [&upload, &eventLoop](net::TWSocket*, std::uint16_t error) {
        upload.error = error;
        upload.done = true;
        eventLoop.quit();
    };
    socket.SetAddr("127.0.0.1");
    socket.SetPort(std::to_string(sink.Port()));
    const double start = Now();
    const double cpuStart = ThreadCpuSeconds();
    socket.Connect();
    if (loop == Loop::exec) {
        eventLoop.exec();
    } else {
        while (!upload.done) platform::WaitForMessages(1000);  // as the blocking calls wait
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const std::uint64_t bytes = sink.Received();
    if (upload.error != 0)
        throw std::runtime_error("TWSocket: the upload ended with error " + std::to_string(upload.error));
    return {Now() - start, cpu, bytes};
}

void Print(const char* name, const Figures& f, std::uint64_t total) {
    // Decimal megabytes, unlike the MiB argument: 1024 MiB in 2 s prints as 536.9 MB/s.
    const double mbs = static_cast<double>(f.bytes) / 1e6 / f.seconds;
    std::printf("%-34s %9.1f MB/s  %6.2f s  CPU %6.2f s%s\n", name, mbs, f.seconds, f.cpuSeconds,
                f.bytes == total ? "" : "  (BYTES LOST)");
}

double Rate(const Figures& f) {
    return static_cast<double>(f.bytes) / f.seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::uint64_t total = mib << 20;
    std::array<char, kChunk> chunk{};
    // A repeating 0 to 255 byte pattern; the sink counts bytes and does not compare them.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i);

    std::printf("%llu MiB over loopback in %zu-byte chunks, one outstanding\n", static_cast<unsigned long long>(mib),
                kChunk);
    // The runs follow one another, each with its own sink and connection, so they don't compete
    // for the CPU.
    const Figures plain = PlainBlockingLoop(total, chunk.data());
    const Figures exec = EventDrivenUpload(total, chunk.data(), Loop::exec);
    const Figures waiting = EventDrivenUpload(total, chunk.data(), Loop::waitForMessages);
    Print("plain blocking socket", plain, total);
    Print("TWSocket, event loop", exec, total);
    Print("TWSocket, WaitForMessages loop", waiting, total);
    std::printf("ratio TWSocket / plain: %.0f %% (event loop), %.0f %% (WaitForMessages); target >= 70 %%\n",
                100.0 * Rate(exec) / Rate(plain), 100.0 * Rate(waiting) / Rate(plain));
    // Success depends on every byte arriving in all three runs; the 70 % target is only printed.
    return plain.bytes == total && exec.bytes == total && waiting.bytes == total ? 0 : 1;
}
