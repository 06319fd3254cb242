// Dravik's client in the upload benchmark: a log-in, then one StoreFileSync
// per file in binary mode, then QUIT, all through TFtpClient's blocking calls
// as the main window makes them. It prints the wall and CPU time from the
// log-in to the end of QUIT ("run wall=S cpu=S").
//
//     dravik_upload_driver [--chunk BYTES] [--host ADDRESS] [--check] PORT USER PASS active|passive FILE...
//     dravik_upload_driver --silent-wait SECONDS
//
// --chunk sets the client's SendChunkSize (default: the client's own, 1514);
// --host the server's address (default 127.0.0.1); --check speaks the
// window's dialogue: FEAT after the log-in, and each file's delivery check,
// its SIZE sent ahead of the next command, the answer held against the file.
//
// The second form measures what a blocking call costs while it waits: a
// log-in to a loopback listener that never answers, with Timeout SECONDS; it
// prints the wall and CPU seconds of the wait.

#include "bench/support/loopback.h"
#include "bench/support/run_clock.h"
#include "ftp/ftpcli.h"
#include "ftp/reply_parse.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A listener that takes connections into its backlog and never answers.
std::uint16_t SilentListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = bench::Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("silent listener");
        std::exit(1);
    }
    return ntohs(address.sin_port);
}

int SilentWait(int seconds) {
    ftp::TFtpClient client;
    client.HostName = "127.0.0.1";
    client.Port = std::to_string(SilentListener());
    client.UserName = "u";
    client.PassWord = "p";
    client.Timeout = seconds;
    const bench::RunClock clock;
    const bool loggedIn = client.LogInSync();
    const double wall = clock.WallSeconds();
    const double cpu = clock.CpuSecondsSpent();
    std::printf("silent_wait wall=%.3f cpu=%.4f result=%s error=%s\n", wall, cpu, loggedIn ? "true" : "false",
                client.ErrorMessage.c_str());
    return loggedIn ? 1 : 0;
}

struct Options {
    std::size_t chunkSize = 0;  // 0: the client's own
    std::string host = "127.0.0.1";
    bool check = false;
};

// The answer to the SIZE sent ahead after `path` went up: true when it is
// the file's size.
bool SizeConfirmed(ftp::TFtpClient& client, const char* path) {
    const ftp::TFtpAheadCommand& ahead = client.Ahead();
    const bool confirmed =
        ahead.Now() == ftp::TFtpAheadCommand::State::Answered && ahead.ReplyCode() == 213 &&
        ftp::SizeOfReply(ahead.ReplyLine()) == static_cast<std::int64_t>(std::filesystem::file_size(path));
    if (!confirmed) std::fprintf(stderr, "dravik_upload_driver: %s: not confirmed by SIZE\n", path);
    client.ClearAhead();
    return confirmed;
}

int Upload(int argc, char** argv, const Options& options) {
    ftp::TFtpClient client;
    if (options.chunkSize > 0) client.SendChunkSize = options.chunkSize;
    client.HostName = options.host;
    client.Port = argv[1];
    client.UserName = argv[2];
    client.PassWord = argv[3];
    client.PassiveMode = std::strcmp(argv[4], "passive") == 0;
    client.Timeout = 60;
    client.AskFeatures = options.check;
    const bench::RunClock clock;
    if (!client.LogInSync() || !client.BinaryTypeSync()) {
        std::fprintf(stderr, "dravik_upload_driver: %s\n", client.ErrorMessage.c_str());
        return 1;
    }
    for (int i = 5; i < argc; ++i) {
        const char* slash = std::strrchr(argv[i], '/');
        client.LocalFileName = argv[i];
        client.HostFileName = slash ? slash + 1 : argv[i];
        if (!client.StoreFileSync()) {
            std::fprintf(stderr, "dravik_upload_driver: %s: %s\n", argv[i], client.ErrorMessage.c_str());
            return 1;
        }
        if (options.check &&
            ((i > 5 && !SizeConfirmed(client, argv[i - 1])) || !client.SendAhead("SIZE " + client.HostFileName)))
            return 1;
    }
    client.QuitSync();
    if (options.check && !SizeConfirmed(client, argv[argc - 1])) return 1;
    clock.Print();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--silent-wait") == 0) return SilentWait(std::atoi(argv[2]));
    // Copies: the application keeps a reference to argc.
    int count = argc;
    char** args = argv;
    Options options;
    while (count > 2 && std::strncmp(args[1], "--", 2) == 0) {
        int taken = 2;
        if (std::strcmp(args[1], "--chunk") == 0)
            options.chunkSize = std::strtoull(args[2], nullptr, 10);
        else if (std::strcmp(args[1], "--host") == 0)
            options.host = args[2];
        else if (std::strcmp(args[1], "--check") == 0) {
            options.check = true;
            taken = 1;
        } else {
            count = 0;  // unknown: the usage
            break;
        }
        count -= taken;
        args += taken;
    }
    if (count < 6) {
        std::fprintf(
            stderr,
            "usage: dravik_upload_driver [--chunk BYTES] [--host ADDRESS] [--check] PORT USER PASS active|passive "
            "FILE...\n"
            "       dravik_upload_driver --silent-wait SECONDS\n");
        return 2;
    }
    return Upload(count, args, options);
}
