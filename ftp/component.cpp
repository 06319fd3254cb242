// The component itself: construction and destruction, the posted messages, the
// firing routines, sending a command as a step, judging its final reply,
// ending a step, the client's state and the guards.

#include "ftp/command_text.h"
#include "ftp/custom_ftp_cli.h"
#include "ftp/ftp_log.h"

#include <algorithm>
#include <cassert>
#include <exception>

Q_LOGGING_CATEGORY(lcFtp, "dravik.ftp", QtWarningMsg)

namespace ftp {
namespace {

// Runs the component's posted work. What a handler throws stops here, as it
// does in the sockets' events, and never reaches the event loop; false then.
template <typename Work>
bool RunCatching(const char* what, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcFtp, "TCustomFtpCli: %s failed (%s)", what, e.what());
    } catch (...) {
        qCWarning(lcFtp, "TCustomFtpCli: %s failed (an exception of unknown type)", what);
    }
    return false;
}

// ShareFlags for each sharing mode, in the order of TFtpShareMode.
constexpr std::array<std::uint16_t, 5> kShareFlags = {0, 16, 32, 48, 64};
constexpr std::uint16_t kExclusiveShareFlags = 16;

}  // namespace

const char* ClientStateName(TFtpClientState state) {
    switch (state) {
        case stNoSession: return "stNoSession";
        case stIdle: return "stIdle";
        case stBetweenSteps: return "stBetweenSteps";
        case stResolving: return "stResolving";
        case stWelcomed: return "stWelcomed";
        case stAborting: return "stAborting";
        case stWaitWelcome: return "stWaitWelcome";
        case stWaitReply: return "stWaitReply";
    }
    return "?";
}

const char* PhaseName(TFtpPhase phase) {
    switch (phase) {
        case TFtpPhase::Ended: return "Ended";
        case TFtpPhase::Starting: return "Starting";
        case TFtpPhase::WaitingReply: return "WaitingReply";
        case TFtpPhase::Transferring: return "Transferring";
        case TFtpPhase::Ending: return "Ending";
    }
    return "?";
}

TCustomFtpCli::TCustomFtpCli(QObject* Owner)
    : QObject(Owner),
      WindowHandle(std::make_unique<platform::PostedMessages>(
          [this](unsigned msg, std::intptr_t w, std::intptr_t l) { WindowProc(msg, w, l); })),
      ShareFlags(kExclusiveShareFlags),
      ControlSocket(std::make_unique<net::TWSocket>()),
      DataSocket(std::make_unique<net::TWSocket>()) {
    ControlSocket->OnSessionConnected = SocketHandler(&TCustomFtpCli::ControlSessionConnected);
    ControlSocket->OnDataAvailable = SocketHandler(&TCustomFtpCli::ControlDataAvailable);
    ControlSocket->OnSessionClosed = SocketHandler(&TCustomFtpCli::ControlSessionClosed);
    ControlSocket->OnDnsLookupDone = SocketHandler(&TCustomFtpCli::ControlDnsLookupDone);
}

// The posted messages go first, so that nothing still queued reaches a
// component that is gone; the sockets fire nothing while they are destroyed.
TCustomFtpCli::~TCustomFtpCli() {
    WindowHandle.reset();
}

void TCustomFtpCli::Notification(const net::TWSocket* removed) {
    if (removed == nullptr) return;
    if (removed == ControlSocket.get()) {
        (void)ControlSocket.release();
    } else if (removed == DataSocket.get()) {
        (void)DataSocket.release();
    }
}

net::TSocketEvent TCustomFtpCli::SocketHandler(TSocketRoutine routine) {
    return [this, routine](net::TWSocket*, std::uint16_t Error) { (this->*routine)(Error); };
}

TFtpShareMode TCustomFtpCli::ShareMode() const {
    const auto it = std::find(kShareFlags.begin(), kShareFlags.end(), ShareFlags);
    if (it == kShareFlags.end()) return ftpShareExclusive;
    return static_cast<TFtpShareMode>(it - kShareFlags.begin());
}

void TCustomFtpCli::SetShareMode(TFtpShareMode mode) {
    ShareFlags = mode < kShareFlags.size() ? kShareFlags[mode] : kExclusiveShareFlags;
}

bool TCustomFtpCli::ControlConnectionOpen() const {
    return ControlSocket && ControlSocket->State() != net::wsClosed;
}

TFtpClientView TCustomFtpCli::View() const {
    return {
        .ClientState = ClientState,
        .Phase = Request.Value(),
        .RequestKind = RequestKind,
        .CurrentStep = CurrentStep,
        .PendingSteps = PendingSteps,
        .InChain = InChain,
        .SessionOpen = SessionOpen,
        .StepError = StepError,
        .RestartOffset = RestartOffset,
        .AppendMode = AppendMode,
        .DataSocketState = DataSocket ? DataSocket->State() : net::wsClosed,
        .TransferRunning = Transfer != nullptr,
        .LocalFileOpen = Transfer && Transfer->LocalFile && Transfer->LocalFile->isOpen(),
        .UploadTaken = Transfer && Transfer->ServerReady,
        .RequestSerial = Request.Serial(),
    };
}

void TCustomFtpCli::WindowProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam) {
    switch (Msg) {
        case MsgRequestDone:
            // The kind is read now: a request started since then is the one
            // reported. Called through a copy: the handler may destroy the
            // component, and its own event with it.
            if (OnRequestDone) {
                const TFtpRequestDone handler = OnRequestDone;
                const auto error = static_cast<std::uint16_t>(LParam);
                RunCatching("OnRequestDone", [&] { handler(*this, RequestKind, error); });
            }
            break;
        case MsgStartSend:
            // A handler that fails here ends the upload as cut short, as one
            // failing inside the data socket's events does.
            if (!RunCatching("starting the upload", [&] { HandleStartSend(static_cast<std::uint32_t>(WParam)); }) &&
                Transfer && DataSocket)
                DataSocket->Close();
            break;
        default: break;
    }
}

// ---- Firing routines.

void TCustomFtpCli::FireDisplay(std::string Msg) {
    if (OnDisplay) OnDisplay(*this, Msg);
}

void TCustomFtpCli::FireReadyToTransmit(bool& bCancel) {
    if (OnReadyToTransmit) OnReadyToTransmit(*this, bCancel);
}

void TCustomFtpCli::FireDisplayFile(std::string Msg) {
    if (OnDisplayFile) OnDisplayFile(*this, Msg);
}

void TCustomFtpCli::FireRequestError(std::string Msg) {
    if (OnRequestError) OnRequestError(*this, Msg);
}

void TCustomFtpCli::DisplayReply() {
    FireDisplay("< " + ReplyLine);
}

// ---- Sending a command as a step.

void TCustomFtpCli::SendCommand(std::string Cmd) {
    const TFtpRequestPhase::Mark before = Request.Now();
    // A held command shares the write of the next command it may go with.
    const TFtpAheadCommand::Place place = TFtpAheadCommand::PlaceBeside(Cmd);
    const std::string ahead = place == TFtpAheadCommand::Place::NotWith ? std::string() : AheadForWire();
    if (Request.MovedSince(before)) return;
    if (OnCommand) OnCommand(*this, Cmd);
    if (Request.MovedSince(before)) return;  // the handler aborted: the command is not for the wire now
    // A name from outside with a line break or a zero byte in it would turn
    // into a second command (or cut this one short): it is never sent.
    if (BreaksCommandLine(Cmd)) {
        const std::string word = Cmd.substr(0, Cmd.find_first_of(std::string_view(" \r\n\0", 4)));
        const std::string why = "501 " + word + " not sent: its argument holds a line break or a zero byte";
        FireDisplay("! " + why);
        FailStep(why, 501, 501);
        return;
    }
    const bool aheadBehind = place == TFtpAheadCommand::Place::Behind;
    if (!ahead.empty() && !aheadBehind) FireDisplay("> " + ahead);
    FireDisplay("> " + Cmd);
    if (!ahead.empty() && aheadBehind) FireDisplay("> " + ahead);
    if (Request.MovedSince(before)) return;
    if (!ControlSocket || ControlSocket->State() != net::wsConnected) return;
    if (ahead.empty()) {
        ControlSocket->SendStr(Cmd + "\r\n");
        return;
    }
    // One write: with Nagle on, a second small one would wait for the ACK
    // of the first, which the server sends with its reply.
    if (aheadBehind) {
        AheadCommand.MarkSentBehind();
        ControlSocket->SendStr(Cmd + "\r\n" + ahead + "\r\n");
    } else {
        AheadCommand.MarkSent();
        ControlSocket->SendStr(ahead + "\r\n" + Cmd + "\r\n");
    }
}

void TCustomFtpCli::SendStepCommand(TFtpRequest Kind, std::string Cmd, std::initializer_list<std::int32_t> Codes,
                                    TStepRoutine AfterReplyRoutine) {
    if (!RequireReady()) return;
    if (!SessionOpen) {
        ReportError("FTP component not connected");
        return;
    }
    if (!InChain) RequestKind = Kind;

    assert(Codes.size() < AcceptCodes.size());
    AcceptCodes.fill(0);
    std::copy(Codes.begin(), Codes.end(), AcceptCodes.begin());

    FNext = &TCustomFtpCli::HandleStepReply;
    AfterReply = AfterReplyRoutine;
    BeginStep(TFtpPhase::WaitingReply);
    const TFtpRequestPhase::Mark started = Request.Now();
    SetClientState(stWaitReply);
    if (Request.MovedSince(started)) return;
    SendCommand(std::move(Cmd));
}

// ---- Judging the reply of a single command.

void TCustomFtpCli::HandleStepReply() {
    const TFtpRequestPhase::Mark before = Request.Now();
    DisplayReply();
    if (Request.MovedSince(before)) return;
    if (ReplyRole.role == TFtpReplyLine::Role::Text) {
        if (CurrentStep == stepFeat) FeatureLines.push_back(ReplyLine);
        if (CurrentStep == stepMlst && MlstFactLine.empty()) MlstFactLine = ReplyLine;
        return;
    }
    ReplyCode = ReplyRole.code;
    if (!ReplyRole.EndsReply()) return;

    const bool anyBelow500 = AcceptCodes[0] == 0;
    const auto listEnd = std::find(AcceptCodes.begin(), AcceptCodes.end(), 0);
    const bool accepted = anyBelow500 ? ReplyCode < 500 : std::find(AcceptCodes.begin(), listEnd, ReplyCode) != listEnd;
    if (accepted) {
        StepError = 0;
    } else {
        StepError = ReplyCode;
        RecordErrorMessage();
    }
    // A refusal the request goes on past (FEAT, OPTS UTF8, PASV before EPSV)
    // explains a connection the server ends right behind it.
    PassedRefusal = accepted && ReplyCode >= 400 ? ReplyLine : std::string();

    if (PassiveMode && (ReplyCode == 227 || ReplyCode == 229)) PasvReply = ReplyLine;
    ParseStepResult();

    if (AfterReply) {
        // The reply is in: nothing more is awaited, and the routine (QUIT's
        // close) ends the step.
        FNext = nullptr;
        (this->*AfterReply)();
        return;
    }
    FinishStep(static_cast<std::uint16_t>(StepError));
}

void TCustomFtpCli::ParseStepResult() {
    if (StepError != 0) return;
    switch (CurrentStep) {
        case stepSize: SizeReplyValue = SizeOfReply(ReplyLine); break;
        case stepCwd:
        case stepMkd:
        case stepPwd:
        case stepCdup: DirReplyPath = ParseQuotedPath(ReplyLine); break;
        default: break;
    }
}

void TCustomFtpCli::RecordErrorMessage() {
    if (ErrorMessage.empty()) ErrorMessage = ReplyLine;
}

void TCustomFtpCli::NoteFailureOrigin(TFtpFailureOrigin Origin) {
    if (ErrorMessage.empty()) FailureOrigin = Origin;
}

void TCustomFtpCli::FailStep(std::string Line, std::int32_t Code, std::uint16_t Error, TFtpFailureOrigin Origin) {
    ReplyLine = std::move(Line);
    ReplyCode = Code;
    StepError = Code;
    NoteFailureOrigin(Origin);
    RecordErrorMessage();
    FinishStep(Error);
}

// ---- Ending steps and requests.

void TCustomFtpCli::BeginStep(TFtpPhase phase) {
    if (Request.Value() == TFtpPhase::Ended) {
        // A request of its own starts with no failure, as a compound one
        // does: an earlier request's refusal must not stand for this one's.
        ErrorMessage.clear();
        FailureOrigin = ftpFailureElsewhere;
    }
    SetPhase(phase);  // from Starting: the compound request's step; from Ended: a request of its own
}

void TCustomFtpCli::SetPhase(TFtpPhase phase) {
    qCDebug(lcFtp, "phase %s -> %s", PhaseName(Request.Value()), PhaseName(phase));
    Request.Set(phase);
    if (phase != TFtpPhase::Transferring) Transfer.reset();
}

void TCustomFtpCli::RequestEnded(std::uint32_t, std::uint16_t) {}

void TCustomFtpCli::FinishStep(std::uint16_t Error) {
    if (!Request.StepRunning()) return;  // every step ends once; late events end nothing
    if (Error == 0 && ChainNext) {
        SetPhase(TFtpPhase::Starting);
        const TFtpRequestPhase::Mark between = Request.Now();
        SetClientState(stBetweenSteps);
        // Unless the state change's handler aborted (and so ended) the
        // request, or started a step of its own.
        if (!Request.MovedSince(between)) (this->*ChainNext)();
        return;
    }
    EndRequest(Error);
}

// The client goes idle last: a handler of that change may start the next
// request, which must find nothing of this one still closing.
void TCustomFtpCli::EndRequest(std::uint16_t Error) {
    if (Request.Value() == TFtpPhase::Ended) return;
    // A failed request resumes nothing: its offset must not shift the next
    // transfer's first byte.
    if (Error != 0) RestartOffset = 0;
    EarlyDataConnection.Close();
    if (InChain && SavedReplyCode >= 0) {
        ReplyLine = SavedReplyLine;
        ReplyCode = SavedReplyCode;
    }
    InChain = false;
    PassedRefusal.clear();
    PendingSteps.clear();
    ChainNext = nullptr;
    SetPhase(TFtpPhase::Ended);  // drops the transfer, and its local file with it
    if (DataSocket && DataSocket->State() != net::wsClosed) DataSocket->Close();
    WindowHandle->Post(MsgRequestDone, 0, Error);
    RequestEnded(Request.Serial(), Error);
    if (ClientState != stAborting) SetClientState(stIdle);
}

// ---- State and guards.

void TCustomFtpCli::SetClientState(TFtpClientState State) {
    if (State == ClientState) return;
    qCDebug(lcFtp, "%s -> %s", ClientStateName(ClientState), ClientStateName(State));
    ClientState = State;
    if (OnStateChange) OnStateChange(*this);
}

bool TCustomFtpCli::RequireReady() {
    if (ClientState == stIdle || ClientState == stBetweenSteps) return true;
    ReportError("FTP component not ready");
    return false;
}

void TCustomFtpCli::ReportError(const std::string& Msg) {
    // A step of a compound request that cannot start ends the request at once
    // with an error (rather than leaving it in force until a time-out); the
    // request has started, so its end is told by OnRequestDone, not by an
    // exception into the event that ran the step. It has ended before the
    // refusal is shown, so that an abort from the display's handler finds
    // nothing more to end.
    const bool refusedChainStep = Request.Value() == TFtpPhase::Starting;
    if (refusedChainStep) {
        if (ErrorMessage.empty()) ErrorMessage = Msg;
        StepError = 500;
        EndRequest(500);
        FireDisplay("! " + Msg);
    }
    if (OnRequestError) {
        FireRequestError(Msg);
    } else if (!refusedChainStep) {
        throw FtpException(Msg);
    }
}

void TCustomFtpCli::CloseControl() {
    if (ControlSocket) ControlSocket->Close();
}

}  // namespace ftp
