// The data side: the port step (PORT or PASV), the receives (RETR, LIST,
// NLST, MLSD), progress and the statistics line, and what the upload shares with
// them: the passive connect, the accept and the client-side cut-short.

#include "ftp/acknowledged_bytes.h"
#include "ftp/custom_ftp_cli.h"
#include "ftp/data_parse.h"
#include "ftp/ftp_log.h"
#include "net/socket_address.h"
#include "net/socket_errors.h"
#include "platform/core/tick.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace ftp {
namespace {

constexpr std::size_t kReceiveChunkSize = 2048;
// How often an upload looks at what the server has acknowledged: a system
// call per MiB handed over costs nothing against the sends.
constexpr std::int64_t kAcknowledgedLookEvery = 1024 * 1024;

const char* ReceiveCommandWord(TFtpRequest Kind) {
    switch (Kind) {
        case ftpReqFetchFile: return "RETR";
        case ftpReqListDir: return "LIST";
        case ftpReqMachineList: return "MLSD";
        default: return "NLST";
    }
}

// Both connected handles have their peer at the same address (the port
// aside). False when either has none.
bool SamePeerAddress(int a, int b) {
    sockaddr_storage first{};
    sockaddr_storage second{};
    socklen_t firstLength = sizeof first;
    socklen_t secondLength = sizeof second;
    if (::getpeername(a, reinterpret_cast<sockaddr*>(&first), &firstLength) != 0 ||
        ::getpeername(b, reinterpret_cast<sockaddr*>(&second), &secondLength) != 0 ||
        first.ss_family != second.ss_family)
        return false;
    if (first.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(first).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(second).sin_addr.s_addr;
    }
    if (first.ss_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(first).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(second).sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

// The numeric address of a connected handle's peer; empty when it has none.
std::string PeerAddressText(int handle) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    return net::FormatIpAddress(reinterpret_cast<const sockaddr*>(&peer));
}

}  // namespace

// ---- Port step.

void TCustomFtpCli::StartPortCommand() {
    // A transfer still running keeps its data connection.
    if (!RequireReady()) return;
    EarlyDataConnection.Close();
    RefusedDataPeer.clear();
    DataSocket->SetProto("tcp");
    DataSocket->SetAddr("0.0.0.0");
    DataSocket->SetPort("0");
    DataSocket->OnSessionAvailable = nullptr;
    DataSocket->OnSessionClosed = nullptr;
    DataSocket->OnDataAvailable = nullptr;

    // PASV and PORT cannot name an IPv6 address: there the extended forms
    // of RFC 2428 go instead.
    const bool extended = ControlSocket->IsIPv6();
    std::string command = extended ? "EPSV" : "PASV";
    if (!PassiveMode) {
        if (extended) DataSocket->SetAddr(ControlSocket->GetSockAddr());
        DataSocket->SetLingerOnOff(net::wsLingerOn);
        DataSocket->SetLingerTimeout(10);
        sockaddr_in listening{};
        sockaddr_in controlLocal{};
        try {
            DataSocket->Listen();
        } catch (const net::ESocketException& e) {
            if (!InChain) RequestKind = ftpReqPort;
            BeginStep(TFtpPhase::WaitingReply);
            FailStep(std::string("550 ESocketException: ") + e.what(), 550, 550, ftpFailureDataConnection);
            return;
        }
        DataSocket->OnSessionAvailable = SocketHandler(&TCustomFtpCli::KeepEarlyDataConnection);
        if (extended) {
            command = EprtCommandText(ControlSocket->GetSockAddr(), true, DataSocket->GetSockPort());
        } else {
            DataSocket->GetSockName(listening);
            ControlSocket->GetSockName(controlLocal);
            command = PortCommandText(controlLocal.sin_addr, ControlSocket->GetPeerAddr() == "127.0.0.1",
                                      ntohs(listening.sin_port));
        }
    }
    CurrentStep = stepPort;
    if (PassiveMode && !extended) {
        SendStepCommand(ftpReqPort, std::move(command), {200, 227, 500, 502}, &TCustomFtpCli::FallBackToEpsv);
        return;
    }
    SendStepCommand(ftpReqPort, std::move(command), {200, 227, 229});
}

bool TCustomFtpCli::ConnectPassiveData(const std::string& PasvText, TSocketRoutine Connected, std::int32_t FailCode) {
    const std::string code = std::to_string(FailCode);
    const auto port = PassiveReplyPort(PasvText);
    std::string failure;
    TFtpFailureOrigin origin = ftpFailureElsewhere;  // the server's reply, unless the connect fails
    if (!port) {
        failure = code + " No data port in the passive mode reply: " + PasvText;
    } else {
        DataSocket->SetPort(std::to_string(*port));
        DataSocket->SetAddr(ControlSocket->Addr());  // never the address the reply names
        DataSocket->OnSessionConnected = SocketHandler(Connected);
        DataSocket->SetLingerOnOff(net::wsLingerOff);
        DataSocket->SetLingerTimeout(0);
        try {
            DataSocket->Connect();
            return true;
        } catch (const net::ESocketException& e) {
            failure = code + " ESocketException: " + e.what();
            origin = ftpFailureDataConnection;
        }
    }
    DataSocket->Close();
    FailStep(std::move(failure), FailCode, static_cast<std::uint16_t>(FailCode), origin);
    return false;
}

void TCustomFtpCli::NoteFailedDataConnect(std::uint16_t Error) {
    Transfer->Failure = 550;
    Transfer->ConnectFailure = "Unable to establish data connection, error #" + std::to_string(Error);
    NoteFailureOrigin(ftpFailureDataConnection);
    if (ErrorMessage.empty()) ErrorMessage = Transfer->ConnectFailure;
}

bool TCustomFtpCli::EndedByFailedDataConnect() {
    if (Transfer->ConnectFailure.empty() || ReplyCode < 200) return false;
    // The data connection and the local file closed when the connect failed.
    FNext = nullptr;
    RestartOffset = 0;
    FailStep(std::move(Transfer->ConnectFailure), 550, 550, ftpFailureDataConnection);
    return true;
}

net::TSocketHandle TCustomFtpCli::AcceptFromServer() {
    for (;;) {
        const net::TSocketHandle peer = DataSocket->Accept();
        if (peer == net::kInvalidSocket || SamePeerAddress(peer, ControlSocket->Handle())) return peer;
        RefusedDataPeer = PeerAddressText(peer);
        qCWarning(lcFtp, "a data connection from %s, not the server's address, was refused", RefusedDataPeer.c_str());
        ::close(peer);
    }
}

void TCustomFtpCli::KeepEarlyDataConnection(std::uint16_t) {
    const net::TSocketHandle peer = AcceptFromServer();
    if (peer == net::kInvalidSocket) return;
    if (EarlyDataConnection.Valid()) {
        ::close(peer);  // only the first connection can be the server's
        return;
    }
    EarlyDataConnection.Reset(peer);
}

void TCustomFtpCli::BeginTransfer() {
    BeginStep(TFtpPhase::Transferring);
    Transfer = std::make_unique<TFtpTransfer>();
    Transfer->BeganTick = platform::GetTickCount();
    Transfer->NextAcknowledgedLook = kAcknowledgedLookEvery;
}

std::string TCustomFtpCli::WithoutDataConnection(const char* Otherwise) const {
    if (Transfer->DataConnected || RefusedDataPeer.empty()) return Otherwise;
    return "Data connection from " + RefusedDataPeer + " refused: not the server's address";
}

void TCustomFtpCli::TakeEarlyDataConnection(TSocketRoutine Accepted) {
    if (EarlyDataConnection.Valid()) (this->*Accepted)(0);
}

bool TCustomFtpCli::AcceptDataConnection(net::TSocketEvent DataAvailable, net::TSocketEvent DataSent,
                                         TSocketRoutine Closed, TSocketRoutine Secured) {
    if (!Transfer) return false;
    const net::TSocketHandle peer = EarlyDataConnection.Valid() ? EarlyDataConnection.Release() : AcceptFromServer();
    std::string failure;
    if (peer == net::kInvalidSocket) {
        const std::uint16_t error = DataSocket->LastError();
        if (error == net::WSAEWOULDBLOCK) return false;
        failure = "550 Unable to accept the data connection, error #" + std::to_string(error);
    } else {
        DataSocket->Close();  // the listener; no close handler is installed yet
        DataSocket->OnDataAvailable = std::move(DataAvailable);
        DataSocket->OnDataSent = std::move(DataSent);
        DataSocket->OnSessionClosed = SocketHandler(Closed);
        try {
            DataSocket->Dup(peer);
            Transfer->DataConnected = true;
            SecureDataConnection(Secured);
            return Transfer != nullptr;
        } catch (const net::ESocketException& e) {
            failure = std::string("550 ESocketException: ") + e.what();
        }
    }
    DataSocket->Close();
    FailStep(std::move(failure), 550, 550, ftpFailureDataConnection);
    return false;
}

void TCustomFtpCli::RefuseTransfer() {
    RecordErrorMessage();
    FNext = nullptr;
    Transfer->LocalFile.reset();  // first: its close is then no cut-short of the upload
    DataSocket->Close();
    RestartOffset = 0;
    StepError = ReplyCode;
    FinishStep(static_cast<std::uint16_t>(ReplyCode));
}

bool TCustomFtpCli::CutTransferShort(std::uint16_t Error, const std::string& Why, TFtpFailureOrigin Origin) {
    if (Transfer->Failure != 0) return true;
    Transfer->Failure = Error;
    if (Uploading()) LookAtAcknowledged();  // while the connection may still stand
    NoteFailureOrigin(Origin);
    if (ErrorMessage.empty()) ErrorMessage = "426 " + Why;
    const TFtpRequestPhase::Mark before = Request.Now();
    FireDisplay("! " + Why);
    return !Request.MovedSince(before);
}

bool TCustomFtpCli::TakeTransferReply() {
    const TFtpRequestPhase::Mark before = Request.Now();
    DisplayReply();
    if (Request.MovedSince(before)) return false;
    if (!ReplyRole.EndsReply()) return false;
    ReplyCode = ReplyRole.code;
    return true;
}

void TCustomFtpCli::EndTransfer() {
    const TFtpRequestPhase::Mark before = Request.Now();
    ShowTransferStatistics();
    if (Request.MovedSince(before)) return;
    RestartOffset = 0;
    const std::uint16_t result = Transfer->Failure != 0 ? Transfer->Failure : Transfer->DataCloseError;
    StepError = result;
    FinishStep(result);
}

// ---- Receives.

void TCustomFtpCli::StartRetrCommand() {
    // Refused while another request runs, before it takes over the step.
    if (!RequireReady()) return;
    CurrentStep = stepRetr;
    StartReceive(ftpReqFetchFile);
}

void TCustomFtpCli::StartListCommand() {
    if (!RequireReady()) return;
    CurrentStep = stepList;
    StartReceive(ftpReqListDir);
}

void TCustomFtpCli::StartNlstCommand() {
    if (!RequireReady()) return;
    CurrentStep = stepNlst;
    StartReceive(ftpReqNameList);
}

void TCustomFtpCli::StartMlsdCommand() {
    if (!RequireReady()) return;
    CurrentStep = stepMlsd;
    StartReceive(ftpReqMachineList);
}

void TCustomFtpCli::StartReceive(TFtpRequest Kind) {
    const std::string word = ReceiveCommandWord(Kind);
    if (!SessionOpen) {
        ReportError(word + ": not connected");
        return;
    }
    if (LocalFileName.empty() && !DisplayFileFlag) {
        ReportError("LocalFileName empty");
        return;
    }
    if (!InChain) RequestKind = Kind;
    BeginTransfer();
    ReceiveCut = false;
    DataSocket->OnSessionAvailable = SocketHandler(&TCustomFtpCli::ReceiveAccepted);

    if (!DisplayFileFlag) {
        std::unique_ptr<TFtpLocalFile>& file = Transfer->LocalFile;
        if (RestartOffset > 0) {
            file = TFtpLocalFile::OpenForWriting(LocalFileName, ShareMode());
            if (file && !file->Seek(RestartOffset)) file.reset();
        } else {
            file = TFtpLocalFile::Create(LocalFileName, ShareMode());
        }
        if (!file) {
            DataSocket->Close();
            FailStep("Unable to open local file " + LocalFileName, 550, 550, ftpFailureLocalFile);
            return;
        }
    }
    if (PassiveMode && !ConnectPassiveData(PasvReply, &TCustomFtpCli::ReceiveConnected, 550)) return;
    TakeEarlyDataConnection(&TCustomFtpCli::ReceiveAccepted);
    if (!Transfer) return;  // the accept failed

    const TFtpRequestPhase::Mark before = Request.Now();
    SetClientState(stWaitReply);
    if (Request.MovedSince(before)) return;
    FNext = &TCustomFtpCli::ReceiveFirstReply;
    SendCommand(HostFileName.empty() ? word : word + " " + HostFileName);
}

void TCustomFtpCli::ReceiveAccepted(std::uint16_t) {
    if (!AcceptDataConnection(ChunkHandler<&TCustomFtpCli::ReceiveDataAvailable>(), nullptr,
                              &TCustomFtpCli::ReceiveClosed, &TCustomFtpCli::ReceiveSecured))
        return;
    Transfer->StartTick = platform::GetTickCount();
}

void TCustomFtpCli::ReceiveConnected(std::uint16_t Error) {
    if (!Transfer) return;
    DataSocket->OnDataAvailable = ChunkHandler<&TCustomFtpCli::ReceiveDataAvailable>();
    DataSocket->OnDataSent = nullptr;
    DataSocket->OnSessionClosed = SocketHandler(&TCustomFtpCli::ReceiveClosed);
    Transfer->StartTick = platform::GetTickCount();
    if (Error != 0) {
        NoteFailedDataConnect(Error);
        DataSocket->Close();  // ReceiveClosed closes the local file
        return;
    }
    Transfer->DataConnected = true;
    SecureDataConnection(&TCustomFtpCli::ReceiveSecured);
}

// A receive that cannot go on closes its data connection rather than only
// shutting it down: a server still sending into a shut-down connection blocks
// once the window fills and never answers, while a closed one resets it, so
// its final reply comes at once.
void TCustomFtpCli::AbandonReceive() {
    DataSocket->Close();  // ReceiveClosed closes the local file
}

void TCustomFtpCli::ReceiveDataAvailable(std::uint16_t) {
    if (!Transfer || !FireProgress()) return;
    char buffer[kReceiveChunkSize];
    std::ptrdiff_t n = DataSocket->Receive(buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0) {
        const std::uint16_t error = DataSocket->LastError();
        if (DataSocket->State() == net::wsConnected && error != net::WSAEWOULDBLOCK) {
            CutTransferShort(error, "Data: Receive error " + std::to_string(error));
            AbandonReceive();
        }
        return;
    }
    const bool pastTheLimit = ReceiveLimit > 0 && Transfer->TransferCount + n > ReceiveLimit;
    if (pastTheLimit) n = static_cast<std::ptrdiff_t>(ReceiveLimit - Transfer->TransferCount);
    Transfer->TransferCount += n;
    const std::unique_ptr<TFtpLocalFile>& file = Transfer->LocalFile;
    if (file && file->isOpen() && !file->Write(buffer, static_cast<std::size_t>(n))) {
        CutTransferShort(426, "Error writing local file", ftpFailureLocalFile);
        AbandonReceive();
        return;
    }
    if (DisplayFileFlag && !DisplayReceivedLines(std::string_view(buffer, static_cast<std::size_t>(n)))) return;
    if (pastTheLimit) StopAtReceiveLimit();
}

bool TCustomFtpCli::DisplayReceivedLines(std::string_view chunk) {
    // Lines end at CR or LF; nothing is carried over to the next chunk.
    const TFtpRequestPhase::Mark before = Request.Now();
    for (std::size_t at = 0; at < chunk.size();) {
        const std::size_t end = std::min(chunk.find_first_of("\r\n", at), chunk.size());
        FireDisplayFile(std::string(chunk.substr(at, end - at)));
        if (Request.MovedSince(before)) return false;
        at = std::min(chunk.find_first_not_of("\r\n", end), chunk.size());
    }
    return true;
}

void TCustomFtpCli::StopAtReceiveLimit() {
    ReceiveCut = true;
    if (!CutTransferShort(426,
                          "Received " + std::to_string(ReceiveLimit) + " bytes, the most taken: the rest is not read"))
        return;
    AbandonReceive();
}

void TCustomFtpCli::ReceiveFirstReply() {
    if (!TakeTransferReply() || EndedByFailedDataConnect()) return;
    if (ReplyCode == 125 || ReplyCode == 150) {
        FNext = &TCustomFtpCli::ReceiveFinalReply;
        return;
    }
    RefuseTransfer();
}

void TCustomFtpCli::ReceiveFinalReply() {
    if (!TakeTransferReply() || EndedByFailedDataConnect()) return;
    if (ReplyCode == 125 || ReplyCode == 226 || ReplyCode == 250) {
        Transfer->FinalReplySeen = true;
        if (!Transfer->DataConnected && !PassiveMode) {
            // The server connects before it reports the end, so a connection
            // it made is in the listener's queue by now.
            ReceiveAccepted(0);
            if (!Transfer) return;  // the accept failed
        }
        if (!Transfer->DataConnected && DataSocket->State() != net::wsConnecting) {
            // Complete, says the server, yet no data connection was ever
            // made: there is nothing to wait for.
            if (!CutTransferShort(426, WithoutDataConnection("Transfer reported complete without a data connection")))
                return;
            DataSocket->Close();  // only the listener, which has no close handler
            if (!Transfer) return;
            Transfer->DataClosed = true;
        }
        CheckReceiveDone();
        return;
    }
    const TFtpRequestPhase::Mark before = Request.Now();
    FireDisplay("! RETR/LIST/NLST Failed");
    if (!Request.MovedSince(before)) RefuseTransfer();
}

void TCustomFtpCli::ReceiveClosed(std::uint16_t Error) {
    if (!Transfer) return;
    Transfer->LocalFile.reset();
    Transfer->DataClosed = true;
    Transfer->DataCloseError = Error;
    CheckReceiveDone();
}

void TCustomFtpCli::CheckReceiveDone() {
    if (Transfer->FinalReplySeen && Transfer->DataClosed) EndTransfer();
}

// ---- Progress and statistics.

bool TCustomFtpCli::FireProgress() {
    bool Abort = false;
    const TFtpRequestPhase::Mark before = Request.Now();
    if (OnProgress) OnProgress(*this, Transfer->TransferCount + RestartOffset, Abort);
    if (Request.MovedSince(before)) return false;
    if (Uploading() && Transfer->TransferCount >= Transfer->NextAcknowledgedLook) LookAtAcknowledged();
    if (!Abort) return true;
    CutTransferShort(426, "Abort requested", ftpFailureElsewhere);
    DataSocket->Close();
    return false;
}

bool TCustomFtpCli::Uploading() const {
    return CurrentStep == stepStor || CurrentStep == stepAppe;
}

void TCustomFtpCli::LookAtAcknowledged() {
    Transfer->NextAcknowledgedLook = Transfer->TransferCount + kAcknowledgedLookEvery;
    if (const auto acknowledged = BytesAcknowledgedByPeer(DataSocket->Handle()))
        Transfer->AcknowledgedCount = std::max(Transfer->AcknowledgedCount, *acknowledged);
}

// A delivered upload ended in order with every byte acknowledged; one that
// failed had, as far as the client can tell, what the server acknowledged.
std::int64_t TCustomFtpCli::StatisticsCount() const {
    const bool delivered = Transfer->Failure == 0 && Transfer->DataCloseError == 0;
    if (!Uploading() || delivered) return Transfer->TransferCount;
    return std::min(Transfer->TransferCount, Transfer->AcknowledgedCount);
}

// From the first byte moved, or from the step's start when none moved.
void TCustomFtpCli::ShowTransferStatistics() {
    const std::uint32_t began = Transfer->StartTick != 0 ? Transfer->StartTick : Transfer->BeganTick;
    FireDisplay("! " + TransferStatisticsText(StatisticsCount(), platform::GetTickCount() - began));
}

}  // namespace ftp
