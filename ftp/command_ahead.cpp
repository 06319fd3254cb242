// A command sent ahead of the next request: its state, and the client's part
// in sending it with the next command and taking its reply first.

#include "ftp/command_ahead.h"
#include "ftp/command_text.h"
#include "ftp/custom_ftp_cli.h"
#include "ftp/reply_parse.h"

#include <utility>

namespace ftp {

void TFtpAheadCommand::Hold(std::string command) {
    command_ = std::move(command);
    replyCode_ = 0;
    replyLine_.clear();
    openCode_.reset();
    state_ = State::Held;
}

bool TFtpAheadCommand::TakeLine(std::string_view line) {
    if (state_ != State::Sent) return false;
    const auto reply = ParseReplyCode(line);
    if (!reply) return false;
    if (openCode_) {
        // Inside a multi-line reply a line may begin with other digits.
        if (reply->code != *openCode_ || reply->innerLine) return false;
    } else if (reply->innerLine) {
        openCode_ = reply->code;
        return false;
    }
    replyCode_ = reply->code;
    replyLine_ = std::string(line);
    openCode_.reset();
    state_ = State::Answered;
    return true;
}

void TFtpAheadCommand::Lose() {
    if (state_ == State::Held || state_ == State::Sent) state_ = State::Lost;
    openCode_.reset();
}

void TFtpAheadCommand::Clear() {
    if (state_ == State::Sent) return;
    state_ = State::None;
    command_.clear();
}

// ---- The client's part.

bool TCustomFtpCli::SendAhead(std::string Cmd) {
    const TFtpAheadCommand::State now = AheadCommand.Now();
    if (now == TFtpAheadCommand::State::Held || now == TFtpAheadCommand::State::Sent) return false;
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
    AheadCommand.TakeLine(ReplyLine);
}

}  // namespace ftp
