#pragma once

// A command sent ahead of the client's next request, whose reply is kept for
// the caller (TCustomFtpCli::SendAhead). RFC 959 replies come in the order of
// the commands: once the command is on the wire, the first whole reply that
// arrives is its own, a multi-line reply ("213-" up to "213 ") being one. The
// request that carried it sees only the replies after that one. Behind a
// command in the same write (PASV or EPSV, with their one reply), it is the
// reply after that command's.
//
// Its life: None, Held (waiting for the next command to go out with), Behind
// (on the wire after a command whose reply comes first), Sent (on the wire,
// its reply next and not yet complete), then Answered, or Lost when the
// connection went before the reply was in (a held command is never sent on
// another connection). Only the client changes it; the caller reads it and
// clears it once done.

#include "ftp/reply_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ftp {

class TFtpAheadCommand {
public:
    enum class State : std::uint8_t { None, Held, Behind, Sent, Answered, Lost };

    State Now() const { return state_; }
    // On the wire with its reply still to come (Behind or Sent).
    bool Unanswered() const { return state_ == State::Behind || state_ == State::Sent; }
    // The command line, without its line end (kept in every state but None).
    const std::string& Command() const { return command_; }
    // The reply's code and its last line; meaningful once Answered.
    std::int32_t ReplyCode() const { return replyCode_; }
    const std::string& ReplyLine() const { return replyLine_; }

    // Where a held command goes in the write of `command`: in front of it,
    // except beside PORT, EPRT, PASV and EPSV, which lead their write: they
    // name the client's data address, or their replies the server's, and a
    // firewall's or NAT router's FTP helper (Linux's conntrack helper among
    // them) finds these only at the start of a segment. Behind PASV and
    // EPSV, whose one reply comes at once; never with PORT and EPRT, which a
    // server may answer only once it has connected to the address, having
    // answered the next command meanwhile (pyftpdlib does).
    enum class Place : std::uint8_t { InFront, Behind, NotWith };
    static Place PlaceBeside(std::string_view command);

    // From None, Answered or Lost: hold `command` for the next write.
    void Hold(std::string command);
    // Held: the command is written now, first in its write or behind a
    // command whose reply comes before its own.
    void MarkSent() { state_ = State::Sent; }
    void MarkSentBehind() { state_ = State::Behind; }
    // Behind: a line of the reply before its own, as the connection's reply
    // reader placed it; once that reply is complete, the next is its own (Sent).
    void PassLineBefore(const TFtpReplyLine& role);
    // Sent: a line of its reply; true once the reply is complete (Answered).
    bool TakeLine(std::string_view line, const TFtpReplyLine& role);
    // A held or sent command will never be answered (the connection went):
    // it is Lost.
    void Lose();
    // The caller is done: back to None, except that a sent command stays to
    // have its reply taken out of the way of the next request's.
    void Clear();

private:
    State state_ = State::None;
    std::string command_;
    std::int32_t replyCode_ = 0;
    std::string replyLine_;
};

}  // namespace ftp
