#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

namespace ftp {

class TCustomFtpCli;

// A small set of enumeration values kept in one 32-bit word, the way the
// component keeps its options and the steps a compound request still has to run.
template <typename E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E v : values) insert(v);
    }

    constexpr bool contains(E v) const { return (bits_ & bit(v)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr void insert(E v) { bits_ |= bit(v); }
    constexpr void erase(E v) { bits_ &= ~bit(v); }
    constexpr void clear() { bits_ = 0; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr std::uint32_t bit(E v) { return std::uint32_t{1} << static_cast<unsigned>(v); }
    std::uint32_t bits_ = 0;
};

enum TFtpOption : std::uint8_t { ftpAcceptLF };
using TFtpOptions = TEnumSet<TFtpOption>;

// Sharing of the local file while a transfer holds it open.
enum TFtpShareMode : std::uint8_t {
    ftpShareCompat,
    ftpShareExclusive,
    ftpShareDenyWrite,
    ftpShareDenyRead,
    ftpShareDenyNone,
};

// The kind of a request, reported as RqType of OnRequestDone. The ordinals are
// fixed (19 and 20 are unused).
enum TFtpRequest : std::uint8_t {
    ftpReqNone = 0,
    ftpReqOpen = 1,
    ftpReqUser = 2,
    ftpReqPass = 3,
    ftpReqChangeDir = 4,
    ftpReqLogIn = 5,
    ftpReqFullFetch = 6,
    ftpReqListDir = 7,
    ftpReqNameList = 8,
    ftpReqPort = 9,
    ftpReqFetchFile = 10,
    ftpReqFullList = 11,
    ftpReqFullNameList = 12,
    ftpReqFullSyst = 13,
    ftpReqSyst = 14,
    ftpReqQuit = 15,
    ftpReqSize = 16,
    ftpReqStoreFile = 17,
    ftpReqAppendFile = 18,
    ftpReqMakeDir = 21,
    ftpReqRemoveDir = 22,
    ftpReqFullRename = 23,
    ftpReqDelete = 24,
    ftpReqRename = 25,
    ftpReqRenameTo = 26,
    ftpReqRenameFrom = 27,
    ftpReqFullDelete = 28,
    ftpReqFullMakeDir = 29,
    ftpReqFullRemoveDir = 30,
    ftpReqPrintDir = 31,
    ftpReqQuote = 32,
    ftpReqParentDir = 33,
    ftpReqFullQuote = 34,
    ftpReqFullUpload = 35,
    ftpReqSetType = 36,
    ftpReqRestart = 37,
    ftpReqResumeFetch = 38,
    ftpReqFullResumeFetch = 39,
    ftpReqResumeStore = 40,
    ftpReqMachineList = 41,
    ftpReqMachineListOne = 42,
};

// One step of a request: one command, or the opening of the connection.
enum TFtpStep : std::uint8_t {
    stepNone,
    stepOpen,
    stepUser,
    stepPass,
    stepCwd,
    stepSize,
    stepMkd,
    stepRmd,
    stepRnfr,
    stepRnto,
    stepRetr,
    stepList,
    stepQuit,
    stepSyst,
    stepDele,
    stepPwd,
    stepQuote,
    stepStor,
    stepType,
    stepRest,
    stepCdup,
    stepNlst,
    stepAppe,
    stepPort,
    // FTP over TLS (RFC 4217): AUTH TLS after the welcome, PBSZ 0 and PROT P
    // after the log-in.
    stepAuth,
    stepPbsz,
    stepProt,
    // After the log-in, with AskFeatures: FEAT, and OPTS UTF8 ON when offered.
    stepFeat,
    stepOpts,
    // MLSD (RFC 3659): a listing of one fact line per entry.
    stepMlsd,
    // MLST (RFC 3659): the facts of one name, on the control connection.
    stepMlst,
};
using TFtpSteps = TEnumSet<TFtpStep>;

// "Ready" means stIdle or stBetweenSteps: the only states a request or a step
// may start in.
enum TFtpClientState : std::uint8_t {
    stNoSession,
    stIdle,
    stBetweenSteps,
    stResolving,
    stWelcomed,
    stAborting,
    stWaitWelcome,
    stWaitReply,
};

// How the control and data connections are protected.
enum TFtpTlsMode : std::uint8_t {
    ftpTlsNone,         // plain FTP only
    ftpTlsWhenOffered,  // AUTH TLS; a server that refuses it gets the log-in in plain FTP only if OnTlsRefused agrees
    ftpTlsRequired,     // AUTH TLS, which must succeed: nothing else is sent otherwise
    ftpTlsImplicit,     // TLS from the first byte (port 990)
};

// Where a failure lies that the client found itself, whatever reply code its
// text begins with: in the local file (cannot be opened, read or written, or
// changed while it was sent) or in a data connection that could not be made or
// broke. Elsewhere: a server's reply, the control connection, a time-out.
enum TFtpFailureOrigin : std::uint8_t {
    ftpFailureElsewhere,
    ftpFailureLocalFile,
    ftpFailureDataConnection,
};

// The name of a state, for logs and test messages.
const char* ClientStateName(TFtpClientState state);

// Event types. The sender is always the FTP component; reference parameters are
// the handler's to change.
using TFtpDisplay = std::function<void(TCustomFtpCli& Sender, std::string& Msg)>;
using TFtpCommand = std::function<void(TCustomFtpCli& Sender, std::string& Cmd)>;
using TFtpProgress = std::function<void(TCustomFtpCli& Sender, std::int64_t Count, bool& Abort)>;
using TFtpRequestDone = std::function<void(TCustomFtpCli& Sender, TFtpRequest RqType, std::uint16_t Error)>;
using TFtpReadyToTransmit = std::function<void(TCustomFtpCli& Sender, bool& bCancel)>;
using TFtpSessionEvent = std::function<void(TCustomFtpCli& Sender, std::uint16_t Error)>;
using TFtpNotify = std::function<void(TCustomFtpCli& Sender)>;
// Bytes of the local file an upload has just taken, before any line-end
// conversion; they stay valid only during the call.
using TFtpFileBytes = std::function<void(TCustomFtpCli& Sender, std::span<const char> Bytes)>;
// A question to the owner; the handler sets Agreed.
using TFtpConfirm = std::function<void(TCustomFtpCli& Sender, bool& Agreed)>;

// Raised by a refused call when no OnRequestError handler is assigned; carries
// only its message.
class FtpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ftp
