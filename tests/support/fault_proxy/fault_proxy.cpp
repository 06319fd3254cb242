#include "tests/support/fault_proxy/fault_proxy.h"

#include "tests/support/fault_proxy/ftp_lines.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

// How much the relay holds for a slow side before it stops reading the other.
constexpr std::size_t kHeldAtMost = 256 * 1024;
constexpr std::size_t kReadAtOnce = 64 * 1024;

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Closes so that the peer sees a reset instead of an end of data.
void ResetAndClose(int fd) {
    if (fd >= 0) CloseWithReset(UniqueFd(fd));
}

void CloseSide(int fd, bool reset) {
    if (reset)
        ResetAndClose(fd);
    else if (fd >= 0)
        ::close(fd);
}

// A non-blocking listener on 127.0.0.1, a port the system chose. Its
// connections keep a small receive buffer: a client cannot run far ahead of
// what the relay has passed on, so a cut upload leaves it bytes still to send.
int ListenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int receiveBuffer = static_cast<int>(kHeldAtMost);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("fault proxy: cannot listen on 127.0.0.1");
    }
    return fd;
}

std::uint16_t LocalPortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A connection to a loopback server, non-blocking once made; -1 when refused.
int ConnectTo(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd >= 0) SetNonBlocking(fd);
    return fd;
}

// One direction of a relayed connection.
struct Flow {
    std::string held;             // read from the source, not yet written to the sink
    bool ended = false;           // the source has sent its end
    bool passedOn = false;        // and the sink has been told
    std::int64_t delivered = 0;   // bytes written to the sink
};

// A client's connection and the relay's own to the server.
struct Link {
    int client = -1;
    int server = -1;
    Flow up;    // client to server
    Flow down;  // server to client
    bool closed = false;

    bool Done() const { return up.passedOn && down.passedOn; }
    void Close(bool reset) { Close(reset, reset); }
    // A side closed with a reset sees RST, the other an orderly end.
    void Close(bool resetClient, bool resetServer) {
        CloseSide(client, resetClient);
        CloseSide(server, resetServer);
        client = server = -1;
        closed = true;
    }
};

// What can be read now: the bytes (maybe none), or nothing after a failure.
// `flow.ended` is set at the peer's end of data.
std::optional<std::string> ReadSome(int fd, Flow& flow, std::size_t most) {
    std::string bytes(std::min(most, kReadAtOnce), '\0');
    const ssize_t got = ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? std::optional<std::string>("") : std::nullopt;
    if (got == 0) flow.ended = true;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// Writes what the sink takes; passes the source's end on once all is out.
// False when the sink failed.
bool WriteSome(int fd, Flow& flow) {
    if (!flow.held.empty()) {
        const ssize_t sent = ::send(fd, flow.held.data(), flow.held.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) return errno == EAGAIN || errno == EINTR;
        flow.held.erase(0, static_cast<std::size_t>(sent));
        flow.delivered += sent;
    }
    if (flow.held.empty() && flow.ended && !flow.passedOn) {
        ::shutdown(fd, SHUT_WR);
        flow.passedOn = true;
    }
    return true;
}

struct UploadFault {
    std::int64_t bytes = 0;
    int times = 0;  // 0: off

    bool Armed() const { return times != 0; }
    void Fired() {
        if (times > 0) --times;
    }
};

struct CannedAnswer {
    std::string reply;
    int times = 0;
};

// One control connection and the lines of it not yet complete.
struct Session {
    Link control;
    std::string commandPart;
    std::string replyPart;
    bool inFeatures = false;  // the reply to FEAT is coming
};

struct DataLink {
    int session = 0;
    Link link;
};

// Waits for the client's one data connection after a passive reply.
struct DataListener {
    int fd = -1;
    int session = 0;
    std::string host;
    std::uint16_t port = 0;
};

// What a poll entry stands for.
enum class Role { Wake, ControlListener, DataListener, ControlClient, ControlServer, DataClient, DataServer };

}  // namespace

class FaultProxy::Relay {
public:
    Relay(std::string upstreamAddress, std::uint16_t upstreamPort)
        : upstreamAddress_(std::move(upstreamAddress)), upstreamPort_(upstreamPort), listener_(ListenOnLoopback()) {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("fault proxy: no pipe");
        port_ = LocalPortOf(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay() {
        stop_ = true;
        Wake();
        thread_.join();
        for (auto& [id, session] : sessions_) session.control.Close(true);
        for (auto& [id, data] : data_) data.link.Close(true);
        for (auto& [id, listener] : dataListeners_) ::close(listener.fd);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    std::uint16_t Port() const { return port_; }

    // Runs `change` on the relay's state, between two of its rounds.
    template <typename Change>
    auto Locked(Change change) {
        std::lock_guard lock(mutex_);
        Wake();
        return change(*this);
    }

    UploadFault reset_;
    UploadFault drop_;
    bool hideRestStream_ = false;
    std::map<std::string, CannedAnswer> answers_;
    std::map<std::string, int> dropsAt_;  // verb: how many times more
    int faultsMade_ = 0;
    int controlConnections_ = 0;

private:
    struct Entry {
        Role role;
        int id;
    };

    void Wake() {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
    }

    void Run() {
        while (!stop_) {
            std::vector<pollfd> fds;
            std::vector<Entry> entries;
            {
                std::lock_guard lock(mutex_);
                Watch(fds, entries);
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0) Handle(entries[i], fds[i].revents);
            Sweep();
        }
    }

    void Watch(std::vector<pollfd>& fds, std::vector<Entry>& entries) {
        const auto add = [&](int fd, short events, Role role, int id) {
            fds.push_back({fd, events, 0});
            entries.push_back({role, id});
        };
        add(wake_[0], POLLIN, Role::Wake, 0);
        add(listener_, POLLIN, Role::ControlListener, 0);
        for (const auto& [id, listener] : dataListeners_) add(listener.fd, POLLIN, Role::DataListener, id);
        const auto watchLink = [&](const Link& link, std::size_t upAllowance, Role clientRole, Role serverRole, int id) {
            add(link.client, Interest(link.up, link.down, upAllowance), clientRole, id);
            add(link.server, Interest(link.down, link.up, kHeldAtMost), serverRole, id);
        };
        for (const auto& [id, session] : sessions_)
            watchLink(session.control, kHeldAtMost, Role::ControlClient, Role::ControlServer, id);
        for (const auto& [id, data] : data_)
            watchLink(data.link, UploadAllowance(data.link.up), Role::DataClient, Role::DataServer, id);
    }

    // Read from a side while its flow has room, write while the other flow has bytes for it.
    static short Interest(const Flow& from, const Flow& to, std::size_t allowance) {
        short events = 0;
        if (!from.ended && from.held.size() < kHeldAtMost && allowance > 0) events |= POLLIN;
        if (!to.held.empty()) events |= POLLOUT;
        return events;
    }

    // How much more of an upload may be read before the next fault is due:
    // the relay reads no further.
    std::size_t UploadAllowance(const Flow& up) const {
        std::int64_t allowance = static_cast<std::int64_t>(kHeldAtMost);
        for (const UploadFault* fault : {&reset_, &drop_})
            if (fault->Armed())
                allowance = std::min(allowance, fault->bytes - up.delivered - static_cast<std::int64_t>(up.held.size()));
        return static_cast<std::size_t>(std::max<std::int64_t>(allowance, 0));
    }

    void Handle(const Entry& entry, short revents) {
        switch (entry.role) {
            case Role::Wake: {
                char drained[64];
                while (::read(wake_[0], drained, sizeof drained) > 0) {
                }
                return;
            }
            case Role::ControlListener: return AcceptControl();
            case Role::DataListener: return AcceptData(entry.id);
            case Role::ControlClient:
            case Role::ControlServer: {
                const auto found = sessions_.find(entry.id);
                if (found != sessions_.end() && !found->second.control.closed)
                    PumpControl(entry.id, found->second, entry.role == Role::ControlClient, revents);
                return;
            }
            case Role::DataClient:
            case Role::DataServer: {
                const auto found = data_.find(entry.id);
                if (found != data_.end() && !found->second.link.closed)
                    PumpData(found->second, entry.role == Role::DataClient, revents);
                return;
            }
        }
    }

    void AcceptControl() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = ConnectTo(upstreamAddress_, upstreamPort_);
        if (server < 0) return ResetAndClose(client);
        ++controlConnections_;
        Session& session = sessions_[++lastId_];
        session.control.client = client;
        session.control.server = server;
    }

    void AcceptData(int id) {
        DataListener listener = dataListeners_.at(id);
        const int client = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) return;
        // One data connection per passive reply.
        ::close(listener.fd);
        dataListeners_.erase(id);
        const int server = ConnectTo(listener.host, listener.port);
        if (server < 0) return ResetAndClose(client);
        DataLink& data = data_[++lastId_];
        data.session = listener.session;
        data.link.client = client;
        data.link.server = server;
    }

    // Moves bytes of one side of a link: what it sent into `read`'s flow
    // (through `take`), what the other side sent out to it. False when the
    // link failed and was reset.
    template <typename Take>
    static bool Pump(Link& link, bool clientSide, short revents, std::size_t allowance, Take take) {
        const int fd = clientSide ? link.client : link.server;
        Flow& incoming = clientSide ? link.up : link.down;
        Flow& outgoing = clientSide ? link.down : link.up;
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && !incoming.ended && allowance > 0) {
            const std::optional<std::string> bytes = ReadSome(fd, incoming, allowance);
            if (!bytes) {
                link.Close(true);
                return false;
            }
            take(*bytes);
        }
        if (!WriteSome(fd, outgoing) || !WriteSome(clientSide ? link.server : link.client, incoming)) {
            link.Close(true);
            return false;
        }
        if (link.Done()) link.Close(false);
        return true;
    }

    void PumpControl(int id, Session& session, bool clientSide, short revents) {
        Pump(session.control, clientSide, revents, kHeldAtMost, [&](const std::string& bytes) {
            if (clientSide) {
                TakeLines(session.commandPart, bytes, session.control.up.ended,
                          [&](const std::string& line) { Command(session, line); });
            } else {
                TakeLines(session.replyPart, bytes, session.control.down.ended,
                          [&](const std::string& line) { Reply(id, session, line); });
            }
        });
    }

    void PumpData(DataLink& data, bool clientSide, short revents) {
        const std::size_t allowance = clientSide ? UploadAllowance(data.link.up) : kHeldAtMost;
        Link& link = data.link;
        if (!Pump(link, clientSide, revents, allowance, [&](const std::string& bytes) {
                (clientSide ? link.up : link.down).held += bytes;
            }))
            return;
        if (link.closed || link.up.delivered == 0) return;
        if (reset_.Armed() && link.up.delivered >= reset_.bytes) {
            reset_.Fired();
            ++faultsMade_;
            // The server's side ends in order behind every byte passed on: one
            // that has not accepted the connection yet still gets it whole
            // (pyftpdlib drops one reset before its accept and never answers
            // the STOR).
            link.Close(true, false);
        } else if (drop_.Armed() && link.up.delivered >= drop_.bytes) {
            drop_.Fired();
            ++faultsMade_;
            link.Close(true);
            const auto session = sessions_.find(data.session);
            if (session != sessions_.end()) session->second.control.Close(true);
        }
    }

    // Hands each complete line of `part` + `bytes` to `line`; a last line
    // without its end goes too once the flow has ended.
    template <typename Line>
    static void TakeLines(std::string& part, const std::string& bytes, bool ended, Line line) {
        part += bytes;
        for (std::size_t end; (end = part.find('\n')) != std::string::npos;) {
            line(part.substr(0, end + 1));
            part.erase(0, end + 1);
        }
        if (ended && !part.empty()) line(std::exchange(part, {}));
    }

    void Command(Session& session, const std::string& line) {
        const std::string verb = CommandVerb(line);
        if (session.control.closed) return;  // dropped by a line before it
        const auto drop = dropsAt_.find(verb);
        if (drop != dropsAt_.end() && drop->second != 0) {
            if (drop->second > 0) --drop->second;
            ++faultsMade_;
            session.control.Close(true);
            return;
        }
        const auto answer = answers_.find(verb);
        if (answer != answers_.end() && answer->second.times != 0) {
            if (answer->second.times > 0) --answer->second.times;
            ++faultsMade_;
            session.control.down.held += answer->second.reply + "\r\n";
            return;
        }
        if (verb == "FEAT") session.inFeatures = true;
        session.control.up.held += line;
    }

    void Reply(int id, Session& session, const std::string& line) {
        if (session.inFeatures) {
            session.inFeatures = !EndsReply(line);
            if (hideRestStream_ && IsRestStreamFeature(line)) return;
        }
        const std::optional<PassiveReply> passive = ParsePassiveReply(line);
        if (!passive) {
            session.control.down.held += line;
            return;
        }
        DataListener listener{ListenOnLoopback(), id,
                              passive->host.empty() ? upstreamAddress_ : passive->host, passive->port};
        session.control.down.held += RewritePassiveReply(line, LocalPortOf(listener.fd));
        dataListeners_[++lastId_] = listener;
    }

    static bool IsRestStreamFeature(const std::string& line) {
        std::string upper;
        for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper.find("REST STREAM") != std::string::npos && !EndsReply(line);
    }

    // Forgets closed links, and the listeners of sessions that ended.
    void Sweep() {
        std::erase_if(data_, [](const auto& each) { return each.second.link.closed; });
        std::erase_if(sessions_, [](const auto& each) { return each.second.control.closed; });
        std::erase_if(dataListeners_, [this](const auto& each) {
            if (sessions_.count(each.second.session) != 0) return false;
            ::close(each.second.fd);
            return true;
        });
    }

    const std::string upstreamAddress_;
    const std::uint16_t upstreamPort_;
    const int listener_;
    std::uint16_t port_ = 0;
    int wake_[2] = {-1, -1};
    int lastId_ = 0;
    std::map<int, Session> sessions_;
    std::map<int, DataLink> data_;
    std::map<int, DataListener> dataListeners_;
    std::mutex mutex_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

FaultProxy::FaultProxy(const std::string& upstreamAddress, std::uint16_t upstreamPort)
    : relay_(std::make_unique<Relay>(upstreamAddress, upstreamPort)) {}

FaultProxy::~FaultProxy() = default;

std::uint16_t FaultProxy::Port() const { return relay_->Port(); }

void FaultProxy::ResetUploadsAfter(std::int64_t bytes, int times) {
    relay_->Locked([&](Relay& relay) { relay.reset_ = {bytes, times}; });
}

void FaultProxy::DropControlAfter(std::int64_t bytes, int times) {
    relay_->Locked([&](Relay& relay) { relay.drop_ = {bytes, times}; });
}

void FaultProxy::DropControlAt(const std::string& verb, int times) {
    relay_->Locked([&](Relay& relay) { relay.dropsAt_[CommandVerb(verb)] = times; });
}

void FaultProxy::HideRestStream(bool hide) {
    relay_->Locked([&](Relay& relay) { relay.hideRestStream_ = hide; });
}

void FaultProxy::Answer(const std::string& verb, const std::string& reply, int times) {
    relay_->Locked([&](Relay& relay) { relay.answers_[CommandVerb(verb)] = {reply, times}; });
}

int FaultProxy::FaultsMade() const {
    return relay_->Locked([](Relay& relay) { return relay.faultsMade_; });
}

int FaultProxy::ControlConnections() const {
    return relay_->Locked([](Relay& relay) { return relay.controlConnections_; });
}

}  // namespace testsupport
