/*
 * Brings the failures a socket can meet, errno values from system calls and EAI_ codes from name
 * lookup, into one set of 16-bit numbers, and gives those numbers English texts. A failure takes
 * two steps: one of the two mappings picks the number, then SocketErrorDesc finds its text, as
 * TlsSession::Classify does for a broken transport. The functions share no state and need no order
 * of calls. A number newly returned by a mapping needs its own case in SocketErrorDesc, or people
 * see the fallback text.
 */
#include "net/socket_errors.h"

#include <netdb.h>

#include <cerrno>

namespace net {

// Several errno values can share one number, so the mapping cannot be turned back: EMFILE, the
// process's own limit on open files, and ENFILE, the system-wide one, both give 10024.
std::uint16_t ErrnoToSocketError(int errnum) {
    switch (errnum) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
#if EWOULDBLOCK != EAGAIN
        // Linux gives both names the same value, and two equal case labels do not compile, so this
        // label exists just where the values differ. Either way both names end as 10035.
        case EWOULDBLOCK:
#endif
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        // Writing to a connection that can no longer send gives EPIPE, so it shares 10058 with
        // ESHUTDOWN and reads as "Cannot send after socket shutdown".
        case EPIPE:
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETOOMANYREFS: return WSAETOOMANYREFS;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case ELOOP: return WSAELOOP;
        case ENAMETOOLONG: return WSAENAMETOOLONG;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSASYSCALLFAILURE;
    }
}

// EAI_ codes are numbered apart from errno, so a getaddrinfo result must come here and not to
// ErrnoToSocketError. EAI_SYSTEM, whose real cause is left in errno, takes the default branch and
// ends as 11003.
std::uint16_t ResolverErrorToSocketError(int gaiError) {
    switch (gaiError) {
        case 0: return 0;
        case EAI_NONAME:
        case EAI_NODATA:
        case EAI_ADDRFAMILY: return WSAHOST_NOT_FOUND;
        case EAI_AGAIN: return WSATRY_AGAIN;
        default: return WSANO_RECOVERY;
    }
}

// The texts are fixed literals rather than strerror's, so they do not change with the locale or
// the C library.
std::string SocketErrorDesc(std::uint16_t error) {
    switch (error) {
        case 0: return "No error";
        case WSAEINTR: return "Interrupted system call";
        case WSAEBADF: return "Bad file number";
        case WSAEACCES: return "Permission denied";
        case WSAEFAULT: return "Bad address";
        case WSAEINVAL: return "Invalid argument";
        case WSAEMFILE: return "Too many open files";
        case WSAEWOULDBLOCK: return "Operation would block";
        case WSAEINPROGRESS: return "Operation now in progress";
        case WSAEALREADY: return "Operation already in progress";
        case WSAENOTSOCK: return "Socket operation on a non-socket";
        case WSAEDESTADDRREQ: return "Destination address required";
        case WSAEMSGSIZE: return "Message too long";
        case WSAEPROTOTYPE: return "Protocol wrong type for socket";
        case WSAENOPROTOOPT: return "Protocol not available";
        case WSAEPROTONOSUPPORT: return "Protocol not supported";
        case WSAESOCKTNOSUPPORT: return "Socket type not supported";
        case WSAEOPNOTSUPP: return "Operation not supported on socket";
        case WSAEPFNOSUPPORT: return "Protocol family not supported";
        case WSAEAFNOSUPPORT: return "Address family not supported";
        case WSAEADDRINUSE: return "Address already in use";
        case WSAEADDRNOTAVAIL: return "Address not available";
        case WSAENETDOWN: return "Network is down";
        case WSAENETUNREACH: return "Network is unreachable";
        case WSAENETRESET: return "Network dropped connection on reset";
        case WSAECONNABORTED: return "Connection aborted";
        case WSAECONNRESET: return "Connection reset by peer";
        case WSAENOBUFS: return "No buffer space available";
        case WSAEISCONN: return "Socket is already connected";
        case WSAENOTCONN: return "Socket is not connected";
        case WSAESHUTDOWN: return "Cannot send after socket shutdown";
        case WSAETOOMANYREFS: return "Too many references";
        case WSAETIMEDOUT: return "Connection timed out";
        case WSAECONNREFUSED: return "Connection refused";
        case WSAELOOP: return "Too many levels of symbolic links";
        case WSAENAMETOOLONG: return "File name too long";
        case WSAEHOSTDOWN: return "Host is down";
        case WSAEHOSTUNREACH: return "No route to host";
        case WSASYSCALLFAILURE: return "System call failure";
        case WSAHOST_NOT_FOUND: return "Host not found";
        case WSATRY_AGAIN: return "Host not found, try again later";
        case WSANO_RECOVERY: return "Name server failure";
        // Neither mapping above returns this number: EAI_NODATA ends as WSAHOST_NOT_FOUND.
        case WSANO_DATA: return "No address known for this name";
        case TLS_E_HANDSHAKE: return "TLS handshake failed";
        case TLS_E_UNTRUSTED: return "Server certificate not trusted";
        case TLS_E_CUT_SHORT: return "TLS connection cut short (no close_notify)";
        case TLS_E_PROTOCOL: return "TLS protocol error";
        default: return "Unknown socket error";
    }
}

}  // namespace net
