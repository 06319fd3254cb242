#pragma once

// TCustomFtpCli: the asynchronous FTP client. Every request returns at once,
// runs while the thread's event loop turns, and ends with exactly one
// OnRequestDone, delivered from the component's posted messages, never inside
// the call that ended the request.
//
// A request is made of steps (one command, or the opening of the connection).
// A step sends its command with SendStepCommand and ends once through
// FinishStep; a compound request (StartChain) runs its steps in the fixed
// order of RunNextStep and stops at the first step that fails.
//
// Source files: component.cpp (construction, posted messages, sending a step,
// judging its reply, ending it, state and guards), control_connection.cpp
// (look-up, connect, welcome, line cutting, close, abort), commands.cpp (the
// single commands, the compound requests and their dispatcher),
// data_connection.cpp (port step and receives), upload.cpp (STOR and APPE).

#include "ftp/ftp_types.h"
#include "ftp/local_file.h"
#include "ftp/owned_handle.h"
#include "ftp/reply_parse.h"
#include "net/wsocket.h"
#include "platform/posted_messages.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ftp {

class TCustomFtpCli : public QObject {
public:
    // The component's private posted messages.
    static constexpr unsigned MsgRequestDone = 1025;
    static constexpr unsigned MsgStartSend = 1026;

    // The default size of one chunk of an upload (SendChunkSize).
    static constexpr std::size_t kSendBufferSize = 1514;

    // A routine of the component run for a reply line (FNext) or after a
    // final reply (AfterReply), or to continue a compound request (ChainNext).
    using TStepRoutine = void (TCustomFtpCli::*)();
    // A handler of one of the sockets' events, given the event's Error.
    using TSocketRoutine = void (TCustomFtpCli::*)(std::uint16_t Error);

    // The owner, when given, frees the component (Qt parent and child).
    explicit TCustomFtpCli(QObject* Owner = nullptr);
    // No event and no OnRequestDone fire once destruction has begun.
    // From inside its own events the component may be destroyed only in
    // OnRequestDone: every other event fires in the middle of the
    // component's work, which goes on after the handler returns, so a
    // handler there that wants the component gone calls deleteLater().
    ~TCustomFtpCli() override;

    TCustomFtpCli(const TCustomFtpCli&) = delete;
    TCustomFtpCli& operator=(const TCustomFtpCli&) = delete;

    // ---- Fields, in the component's declaration order. The public ones are
    // its properties: the owner sets the inputs before a request and reads the
    // results (ReplyCode, ReplyLine, ErrorMessage, SizeReplyValue,
    // DirReplyPath) after it.

protected:
    std::unique_ptr<platform::PostedMessages> WindowHandle;

public:
    std::string HostName;      // server name or dotted address
    std::string Port = "ftp";  // service name or port number of the control connection
    std::string UserName;
    std::string PassWord;
    std::string LocalFileName;  // the local file of a transfer; the raw command's text
    std::string HostFileName;   // remote name for SIZE, MKD, RMD, DELE, RNFR and transfers
    std::string HostDirName;    // remote directory for CWD

protected:
    char TransferType = 'I';  // 'I' binary, 'A' ASCII; see Binary()
    std::uint16_t ShareFlags;  // see ShareMode()
    bool AppendMode = false;  // the upload sends APPE instead of STOR

public:
    bool DisplayFileFlag = false;  // received data goes to OnDisplayFile, not to a file
    // The most bytes one chunk of an upload hands to the data connection, in
    // either mode: in ASCII mode the chunk holds the converted bytes, so it
    // takes fewer of the file's. Read when an upload starts; 0 counts as 1.
    // Larger chunks mean fewer sends and progress events per byte.
    std::size_t SendChunkSize = kSendBufferSize;

protected:
    std::unique_ptr<net::TWSocket> ControlSocket;
    std::unique_ptr<net::TWSocket> DataSocket;
    std::uint32_t StartTick = 0;  // data transfer start and end, in ticks
    std::uint32_t StopTick = 0;
    // Changed only through SetClientState (and once by the constructor).
    TFtpClientState ClientState = stIdle;

public:
    std::int32_t ReplyCode = 0;  // the code of the last reply line parsed

protected:
    // Outcome of the current step: 0 when its final reply was accepted, else
    // the failing code (500 for a failure of the connection).
    std::int32_t StepError = 0;
    TFtpSteps PendingSteps;  // steps a compound request still has to run
    TFtpStep CurrentStep = stepNone;  // the step that runs or ran last
    std::int32_t ChainError = 0;  // a compound request's error once out of steps
    bool InChain = false;  // a compound request is running

public:
    TFtpOptions Options{ftpAcceptLF};

    // Events; see ftp_types.h for their parameters.
    TFtpDisplay OnDisplay;         // every log line: "> " sent, "< " received, "! " the client's notes
    TFtpDisplay OnDisplayFile;     // received lines when DisplayFileFlag is set
    TFtpDisplay OnRequestError;    // when assigned, guard failures come here instead of FtpException
    TFtpCommand OnCommand;         // before a command is shown and sent; may replace it
    TFtpNotify OnResponse;         // each complete line received, before it is interpreted
    TFtpSessionEvent OnSessionConnected;  // the final welcome line carried 220
    TFtpSessionEvent OnSessionClosed;     // the control connection closed
    TFtpNotify OnStateChange;      // ClientState took a different value
    TFtpRequestDone OnRequestDone;  // once per request, always from a posted message
    TFtpProgress OnProgress;
    TFtpReadyToTransmit OnReadyToTransmit;

protected:
    std::unique_ptr<TFtpLocalFile> LocalFile;  // the open local file of the running transfer
    TFtpRequest RequestKind = ftpReqNone;  // kind of the running or last request
    bool DoneSignalled = false;  // the current step has ended; later attempts are ignored
    // Control connection bytes not yet cut into lines, and a terminating zero.
    char ReceiveBuffer[kReceiveBufferSize + 1] = {};
    std::size_t ReceiveCount = 0;

public:
    std::string ReplyLine;  // the last line received, without its line end

protected:
    std::string SavedReplyLine;  // reply of a compound request's last real step, kept across its QUIT
    std::string PasvReply;       // the last 227 reply while PassiveMode is on
    std::int32_t SavedReplyCode = -1;  // -1: nothing saved

public:
    std::string ErrorMessage;  // the first failure text since the last compound request started

protected:
    std::uint16_t DataCloseError = 0;  // the data connection's close status
    std::string DataCommand;           // "RETR", "LIST" or "NLST"
    bool SessionOpen = false;  // the control TCP connection is established and not yet closed
    // One chunk of an ASCII upload once converted; its size is the chunk size
    // of the running upload.
    std::vector<char> SendBuffer;
    std::int64_t TransferCount = 0;  // bytes moved by this transfer, RestartOffset not counted

public:
    std::int64_t SizeReplyValue = 0;  // the number from the last accepted SIZE reply
    std::string DirReplyPath;  // the quoted path of the last accepted CWD, MKD, PWD or CDUP reply

protected:
    std::int64_t RestartOffset = 0;  // where the transfer resumes; 0 or less: from the start
    TStepRoutine FNext = nullptr;        // receives every line arriving in stWaitReply
    TStepRoutine AfterReply = nullptr;   // run instead of ending the step (QUIT: close)
    // The codes that count as success for the current command, ended by a 0
    // slot; an empty list accepts every code below 500.
    std::array<std::int32_t, 16> AcceptCodes{};
    TStepRoutine ChainNext = nullptr;  // continues a compound request after a step without error

    // The data transfer's flags.
    bool FinalReplySeen = false;  // the final positive reply to the data command has arrived
    bool ReceiveDataClosed = false;  // a download's data connection has closed
    bool DataClosed = false;  // an upload's data connection has closed

public:
    bool PassiveMode = false;  // PASV instead of PORT; set by the owner before a transfer

protected:
    bool EndOfFile = false;      // the upload has read its local file to the end
    bool ServerReady = false;    // the server answered 125 or 150 to STOR or APPE
    bool SendConnected = false;  // the upload's data connection is established
    // A transfer cut short on the client side (an abort, a local read or write
    // error, a receive error, an upload's data connection lost before the end
    // of the file): the code its step ends with instead of success, once the
    // final reply and the close are in. 0: none.
    std::uint16_t TransferFailure = 0;
    bool PreviousByteCR = false;  // an ASCII upload's last file byte sent was a CR
    // Active mode: a data connection the server opened while the port step
    // still ran (some servers connect as soon as they answer PORT), kept
    // until the transfer step takes it.
    TOwnedHandle EarlyDataConnection;

    // RunNextStep is starting a step of a compound request: a guard that
    // refuses the step now ends the request with an error.
    bool DispatchingStep = false;

public:
    // ---- Properties with accessors.

    bool Binary() const { return TransferType == 'I'; }
    void SetBinary(bool binary) { TransferType = binary ? 'I' : 'A'; }
    TFtpShareMode ShareMode() const;
    void SetShareMode(TFtpShareMode mode);

    // True unless the control socket is closed (a connect still running counts
    // as open).
    bool ControlConnectionOpen() const;

    // ---- Virtual operations, in slot order.

protected:
    // Shows and sends one command line (after OnCommand). A line holding CR,
    // LF or NUL is never sent: it is shown as a "! " note and the step ends
    // with 501.
    virtual void SendCommand(std::string Cmd);
    virtual void FireDisplay(std::string Msg);
    virtual void FireReadyToTransmit(bool& bCancel);
    virtual void FireDisplayFile(std::string Msg);
    virtual void FireRequestError(std::string Msg);
    virtual bool FireProgress();

public:
    virtual void StartPortCommand();

protected:
    virtual void ShowTransferStatistics();

public:
    virtual void StartOpen();
    virtual void StartUser();
    virtual void StartPass();
    virtual void StartLogIn();
    virtual void StartQuit();
    virtual void AbortNow();
    virtual void StartFetchFile();
    virtual void StartRetrCommand();
    virtual void StartFullFetch();
    virtual void StartStoreFile();
    virtual void StartStorCommand();
    virtual void StartFullStore();
    virtual void StartAppendFile();
    virtual void StartAppeCommand();
    virtual void StartFullAppend();
    virtual void StartListCommand();
    virtual void StartListDir();
    virtual void StartNlstCommand();
    virtual void StartNameList();
    virtual void StartSetType();
    virtual void StartBinaryType();
    virtual void StartAsciiType();
    virtual void StartPrintDir();
    virtual void StartChangeDir();
    virtual void StartParentDir();
    virtual void StartFullList();
    virtual void StartFullNameList();
    virtual void StartSyst();
    virtual void StartFullSyst();
    virtual void StartSize();
    virtual void StartFullSize();
    virtual void StartMakeDir();
    virtual void StartFullMakeDir();
    virtual void StartRemoveDir();
    virtual void StartFullRemoveDir();
    virtual void StartDelete();
    virtual void StartFullDelete();
    virtual void StartRenameFrom();
    virtual void StartRenameTo();
    virtual void StartRename();
    virtual void StartFullRename();
    virtual void StartQuote();
    virtual void StartFullQuote();
    virtual void StartRestart();
    virtual void StartResumeFetch();
    virtual void StartFullResumeFetch();

protected:
    // ---- The step machinery (component.cpp).

    // The owned socket `removed` is being destroyed elsewhere: drop the
    // reference to it without freeing it.
    void Notification(const net::TWSocket* removed);
    // The posted messages' handler.
    void WindowProc(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam);
    // Sends Cmd as the current step and waits for its final reply.
    void SendStepCommand(TFtpRequest Kind, std::string Cmd, std::initializer_list<std::int32_t> Codes,
                         TStepRoutine AfterReplyRoutine = nullptr);
    // The FNext of a single command: judges its final reply.
    void HandleStepReply();
    void FinishStep(std::uint16_t Error);
    void RecordErrorMessage();
    void DisplayReply();
    void SetClientState(TFtpClientState State);
    bool RequireReady();
    // A guard's refusal: to OnRequestError when assigned, else FtpException.
    // A step that RunNextStep is starting and that is refused ends its
    // compound request with 500 at once instead, and nothing is thrown.
    void ReportError(const std::string& Msg);
    void ParseStepResult();
    void CloseControl();
    // Ends the step with a failure of the client's own: ReplyLine := Line,
    // ReplyCode and StepError := Code, ErrorMessage recorded, FinishStep(Error).
    void FailStep(std::string Line, std::int32_t Code, std::uint16_t Error);
    // A socket event bound to a routine of this component.
    net::TSocketEvent SocketHandler(TSocketRoutine routine);

    // ---- The control connection (control_connection.cpp).

    void ControlDnsLookupDone(std::uint16_t Error);
    void ControlSessionConnected(std::uint16_t Error);
    void ControlDataAvailable(std::uint16_t Error);
    void ControlSessionClosed(std::uint16_t Error);

    // ---- Compound requests (commands.cpp).

    void StartChain(TFtpRequest Kind, TFtpSteps Steps);
    void RunNextStep();

    // ---- The data side: port step and receives (data_connection.cpp).

    void StartReceive(TFtpRequest Kind);
    void ReceiveAccepted(std::uint16_t Error);
    void ReceiveConnected(std::uint16_t Error);
    void ReceiveDataAvailable(std::uint16_t Error);
    void ReceiveFirstReply();
    void ReceiveFinalReply();
    void ReceiveClosed(std::uint16_t Error);
    void CheckReceiveDone();
    // Points DataSocket at the port of the 227 reply on the control
    // connection's address and connects it, `Connected` to be told. A reply
    // without a port, or a connect that cannot start, ends the step with
    // FailCode; false then.
    bool ConnectPassiveData(const std::string& PasvText, TSocketRoutine Connected, std::int32_t FailCode);
    // Accepts the data connection waiting on the listening DataSocket and
    // makes DataSocket carry it. False when nothing waited (the listener goes
    // on) or when the accept failed, which ends the step.
    bool AcceptDataConnection(net::TSocketEvent DataAvailable, net::TSocketEvent DataSent, TSocketRoutine Closed);
    // A socket event bound to one fixed routine, for the events that fire per
    // chunk: it holds only `this`, so the socket's copy of it for each event
    // costs no allocation.
    template <void (TCustomFtpCli::*Routine)(std::uint16_t)>
    net::TSocketEvent ChunkHandler() {
        return [this](net::TWSocket*, std::uint16_t Error) { (this->*Routine)(Error); };
    }
    // The server refused the transfer with the reply in ReplyLine: its line
    // is the error, the local file and the data connection close, and the
    // step ends with the reply's code.
    void RefuseTransfer();
    // A transfer cut short on the client side: shows "! " + Why and keeps
    // Error (the first one only) to end the step with instead of success.
    void CutTransferShort(std::uint16_t Error, const std::string& Why);
    // Ends a receive cut short on this side: the data connection is closed.
    void AbandonReceive();
    // Shows a reply line to a data command; true, with ReplyCode set, for the
    // line the reply is acted on at (its last).
    bool TakeTransferReply();
    // The final reply and the close are both in: shows the statistics, clears
    // the offset and ends the step, with the cut-short code if there is one.
    void EndTransfer();
    // The port step's OnSessionAvailable: keeps an early data connection.
    void KeepEarlyDataConnection(std::uint16_t Error);
    // Runs the transfer's accept handler for a connection kept early.
    void TakeEarlyDataConnection(TSocketRoutine Accepted);

    // ---- Uploads (upload.cpp).

    // StartStorCommand and StartAppeCommand: the step, then the upload.
    void StartUploadStep(TFtpStep Step, TFtpRequest Kind, bool Append);
    void StartTransmit();
    void TransmitConnected(std::uint16_t Error);
    void TransmitAccepted(std::uint16_t Error);
    void TransmitFirstReply();
    void TransmitNextChunk(std::uint16_t Error);
    void TransmitFinalReply();
    void TransmitClosed(std::uint16_t Error);
    void CheckTransmitDone();
    void DiscardDataAvailable(std::uint16_t Error);
    // MsgStartSend: the first chunk of an active upload goes out.
    void HandleStartSend();
    // The next chunk of the local file, at most SendChunkSize bytes: read
    // ahead in binary mode, in SendBuffer with every bare LF sent as CR LF in
    // ASCII mode. Empty at the end of the file; false on a read error. Counts
    // the file bytes taken.
    bool ReadNextChunk(std::span<const char>& Chunk);
    // Sends STOR or APPE with HostFileName and waits for the first reply.
    void SendTransmitCommand();

private:
    // A welcome line; false once a refused welcome has closed the connection.
    bool HandleWelcomeLine(std::uint16_t Error);
    // The close of the control connection would cut a step short.
    bool StepAwaitsReply() const;
    // A single command: set the step, then send it.
    void StartSingleCommand(TFtpStep Step, TFtpRequest Kind, std::string Cmd,
                            std::initializer_list<std::int32_t> Codes, TStepRoutine AfterReplyRoutine = nullptr);
    // Starts one step of a compound request from the dispatcher.
    void StartChainStep(TStepRoutine start);
};

}  // namespace ftp
