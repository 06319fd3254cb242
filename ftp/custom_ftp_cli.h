#pragma once

// TCustomFtpCli: the asynchronous FTP client (RFC 959, IPv4) over the net/
// sockets. A request (one command, or a compound request of several steps)
// is started by a Start... call, runs while the thread's event loop turns,
// and ends with exactly one OnRequestDone.
//
// The contract, in short:
// - Everything runs on the thread that created the component: the calls, the
//   sockets' events and the component's posted messages. Every event is
//   called on that thread, one at a time, with the component as Sender.
// - A Start... call either refuses (a guard: the client is not ready, a field
//   is empty; see ReportError) and starts nothing, or starts the request and
//   returns once its first network operation is under way. Inside the call
//   these events can fire: OnStateChange, OnCommand, OnDisplay, OnRequestError
//   and, for an upload step started alone, OnReadyToTransmit. OnResponse,
//   OnSessionConnected, OnSessionClosed, OnProgress, OnDisplayFile and the
//   events of later steps fire only from the event loop. AbortNow fires
//   OnStateChange and OnSessionClosed inside itself.
// - OnRequestDone fires once per request that started, always from the
//   component's posted messages, never inside the call that ended the request;
//   Error 0 is success. A request aborted by AbortNow ends with an error
//   (426, or 10004 during the host look-up).
// - The order of a request's events: OnStateChange(stResolving,
//   stWaitWelcome), OnResponse and OnDisplay for the welcome,
//   OnStateChange(stWelcomed), OnSessionConnected when it opens the
//   connection; then for each command OnStateChange(stWaitReply), OnCommand,
//   OnDisplay("> ..."), then for each reply line OnResponse and
//   OnDisplay("< ..."); OnStateChange(stBetweenSteps) between the steps of a
//   compound request; a transfer adds OnReadyToTransmit (uploads) before its
//   command and OnProgress per chunk; at the end OnStateChange(stIdle), then,
//   later, OnRequestDone.
// - A handler may read every property, change the inputs of the next request,
//   call AbortNow (from anywhere: the abort is final, the request ends with
//   an error and nothing of it goes on) and start a request when the client
//   is ready (a second one while one runs is refused with "FTP component not
//   ready"). A handler may pump the event loop (the blocking calls of
//   TFtpClient do).
// - The client may be freed at any time outside its own events, and inside
//   OnRequestDone; every other event fires in the middle of the component's
//   work, so a handler there that wants it gone calls deleteLater(). No event
//   and no OnRequestDone fire once destruction has begun.
// - Where a request stands is one value, Phase() (ftp/request_phase.h),
//   changed only by SetPhase; ClientState is changed only by SetClientState,
//   which logs each change by name to the "dravik.ftp" logging category at
//   debug level (off by default; QT_LOGGING_RULES="dravik.ftp.debug=true").
//   View() shows the rest of the inner state, read-only.
//
// Source files: component.cpp (construction, posted messages, sending a step,
// judging its reply, ending steps and requests, state and guards),
// control_connection.cpp (look-up, connect, welcome, line cutting, close,
// abort), commands.cpp (the single commands, the compound requests and their
// dispatcher), command_ahead.cpp (a command sent ahead of the next request),
// data_connection.cpp (port step and receives), upload.cpp (STOR
// and APPE), tls.cpp (FTP over TLS: AUTH TLS, PBSZ, PROT, securing the
// connections).
//
// FTP over TLS, in short: TlsMode chooses. Explicit TLS adds AUTH TLS after
// the welcome of every request that opens the connection, and PBSZ 0 and
// PROT P after its log-in; implicit TLS secures the connection before the
// welcome. Every data connection is then secured too, resuming the control
// connection's TLS session, and an upload's data only goes out once its
// handshake is done. A certificate the client does not accept fails the
// request with net::TLS_E_UNTRUSTED; TlsPeerCertificate and
// TlsCertificateProblems tell the owner what to show before it sets
// TlsTrustedFingerprint and tries again.

#include "ftp/command_ahead.h"
#include "ftp/features.h"
#include "ftp/ftp_types.h"
#include "ftp/local_file.h"
#include "ftp/owned_handle.h"
#include "ftp/reply_limit.h"
#include "ftp/reply_parse.h"
#include "ftp/reply_reader.h"
#include "ftp/request_phase.h"
#include "ftp/transfer_state.h"
#include "net/tls_session.h"
#include "net/wsocket.h"
#include "platform/core/posted_messages.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ftp {

// What a test or a diagnostic may read of the component's inner state.
struct TFtpClientView {
    TFtpClientState ClientState;
    TFtpPhase Phase;
    TFtpRequest RequestKind;  // kind of the running or last request
    TFtpStep CurrentStep;     // the step that runs or ran last
    TFtpSteps PendingSteps;   // steps a compound request still has to run
    bool InChain;             // a compound request is running
    bool SessionOpen;         // the control connection is established and not yet closed
    std::int32_t StepError;   // outcome of the current or last step
    std::int64_t RestartOffset;
    bool AppendMode;
    net::TSocketState DataSocketState;
    bool TransferRunning;  // a transfer step holds its state
    bool LocalFileOpen;    // that transfer holds its local file open
    bool UploadTaken;      // the server answered the running upload's STOR or APPE with 125 or 150
    // The number of the running or last request: a Start... call that leaves
    // it as it was began no request (its guard refused).
    std::uint32_t RequestSerial;
};

class TCustomFtpCli : public QObject {
public:
    // The component's private posted messages.
    static constexpr unsigned MsgRequestDone = 1025;
    static constexpr unsigned MsgStartSend = 1026;

    // The default size of one chunk of an upload (SendChunkSize).
    static constexpr std::size_t kSendBufferSize = 1514;
    // The chunk size of the program's own uploads (the window, dravik send).
    // Measured on loopback from 64 KiB to 1 MiB (bench/upload, "dravik NK"):
    // vsftpd takes every size alike, pure-ftpd took 64 KiB chunks at two
    // thirds of the rate and half again the CPU of 128 KiB ones; larger ones
    // gained nothing more.
    static constexpr std::size_t kProgramChunkSize = 128 * 1024;

    // A routine of the component run for a reply line (FNext) or after a
    // final reply (AfterReply), or to continue a compound request (ChainNext).
    using TStepRoutine = void (TCustomFtpCli::*)();
    // A handler of one of the sockets' events, given the event's Error.
    using TSocketRoutine = void (TCustomFtpCli::*)(std::uint16_t Error);

    // The owner, when given, frees the component (Qt parent and child).
    explicit TCustomFtpCli(QObject* Owner = nullptr);
    // No event and no OnRequestDone fire once destruction has begun.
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
    // Where a resumed upload (StartResumeStore) continues: REST with it, then
    // STOR from that byte of LocalFileName.
    std::int64_t StoreRestartAt = 0;

protected:
    char TransferType = 'I';   // 'I' binary, 'A' ASCII; see Binary()
    std::uint16_t ShareFlags;  // see ShareMode()
    bool AppendMode = false;   // the upload sends APPE instead of STOR

public:
    bool DisplayFileFlag = false;  // received data goes to OnDisplayFile, not to a file
    // The most bytes one chunk of an upload hands to the data connection, in
    // either mode: in ASCII mode the chunk holds the converted bytes, so it
    // takes fewer of the file's. Read when an upload starts; 0 counts as 1.
    // Larger chunks mean fewer sends and progress events per byte.
    std::size_t SendChunkSize = kSendBufferSize;
    // The most bytes a receive (RETR, LIST, NLST, MLSD) takes; 0 for no bound.
    // One that goes on past it keeps exactly that many, ends its data
    // connection and fails, with ReceiveCut set: a listing that would fill
    // the memory is read no further. Read as each chunk comes.
    std::int64_t ReceiveLimit = 0;
    // The last receive stopped at ReceiveLimit; cleared when a receive starts.
    bool ReceiveCut = false;

protected:
    std::unique_ptr<net::TWSocket> ControlSocket;
    std::unique_ptr<net::TWSocket> DataSocket;
    // Changed only through SetClientState (and once by the constructor).
    TFtpClientState ClientState = stIdle;

public:
    std::int32_t ReplyCode = 0;  // the code of the last reply line parsed

protected:
    // Outcome of the current step: 0 when its final reply was accepted, else
    // the failing code (500 for a failure of the connection).
    std::int32_t StepError = 0;
    TFtpSteps PendingSteps;           // steps a compound request still has to run
    TFtpStep CurrentStep = stepNone;  // the step that runs or ran last
    bool InChain = false;             // a compound request is running

public:
    TFtpOptions Options{ftpAcceptLF};

    // Events; see ftp_types.h for their parameters.
    TFtpDisplay OnDisplay;                // every log line: "> " sent, "< " received, "! " the client's notes
    TFtpDisplay OnDisplayFile;            // received lines when DisplayFileFlag is set
    TFtpDisplay OnRequestError;           // when assigned, guard failures come here instead of FtpException
    TFtpCommand OnCommand;                // before a command is shown and sent; may replace it
    TFtpNotify OnResponse;                // each complete line received, before it is interpreted
    TFtpSessionEvent OnSessionConnected;  // the final welcome line carried 220
    TFtpSessionEvent OnSessionClosed;     // the control connection closed
    TFtpNotify OnStateChange;             // ClientState took a different value
    TFtpRequestDone OnRequestDone;        // once per request, always from a posted message
    TFtpProgress OnProgress;
    TFtpReadyToTransmit OnReadyToTransmit;
    // Every byte of the local file an upload reads, in file order and once
    // each, as a chunk is taken (a resumed upload begins at its restart
    // byte): lets the owner hash what it sends without reading the file
    // again. Runs once per chunk, so it must be cheap.
    TFtpFileBytes OnFileBytesRead;

protected:
    TFtpRequest RequestKind = ftpReqNone;  // kind of the running or last request
    // Where the request stands; changed only through SetPhase.
    TFtpRequestPhase Request;
    // The running transfer step's state; nullptr unless Request is Transferring.
    std::unique_ptr<TFtpTransfer> Transfer;
    // Control connection bytes not yet cut into lines, and a terminating zero.
    char ReceiveBuffer[kReceiveBufferSize + 1] = {};
    std::size_t ReceiveCount = 0;
    TFtpReplyLimit ReplyLimit;    // the lines and bytes of the reply coming in
    TFtpReplyReader ReplyReader;  // where each line stands in the replies of this connection
    TFtpReplyLine ReplyRole;      // where ReplyLine stands

public:
    std::string ReplyLine;  // the last line received, without its line end

protected:
    std::string SavedReplyLine;             // reply of a compound request's last real step, kept across its QUIT
    TFtpFeatures ServerFeatures;            // see Features()
    std::vector<std::string> FeatureLines;  // the FEAT reply's lines so far
    std::string PasvReply;                  // the last 227 reply while PassiveMode is on
    std::int32_t SavedReplyCode = -1;       // -1: nothing saved
    // The running request's last reply, when it was a refusal the request
    // went on past; empty otherwise.
    std::string PassedRefusal;

public:
    std::string ErrorMessage;  // the first failure text since the running (or last) request started
    TFtpFailureOrigin FailureOrigin = ftpFailureElsewhere;  // where the failure in ErrorMessage lies

protected:
    bool SessionOpen = false;  // the control TCP connection is established and not yet closed
    // One chunk of an ASCII upload once converted; its size is the chunk size
    // of the running upload.
    std::vector<char> SendBuffer;

public:
    std::int64_t SizeReplyValue = 0;  // the number from the last accepted SIZE reply
    std::string DirReplyPath;         // the quoted path of the last accepted CWD, MKD, PWD or CDUP reply
    // The fact line of the last MLST reply as sent, its leading blank kept
    // (" type=file;size=6; /pub/notes.txt"); empty when the reply had none.
    std::string MlstFactLine;

protected:
    std::int64_t RestartOffset = 0;     // where the transfer resumes; 0 or less: from the start
    TStepRoutine FNext = nullptr;       // receives every line arriving in stWaitReply
    TStepRoutine AfterReply = nullptr;  // run instead of ending the step (QUIT: close)
    // The codes that count as success for the current command, ended by a 0
    // slot; an empty list accepts every code below 500.
    std::array<std::int32_t, 16> AcceptCodes{};
    TStepRoutine ChainNext = nullptr;  // continues a compound request after a step without error

public:
    bool PassiveMode = false;  // PASV instead of PORT; set by the owner before a transfer
    // Every log-in then asks FEAT, and sends OPTS UTF8 ON when the server
    // lists UTF8, before any other command; a refused FEAT or OPTS costs
    // nothing. Off by default: the log-in is then USER and PASS alone.
    bool AskFeatures = false;

    // What the server said of itself in its FEAT reply on this control
    // connection; Known() is false until then (and without AskFeatures).
    // Kept until the next connection opens.
    const TFtpFeatures& Features() const { return ServerFeatures; }

    // ---- A command sent ahead of the next request (command_ahead.cpp), so
    // that a question whose answer can wait costs no round trip of its own.
    // SendAhead holds Cmd (one command line without its line end) while the
    // client is idle with a session open; it goes out in the same write as
    // the next command the client sends other than PORT and EPRT, OnCommand
    // first: in front of it, behind PASV and EPSV (TFtpAheadCommand::
    // PlaceBeside: a firewall must find the data address at the start of a
    // segment). Its "> " line is shown in the order of the wire, and its
    // reply is the first whole reply after it was sent (behind PASV or EPSV:
    // after that command's one reply); it is shown ("< ") as every reply is
    // and kept in Ahead(), and the running request never sees it. False,
    // holding nothing, while another one is held or unanswered, when a
    // request runs, without a session, or for a line with CR, LF or NUL in
    // it. A command that the connection's end overtakes (a close, an abort,
    // a new log-in) is Lost: nothing of it may be taken as answered.
    // ClearAhead when done with it; a held one is then withdrawn unsent.
    bool SendAhead(std::string Cmd);
    const TFtpAheadCommand& Ahead() const { return AheadCommand; }
    void ClearAhead();

    // ---- FTP over TLS: inputs, read when a connection opens.
    TFtpTlsMode TlsMode = ftpTlsNone;
    // The SHA-256 fingerprint of a certificate the user trusted for this
    // server (net::TlsCertificate's form); empty for none.
    std::string TlsTrustedFingerprint;
    // The CA certificates servers are checked against; null: the system's.
    // Only tests set another (a private CA of their own).
    std::shared_ptr<const net::TlsTrustStore> TlsTrustStore;
    // A session of another connection to the same server (the run's first
    // one's) that the control connection's handshake resumes where the
    // server allows, inheriting its trust; null: a full handshake.
    std::shared_ptr<const net::TlsResumption> TlsResumeFrom;
    // ftpTlsWhenOffered and the server refused AUTH TLS: set Agreed to log in
    // with the password and the files unencrypted; otherwise the connection
    // closes and the request fails.
    TFtpConfirm OnTlsRefused;
    // Results: the server's certificate and why it was not accepted, from the
    // control connection's last handshake; the log line of how it is secured.
    net::TlsCertificate TlsPeerCertificate;
    std::vector<std::string> TlsCertificateProblems;
    // The control connection is secured by TLS now.
    bool ControlEncrypted() const;
    // The control connection's handshake resumed a session (TlsResumeFrom);
    // false for a full handshake or none.
    bool ControlTlsResumed() const;
    // The latest session the server gave the control connection, for
    // another connection's TlsResumeFrom; null when it gave none (yet).
    std::shared_ptr<const net::TlsResumption> ControlTlsResumption() const;

protected:
    bool DataProtected = false;  // PROT P accepted: data connections are secured
    TFtpAheadCommand AheadCommand;

protected:
    // Active mode: a data connection the server opened while the port step
    // still ran (some servers connect as soon as they answer PORT), kept
    // until the transfer step takes it.
    TOwnedHandle EarlyDataConnection;
    // Active mode: the address of a data connection refused since the port
    // step because it came from elsewhere than the server; empty for none.
    std::string RefusedDataPeer;

public:
    // ---- Properties with accessors.

    bool Binary() const { return TransferType == 'I'; }
    void SetBinary(bool binary) { TransferType = binary ? 'I' : 'A'; }
    TFtpShareMode ShareMode() const;
    void SetShareMode(TFtpShareMode mode);

    // True unless the control socket is closed (a connect still running counts
    // as open).
    bool ControlConnectionOpen() const;

    // Where the running request stands (TFtpPhase::Ended when none runs).
    TFtpPhase Phase() const { return Request.Value(); }
    // The inner state, read-only.
    TFtpClientView View() const;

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
    // OnProgress; false when the transfer must not go on: the handler asked
    // to abort, or it ended the request (or started another) meanwhile.
    virtual bool FireProgress();

public:
    // PORT (with a listening data socket) or PASV, as PassiveMode says.
    virtual void StartPortCommand();

protected:
    // "! N bytes received/sent in S seconds (R Bytes/sec)" for the transfer
    // that ends: the bytes moved (an upload that failed: no more than the
    // server acknowledged), over the time since its data began to move.
    virtual void ShowTransferStatistics();

public:
    // The requests. Each reads the properties named, refuses through
    // ReportError when a guard fails, and otherwise ends with OnRequestDone.
    virtual void StartOpen();         // look up HostName, connect to Port, await the welcome 220
    virtual void StartUser();         // USER UserName
    virtual void StartPass();         // PASS PassWord
    virtual void StartLogIn();        // open, USER, PASS (PASS skipped after a 230 to USER)
    virtual void StartQuit();         // QUIT, then the close of the control connection
    virtual void AbortNow();          // closes both connections and the local file; ends the request with an error
    virtual void StartFetchFile();    // port step, RETR HostFileName into LocalFileName
    virtual void StartRetrCommand();  // RETR alone, after a port step
    virtual void StartFullFetch();    // open, USER, PASS, CWD, TYPE, port step, RETR, QUIT
    virtual void StartStoreFile();    // port step, STOR HostFileName from LocalFileName
    virtual void StartStorCommand();  // STOR alone, after a port step
    virtual void StartFullStore();    // open, USER, PASS, CWD, TYPE, port step, STOR, QUIT
    virtual void StartAppendFile();   // port step, APPE
    virtual void StartAppeCommand();  // APPE alone, after a port step
    virtual void StartFullAppend();   // open, USER, PASS, CWD, TYPE, port step, APPE, QUIT
    virtual void StartListCommand();  // LIST alone, after a port step
    virtual void StartListDir();      // port step, LIST [HostFileName]
    virtual void StartNlstCommand();  // NLST alone, after a port step
    virtual void StartNameList();     // port step, NLST [HostFileName]
    virtual void StartMlsdCommand();  // MLSD alone, after a port step
    // port step, MLSD [HostFileName] (RFC 3659; Features().Has("MLST") says
    // whether the server speaks it)
    virtual void StartMachineList();
    virtual void StartSetType();          // TYPE A or TYPE I, as Binary says
    virtual void StartBinaryType();       // TYPE I
    virtual void StartAsciiType();        // TYPE A
    virtual void StartPrintDir();         // PWD; the path into DirReplyPath
    virtual void StartChangeDir();        // CWD HostDirName
    virtual void StartParentDir();        // CDUP
    virtual void StartFullList();         // open, USER, PASS, CWD, port step, LIST, QUIT
    virtual void StartFullNameList();     // open, USER, PASS, CWD, port step, NLST, QUIT
    virtual void StartSyst();             // SYST
    virtual void StartFullSyst();         // open, USER, PASS, SYST, QUIT
    virtual void StartSize();             // SIZE HostFileName; the size into SizeReplyValue
    virtual void StartMlst();             // MLST HostFileName (RFC 3659); its fact line into MlstFactLine
    virtual void StartFullSize();         // open, USER, PASS, CWD, SIZE, QUIT
    virtual void StartMakeDir();          // MKD HostFileName
    virtual void StartFullMakeDir();      // open, USER, PASS, CWD, MKD, QUIT
    virtual void StartRemoveDir();        // RMD HostFileName
    virtual void StartFullRemoveDir();    // open, USER, PASS, CWD, RMD, QUIT
    virtual void StartDelete();           // DELE HostFileName
    virtual void StartFullDelete();       // open, USER, PASS, CWD, DELE, QUIT
    virtual void StartRenameFrom();       // RNFR HostFileName
    virtual void StartRenameTo();         // RNTO LocalFileName
    virtual void StartRename();           // RNFR, RNTO
    virtual void StartFullRename();       // open, USER, PASS, CWD, RNFR, RNTO, QUIT
    virtual void StartQuote();            // LocalFileName sent as it stands; any reply below 500 succeeds
    virtual void StartFullQuote();        // open, USER, PASS, CWD, the raw command, QUIT
    virtual void StartRestart();          // REST with the size of LocalFileName; nothing sent without one
    virtual void StartResumeFetch();      // port step, REST, RETR (appending to LocalFileName)
    virtual void StartFullResumeFetch();  // open, USER, PASS, CWD, TYPE, port step, REST, RETR, QUIT
    // port step, REST StoreRestartAt, STOR from that byte (the whole file
    // when StoreRestartAt is 0 or the server does not answer REST with 350)
    virtual void StartResumeStore();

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
    // Ends the running step (nothing when none runs): a compound request goes
    // on with its next step after a success, otherwise the request ends.
    void FinishStep(std::uint16_t Error);
    // Ends the running request with Error: the transfer and the data
    // connection close, nothing of a compound request is left, OnRequestDone
    // is posted and the client goes idle (unless an abort is running, which
    // does that itself).
    void EndRequest(std::uint16_t Error);
    // A step passed its guards and starts as `phase` (WaitingReply or
    // Transferring): inside a running compound request it is that request's
    // next step, otherwise it begins a request of its own, ErrorMessage and
    // FailureOrigin cleared.
    void BeginStep(TFtpPhase phase);
    // The one place that changes Request; drops the transfer's state when its
    // step is left.
    void SetPhase(TFtpPhase phase);
    // Told of every request's end, with its serial number (the blocking
    // calls wait on it).
    virtual void RequestEnded(std::uint32_t Serial, std::uint16_t Error);
    void RecordErrorMessage();
    // The origin of a failure about to be recorded: kept only when it is the
    // first, the one ErrorMessage will hold.
    void NoteFailureOrigin(TFtpFailureOrigin Origin);
    void DisplayReply();
    void SetClientState(TFtpClientState State);
    bool RequireReady();
    // A guard's refusal: to OnRequestError when assigned, else FtpException.
    // A step that a compound request is starting and that is refused ends
    // that request with 500 at once instead, and nothing is thrown.
    void ReportError(const std::string& Msg);
    void ParseStepResult();
    void CloseControl();
    // Ends the step with a failure of the client's own: ReplyLine := Line,
    // ReplyCode and StepError := Code, ErrorMessage recorded with its origin,
    // FinishStep(Error).
    void FailStep(std::string Line, std::int32_t Code, std::uint16_t Error,
                  TFtpFailureOrigin Origin = ftpFailureElsewhere);
    // A socket event bound to a routine of this component.
    net::TSocketEvent SocketHandler(TSocketRoutine routine);

    // ---- The control connection (control_connection.cpp).

    void ControlDnsLookupDone(std::uint16_t Error);
    void ControlSessionConnected(std::uint16_t Error);
    void ControlDataAvailable(std::uint16_t Error);
    void ControlSessionClosed(std::uint16_t Error);

    // ---- The command sent ahead (command_ahead.cpp).

    // A held command, through OnCommand, to go out with the next one; empty
    // when none is held or the handler spoilt it (then Lost).
    std::string AheadForWire();
    // A line of the sent-ahead command's reply: shown, and kept once whole.
    void TakeAheadReplyLine();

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
    // The passive data connect failed after the data command went out: the
    // failure is kept, and the step ends with it once the server's final
    // reply to that command is in, so that no reply is left to be taken for
    // the answer to the next command.
    void NoteFailedDataConnect(std::uint16_t Error);
    // True, once the step has ended with the kept failure, for a final reply
    // (not 1xx) after a failed passive connect.
    bool EndedByFailedDataConnect();
    // Accepts the data connection waiting on the listening DataSocket and
    // makes DataSocket carry it. False when nothing waited (the listener goes
    // on) or when the accept failed, which ends the step.
    bool AcceptDataConnection(net::TSocketEvent DataAvailable, net::TSocketEvent DataSent, TSocketRoutine Closed,
                              TSocketRoutine Secured);
    // A socket event bound to one fixed routine, for the events that fire per
    // chunk: it holds only `this`, so the socket's copy of it for each event
    // costs no allocation.
    template <void (TCustomFtpCli::*Routine)(std::uint16_t)>
    net::TSocketEvent ChunkHandler() {
        return [this](net::TWSocket*, std::uint16_t Error) { (this->*Routine)(Error); };
    }
    // Makes the fresh state of a transfer step that passed its guards.
    void BeginTransfer();
    // The server refused the transfer with the reply in ReplyLine: its line
    // is the error, the local file and the data connection close, and the
    // step ends with the reply's code.
    void RefuseTransfer();
    // A transfer cut short on the client side: shows "! " + Why and keeps
    // Error (the first one only) to end the step with instead of success.
    // False when the display's handler ended the transfer.
    bool CutTransferShort(std::uint16_t Error, const std::string& Why,
                          TFtpFailureOrigin Origin = ftpFailureDataConnection);
    // OnDisplayFile for each line of a received chunk; false when a handler
    // ended the request (or started another).
    bool DisplayReceivedLines(std::string_view chunk);
    // The receive has its ReceiveLimit bytes: it ends, failed, with ReceiveCut.
    void StopAtReceiveLimit();
    // Ends a receive cut short on this side: the data connection is closed.
    void AbandonReceive();
    // Shows a reply line to a data command; true, with ReplyCode set, for the
    // line the reply is acted on at (its last), unless the display's handler
    // ended the transfer.
    bool TakeTransferReply();
    // The final reply and the close are both in: shows the statistics, clears
    // the offset and ends the step, with the cut-short code if there is one.
    void EndTransfer();
    // Active mode: the next connection waiting on the listener that comes
    // from the control connection's peer address; one from anywhere else is
    // closed and the listener goes on. kInvalidSocket when none waits.
    net::TSocketHandle AcceptFromServer();
    // The reason for a transfer that ended without its data connection: the
    // refusal of a connection from another address, when there was one,
    // otherwise `Otherwise`.
    std::string WithoutDataConnection(const char* Otherwise) const;
    // The running transfer is an upload (STOR or APPE).
    bool Uploading() const;
    // Notes what the server has acknowledged of the upload so far.
    void LookAtAcknowledged();
    // The count the statistics line gives for the transfer that ends.
    std::int64_t StatisticsCount() const;
    // The port step's OnSessionAvailable: keeps an early data connection.
    void KeepEarlyDataConnection(std::uint16_t Error);
    // Runs the transfer's accept handler for a connection kept early.
    void TakeEarlyDataConnection(TSocketRoutine Accepted);

    // ---- Uploads (upload.cpp).

    // StartStorCommand and StartAppeCommand: the step, then the upload.
    void StartUploadStep(TFtpStep Step, TFtpRequest Kind, bool Append);
    void StartTransmit();
    void TransmitConnected(std::uint16_t Error);
    // Passive: the data connection stands and the server is ready.
    void StartPassiveSend();
    void TransmitAccepted(std::uint16_t Error);
    void TransmitFirstReply();
    void TransmitNextChunk(std::uint16_t Error);
    void SendNextChunk(std::uint16_t Error);
    void TransmitFinalReply();
    // The final reply to the upload, with or without a 125 or 150 before it,
    // is in ReplyCode: 226 and 250 complete it once the file has ended.
    void JudgeTransmitFinalReply();
    void TransmitClosed(std::uint16_t Error);
    void CheckTransmitDone();
    void DiscardDataAvailable(std::uint16_t Error);
    // MsgStartSend for the request numbered Serial: the first chunk of an
    // active upload goes out, unless that request has ended meanwhile.
    void HandleStartSend(std::uint32_t Serial);
    // The next chunk of the local file, at most SendChunkSize bytes: read
    // ahead in binary mode, in SendBuffer with every bare LF sent as CR LF in
    // ASCII mode. Empty at the end of the file; false on a read error. Counts
    // the file bytes taken.
    bool ReadNextChunk(std::span<const char>& Chunk);
    // SendNextChunk's work: the next chunk read and sent, or the file ended
    // with EndOfLocalFile.
    void SendNextReadChunk();
    // The whole file went out: checks it did not change, then ends our side.
    void EndOfLocalFile();
    // The local file changed after its end went out, before the data
    // connection (which ended with Error) ended in order.
    bool ChangedBeforeTheServerHadIt(std::uint16_t Error) const;
    // Sends STOR or APPE with HostFileName and waits for the first reply.
    void SendTransmitCommand();
    // The upload's data connection is secured (or failed to be).
    void TransmitSecured(std::uint16_t Error);

    // ---- FTP over TLS (tls.cpp).

    void StartAuth();  // AUTH TLS; a refusal is judged by TlsMode
    void StartPbsz();  // PBSZ 0
    void StartProt();  // PROT P
    // The steps TlsMode adds to a compound request that opens the connection.
    void AddTlsSteps(TFtpSteps& Steps) const;

    // ---- FEAT and OPTS UTF8 after the log-in (server_features.cpp).

    void AddFeatureSteps(TFtpSteps& Steps) const;
    void StartFeat();
    void StartOptsUtf8();
    void FeaturesReplied();
    // A passive-mode PASV refused as unknown (500, 502) is asked once more
    // as EPSV (RFC 2428), which some servers speak alone.
    void FallBackToEpsv();
    void AuthReplied();
    void ProtReplied();
    // Starts TLS on the control connection; the open or AUTH step ends (or,
    // implicitly, the welcome is awaited) once the handshake is done.
    void StartControlTls();
    void ControlTlsDone(std::uint16_t Error);
    // Secures a fresh data connection when PROT P is in force (Secured is told
    // of the handshake's end); without it the connection counts as secured.
    void SecureDataConnection(TSocketRoutine Secured);
    // The data connection's handshake ended; false when it failed, which cuts
    // the transfer short (the socket then closes itself).
    bool DataSecured(std::uint16_t Error);
    void ReceiveSecured(std::uint16_t Error);
    net::TlsClientSettings TlsSettings(bool dataConnection) const;

private:
    // A reply past TFtpReplyLimit: its "500" line ends the running step and
    // the connection is closed.
    void GiveUpEndlessReply();
    // A welcome line; false once a refused welcome has closed the connection
    // or the line's handlers ended the request.
    bool HandleWelcomeLine(std::uint16_t Error);
    // The close of the control connection would cut a step short.
    bool StepAwaitsReply() const;
    // A single command: set the step, then send it.
    void StartSingleCommand(TFtpStep Step, TFtpRequest Kind, std::string Cmd, std::initializer_list<std::int32_t> Codes,
                            TStepRoutine AfterReplyRoutine = nullptr);
};

}  // namespace ftp
