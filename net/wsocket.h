#pragma once

// TWSocket: an asynchronous TCP socket (IPv4 and IPv6) on the owning thread's
// Qt event loop, the transport of the FTP client's control and data
// connections.
//
// The contract, in short:
// - Everything runs on the thread that created the socket. Every event is
//   called on that thread, one at a time, with (Sender, Error): Sender is this
//   socket, Error is 0 for success or a Winsock number (net/socket_errors.h).
// - Events come from the event loop, except where a member below says that it
//   fires "before the call returns". No event fires inside Send, Receive,
//   EndSending, Connect, ConnectAny, Listen, Accept or Dup.
// - A handler may do anything to the socket, including Close, Connect again,
//   or destroying it; the socket touches nothing of itself after a handler
//   destroyed it.
// - An exception thrown by a handler never reaches the event loop or the
//   caller: the socket catches it, closes the connection if one is open and
//   reports it with OnSessionClosed(WSAECONNABORTED); with nothing open it is
//   only logged as a warning.
// - OnSessionClosed fires exactly once for every handle the socket opened
//   (Connect, ConnectAny, Listen, Dup), whatever ended it: Close, the peer, a reset, a
//   failed connect, an error. The one exception is a handle that Dup
//   replaces: it goes without an event (Close it first to hear of it).
// - No event fires while the socket is being destroyed; a running host
//   look-up is dropped and its thread never touches the socket again.
// - An idle socket costs no CPU: the write notifier is armed only while a
//   connect is pending, sent data (or the end EndSending asked for) waits in
//   the socket, or OnDataSent is owed.
// - A connection may be secured with TLS as a client (StartTls), after
//   Connect or after Dup alike. The contract above then holds for the
//   plaintext: Send takes plaintext, OnDataSent means every byte went out
//   encrypted, Receive gives plaintext, OnDataAvailable fires while decrypted
//   data waits. Close sends close_notify before the TCP close; a peer that
//   ends the connection without close_notify is reported as cut short
//   (OnSessionClosed(TLS_E_CUT_SHORT)), never as an orderly end.
// - Close cannot tell whether the peer got what was sent: the system may still
//   hold it. A sender that must know ends its side with EndSending instead
//   and waits for OnSessionClosed: 0 then means every byte reached the peer
//   and both sides ended in order.
//
// Typical client use:
//   sock.OnSessionConnected = [&](TWSocket*, std::uint16_t e) { ... };
//   sock.SetAddr("127.0.0.1"); sock.SetPort("ftp"); sock.SetProto("tcp");
//   sock.Connect();

#include "net/tls_session.h"
#include "net/socket_address.h"

#include <netinet/in.h>

#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// A raw socket handle (a file descriptor).
using TSocketHandle = int;
inline constexpr TSocketHandle kInvalidSocket = -1;

enum TSocketState : std::uint8_t {
    wsInvalidState,  // never reported by this implementation; named for completeness
    wsOpened,        // never reported (the handle is opened by Connect/Listen themselves)
    wsBound,         // never reported (Listen binds and listens in one call)
    wsConnecting,    // Connect called; OnSessionConnected not fired yet
    wsConnected,     // an established connection (after a successful connect, or Dup)
    wsAccepting,     // never reported (Accept is synchronous)
    wsListening,     // Listen succeeded; OnSessionAvailable fires for each peer
    wsClosed,        // no handle open: the state of a new socket and after every close
};

// SO_LINGER, applied on connect, on Dup and by ApplyLinger.
enum TSocketLingerOnOff : std::uint8_t {
    wsLingerOff,  // the system's ordinary close (the default)
    wsLingerOn,   // close waits up to LingerTimeout seconds for unsent data
};

// Raised by the calls below for bad settings or a socket the system refuses.
// what() is the message; it never carries the class name.
class ESocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWSocket;

// An address a connect tried in vain, and why (a Winsock number).
struct TConnectFailure {
    std::string address;
    std::uint16_t error = 0;
    bool operator==(const TConnectFailure&) const = default;
};

// Every event of the socket.
using TSocketEvent = std::function<void(TWSocket* Sender, std::uint16_t Error)>;

class TWSocket final {
public:
    TWSocket();
    // Closes the handle as Close does, but without firing any event, and
    // drops a running look-up.
    // May be called from inside one of this socket's own handlers.
    ~TWSocket();

    TWSocket(const TWSocket&) = delete;
    TWSocket& operator=(const TWSocket&) = delete;

    // ---- Events. Assign or clear at any time, also from inside a handler: a
    // handler is called through a copy, so it may replace or clear its own
    // event. std::function keeps a callable of up to 16 bytes (a lambda that
    // captures one or two plain pointers) inside itself and copies it without
    // allocating; a larger one (a pointer plus a pointer to member function is
    // 24 bytes) is copied to the heap on every event. Keep OnDataSent's
    // handler small: it runs once per chunk of an upload.

    // A look-up ended. Error 0: DnsResult holds the first address, DnsResults
    // all of them. Errors: WSAHOST_NOT_FOUND (no such name, or no address for
    // it), WSATRY_AGAIN, WSANO_RECOVERY, WSAEINTR (CancelDnsLookup). Fires from
    // the event loop, except for an address literal and for a cancel, where it
    // fires before DnsLookup / CancelDnsLookup returns.
    TSocketEvent OnDnsLookupDone;

    // The connect started by Connect or ConnectAny ended. Error 0: State is
    // wsConnected and Addr the address connected to.
    // Error != 0: State is still wsConnecting and the handle still open, so a
    // Close from the handler fires OnSessionClosed; if the handler leaves it
    // open, the socket closes itself right after the handler and fires
    // OnSessionClosed with the same Error. Always from the event loop.
    TSocketEvent OnSessionConnected;

    // A listening socket has a peer waiting: call Accept. Fires again on every
    // turn of the event loop while a peer waits and is not accepted. Without a
    // handler, waiting peers are accepted and closed at once. Error is 0.
    TSocketEvent OnSessionAvailable;

    // Received data is pending on a connected socket: call Receive. Fires again
    // on every turn of the event loop while data remains. When the peer closes,
    // every byte still pending is delivered this way before OnSessionClosed.
    // Without a handler, arriving data is read and dropped. Error is 0.
    TSocketEvent OnDataAvailable;

    // Everything queued by Send has been handed to the system. Fires once per
    // run of Sends (several Sends before it come out as one event), also when
    // Send handed everything over at once, and always from the event loop,
    // never inside Send: a handler that sends the next chunk from here does
    // not recurse. While the system takes each Send at once, a few of these
    // (up to 16) may follow one another within one turn of the event loop
    // before other events get theirs. Error is 0 (a failing send ends the
    // connection instead).
    TSocketEvent OnDataSent;

    // The connection (or listener) this socket had open has ended; State is
    // wsClosed. Error 0 for Close or an orderly close by the peer, else the
    // reason (WSAECONNRESET for a reset, the connect error, WSAECONNABORTED for
    // a handler that threw, a Close that left queued bytes behind, or a peer
    // that ended before it had all that was sent after EndSending). Fires
    // before Close returns when Close ends it, otherwise from the event loop.
    TSocketEvent OnSessionClosed;

    // The TLS handshake started by StartTls ended. Error 0: the connection is
    // secured (Tls() tells how). Else TLS_E_UNTRUSTED (the certificate was not
    // accepted; Tls()->PeerCertificate() and CertificateProblems() say what
    // it was and why), TLS_E_HANDSHAKE or a socket error, with TlsErrorText();
    // as with a failed connect, the socket closes itself right after the
    // handler unless the handler did, and fires OnSessionClosed(Error).
    // Always from the event loop.
    TSocketEvent OnTlsHandshakeDone;

    // ---- Settings for Connect and Listen. Read at the next Connect / Listen;
    // changing them while a handle is open does not affect it.

    // "tcp" (letter case ignored); the only protocol offered.
    const std::string& Proto() const { return proto_; }
    void SetProto(std::string proto) { proto_ = std::move(proto); }

    // A dotted IPv4 address or an IPv6 literal without brackets ("0.0.0.0"
    // listens on every local IPv4 address, "::" on every local address).
    // Names are not looked up here: use DnsLookup first.
    const std::string& Addr() const { return addr_; }
    void SetAddr(std::string addr) { addr_ = std::move(addr); }

    // A decimal port or a service name from /etc/services ("ftp" falls back to
    // 21 when the system does not know it). "0" lets Listen choose a port.
    const std::string& Port() const { return port_; }
    void SetPort(std::string port) { port_ = std::move(port); }

    TSocketLingerOnOff LingerOnOff() const { return lingerOnOff_; }
    void SetLingerOnOff(TSocketLingerOnOff onOff) { lingerOnOff_ = onOff; }
    // Seconds.
    int LingerTimeout() const { return lingerTimeout_; }
    void SetLingerTimeout(int seconds) { lingerTimeout_ = seconds; }
    // Applies LingerOnOff / LingerTimeout to the open handle now. False (and
    // LastError set) when no handle is open or the system refuses.
    bool ApplyLinger();

    // ---- Host look-up.

    // Looks HostName up (IPv4 and IPv6) off the owning thread;
    // OnDnsLookupDone reports the end. An address literal (dotted IPv4, IPv6)
    // is taken as it stands and the event fires before the call returns. Names under the reserved ".invalid" domain are
    // never sent to a resolver: they end with WSAHOST_NOT_FOUND. A look-up started while another runs replaces it: the
    // earlier one reports nothing. Throws ESocketException("DNS lookup: invalid host name.") for an empty name.
    // Independent of the connection: Close does not stop a look-up.
    void DnsLookup(const std::string& HostName);

    // Stops a running look-up: OnDnsLookupDone(WSAEINTR) fires before the call
    // returns. Without a running look-up nothing happens.
    void CancelDnsLookup();

    // The first address of the last successful look-up: dotted IPv4 or IPv6.
    const std::string& DnsResult() const { return dnsResult_; }
    // Every address of the last successful look-up, in the order ConnectAny
    // should try them: the families taking turns, IPv6 first (RFC 8305).
    const std::vector<std::string>& DnsResults() const { return dnsResults_; }

    // ---- Connections.

    // Starts a connect to Addr:Port and returns at once; State becomes
    // wsConnecting and OnSessionConnected reports the outcome. Applies the
    // linger option. Throws ESocketException, leaving the socket closed, when
    // the socket is not wsClosed, Proto is not "tcp", Addr is not a dotted
    // IPv4 address, Port is not a port from 1 to 65535 or a known service, or
    // the system refuses a socket. Network errors (refused, unreachable)
    // come through OnSessionConnected, never as an exception.
    void Connect();

    // Connects to whichever of Addresses answers first, RFC 8305 style: the
    // first is tried at once, each next one once the attempts under way have
    // had 250 ms without an answer (or at once when they all failed); the
    // first attempt to connect wins, the others are closed, and Addr becomes
    // the winner before OnSessionConnected(0). When every address failed,
    // OnSessionConnected reports the last failure, and ConnectFailures lists
    // them all. While the race runs State is wsConnecting and Handle is
    // kInvalidSocket; Close ends it. One address is a plain Connect to it.
    // Throws as Connect does, also when Addresses is empty or one of them is
    // not an address.
    void ConnectAny(const std::vector<std::string>& Addresses);
    // The addresses the last Connect or ConnectAny tried in vain, in the order
    // they failed; complete once OnSessionConnected has fired.
    const std::vector<TConnectFailure>& ConnectFailures() const { return connectFailures_; }

    // Binds to Addr:Port and listens; State becomes wsListening and
    // OnSessionAvailable fires for each peer (read the port back with
    // GetSockName). A named port is taken even while connections of its last
    // use are in TIME_WAIT (SO_REUSEADDR). Port "0" takes the next free port
    // of the system's ephemeral range in the program's own turn
    // (net/listen_ports.h), so that ports in TIME_WAIT from earlier data
    // connections never slow it down; when the first few of the turn are in
    // use, or the range is unknown, the system chooses. Throws
    // ESocketException, leaving the socket closed, for bad settings as
    // Connect does, when the socket is not wsClosed, or when bind or listen
    // fail (the message carries the error text and number, for example an
    // address in use).
    void Listen();

    // On a listening socket: takes the waiting peer and returns its handle,
    // non-blocking; this socket keeps listening. The caller owns the handle
    // until it gives it to Dup (or closes it). kInvalidSocket with LastError
    // set when nothing waits (WSAEWOULDBLOCK), the socket is not listening
    // (WSAEINVAL) or the system refuses.
    TSocketHandle Accept();

    // Makes this socket own the connected handle h (from Accept): the handle
    // it had is released without an event, the linger option is applied, and
    // State becomes wsConnected; data, close and send events of h now arrive
    // here. OnSessionConnected does not fire. Throws ESocketException, leaving
    // the socket as it was, when h is not an open socket.
    void Dup(TSocketHandle h);

    // Queues length bytes (copied) and starts handing them to the system;
    // OnDataSent follows once all that is queued is handed over. Returns
    // length, or -1 with LastError set (WSAENOTCONN unless wsConnected,
    // WSAESHUTDOWN after EndSending). A
    // send error other than "would block" is returned here and then ends the
    // connection from the event loop: OnSessionClosed(that error). Costs no
    // allocation once the socket's buffer has grown to the largest backlog.
    std::ptrdiff_t Send(const void* data, std::size_t length);
    // Send of the bytes of a text (a command line with its CR LF).
    std::ptrdiff_t SendStr(std::string_view text);

    // Ends the sending side once everything queued has been handed over:
    // close_notify on a TLS connection, then the TCP end of data (shutdown
    // SHUT_WR). The connection stays open and keeps receiving (OnDataAvailable
    // as before) until the peer ends it; OnSessionClosed then reports 0 only
    // when the peer ended in order and had acknowledged every byte, our end
    // included. A peer that ends it first, or with bytes of ours still
    // unacknowledged (UnacknowledgedAtEnd), gives WSAECONNABORTED; a reset
    // WSAECONNRESET; a TLS peer's close_notify alone is not its end (its TCP
    // end is awaited). OnDataSent fires no more, and Send fails with
    // WSAESHUTDOWN. Close still ends the connection at once. True once
    // started (also when it had been); false with LastError set when not
    // wsConnected or the connection has failed. Fires no event.
    bool EndSending();
    // After EndSending: how many bytes of ours the peer had not acknowledged,
    // or that were not even handed over, when it ended the connection. Read
    // it in OnSessionClosed; 0 until then and for a connection not ended
    // that way.
    std::size_t UnacknowledgedAtEnd() const;

    // Copies at most size pending bytes into buffer and returns their number;
    // 0 when the peer has closed (and for size 0); -1 with LastError set when
    // nothing is there (WSAEWOULDBLOCK), the socket is not connected
    // (WSAENOTCONN) or the connection failed. Never fires an event: the end of
    // the connection is reported by OnSessionClosed from the event loop.
    std::ptrdiff_t Receive(void* buffer, std::size_t size);

    // An orderly close: bytes still queued are handed over as far as the
    // system takes them without waiting, input still pending is dropped (so
    // the close goes out as an end of data, not a reset), the sending
    // direction is shut down and the handle closed. State becomes wsClosed and
    // OnSessionClosed fires before Close returns if it has not fired for this
    // handle yet: with 0, or with WSAECONNABORTED when queued bytes had to be
    // left behind (close from OnDataSent to lose nothing). Does nothing on a
    // closed socket. Safe inside any handler of this socket.
    void Close();

    // shutdown(2) without closing: How 0 ends receiving, 1 sending, 2 both.
    // The handle stays open; the end of the connection then comes as a peer
    // close (OnSessionClosed from the event loop). False with LastError set
    // when no handle is open or the system refuses.
    bool Shutdown(int How);

    // ---- TLS.

    // Starts the client side of a TLS handshake on the connected socket and
    // returns at once; OnTlsHandshakeDone reports the outcome. Data sent
    // before it goes out encrypted once the handshake is done; nothing is
    // received before that. Throws ESocketException when the socket is not
    // wsConnected, TLS has already started on this connection, or OpenSSL
    // refuses.
    void StartTls(const TlsClientSettings& settings);
    // TLS has started on the open connection (the handshake may still run).
    bool TlsStarted() const;
    // The open connection's TLS session (its certificate, what the handshake
    // agreed on, the session to resume), null without one. Gone once the
    // handle is closed: inside OnSessionClosed it is already null.
    const TlsSession* Tls() const;
    // Why the last TLS handshake or connection failed, for people; kept until
    // the next StartTls.
    const std::string& TlsErrorText() const { return tlsErrorText_; }

    // ---- State and addresses.

    TSocketState State() const { return state_; }
    // The Winsock number of the last failure of a call or of an event's error.
    std::uint16_t LastError() const { return lastError_; }
    // The open handle (for getsockopt, for example SO_SNDBUF), kInvalidSocket
    // when closed. The socket keeps owning it.
    TSocketHandle Handle() const { return handle_; }

    // The local end of the open IPv4 handle as the system gives it: family,
    // port in network byte order, address bytes in network order (a1 first).
    // False when no handle is open or it is IPv6.
    bool GetSockName(sockaddr_in& name) const;
    // The remote end likewise.
    bool GetPeerName(sockaddr_in& name) const;
    // The remote address, dotted ("127.0.0.1") or IPv6 ("::1"); empty when
    // not connected.
    std::string GetPeerAddr() const;
    // The local address and port (host order) of the open handle, of either
    // family; empty and 0 when no handle is open.
    std::string GetSockAddr() const;
    std::uint16_t GetSockPort() const;
    // The open handle is an IPv6 one.
    bool IsIPv6() const;

    // ---- The owning thread's message pump.

    // Handles every event pending on the calling thread now, then returns. For
    // a client that runs its own loop on a thread of its own.
    static void ProcessMessages();

private:
    struct Private;

    // Opening a handle.
    IpEndpoint EndpointFromSettings(const char* what, const std::string& address, bool portZeroAllowed) const;
    TSocketHandle NewTcpHandle(const char* what, int family);
    // A listening handle, or kInvalidSocket with LastError set.
    TSocketHandle ListenOn(const IpEndpoint& endpoint);
    TSocketHandle ListenOnCyclePort(IpEndpoint endpoint);
    // A new connection or listener begins: its serial and close event.
    void BeginHandle(TSocketState state);
    void AttachHandle(TSocketHandle handle);
    void AdoptHandle(TSocketHandle handle, TSocketState state);
    // A handle is open, or a ConnectAny race runs in its place: the socket is
    // not wsClosed.
    bool HandleOpen() const;
    void RaceDone(int handle, std::size_t winner, std::uint16_t error);
    // Send: the connection takes more (else false, LastError set).
    bool MayQueue();
    // Hands bytes to the system without waiting; the count taken, or -1 after
    // a failure (which is then deferred to end the connection).
    std::ptrdiff_t HandOver(const char* data, std::size_t length);
    // Hands the queue over as far as the system takes it now; true once it is
    // all out, false while some waits for room or after a failure (deferred
    // to end the connection).
    bool FlushQueue();
    // Closing: ShutdownOrderly sends what is queued and the end of data
    // (false when some of the queue stayed behind), ReleaseHandle closes
    // silently, EndHandle also fires OnSessionClosed once for the handle.
    bool ShutdownOrderly();
    // EndSending: FinishSending sends our end once the queue is out;
    // PeerEnded turns the peer's end into the error it is after EndSending.
    bool SendingEndedOrEnding() const;
    void FinishSending();
    std::uint16_t PeerEnded(std::uint16_t error);
    void ReleaseHandle();
    void EndHandle(std::uint16_t error);
    void DeferConnectionError(std::uint16_t error);
    // What the event loop delivers.
    void OnMessage(unsigned msg, std::intptr_t tag);
    void LookupDone(std::intptr_t tag);
    void OnReadable();
    void OnWritable();
    void ConnectDone();
    void ConnectFailed(std::uint16_t error);
    // TLS: the handshake, reading and the end of the stream.
    bool TlsHandshaking() const;
    void DriveTlsHandshake();
    void OnTlsReadable();
    void DropTlsInput();
    void EndTlsConnection(TlsSession::Outcome outcome);
    std::uint16_t TlsFailure();
    // The one address of a Connect failed.
    void AddressFailed(std::uint16_t error);
    // Calls a handler through a copy, catching what it throws; false when the
    // handler destroyed this socket (touch nothing then).
    bool Fire(const TSocketEvent& event, std::uint16_t error);
    void HandlerFailed(const char* what);

    std::string proto_ = "tcp";
    std::string addr_ = "0.0.0.0";
    std::string port_ = "0";
    TSocketLingerOnOff lingerOnOff_ = wsLingerOff;
    int lingerTimeout_ = 0;
    std::string dnsResult_;
    std::string tlsErrorText_;
    std::vector<std::string> dnsResults_;
    std::vector<std::string> raceAddresses_;
    std::vector<TConnectFailure> connectFailures_;
    TSocketState state_ = wsClosed;
    std::uint16_t lastError_ = 0;
    TSocketHandle handle_ = kInvalidSocket;
    std::unique_ptr<Private> d_;
};

}  // namespace net
