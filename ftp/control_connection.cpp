// The control connection: host look-up, connect, the server's welcome,
// cutting the received bytes into reply lines, the close, and the abort.

#include "ftp/custom_ftp_cli.h"
#include "ftp/failure_text.h"
#include "net/socket_address.h"
#include "net/socket_errors.h"

#include <exception>

namespace ftp {
namespace {

std::string SocketFailureLine(std::uint16_t Error) {
    return "500 " + SocketErrorText(Error);
}

// "500 ESocketException: <message>" for what starting the look-up or the
// connect raised.
std::string ExceptionLine(const std::exception& e) {
    const char* className = dynamic_cast<const net::ESocketException*>(&e) ? "ESocketException" : "Exception";
    return std::string("500 ") + className + ": " + e.what();
}

std::string LostConnectionLine(std::uint16_t Error) {
    std::string line = "500 Control connection lost";
    if (Error != 0) line += ": " + SocketErrorText(Error);
    return line;
}

}  // namespace

void TCustomFtpCli::StartOpen() {
    if (!RequireReady()) return;
    if (SessionOpen) {
        ReportError("FTP component already connected");
        return;
    }
    if (!InChain) RequestKind = ftpReqOpen;

    ServerFeatures = {};  // a new connection may be to another server
    AheadCommand.Lose();  // it belonged to the old one
    ReceiveCount = 0;     // stale bytes of an earlier connection are dropped
    ReceiveBuffer[0] = '\0';
    DataProtected = false;
    ReplyLimit.Reset();
    ReplyReader.Reset();
    StepError = 0;
    BeginStep(TFtpPhase::WaitingReply);
    const TFtpRequestPhase::Mark started = Request.Now();
    SetClientState(stResolving);
    if (Request.MovedSince(started)) return;
    try {
        ControlSocket->DnsLookup(HostName);
    } catch (const std::exception& e) {
        // An empty name: the step fails like a look-up instead of leaving the
        // client stuck in stResolving.
        FailStep(ExceptionLine(e), 500, 500);
    }
}

void TCustomFtpCli::ControlDnsLookupDone(std::uint16_t Error) {
    if (Error != 0) {
        // Also for the abort's cancel, which ends the request itself: the
        // line tells what happened.
        FailStep(SocketFailureLine(Error), 500, Error);
        return;
    }
    if (!Request.StepRunning()) return;
    ControlSocket->SetProto("tcp");
    ControlSocket->SetPort(Port);
    const TFtpRequestPhase::Mark before = Request.Now();
    SetClientState(stWaitWelcome);
    if (Request.MovedSince(before)) return;
    try {
        ControlSocket->ConnectAny(ControlSocket->DnsResults());
    } catch (const std::exception& e) {
        FailStep(ExceptionLine(e), 500, 500);
    }
}

void TCustomFtpCli::ControlSessionConnected(std::uint16_t Error) {
    if (Error == 0) {
        SessionOpen = true;  // the welcome is awaited in stWaitWelcome
        // A name may stand for several addresses: say which one answered.
        if (!net::ParseIpAddress(HostName)) FireDisplay("! Connected to " + ControlSocket->Addr());
        if (TlsMode == ftpTlsImplicit) StartControlTls();  // it comes once the handshake is done
        return;
    }
    if (ControlSocket->ConnectFailures().size() > 1) {
        for (const net::TConnectFailure& failure : ControlSocket->ConnectFailures())
            FireDisplay("! Cannot connect to " + failure.address + ": " + SocketErrorText(failure.error));
    }
    FailStep(SocketFailureLine(Error), 500, Error);
    // A handler of the request's end that started another owns the socket now.
    if (Request.Value() != TFtpPhase::Ended) return;
    CloseControl();
    SetClientState(stIdle);
}

void TCustomFtpCli::ControlDataAvailable(std::uint16_t Error) {
    const std::ptrdiff_t received =
        ControlSocket->Receive(ReceiveBuffer + ReceiveCount, kReceiveBufferSize - ReceiveCount);
    if (received == 0) {
        CloseControl();  // the close handler ends the step
        return;
    }
    if (received < 0) return;
    ReceiveCount += static_cast<std::size_t>(received);
    ReceiveBuffer[ReceiveCount] = '\0';

    const bool acceptLF = Options.contains(ftpAcceptLF);
    while (ReceiveCount > 0 && CutReplyLine(ReceiveBuffer, ReceiveCount, acceptLF, ReplyLine)) {
        ReplyRole = ReplyReader.Take(ReplyLine);
        if (!ReplyLimit.Take(ReplyLine, ReplyRole.EndsReply())) {
            GiveUpEndlessReply();
            return;
        }
        if (OnResponse) OnResponse(*this);
        if (AheadCommand.Now() == TFtpAheadCommand::State::Sent && ClientState != stWaitWelcome) {
            TakeAheadReplyLine();
            continue;
        }
        AheadCommand.PassLineBefore(ReplyRole);
        switch (ClientState) {
            case stWaitWelcome:
                if (!HandleWelcomeLine(Error)) return;
                break;
            case stWaitReply:
                if (FNext) {
                    (this->*FNext)();
                } else {
                    ReportError("Program error: FNext is nil");
                }
                break;
            default:
                DisplayReply();  // unsolicited: shown and otherwise ignored
                break;
        }
    }
    // A full buffer without a line end holds a line that can never be
    // completed (a longer line is not FTP): give the connection up now rather
    // than wait for bytes that would not fit anyway.
    if (ReceiveCount == kReceiveBufferSize) CloseControl();
}

void TCustomFtpCli::GiveUpEndlessReply() {
    const std::string line = TFtpReplyLimit::FailureLine();
    const TFtpRequestPhase::Mark before = Request.Now();
    FireDisplay("! " + line);
    // First the step, so that the close is no lost connection to it.
    if (!Request.MovedSince(before) && Request.StepRunning()) FailStep(line, 500, 500);
    CloseControl();
}

bool TCustomFtpCli::HandleWelcomeLine(std::uint16_t Error) {
    const TFtpRequestPhase::Mark before = Request.Now();
    DisplayReply();
    if (Request.MovedSince(before)) return false;
    if (ReplyRole.role == TFtpReplyLine::Role::Text) return true;
    ReplyCode = ReplyRole.code;
    if (!ReplyRole.EndsReply()) return true;
    if (ReplyCode != 220) {
        RecordErrorMessage();
        StepError = ReplyCode;
        CloseControl();  // its close handler ends the open step with this code
        return false;
    }
    SetClientState(stWelcomed);
    if (Request.MovedSince(before)) return false;
    if (OnSessionConnected) OnSessionConnected(*this, Error);
    if (Request.MovedSince(before)) return false;
    FinishStep(0);
    return true;
}

bool TCustomFtpCli::StepAwaitsReply() const {
    if (!Request.StepRunning()) return false;
    // FNext is cleared once QUIT's reply is in, so its own close is no loss;
    // a refused welcome has its code in StepError already.
    return (ClientState == stWaitReply && FNext != nullptr) || (ClientState == stWaitWelcome && StepError == 0);
}

void TCustomFtpCli::ControlSessionClosed(std::uint16_t Error) {
    const bool lost = StepAwaitsReply();
    AheadCommand.Lose();
    if (SessionOpen) {
        SessionOpen = false;
        if (ClientState != stAborting) SetClientState(stNoSession);
        if (OnSessionClosed) OnSessionClosed(*this, Error);
    }
    if (ClientState != stAborting) SetClientState(stBetweenSteps);
    if (lost) {
        // Never the stale outcome of the previous reply; a refusal the
        // server sent right before it went is the reason, though.
        if (PassedRefusal.empty()) {
            FailStep(LostConnectionLine(Error), 500, 500);
        } else {
            const std::int32_t code = ParseReplyCode(PassedRefusal)->code;
            FailStep(std::move(PassedRefusal), code, 500);
        }
        return;
    }
    FinishStep(static_cast<std::uint16_t>(StepError));
}

// An abort is final: from the first line on no step ends or starts (the
// closes below find none running), and the request, if one runs, ends with
// the abort's error once everything it held is closed.
void TCustomFtpCli::AbortNow() {
    const bool resolving = ClientState == stResolving;
    const bool running = Request.RequestRunning();
    if (running) SetPhase(TFtpPhase::Ending);  // drops the transfer, and its local file with it
    SetClientState(stAborting);
    // The look-up ends at once with 10004; its line says so.
    if (resolving) ControlSocket->CancelDnsLookup();
    if (ControlSocket->State() != net::wsClosed) CloseControl();
    if (DataSocket->State() != net::wsClosed) DataSocket->Close();
    SessionOpen = false;
    AheadCommand.Lose();
    if (running && Request.Value() == TFtpPhase::Ending) {
        // After a cancelled look-up its own line stays the message.
        if (!resolving || ErrorMessage.empty()) ErrorMessage = "426 Operation aborted.";
        EndRequest(resolving ? 10004 : 426);
    }
    SetClientState(stIdle);
}

}  // namespace ftp
