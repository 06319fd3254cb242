// The component itself: construction and destruction, the posted messages, the
// firing routines, sending a command as a step, judging its final reply,
// ending a step, the client's state and the guards.

#include "ftp/custom_ftp_cli.h"

#include <algorithm>
#include <cassert>
#include <exception>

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
        qWarning("TCustomFtpCli: %s failed (%s)", what, e.what());
    } catch (...) {
        qWarning("TCustomFtpCli: %s failed (an exception of unknown type)", what);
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

void TCustomFtpCli::WindowProc(unsigned Msg, std::intptr_t, std::intptr_t LParam) {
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
            if (!RunCatching("starting the upload", [this] { HandleStartSend(); }) && DataSocket)
                DataSocket->Close();
            break;
        default:
            break;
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
    if (OnCommand) OnCommand(*this, Cmd);
    // A name from outside with a line break or a zero byte in it would turn
    // into a second command (or cut this one short): it is never sent.
    if (Cmd.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        const std::string word = Cmd.substr(0, Cmd.find_first_of(std::string_view(" \r\n\0", 4)));
        const std::string why = "501 " + word + " not sent: its argument holds a line break or a zero byte";
        FireDisplay("! " + why);
        FailStep(why, 501, 501);
        return;
    }
    FireDisplay("> " + Cmd);
    if (ControlSocket && ControlSocket->State() == net::wsConnected) ControlSocket->SendStr(Cmd + "\r\n");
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

    DoneSignalled = false;
    FNext = &TCustomFtpCli::HandleStepReply;
    AfterReply = AfterReplyRoutine;
    SetClientState(stWaitReply);
    SendCommand(std::move(Cmd));
}

// ---- Judging the reply of a single command.

void TCustomFtpCli::HandleStepReply() {
    DisplayReply();
    const auto reply = ParseReplyCode(ReplyLine);
    if (!reply) return;
    ReplyCode = reply->code;
    if (reply->innerLine) return;

    const bool anyBelow500 = AcceptCodes[0] == 0;
    const auto listEnd = std::find(AcceptCodes.begin(), AcceptCodes.end(), 0);
    const bool accepted =
        anyBelow500 ? ReplyCode < 500 : std::find(AcceptCodes.begin(), listEnd, ReplyCode) != listEnd;
    if (accepted) {
        StepError = 0;
    } else {
        StepError = ReplyCode;
        RecordErrorMessage();
    }

    if (PassiveMode && ReplyCode == 227) PasvReply = ReplyLine;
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
        case stepSize:
            SizeReplyValue = ParseInteger(ReplyLine, ParseInteger(ReplyLine).end).value;
            break;
        case stepCwd:
        case stepMkd:
        case stepPwd:
        case stepCdup:
            DirReplyPath = ParseQuotedPath(ReplyLine);
            break;
        default:
            break;
    }
}

void TCustomFtpCli::RecordErrorMessage() {
    if (ErrorMessage.empty()) ErrorMessage = ReplyLine;
}

void TCustomFtpCli::FailStep(std::string Line, std::int32_t Code, std::uint16_t Error) {
    ReplyLine = std::move(Line);
    ReplyCode = Code;
    StepError = Code;
    RecordErrorMessage();
    FinishStep(Error);
}

// ---- Ending a step.

void TCustomFtpCli::FinishStep(std::uint16_t Error) {
    if (DoneSignalled) return;
    DoneSignalled = true;
    // A step that ends inside its own start (a refused connect, a REST with
    // nothing to resume) is no longer being started: what its handlers call
    // now is their own business.
    DispatchingStep = false;

    if (Error == 0 && ChainNext) {
        if (ClientState != stAborting) SetClientState(stBetweenSteps);
        // Unless the state change's handler aborted (and so ended) the request.
        if (ChainNext && DoneSignalled) (this->*ChainNext)();
        return;
    }

    SetClientState(stIdle);
    // A failed request resumes nothing: its offset must not shift the next
    // transfer's first byte.
    if (Error != 0) RestartOffset = 0;
    if (DataSocket && DataSocket->State() != net::wsClosed) DataSocket->Close();
    if (InChain && SavedReplyCode >= 0) {
        ReplyLine = SavedReplyLine;
        ReplyCode = SavedReplyCode;
    }
    InChain = false;
    PendingSteps.clear();
    ChainNext = nullptr;
    WindowHandle->Post(MsgRequestDone, 0, Error);
}

// ---- State and guards.

void TCustomFtpCli::SetClientState(TFtpClientState State) {
    if (State == ClientState) return;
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
    // exception into the event that ran the step.
    const bool refusedChainStep = DispatchingStep && DoneSignalled;
    if (refusedChainStep) {
        if (ErrorMessage.empty()) ErrorMessage = Msg;
        StepError = 500;
        ChainNext = nullptr;
        DoneSignalled = false;
        // Shown once the step counts as running, so that an abort from the
        // display's handler ends it, and the request, just once.
        FireDisplay("! " + Msg);
        FinishStep(500);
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
