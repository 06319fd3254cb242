#pragma once

// Socket error numbers. The program reports socket and resolver failures with
// the Winsock numbers (10004 and up) in every 16-bit Error of the socket's and
// the FTP client's events; errno and getaddrinfo results are mapped onto them
// here, and each number has a description text of our own.

#include <cstdint>
#include <string>

namespace net {

inline constexpr std::uint16_t WSAEINTR = 10004;
inline constexpr std::uint16_t WSAEBADF = 10009;
inline constexpr std::uint16_t WSAEACCES = 10013;
inline constexpr std::uint16_t WSAEFAULT = 10014;
inline constexpr std::uint16_t WSAEINVAL = 10022;
inline constexpr std::uint16_t WSAEMFILE = 10024;
inline constexpr std::uint16_t WSAEWOULDBLOCK = 10035;
inline constexpr std::uint16_t WSAEINPROGRESS = 10036;
inline constexpr std::uint16_t WSAEALREADY = 10037;
inline constexpr std::uint16_t WSAENOTSOCK = 10038;
inline constexpr std::uint16_t WSAEDESTADDRREQ = 10039;
inline constexpr std::uint16_t WSAEMSGSIZE = 10040;
inline constexpr std::uint16_t WSAEPROTOTYPE = 10041;
inline constexpr std::uint16_t WSAENOPROTOOPT = 10042;
inline constexpr std::uint16_t WSAEPROTONOSUPPORT = 10043;
inline constexpr std::uint16_t WSAESOCKTNOSUPPORT = 10044;
inline constexpr std::uint16_t WSAEOPNOTSUPP = 10045;
inline constexpr std::uint16_t WSAEPFNOSUPPORT = 10046;
inline constexpr std::uint16_t WSAEAFNOSUPPORT = 10047;
inline constexpr std::uint16_t WSAEADDRINUSE = 10048;
inline constexpr std::uint16_t WSAEADDRNOTAVAIL = 10049;
inline constexpr std::uint16_t WSAENETDOWN = 10050;
inline constexpr std::uint16_t WSAENETUNREACH = 10051;
inline constexpr std::uint16_t WSAENETRESET = 10052;
inline constexpr std::uint16_t WSAECONNABORTED = 10053;
inline constexpr std::uint16_t WSAECONNRESET = 10054;
inline constexpr std::uint16_t WSAENOBUFS = 10055;
inline constexpr std::uint16_t WSAEISCONN = 10056;
inline constexpr std::uint16_t WSAENOTCONN = 10057;
inline constexpr std::uint16_t WSAESHUTDOWN = 10058;
inline constexpr std::uint16_t WSAETOOMANYREFS = 10059;
inline constexpr std::uint16_t WSAETIMEDOUT = 10060;
inline constexpr std::uint16_t WSAECONNREFUSED = 10061;
inline constexpr std::uint16_t WSAELOOP = 10062;
inline constexpr std::uint16_t WSAENAMETOOLONG = 10063;
inline constexpr std::uint16_t WSAEHOSTDOWN = 10064;
inline constexpr std::uint16_t WSAEHOSTUNREACH = 10065;
inline constexpr std::uint16_t WSASYSCALLFAILURE = 10107;
inline constexpr std::uint16_t WSAHOST_NOT_FOUND = 11001;
inline constexpr std::uint16_t WSATRY_AGAIN = 11002;
inline constexpr std::uint16_t WSANO_RECOVERY = 11003;
inline constexpr std::uint16_t WSANO_DATA = 11004;

// TLS failures (net/tls_session.h), numbered beside the Winsock ones; the
// socket's TlsErrorText() has the details.
inline constexpr std::uint16_t TLS_E_HANDSHAKE = 12001;  // the handshake failed
inline constexpr std::uint16_t TLS_E_UNTRUSTED = 12002;  // the certificate was not accepted
inline constexpr std::uint16_t TLS_E_CUT_SHORT = 12003;  // ended without close_notify
inline constexpr std::uint16_t TLS_E_PROTOCOL = 12004;   // a broken record after the handshake

// The Winsock number for an errno value; an errno with no counterpart gives
// WSASYSCALLFAILURE. 0 stays 0.
std::uint16_t ErrnoToSocketError(int errnum);

// The Winsock number for a getaddrinfo result (EAI_...): a name that does not
// exist or has no IPv4 address gives WSAHOST_NOT_FOUND, a temporary failure
// WSATRY_AGAIN, anything else WSANO_RECOVERY. 0 stays 0.
std::uint16_t ResolverErrorToSocketError(int gaiError);

// The description text of a socket error number ("Connection refused" for
// 10061, "Host not found" for 11001, "Interrupted system call" for 10004).
// A number without a text of its own gives "Unknown socket error".
std::string SocketErrorDesc(std::uint16_t error);

}  // namespace net
