// A command sent ahead of the next request: its state, and the client's part
// in sending it with the next command and taking its reply first.

#include "ftp/command_ahead.h"
#include "ftp/command_text.h"
#include "ftp/custom_ftp_cli.h"

#include <utility>

namespace ftp {

TFtpAheadCommand::Place TFtpAheadCommand::PlaceBeside(std::string_view command) {
    const std::string_view verb = command.substr(0, command.find(' '));
    if (verb == "PASV" || verb == "EPSV") return Place::Behind;
    if (verb == "PORT" || verb == "EPRT") return Place::NotWith;
    return Place::InFront;
}

void TFtpAheadCommand::Hold(std::string command) {
    command_ = std::move(command);
    replyCode_ = 0;
    replyLine_.clear();
    state_ = State::Held;
}

void TFtpAheadCommand::PassLineBefore(const TFtpReplyLine& role) {
    if (state_ == State::Behind && role.EndsReply()) state_ = State::Sent;
}

bool TFtpAheadCommand::TakeLine(std::string_view line, const TFtpReplyLine& role) {
    if (state_ != State::Sent || !role.EndsReply()) return false;
    replyCode_ = role.code;
    replyLine_ = std::string(line);
    state_ = State::Answered;
    return true;
}

void TFtpAheadCommand::Lose() {
    if (state_ == State::Held || Unanswered()) state_ = State::Lost;
}

void TFtpAheadCommand::Clear() {
    if (Unanswered()) return;
    state_ = State::None;
    command_.clear();
}

// ---- The client's part.

bool TCustomFtpCli::SendAhead(std::string Cmd) {
    if (AheadCommand.Now() == TFtpAheadCommand::State::Held || AheadCommand.Unanswered()) return false;
    if (ClientState != stIdle || !SessionOpen || Request.RequestRunning()) return false;
    if (Cmd.empty() || BreaksCommandLine(Cmd)) return false;
    AheadCommand.Hold(std::move(Cmd));
    return true;
}

void TCustomFtpCli::ClearAhead() {
    AheadCommand.Clear();
}

std::string TCustomFtpCli::AheadForWire() {
    if (AheadCommand.Now() != TFtpAheadCommand::State::Held) return {};
    std::string command = AheadCommand.Command();
    if (OnCommand) OnCommand(*this, command);
    // A handler that made it two commands, or none, has lost it.
    if (command.empty() || BreaksCommandLine(command)) {
        AheadCommand.Lose();
        return {};
    }
    return command;
}

void TCustomFtpCli::TakeAheadReplyLine() {
    DisplayReply();
    AheadCommand.TakeLine(ReplyLine, ReplyRole);
}

}  // namespace ftp
