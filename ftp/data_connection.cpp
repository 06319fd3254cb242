// The data side: the port step (PORT or PASV), the receives (RETR, LIST,
// NLST), progress and the statistics line, and what the upload shares with
// them: the passive connect, the accept and the client-side cut-short.

#include "ftp/custom_ftp_cli.h"
#include "ftp/data_parse.h"
#include "net/socket_errors.h"
#include "platform/tick.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <utility>

namespace ftp {
namespace {

constexpr std::size_t kReceiveChunkSize = 2048;

const char* ReceiveCommandWord(TFtpRequest Kind) {
    switch (Kind) {
    case ftpReqFetchFile: return "RETR";
    case ftpReqListDir: return "LIST";
    default: return "NLST";
    }
}

}  // namespace

// ---- Port step.

void TCustomFtpCli::StartPortCommand() {
    // A transfer still running keeps its data connection.
    if (!RequireReady()) return;
    EarlyDataConnection.Close();
    DataSocket->SetProto("tcp");
    DataSocket->SetAddr("0.0.0.0");
    DataSocket->SetPort("0");
    DataSocket->OnSessionAvailable = nullptr;
    DataSocket->OnSessionClosed = nullptr;
    DataSocket->OnDataAvailable = nullptr;

    std::string command = "PASV";
    if (!PassiveMode) {
        DataSocket->SetLingerOnOff(net::wsLingerOn);
        DataSocket->SetLingerTimeout(10);
        sockaddr_in listening{};
        sockaddr_in controlLocal{};
        try {
            DataSocket->Listen();
        } catch (const net::ESocketException& e) {
            if (!InChain) RequestKind = ftpReqPort;
            DoneSignalled = false;
            FailStep(std::string("550 ESocketException: ") + e.what(), 550, 550);
            return;
        }
        DataSocket->OnSessionAvailable = SocketHandler(&TCustomFtpCli::KeepEarlyDataConnection);
        DataSocket->GetSockName(listening);
        ControlSocket->GetSockName(controlLocal);
        command = PortCommandText(controlLocal.sin_addr, ControlSocket->GetPeerAddr() == "127.0.0.1",
                                  ntohs(listening.sin_port));
    }
    TransferCount = 0;
    CurrentStep = stepPort;
    SendStepCommand(ftpReqPort, std::move(command), {200, 227});
}

bool TCustomFtpCli::ConnectPassiveData(const std::string& PasvText, TSocketRoutine Connected, std::int32_t FailCode) {
    const std::string code = std::to_string(FailCode);
    const auto port = PasvReplyPort(PasvText);
    std::string failure;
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
        }
    }
    DataSocket->Close();
    LocalFile.reset();
    FailStep(std::move(failure), FailCode, static_cast<std::uint16_t>(FailCode));
    return false;
}

void TCustomFtpCli::KeepEarlyDataConnection(std::uint16_t) {
    const net::TSocketHandle peer = DataSocket->Accept();
    if (peer == net::kInvalidSocket) return;
    if (EarlyDataConnection.Valid()) {
        ::close(peer);  // only the first connection can be the server's
        return;
    }
    EarlyDataConnection.Reset(peer);
}

void TCustomFtpCli::TakeEarlyDataConnection(TSocketRoutine Accepted) {
    if (EarlyDataConnection.Valid()) (this->*Accepted)(0);
}

bool TCustomFtpCli::AcceptDataConnection(net::TSocketEvent DataAvailable, net::TSocketEvent DataSent,
                                         TSocketRoutine Closed) {
    const net::TSocketHandle peer =
        EarlyDataConnection.Valid() ? EarlyDataConnection.Release() : DataSocket->Accept();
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
            return true;
        } catch (const net::ESocketException& e) {
            failure = std::string("550 ESocketException: ") + e.what();
        }
    }
    LocalFile.reset();
    DataSocket->Close();
    FailStep(std::move(failure), 550, 550);
    return false;
}

void TCustomFtpCli::RefuseTransfer() {
    RecordErrorMessage();
    FNext = nullptr;
    LocalFile.reset();  // first: its close is then no cut-short of the upload
    DataSocket->Close();
    RestartOffset = 0;
    StepError = ReplyCode;
    FinishStep(static_cast<std::uint16_t>(ReplyCode));
}

void TCustomFtpCli::CutTransferShort(std::uint16_t Error, const std::string& Why) {
    if (TransferFailure != 0) return;
    TransferFailure = Error;
    FireDisplay("! " + Why);
    if (ErrorMessage.empty()) ErrorMessage = "426 " + Why;
}

bool TCustomFtpCli::TakeTransferReply() {
    DisplayReply();
    const auto reply = ParseReplyCode(ReplyLine);
    if (!reply || reply->innerLine) return false;
    ReplyCode = reply->code;
    return true;
}

void TCustomFtpCli::EndTransfer() {
    ShowTransferStatistics();
    RestartOffset = 0;
    const std::uint16_t result = TransferFailure != 0 ? TransferFailure : DataCloseError;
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
    DataCommand = word;
    FinalReplySeen = false;
    ReceiveDataClosed = false;
    DoneSignalled = false;
    TransferCount = 0;
    DataCloseError = 0;
    TransferFailure = 0;
    DataSocket->OnSessionAvailable = SocketHandler(&TCustomFtpCli::ReceiveAccepted);

    if (!DisplayFileFlag) {
        if (RestartOffset > 0) {
            LocalFile = TFtpLocalFile::OpenForWriting(LocalFileName, ShareMode());
            if (LocalFile && !LocalFile->Seek(RestartOffset)) LocalFile.reset();
        } else {
            LocalFile = TFtpLocalFile::Create(LocalFileName, ShareMode());
        }
        if (!LocalFile) {
            EarlyDataConnection.Close();
            DataSocket->Close();
            FailStep("Unable to open local file " + LocalFileName, 550, 550);
            return;
        }
    }
    if (PassiveMode && !ConnectPassiveData(PasvReply, &TCustomFtpCli::ReceiveConnected, 550)) return;
    TakeEarlyDataConnection(&TCustomFtpCli::ReceiveAccepted);
    if (DoneSignalled) return;  // the accept failed

    SetClientState(stWaitReply);
    FNext = &TCustomFtpCli::ReceiveFirstReply;
    SendCommand(HostFileName.empty() ? DataCommand : DataCommand + " " + HostFileName);
}

void TCustomFtpCli::ReceiveAccepted(std::uint16_t) {
    if (!AcceptDataConnection(ChunkHandler<&TCustomFtpCli::ReceiveDataAvailable>(), nullptr,
                              &TCustomFtpCli::ReceiveClosed))
        return;
    StartTick = platform::GetTickCount();
}

void TCustomFtpCli::ReceiveConnected(std::uint16_t Error) {
    DataSocket->OnDataAvailable = ChunkHandler<&TCustomFtpCli::ReceiveDataAvailable>();
    DataSocket->OnDataSent = nullptr;
    DataSocket->OnSessionClosed = SocketHandler(&TCustomFtpCli::ReceiveClosed);
    StartTick = platform::GetTickCount();
    if (Error != 0) {
        DataSocket->Close();  // ReceiveClosed closes the local file
        FailStep("Unable to establish data connection, error #" + std::to_string(Error), 550, 550);
    }
}

// A receive that cannot go on closes its data connection rather than only
// shutting it down: a server still sending into a shut-down connection blocks
// once the window fills and never answers, while a closed one resets it, so
// its final reply comes at once.
void TCustomFtpCli::AbandonReceive() {
    DataSocket->Close();  // ReceiveClosed closes the local file
}

void TCustomFtpCli::ReceiveDataAvailable(std::uint16_t) {
    if (!FireProgress()) return;
    char buffer[kReceiveChunkSize];
    const std::ptrdiff_t n = DataSocket->Receive(buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0) {
        const std::uint16_t error = DataSocket->LastError();
        if (DataSocket->State() == net::wsConnected && error != net::WSAEWOULDBLOCK) {
            CutTransferShort(error, "Data: Receive error " + std::to_string(error));
            AbandonReceive();
        }
        return;
    }
    TransferCount += n;
    if (LocalFile && LocalFile->isOpen() && !LocalFile->Write(buffer, static_cast<std::size_t>(n))) {
        CutTransferShort(426, "Error writing local file");
        AbandonReceive();
        return;
    }
    if (!DisplayFileFlag) return;
    // Lines end at CR or LF; nothing is carried over to the next chunk.
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    for (std::size_t at = 0; at < chunk.size();) {
        const std::size_t end = std::min(chunk.find_first_of("\r\n", at), chunk.size());
        FireDisplayFile(std::string(chunk.substr(at, end - at)));
        at = std::min(chunk.find_first_not_of("\r\n", end), chunk.size());
    }
}

void TCustomFtpCli::ReceiveFirstReply() {
    if (!TakeTransferReply()) return;
    if (ReplyCode == 125 || ReplyCode == 150) {
        FNext = &TCustomFtpCli::ReceiveFinalReply;
        return;
    }
    RefuseTransfer();
}

void TCustomFtpCli::ReceiveFinalReply() {
    if (!TakeTransferReply()) return;
    if (ReplyCode == 125 || ReplyCode == 226 || ReplyCode == 250) {
        FinalReplySeen = true;
        CheckReceiveDone();
        return;
    }
    FireDisplay("! RETR/LIST/NLST Failed");
    RefuseTransfer();
}

void TCustomFtpCli::ReceiveClosed(std::uint16_t Error) {
    LocalFile.reset();
    ReceiveDataClosed = true;
    DataCloseError = Error;
    CheckReceiveDone();
}

void TCustomFtpCli::CheckReceiveDone() {
    if (FinalReplySeen && ReceiveDataClosed) EndTransfer();
}

// ---- Progress and statistics.

bool TCustomFtpCli::FireProgress() {
    bool Abort = false;
    if (OnProgress) OnProgress(*this, TransferCount + RestartOffset, Abort);
    if (!Abort) return true;
    CutTransferShort(426, "Abort requested");
    DataSocket->Close();
    return false;
}

void TCustomFtpCli::ShowTransferStatistics() {
    StopTick = platform::GetTickCount();
    FireDisplay("! " + TransferStatisticsText(TransferCount, StopTick - StartTick));
}

}  // namespace ftp
