// Uploads: STOR and APPE of the local file, one chunk of at most
// SendChunkSize bytes (1514 unless the owner chose otherwise) queued at a
// time, the next read only once the socket has handed the last one to the
// system. At the end of the file our side of the data connection ends and the
// server's end is awaited: the upload is complete once the server's 226 or
// 250 is in and the connection ended in order with every byte acknowledged.
// A passive upload starts as soon as its data connection stands, before the
// server's 125 or 150, and sends the rest of a large file after that reply.
// Every chunk is read (into the read-ahead, or converted into SendBuffer) and
// sent: on loopback a binary upload at 64 KiB chunks went about
// 1.2 times as fast that way as with sendfile(2), whose splice of the file's
// pages leaves more work to the receiving server, for about twice the
// client's CPU (0.2 s per GiB against 0.1 s).

#include "ftp/custom_ftp_cli.h"
#include "ftp/data_parse.h"
#include "net/socket_errors.h"
#include "platform/core/tick.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <span>

namespace ftp {
namespace {

constexpr const char* kClosedBeforeTheEnd = "Data connection closed before the end of the file";
constexpr const char* kCompleteBeforeTheEnd = "Upload reported complete before the end of the file";
constexpr const char* kCompleteBeforeTheDataEnded = "Upload reported complete before its data connection ended";
constexpr const char* kChangedWhileSent = "Local file changed while it was sent";
constexpr const char* kEndedBeforeTheServerHadAll = "Data connection ended before the server had the whole file";
constexpr const char* kReadFailed = "Error reading file";
// What a passive upload sends before the server's 125 or 150: about the
// first flight of a new connection (ten segments), more could not leave
// before that reply comes back anyway. A smaller file goes whole; a larger
// one waits for the reply with little in flight, should the server refuse
// it or the connection die before the server reads from it.
constexpr std::int64_t kSentBeforeTheServerIsReady = 16 * 1024;
// How many file bytes the next chunk may take after `sent` of them: a passive
// upload's start ends at the same byte whenever the server's reply comes, so
// its chunks are the same in every run.
std::size_t FileBytesAllowed(bool passive, std::int64_t sent) {
    if (!passive || sent >= kSentBeforeTheServerIsReady) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(kSentBeforeTheServerIsReady - sent);
}

}  // namespace

void TCustomFtpCli::StartStorCommand() {
    StartUploadStep(stepStor, ftpReqStoreFile, false);
}

void TCustomFtpCli::StartAppeCommand() {
    StartUploadStep(stepAppe, ftpReqAppendFile, true);
}

void TCustomFtpCli::StartUploadStep(TFtpStep Step, TFtpRequest Kind, bool Append) {
    // Refused while another request runs, before it takes over the step.
    if (!RequireReady()) return;
    CurrentStep = Step;
    AppendMode = Append;
    if (!InChain) RequestKind = Kind;
    StartTransmit();
}

void TCustomFtpCli::StartTransmit() {
    if (!SessionOpen) {
        ReportError("STOR/APPE: not connected");
        return;
    }
    if (LocalFileName.empty()) {
        ReportError("LocalFileName empty");
        return;
    }
    BeginTransfer();
    // Its size is the chunk size of this upload, whatever the owner sets meanwhile.
    SendBuffer.resize(std::max<std::size_t>(SendChunkSize, 1));

    // The upload cannot begin; the reason replaces what ErrorMessage held.
    const auto refuse = [this](std::string reason, TFtpFailureOrigin origin) {
        EarlyDataConnection.Close();
        DataSocket->Close();
        ErrorMessage = std::move(reason);
        FailureOrigin = origin;
        ReplyCode = 426;
        StepError = 426;
        const TFtpRequestPhase::Mark shown = Request.Now();
        FireDisplay("! " + ErrorMessage);
        if (!Request.MovedSince(shown)) FinishStep(426);
    };
    bool cancel = false;
    const TFtpRequestPhase::Mark before = Request.Now();
    FireReadyToTransmit(cancel);
    if (Request.MovedSince(before)) return;  // the handler aborted: nothing is opened or sent
    if (cancel) {
        refuse("426 Transmit cancelled by application", ftpFailureElsewhere);
        return;
    }

    DataSocket->OnSessionAvailable = SocketHandler(&TCustomFtpCli::TransmitAccepted);
    std::unique_ptr<TFtpLocalFile>& file = Transfer->LocalFile;
    file = TFtpLocalFile::OpenForReading(LocalFileName, ShareMode(), SendBuffer.size());
    if (file && RestartOffset > 0 && !file->Seek(RestartOffset)) file.reset();
    if (!file) {
        refuse("426 Unable to open local file " + LocalFileName, ftpFailureLocalFile);
        return;
    }

    // Passive: STOR or APPE goes out while the data connection is being made,
    // which saves the round trip of its connect.
    if (PassiveMode) {
        if (!ConnectPassiveData(PasvReply, &TCustomFtpCli::TransmitConnected, 426)) return;
    } else {
        TakeEarlyDataConnection(&TCustomFtpCli::TransmitAccepted);
        if (!Transfer) return;  // the accept failed
    }
    SendTransmitCommand();
}

void TCustomFtpCli::SendTransmitCommand() {
    const TFtpRequestPhase::Mark before = Request.Now();
    SetClientState(stWaitReply);
    if (Request.MovedSince(before)) return;
    FNext = &TCustomFtpCli::TransmitFirstReply;
    SendCommand((AppendMode ? "APPE " : "STOR ") + HostFileName);
}

void TCustomFtpCli::TransmitConnected(std::uint16_t Error) {
    if (!Transfer) return;
    DataSocket->OnSessionClosed = SocketHandler(&TCustomFtpCli::TransmitClosed);
    DataSocket->OnDataAvailable = nullptr;
    DataSocket->OnDataSent = nullptr;
    Transfer->StartTick = platform::GetTickCount();
    if (Error != 0) {
        Transfer->LocalFile.reset();  // first: the close is then no cut-short
        NoteFailedDataConnect(Error);
        DataSocket->Close();
        return;
    }
    Transfer->DataConnected = true;
    SecureDataConnection(&TCustomFtpCli::TransmitSecured);
    // The data starts at once, without the server's 125 or 150: the STOR
    // went out before the connect, and a server answers only once it has
    // accepted, a round trip after the connect completed here. A refusal
    // still ends the upload with the server's reply.
    if (Transfer) StartPassiveSend();
}

void TCustomFtpCli::StartPassiveSend() {
    DataSocket->OnDataSent = ChunkHandler<&TCustomFtpCli::TransmitNextChunk>();
    TransmitNextChunk(0);
}

void TCustomFtpCli::TransmitAccepted(std::uint16_t) {
    if (!AcceptDataConnection(SocketHandler(&TCustomFtpCli::DiscardDataAvailable),
                              ChunkHandler<&TCustomFtpCli::TransmitNextChunk>(), &TCustomFtpCli::TransmitClosed,
                              &TCustomFtpCli::TransmitSecured))
        return;
    // The new connection must be a working socket before data goes out on it.
    int sendBufferSize = 0;
    socklen_t length = sizeof sendBufferSize;
    if (::getsockopt(DataSocket->Handle(), SOL_SOCKET, SO_SNDBUF, &sendBufferSize, &length) != 0) {
        ReportError("winsock.getsockopt(SO_SNDBUF) failed");
        return;
    }
    DataSocket->SetLingerOnOff(net::wsLingerOff);
    DataSocket->SetLingerTimeout(10);
    DataSocket->ApplyLinger();
    if (Transfer->ServerReady && Transfer->StartTick == 0) WindowHandle->Post(MsgStartSend, Request.Serial());
}

void TCustomFtpCli::DiscardDataAvailable(std::uint16_t) {
    char discarded[2048];
    DataSocket->Receive(discarded, sizeof discarded);
}

void TCustomFtpCli::TransmitFirstReply() {
    if (!TakeTransferReply() || EndedByFailedDataConnect()) return;
    if (ReplyCode == 125 || ReplyCode == 150) {
        Transfer->ServerReady = true;
        FNext = &TCustomFtpCli::TransmitFinalReply;
        if (PassiveMode) {
            // The rest of a file whose start went out before this reply.
            if (Transfer->HeldForTheServer && Transfer->LocalFile) {
                Transfer->HeldForTheServer = false;
                SendNextChunk(0);
            }
        } else if (Transfer->DataConnected && Transfer->StartTick == 0) {
            // Whichever of the accept and this reply comes second starts the data.
            WindowHandle->Post(MsgStartSend, Request.Serial());
        }
        return;
    }
    // A final reply before any preliminary one answers the upload all the
    // same: waiting for a 150 that never comes would only run into the time-out.
    if (ReplyCode == 226 || ReplyCode == 250) {
        JudgeTransmitFinalReply();
        return;
    }
    RefuseTransfer();
}

void TCustomFtpCli::HandleStartSend(std::uint32_t Serial) {
    // A request aborted before its message came has nothing to send.
    if (!Transfer || Serial != Request.Serial()) return;
    Transfer->StartTick = platform::GetTickCount();
    TransmitNextChunk(0);
}

bool TCustomFtpCli::ReadNextChunk(std::span<const char>& Chunk) {
    std::span<const char> bytes;
    if (!Transfer->LocalFile->Peek(bytes)) return false;
    bytes = bytes.first(std::min(bytes.size(), FileBytesAllowed(PassiveMode, Transfer->TransferCount)));
    std::size_t taken;
    if (Binary()) {
        // Straight from the read-ahead: the socket copies it when queueing.
        taken = std::min(bytes.size(), SendBuffer.size());
        Chunk = bytes.first(taken);
    } else {
        const auto converted = ToNetworkLineEnds(bytes, SendBuffer, Transfer->PreviousByteCR);
        taken = converted.consumed;
        Chunk = std::span<const char>(SendBuffer).first(converted.produced);
    }
    if (OnFileBytesRead) OnFileBytesRead(*this, bytes.first(taken));
    Transfer->LocalFile->Skip(taken);
    Transfer->TransferCount += static_cast<std::int64_t>(taken);
    return true;
}

// The chunk loop. FireProgress runs the owner's handler: past it only when
// the transfer still runs. SendNextChunk is its part after the progress.
void TCustomFtpCli::TransmitNextChunk(std::uint16_t Error) {
    if (!Transfer || !Transfer->LocalFile) return;
    if (!FireProgress()) return;
    SendNextChunk(Error);
}

void TCustomFtpCli::SendNextChunk(std::uint16_t Error) {
    if (Error != 0) {
        if (CutTransferShort(Error, "Error #" + std::to_string(Error) + " sending data")) DataSocket->Close();
        return;
    }
    // On a secured connection nothing goes out, not even the end of an
    // empty file, before the handshake is done: the close must be an orderly
    // end of TLS, never a cut one.
    if (Transfer->EndOfFile || (!PassiveMode && !Transfer->ServerReady) || !Transfer->DataConnected ||
        !Transfer->DataSecured)
        return;
    if (!Transfer->ServerReady && Transfer->TransferCount >= kSentBeforeTheServerIsReady) {
        Transfer->HeldForTheServer = true;
        return;
    }
    SendNextReadChunk();
}

void TCustomFtpCli::SendNextReadChunk() {
    std::span<const char> chunk;
    if (!ReadNextChunk(chunk)) {
        if (CutTransferShort(426, kReadFailed, ftpFailureLocalFile)) DataSocket->Close();
        return;
    }
    if (chunk.empty()) {
        EndOfLocalFile();
        return;
    }
    DataSocket->Send(chunk.data(), chunk.size());
}

void TCustomFtpCli::EndOfLocalFile() {
    // What the server holds would be neither the old file nor the new.
    if (Transfer->LocalFile->ChangedSinceOpened()) {
        if (CutTransferShort(426, kChangedWhileSent, ftpFailureLocalFile)) DataSocket->Close();
        return;
    }
    // The system may still hold the end of the file: only the server's
    // orderly end of the connection, once ours is out, says it arrived.
    Transfer->EndOfFile = true;
    if (!DataSocket->EndSending() && CutTransferShort(426, kEndedBeforeTheServerHadAll)) DataSocket->Close();
}

void TCustomFtpCli::TransmitFinalReply() {
    if (!TakeTransferReply() || EndedByFailedDataConnect()) return;
    JudgeTransmitFinalReply();
}

void TCustomFtpCli::JudgeTransmitFinalReply() {
    if (ReplyCode == 226 || ReplyCode == 250) {
        Transfer->FinalReplySeen = true;
        // Only the close of the data connection ends the file: a server that
        // reports it complete before then has not got it all. Without a 125
        // or 150 first, the reply is the server's whole answer: a data
        // connection still open is not waited for.
        if (Transfer->LocalFile && (!Transfer->EndOfFile || !Transfer->ServerReady)) {
            const char* why = Transfer->EndOfFile ? kCompleteBeforeTheDataEnded : kCompleteBeforeTheEnd;
            if (!CutTransferShort(426, WithoutDataConnection(why))) return;
            Transfer->LocalFile.reset();
            DataSocket->Close();  // a connection that stood ends the step in TransmitClosed
            if (!Transfer || Transfer->DataClosed) return;
            Transfer->DataClosed = true;  // active, before the accept: only the listener closed
        }
        CheckTransmitDone();
        return;
    }
    const TFtpRequestPhase::Mark before = Request.Now();
    FireDisplay("! STOR Failed");
    if (!Request.MovedSince(before)) RefuseTransfer();
}

void TCustomFtpCli::TransmitClosed(std::uint16_t Error) {
    if (!Transfer) return;
    // Closed while the file was still being sent (by the server, a reset or
    // a failed send), or after its end with a reset or before every byte was
    // acknowledged: whatever the server answers, the file is not all there.
    const bool cutShort = Transfer->LocalFile && !Transfer->EndOfFile;
    const char* lost = cutShort                            ? kClosedBeforeTheEnd
                       : Transfer->EndOfFile && Error != 0 ? kEndedBeforeTheServerHadAll
                                                           : nullptr;
    const bool changed = ChangedBeforeTheServerHadIt(Error);
    Transfer->LocalFile.reset();
    Transfer->DataClosed = true;
    Transfer->DataCloseError = Error;
    if (changed) {
        if (!CutTransferShort(426, kChangedWhileSent, ftpFailureLocalFile)) return;
    } else if (lost) {
        const std::uint16_t code = cutShort && Error != 0 ? Error : 426;
        // Before the server's 125 or 150 the close is the server's to
        // explain: its reply says why, so nothing is shown here.
        if (Transfer->ServerReady) {
            if (!CutTransferShort(code, lost)) return;
        } else if (Transfer->Failure == 0) {
            Transfer->Failure = code;
            Transfer->UnshownFailure = lost;
        }
    }
    CheckTransmitDone();
}

// The whole file was read before the server had it all: a change since, up to
// the orderly end, means the copy is no longer the file the user has.
bool TCustomFtpCli::ChangedBeforeTheServerHadIt(std::uint16_t Error) const {
    return Transfer->EndOfFile && Error == 0 && Transfer->LocalFile && Transfer->LocalFile->ChangedSinceOpened();
}

void TCustomFtpCli::CheckTransmitDone() {
    if (!Transfer->FinalReplySeen || !Transfer->DataClosed) return;
    // A loss before the server's 125 or 150 was noted without a word.
    if (Transfer->Failure != 0 && ErrorMessage.empty()) {
        FailureOrigin = ftpFailureDataConnection;
        ErrorMessage =
            std::string("426 ") + (Transfer->UnshownFailure ? Transfer->UnshownFailure : kClosedBeforeTheEnd);
    }
    EndTransfer();
}

}  // namespace ftp
