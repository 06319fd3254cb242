#pragma once

// The close of a TLS connection's handle once the socket is done with it.
// A TLS peer may still be sending when the client has said all it has to
// say (a TLS 1.3 server sends its session tickets right after the
// handshake, and answers close_notify with its own): a handle closed with
// such bytes arriving makes the system answer with a reset, and a peer that
// gets the reset may throw away the end of an upload it has not read yet.
// So the handle, already shut down for sending, stays open on the owning
// thread's event loop, dropping what arrives, until the peer ends the
// connection or kLingerSeconds pass; it costs no CPU while it waits.

#include "net/wsocket.h"

namespace net {

inline constexpr int kLingerSeconds = 10;

// Takes over the handle; closes it once the peer has ended the connection,
// on an error, or after kLingerSeconds.
void CloseWhenPeerHasEnded(TSocketHandle handle);

}  // namespace net
