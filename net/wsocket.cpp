#include "net/wsocket.h"

#include "net/connect_race.h"
#include "net/host_lookup.h"
#include "net/lingering_close.h"
#include "net/listen_ports.h"
#include "net/send_queue.h"
#include "net/socket_address.h"
#include "net/socket_errors.h"
#include "platform/core/posted_messages.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace net {
namespace {

// Deferred messages the socket posts to itself; wParam tags the look-up or the
// handle they belong to, so that a message outliving its cause is ignored.
enum Message : unsigned {
    kMsgLookupDone = 1,
    kMsgConnectionError,
    kMsgTlsReadable,  // decrypted data waits, or a read waited for room to write
};

// A bound on what one event drops from a peer that keeps sending, so the
// event loop keeps turning.
constexpr int kDropReadsPerEvent = 16;

// How many OnDataSent one write notification may raise in a row.
constexpr int kDataSentPerWakeUp = 16;

// How many ports of the cycle Listen tries, when each is in use, before it
// lets the system choose.
constexpr int kCyclePortTries = 16;

std::uint16_t LastErrno() {
    return ErrnoToSocketError(errno);
}

std::string WithErrorText(const std::string& what, std::uint16_t error) {
    return what + ": " + SocketErrorDesc(error) + " (error #" + std::to_string(error) + ")";
}

bool IsTcp(const std::string& proto) {
    return ::strcasecmp(proto.c_str(), "tcp") == 0;
}

// Reads and drops what is pending now; false when the peer has closed.
bool DropPendingInput(TSocketHandle handle) {
    std::array<char, 4096> scratch;
    for (int i = 0; i < kDropReadsPerEvent; ++i) {
        const ssize_t n = ::recv(handle, scratch.data(), scratch.size(), MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return true;
    }
    return true;
}

// What the system still holds of what was sent on handle and the peer has not
// acknowledged. Once the sending side is shut down the count includes our FIN,
// which is acknowledged last, so that one is left out.
std::size_t UnacknowledgedBytes(TSocketHandle handle, bool finQueued) {
    int held = 0;
    if (::ioctl(handle, SIOCOUTQ, &held) != 0 || held <= 0) return 0;
    return static_cast<std::size_t>(held) - (finQueued ? 1 : 0);
}

// Marks, for the time a handler runs, a flag that the socket's destructor
// sets: after the handler, the dispatching code checks it before it touches
// the socket again. Nested dispatches pass the news outwards.
class HandlerScope {
public:
    explicit HandlerScope(bool*& slot) : slot_(slot), outer_(slot) { slot_ = &destroyed_; }
    ~HandlerScope() {
        if (destroyed_) {
            if (outer_) *outer_ = true;
        } else {
            slot_ = outer_;
        }
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    bool SocketDestroyed() const { return destroyed_; }

private:
    bool*& slot_;  // not touched once the socket is gone
    bool* outer_;
    bool destroyed_ = false;
};

}  // namespace

struct TWSocket::Private {
    explicit Private(TWSocket& socket)
        : messages([&socket](unsigned msg, std::intptr_t wParam, std::intptr_t) { socket.OnMessage(msg, wParam); }) {
        QObject::connect(&readNotifier, &QSocketNotifier::activated, [&socket] { socket.OnReadable(); });
        QObject::connect(&writeNotifier, &QSocketNotifier::activated, [&socket] { socket.OnWritable(); });
    }

    QSocketNotifier readNotifier{QSocketNotifier::Read};
    QSocketNotifier writeNotifier{QSocketNotifier::Write};
    platform::PostedMessages messages;
    // Declared after messages: it must stop posting before they go.
    std::unique_ptr<HostLookup> lookup;
    std::intptr_t lookupSerial = 0;
    // A ConnectAny under way; stands for the handle until one connects.
    std::unique_ptr<ConnectRace> race;

    // Per handle.
    std::intptr_t handleSerial = 0;
    bool closeEventOwed = false;        // OnSessionClosed not fired yet for this handle
    bool dataSentOwed = false;          // a Send is waiting for its OnDataSent
    std::uint16_t connectionError = 0;  // the first hard error seen on this handle
    SendQueue sendQueue;
    std::unique_ptr<TlsSession> tls;
    bool tlsReadWaitsForRoom = false;  // a TLS read must write first (a record it answers)
    // EndSending: our end waits for the queue (and on TLS for close_notify)
    // to go out; then the sending side is shut down and the peer's end awaited.
    bool sendEndWanted = false;
    bool sendingEnded = false;
    bool tlsPeerClosed = false;  // its close_notify came after our end: its TCP end is awaited
    std::size_t unacknowledgedAtEnd = 0;

    void WaitForRoomToRead() {
        tlsReadWaitsForRoom = true;
        writeNotifier.setEnabled(true);
    }

    bool* destroyedFlag = nullptr;  // set while a handler runs
};

TWSocket::TWSocket() : d_(std::make_unique<Private>(*this)) {}

TWSocket::~TWSocket() {
    if (d_->destroyedFlag) *d_->destroyedFlag = true;
    d_->lookup.reset();
    ShutdownOrderly();
    ReleaseHandle();
}

// ---- Host look-up

void TWSocket::DnsLookup(const std::string& HostName) {
    if (HostName.empty()) throw ESocketException("DNS lookup: invalid host name.");
    d_->lookup.reset();
    if (const auto literal = ParseIpAddress(HostName)) {
        dnsResult_ = FormatIpAddress(literal->Address());
        dnsResults_ = {dnsResult_};
        Fire(OnDnsLookupDone, 0);
        return;
    }
    try {
        d_->lookup = std::make_unique<HostLookup>(HostName, d_->messages, kMsgLookupDone, ++d_->lookupSerial);
    } catch (const std::system_error& e) {
        throw ESocketException(std::string("DNS lookup: cannot start the look-up: ") + e.what());
    }
}

void TWSocket::CancelDnsLookup() {
    if (!d_->lookup) return;
    d_->lookup.reset();
    lastError_ = WSAEINTR;
    Fire(OnDnsLookupDone, WSAEINTR);
}

void TWSocket::LookupDone(std::intptr_t tag) {
    if (!d_->lookup || d_->lookup->Tag() != tag) return;
    HostLookupResult result = d_->lookup->Result();
    d_->lookup.reset();
    if (result.error == 0) {
        dnsResults_ = std::move(result.addresses);
        dnsResult_ = dnsResults_.front();
    } else
        lastError_ = result.error;
    Fire(OnDnsLookupDone, result.error);
}

// ---- Opening a handle

IpEndpoint TWSocket::EndpointFromSettings(const char* what, const std::string& address, bool portZeroAllowed) const {
    const std::string prefix(what);
    if (state_ != wsClosed) throw ESocketException(prefix + ": the socket is not closed");
    if (!IsTcp(proto_)) throw ESocketException(prefix + ": unsupported protocol \"" + proto_ + "\"");
    auto endpoint = ParseIpAddress(address);
    if (!endpoint) throw ESocketException(prefix + ": invalid address \"" + address + "\"");
    const auto port = ParsePort(port_);
    if (!port || (*port == 0 && !portZeroAllowed)) throw ESocketException(prefix + ": invalid port \"" + port_ + "\"");
    endpoint->SetPort(*port);
    return *endpoint;
}

TSocketHandle TWSocket::NewTcpHandle(const char* what, int family) {
    const TSocketHandle handle = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        lastError_ = LastErrno();
        throw ESocketException(WithErrorText(std::string(what) + ": cannot open a socket", lastError_));
    }
    return handle;
}

void TWSocket::BeginHandle(TSocketState state) {
    state_ = state;
    ++d_->handleSerial;
    d_->closeEventOwed = true;
    d_->dataSentOwed = false;
    d_->connectionError = 0;
    d_->sendQueue.Clear();
    d_->tls.reset();
    d_->tlsReadWaitsForRoom = false;
    d_->sendEndWanted = false;
    d_->sendingEnded = false;
    d_->tlsPeerClosed = false;
    d_->unacknowledgedAtEnd = 0;
}

void TWSocket::AttachHandle(TSocketHandle handle) {
    handle_ = handle;
    d_->readNotifier.setSocket(handle);
    d_->writeNotifier.setSocket(handle);
}

void TWSocket::AdoptHandle(TSocketHandle handle, TSocketState state) {
    BeginHandle(state);
    AttachHandle(handle);
}

bool TWSocket::HandleOpen() const {
    return state_ != wsClosed;
}

void TWSocket::Connect() {
    const IpEndpoint endpoint = EndpointFromSettings("Connect", addr_, false);
    AdoptHandle(NewTcpHandle("Connect", endpoint.Family()), wsConnecting);
    connectFailures_.clear();
    ApplyLinger();
    if (::connect(handle_, endpoint.Address(), endpoint.length) == 0 || errno == EINPROGRESS) {
        d_->writeNotifier.setEnabled(true);
        return;
    }
    // Refused at once: still reported from the event loop, as every outcome.
    DeferConnectionError(LastErrno());
}

void TWSocket::ConnectAny(const std::vector<std::string>& Addresses) {
    if (Addresses.empty()) throw ESocketException("Connect: no address to connect to");
    if (Addresses.size() == 1) {
        addr_ = Addresses.front();
        Connect();
        return;
    }
    std::vector<IpEndpoint> endpoints;
    for (const std::string& address : Addresses) endpoints.push_back(EndpointFromSettings("Connect", address, false));
    BeginHandle(wsConnecting);
    connectFailures_.clear();
    raceAddresses_ = Addresses;
    addr_ = Addresses.front();
    d_->race = std::make_unique<ConnectRace>(
        std::move(endpoints), kConnectAttemptDelay,
        [this](const ConnectRace::Outcome& outcome) { RaceDone(outcome.handle, outcome.winner, outcome.error); });
}

void TWSocket::RaceDone(int handle, std::size_t winner, std::uint16_t error) {
    // Called by the race, which goes with this: it touches nothing afterwards.
    for (const ConnectFailure& failure : d_->race->Failures())
        connectFailures_.push_back({raceAddresses_[failure.index], failure.error});
    d_->race.reset();
    if (handle == kInvalidSocket) {
        ConnectFailed(error);
        return;
    }
    addr_ = raceAddresses_[winner];
    AttachHandle(handle);
    ApplyLinger();
    ConnectDone();
}

void TWSocket::Listen() {
    const IpEndpoint endpoint = EndpointFromSettings("Listen", addr_, true);
    TSocketHandle handle = endpoint.Port() == 0 ? ListenOnCyclePort(endpoint) : kInvalidSocket;
    if (handle == kInvalidSocket) handle = ListenOn(endpoint);
    if (handle == kInvalidSocket) throw ESocketException(WithErrorText("Listen on " + addr_ + ":" + port_, lastError_));
    AdoptHandle(handle, wsListening);
    d_->readNotifier.setEnabled(true);
}

TSocketHandle TWSocket::ListenOnCyclePort(IpEndpoint endpoint) {
    for (int tried = 0; tried < kCyclePortTries; ++tried) {
        const std::uint16_t port = TListenPortCycle::System().Next();
        if (port == 0) break;
        endpoint.SetPort(port);
        const TSocketHandle handle = ListenOn(endpoint);
        if (handle != kInvalidSocket || lastError_ != WSAEADDRINUSE) return handle;
    }
    return kInvalidSocket;
}

TSocketHandle TWSocket::ListenOn(const IpEndpoint& endpoint) {
    const TSocketHandle handle = NewTcpHandle("Listen", endpoint.Family());
    // SO_REUSEADDR lets a named port be taken again while connections of its
    // last use wait out TIME_WAIT. On a port the system chooses it would only
    // hurt: Linux then searches just the lower half of the ephemeral range.
    if (endpoint.Port() != 0) {
        const int reuse = 1;
        ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    if (::bind(handle, endpoint.Address(), endpoint.length) != 0 || ::listen(handle, SOMAXCONN) != 0) {
        lastError_ = LastErrno();
        ::close(handle);
        return kInvalidSocket;
    }
    return handle;
}

TSocketHandle TWSocket::Accept() {
    if (state_ != wsListening) {
        lastError_ = WSAEINVAL;
        return kInvalidSocket;
    }
    const TSocketHandle peer = ::accept4(handle_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer < 0) lastError_ = LastErrno();
    return peer;
}

void TWSocket::Dup(TSocketHandle h) {
    int type = 0;
    socklen_t length = sizeof type;
    if (h < 0 || ::getsockopt(h, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        lastError_ = WSAENOTSOCK;
        throw ESocketException("Dup: invalid socket handle " + std::to_string(h));
    }
    ::fcntl(h, F_SETFL, ::fcntl(h, F_GETFL) | O_NONBLOCK);
    ::fcntl(h, F_SETFD, FD_CLOEXEC);
    ReleaseHandle();
    AdoptHandle(h, wsConnected);
    ApplyLinger();
    d_->readNotifier.setEnabled(true);
}

bool TWSocket::ApplyLinger() {
    if (handle_ == kInvalidSocket) {
        lastError_ = WSAENOTSOCK;
        return false;
    }
    const linger option{lingerOnOff_ == wsLingerOn ? 1 : 0, lingerTimeout_};
    if (::setsockopt(handle_, SOL_SOCKET, SO_LINGER, &option, sizeof option) != 0) {
        lastError_ = LastErrno();
        return false;
    }
    return true;
}

// ---- Sending and receiving

bool TWSocket::MayQueue() {
    if (state_ != wsConnected) {
        lastError_ = WSAENOTCONN;
        return false;
    }
    if (d_->connectionError != 0) {
        lastError_ = d_->connectionError;
        return false;
    }
    if (SendingEndedOrEnding()) {
        lastError_ = WSAESHUTDOWN;
        return false;
    }
    return true;
}

std::ptrdiff_t TWSocket::Send(const void* data, std::size_t length) {
    if (!MayQueue()) return -1;
    const char* rest = static_cast<const char*>(data);
    std::size_t left = length;
    if (d_->sendQueue.Empty() && !TlsHandshaking()) {
        const std::ptrdiff_t taken = HandOver(rest, left);
        if (taken < 0) return -1;
        rest += taken;
        left -= static_cast<std::size_t>(taken);
    }
    if (left > 0) d_->sendQueue.Append(rest, left);
    d_->dataSentOwed = true;
    d_->writeNotifier.setEnabled(true);
    return static_cast<std::ptrdiff_t>(length);
}

std::ptrdiff_t TWSocket::SendStr(std::string_view text) {
    return Send(text.data(), text.size());
}

std::ptrdiff_t TWSocket::HandOver(const char* data, std::size_t length) {
    if (d_->tls) {
        const TlsSession::Io io = d_->tls->Write(data, length);
        if (io.outcome == TlsSession::Outcome::done || io.outcome == TlsSession::Outcome::wantWrite)
            return static_cast<std::ptrdiff_t>(io.count);
        // A renegotiation is refused, so a send never waits for input.
        lastError_ = io.outcome == TlsSession::Outcome::failed ? TlsFailure() : WSAECONNRESET;
        DeferConnectionError(lastError_);
        return -1;
    }
    std::size_t taken = 0;
    while (taken < length) {
        const ssize_t n = ::send(handle_, data + taken, length - taken, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            lastError_ = LastErrno();
            DeferConnectionError(lastError_);
            return -1;
        }
    }
    return static_cast<std::ptrdiff_t>(taken);
}

bool TWSocket::FlushQueue() {
    if (!d_->sendQueue.Empty()) {
        const std::ptrdiff_t taken = HandOver(d_->sendQueue.Data(), d_->sendQueue.Size());
        if (taken < 0) return false;
        d_->sendQueue.Consume(static_cast<std::size_t>(taken));
    }
    return d_->sendQueue.Empty();
}

std::ptrdiff_t TWSocket::Receive(void* buffer, std::size_t size) {
    if (state_ != wsConnected) {
        lastError_ = WSAENOTCONN;
        return -1;
    }
    if (size == 0) return 0;
    if (d_->tls) {
        if (TlsHandshaking()) {
            lastError_ = WSAEWOULDBLOCK;
            return -1;
        }
        const TlsSession::Io io = d_->tls->Read(static_cast<char*>(buffer), size);
        switch (io.outcome) {
            case TlsSession::Outcome::done: return static_cast<std::ptrdiff_t>(io.count);
            case TlsSession::Outcome::closed: return 0;
            case TlsSession::Outcome::wantWrite: d_->WaitForRoomToRead(); [[fallthrough]];
            case TlsSession::Outcome::wantRead: lastError_ = WSAEWOULDBLOCK; return -1;
            case TlsSession::Outcome::cutShort: lastError_ = TLS_E_CUT_SHORT; break;
            case TlsSession::Outcome::failed: lastError_ = TlsFailure(); break;
        }
        if (d_->connectionError == 0) d_->connectionError = lastError_;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(handle_, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        lastError_ = LastErrno();
        // The system reports a failure once: keep it for OnSessionClosed.
        if (lastError_ != WSAEWOULDBLOCK && d_->connectionError == 0) d_->connectionError = lastError_;
        return -1;
    }
}

// ---- Ending the sending side

bool TWSocket::EndSending() {
    if (state_ != wsConnected) {
        lastError_ = WSAENOTCONN;
        return false;
    }
    if (d_->connectionError != 0) {
        lastError_ = d_->connectionError;
        return false;
    }
    if (SendingEndedOrEnding()) return true;
    d_->sendEndWanted = true;
    d_->dataSentOwed = false;
    FinishSending();
    return true;
}

bool TWSocket::SendingEndedOrEnding() const {
    return d_->sendEndWanted || d_->sendingEnded;
}

void TWSocket::FinishSending() {
    if (d_->sendQueue.Empty() && !TlsHandshaking()) {
        const TlsSession::Outcome notify = d_->tls ? d_->tls->SendCloseNotify() : TlsSession::Outcome::done;
        if (notify == TlsSession::Outcome::done) {
            ::shutdown(handle_, SHUT_WR);
            d_->sendEndWanted = false;
            d_->sendingEnded = true;
            d_->writeNotifier.setEnabled(false);
            return;
        }
        if (notify == TlsSession::Outcome::failed) {
            DeferConnectionError(d_->tls->Error() != 0 ? TlsFailure() : WSAECONNRESET);
            return;
        }
    }
    d_->writeNotifier.setEnabled(true);
}

std::uint16_t TWSocket::PeerEnded(std::uint16_t error) {
    if (!SendingEndedOrEnding()) return error;
    d_->unacknowledgedAtEnd = d_->sendQueue.Size() + UnacknowledgedBytes(handle_, d_->sendingEnded);
    if (error == 0 && (d_->sendEndWanted || d_->unacknowledgedAtEnd > 0)) error = WSAECONNABORTED;
    return error;
}

std::size_t TWSocket::UnacknowledgedAtEnd() const {
    return d_->unacknowledgedAtEnd;
}

// ---- Closing

void TWSocket::Close() {
    if (!HandleOpen()) return;
    // Bytes the system would not take now are lost: the close says so.
    EndHandle(ShutdownOrderly() ? 0 : WSAECONNABORTED);
}

bool TWSocket::ShutdownOrderly() {
    if (state_ != wsConnected) return true;
    bool handedOver = d_->sendQueue.Empty();
    if (!TlsHandshaking()) {
        handedOver = FlushQueue();
        // The peer must hear that the stream is complete, not merely ended.
        if (handedOver && d_->tls) handedOver = d_->tls->SendCloseNotify() == TlsSession::Outcome::done;
    }
    // Unread input would turn the close into a reset that can destroy data
    // still on its way to the peer.
    DropPendingInput(handle_);
    ::shutdown(handle_, SHUT_WR);
    return handedOver;
}

bool TWSocket::Shutdown(int How) {
    if (handle_ == kInvalidSocket) {
        lastError_ = WSAENOTSOCK;
        return false;
    }
    if (::shutdown(handle_, How) != 0) {
        lastError_ = LastErrno();
        return false;
    }
    return true;
}

void TWSocket::ReleaseHandle() {
    d_->race.reset();
    if (handle_ != kInvalidSocket) {
        d_->readNotifier.setEnabled(false);
        d_->writeNotifier.setEnabled(false);
        if (d_->tls) {
            // A TLS peer may still be sending (session tickets, its own
            // close_notify): a close now would reset it.
            d_->tls.reset();
            ::shutdown(handle_, SHUT_WR);
            CloseWhenPeerHasEnded(handle_);
        } else {
            ::close(handle_);
        }
        handle_ = kInvalidSocket;
    }
    state_ = wsClosed;
    d_->sendQueue.Clear();
    d_->dataSentOwed = false;
}

void TWSocket::EndHandle(std::uint16_t error) {
    ReleaseHandle();
    if (error != 0) lastError_ = error;
    if (!d_->closeEventOwed) return;
    d_->closeEventOwed = false;
    Fire(OnSessionClosed, error);
}

void TWSocket::DeferConnectionError(std::uint16_t error) {
    if (d_->connectionError == 0) d_->connectionError = error;
    d_->writeNotifier.setEnabled(false);
    d_->messages.Post(kMsgConnectionError, d_->handleSerial);
}

// ---- Events from the event loop

void TWSocket::OnMessage(unsigned msg, std::intptr_t tag) {
    if (msg == kMsgLookupDone) {
        LookupDone(tag);
    } else if (msg == kMsgConnectionError && tag == d_->handleSerial && HandleOpen()) {
        if (state_ == wsConnecting)
            AddressFailed(d_->connectionError);
        else
            EndHandle(d_->connectionError);
    } else if (msg == kMsgTlsReadable && tag == d_->handleSerial && state_ == wsConnected) {
        OnReadable();
    }
}

void TWSocket::OnReadable() {
    if (state_ == wsListening) {
        if (OnSessionAvailable) {
            Fire(OnSessionAvailable, 0);
        } else if (const TSocketHandle peer = Accept(); peer != kInvalidSocket) {
            ::close(peer);
        }
        return;
    }
    if (state_ != wsConnected) return;
    if (d_->tls && !d_->tlsPeerClosed) {
        OnTlsReadable();
        return;
    }
    char probe;
    const ssize_t n = ::recv(handle_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        // Bytes behind a close_notify belong to no stream: dropped.
        if (OnDataAvailable && !d_->tlsPeerClosed)
            Fire(OnDataAvailable, 0);
        else if (!DropPendingInput(handle_))
            EndHandle(PeerEnded(d_->connectionError));
    } else if (n == 0) {
        EndHandle(PeerEnded(d_->connectionError));  // the peer closed and every byte was read
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        EndHandle(PeerEnded(d_->connectionError != 0 ? d_->connectionError : LastErrno()));
    }
}

void TWSocket::OnWritable() {
    if (state_ == wsConnecting) {
        ConnectDone();
        return;
    }
    if (state_ != wsConnected) {
        d_->writeNotifier.setEnabled(false);
        return;
    }
    if (TlsHandshaking()) {
        DriveTlsHandshake();
        return;
    }
    // A read that waited for room to write (a TLS record it must answer)
    // goes on from the event loop.
    if (d_->tlsReadWaitsForRoom) {
        d_->tlsReadWaitsForRoom = false;
        d_->messages.Post(kMsgTlsReadable, d_->handleSerial);
    }
    if (!FlushQueue()) return;  // wait for room, or for the failure to end the connection
    if (d_->sendEndWanted) {
        FinishSending();
        return;
    }
    // While the system takes each chunk at once, an upload goes on here for a
    // few chunks before the event loop gets its turn again: a wake-up per
    // 1514-byte chunk costs more than the send itself.
    for (int round = 0; d_->dataSentOwed && round < kDataSentPerWakeUp; ++round) {
        d_->dataSentOwed = false;
        if (!Fire(OnDataSent, 0)) return;
        if (state_ != wsConnected || !d_->sendQueue.Empty()) return;
    }
    // Keep watching only while the handler sent more.
    if (!d_->dataSentOwed) d_->writeNotifier.setEnabled(false);
}

void TWSocket::ConnectDone() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        AddressFailed(ErrnoToSocketError(error));
        return;
    }
    state_ = wsConnected;
    d_->writeNotifier.setEnabled(false);
    d_->readNotifier.setEnabled(true);
    Fire(OnSessionConnected, 0);
}

void TWSocket::AddressFailed(std::uint16_t error) {
    connectFailures_.push_back({addr_, error});
    ConnectFailed(error);
}

void TWSocket::ConnectFailed(std::uint16_t error) {
    d_->writeNotifier.setEnabled(false);
    lastError_ = error;
    const std::intptr_t serial = d_->handleSerial;
    if (!Fire(OnSessionConnected, error)) return;
    // Unless the handler closed it (or already made a new connection).
    if (serial == d_->handleSerial && HandleOpen()) EndHandle(error);
}

// ---- TLS

void TWSocket::StartTls(const TlsClientSettings& settings) {
    if (state_ != wsConnected) throw ESocketException("StartTls: the socket is not connected");
    if (d_->tls) throw ESocketException("StartTls: TLS has already started on this connection");
    tlsErrorText_.clear();
    d_->tls = std::make_unique<TlsSession>(handle_, settings);
    // The first flight goes out from the event loop, as every event does.
    d_->writeNotifier.setEnabled(true);
}

bool TWSocket::TlsStarted() const {
    return d_->tls != nullptr;
}

const TlsSession* TWSocket::Tls() const {
    return d_->tls.get();
}

bool TWSocket::TlsHandshaking() const {
    return d_->tls && !d_->tls->Established();
}

std::uint16_t TWSocket::TlsFailure() {
    tlsErrorText_ = d_->tls->ErrorText();
    lastError_ = d_->tls->Error();
    return lastError_;
}

void TWSocket::DriveTlsHandshake() {
    switch (d_->tls->Handshake()) {
        case TlsSession::Outcome::done: {
            d_->writeNotifier.setEnabled(!d_->sendQueue.Empty() || d_->dataSentOwed || d_->sendEndWanted);
            if (!Fire(OnTlsHandshakeDone, 0)) return;
            if (d_->tls && d_->tls->HasPending()) d_->messages.Post(kMsgTlsReadable, d_->handleSerial);
            return;
        }
        case TlsSession::Outcome::wantRead: d_->writeNotifier.setEnabled(false); return;
        case TlsSession::Outcome::wantWrite: d_->writeNotifier.setEnabled(true); return;
        default: break;
    }
    const std::uint16_t error = TlsFailure();
    d_->writeNotifier.setEnabled(false);
    const std::intptr_t serial = d_->handleSerial;
    if (!Fire(OnTlsHandshakeDone, error)) return;
    if (serial == d_->handleSerial && handle_ != kInvalidSocket) EndHandle(error);
}

void TWSocket::OnTlsReadable() {
    if (TlsHandshaking()) {
        DriveTlsHandshake();
        return;
    }
    const TlsSession::Outcome outcome = d_->tls->Peek();
    switch (outcome) {
        case TlsSession::Outcome::done:
            if (!OnDataAvailable) {
                DropTlsInput();
                return;
            }
            if (!Fire(OnDataAvailable, 0)) return;
            // Decrypted bytes left behind do not make the handle readable.
            if (d_->tls && d_->tls->HasPending()) d_->messages.Post(kMsgTlsReadable, d_->handleSerial);
            return;
        case TlsSession::Outcome::wantRead: return;  // a record without data (a session ticket)
        case TlsSession::Outcome::wantWrite: d_->WaitForRoomToRead(); return;
        default: EndTlsConnection(outcome); return;
    }
}

void TWSocket::DropTlsInput() {
    std::array<char, 4096> scratch;
    for (int i = 0; i < kDropReadsPerEvent; ++i) {
        const TlsSession::Io io = d_->tls->Read(scratch.data(), scratch.size());
        switch (io.outcome) {
            case TlsSession::Outcome::done: continue;
            case TlsSession::Outcome::wantRead: return;
            case TlsSession::Outcome::wantWrite: d_->WaitForRoomToRead(); return;
            default: EndTlsConnection(io.outcome); return;
        }
    }
}

void TWSocket::EndTlsConnection(TlsSession::Outcome outcome) {
    std::uint16_t error = d_->connectionError;
    if (outcome == TlsSession::Outcome::closed) {
        if (d_->sendingEnded) {
            // Ours went before; only the end of the TCP stream tells whether
            // all of ours arrived.
            d_->tlsPeerClosed = true;
            return;
        }
        d_->tls->SendCloseNotify();  // answer the peer's, as TLS 1.2 asks
    } else if (outcome == TlsSession::Outcome::cutShort) {
        tlsErrorText_ = "The TLS connection was cut short: the peer closed it without close_notify";
        if (error == 0) error = TLS_E_CUT_SHORT;
    } else if (error == 0) {
        error = TlsFailure();
    }
    EndHandle(PeerEnded(error));
}

bool TWSocket::Fire(const TSocketEvent& event, std::uint16_t error) {
    if (!event) return true;
    const TSocketEvent handler = event;
    HandlerScope scope(d_->destroyedFlag);
    try {
        handler(this, error);
    } catch (const std::exception& e) {
        if (!scope.SocketDestroyed()) HandlerFailed(e.what());
    } catch (...) {
        if (!scope.SocketDestroyed()) HandlerFailed("an exception of unknown type");
    }
    return !scope.SocketDestroyed();
}

void TWSocket::HandlerFailed(const char* what) {
    qWarning("TWSocket: an event handler failed (%s); closing the connection", what);
    if (!HandleOpen()) return;
    ShutdownOrderly();
    EndHandle(WSAECONNABORTED);
}

// ---- Addresses

bool TWSocket::GetSockName(sockaddr_in& name) const {
    socklen_t length = sizeof name;
    return handle_ != kInvalidSocket && ::getsockname(handle_, reinterpret_cast<sockaddr*>(&name), &length) == 0 &&
           name.sin_family == AF_INET;
}

bool TWSocket::GetPeerName(sockaddr_in& name) const {
    socklen_t length = sizeof name;
    return handle_ != kInvalidSocket && ::getpeername(handle_, reinterpret_cast<sockaddr*>(&name), &length) == 0 &&
           name.sin_family == AF_INET;
}

namespace {

// getsockname or getpeername into storage of either family.
template <typename Query>
bool QueryAddress(TSocketHandle handle, Query query, sockaddr_storage& address) {
    socklen_t length = sizeof address;
    return handle != kInvalidSocket && query(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

}  // namespace

std::string TWSocket::GetPeerAddr() const {
    sockaddr_storage peer{};
    return QueryAddress(handle_, ::getpeername, peer) ? FormatIpAddress(reinterpret_cast<sockaddr*>(&peer))
                                                      : std::string();
}

std::string TWSocket::GetSockAddr() const {
    sockaddr_storage local{};
    return QueryAddress(handle_, ::getsockname, local) ? FormatIpAddress(reinterpret_cast<sockaddr*>(&local))
                                                       : std::string();
}

std::uint16_t TWSocket::GetSockPort() const {
    IpEndpoint local;
    return QueryAddress(handle_, ::getsockname, local.storage) ? local.Port() : 0;
}

bool TWSocket::IsIPv6() const {
    sockaddr_storage local{};
    return QueryAddress(handle_, ::getsockname, local) && local.ss_family == AF_INET6;
}

void TWSocket::ProcessMessages() {
    QCoreApplication::processEvents();
}

}  // namespace net
