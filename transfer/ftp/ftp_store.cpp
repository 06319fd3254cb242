/*
 * Drives one FTP client as a remote store. A call fills the client's fields and starts a request;
 * Request keeps the callback until RequestDone runs it, and longer jobs such as Rename or Hash
 * start their next request from inside that callback, so one request runs at a time. Logging in
 * comes first, since it learns the features the other calls choose by. A timer ends requests that
 * fall silent, and FailureOf turns the client's state into an outcome. The client's own handlers
 * are saved at the start and put back by the destructor.
 */
#include "transfer/ftp/ftp_store.h"

#include "ftp/failure_text.h"
#include "ftp/local_file.h"
#include "ftp/reply_parse.h"
#include "transfer/local_file_problem.h"
#include "net/socket_errors.h"

#include <QDateTime>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <utility>

namespace transfer {
namespace {

constexpr int kNotFound = 550;
// Given to the callback of a request that never started; any value but 0 reads as a failure there.
constexpr std::uint16_t kRefusedStart = 500;
// Used as a divisor: so many bytes of a file allow the server one more second of silence while it
// hashes. 50,000,000 bytes give 2 s, the rest being cut off.
constexpr int kSecondsPerHashedBytes = 20000000;

// Texts of different length are unequal, since both ends are given. The casts matter because
// tolower is not defined for negative char values.
bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Reads the parameters of the HASH feature: "SHA-1;SHA-256*" gives SHA-256, then SHA-1. The result
// has the stronger hash first whatever the server's order, and users of the list take the first
// they can use.
std::vector<std::string> OfferedHashes(std::string_view parameters) {
    bool sha256 = false, sha1 = false;
    std::size_t start = 0;
    // `start` ends up one past the size after the last part, which is what stops the loop; empty
    // parameters make one empty part that matches nothing.
    while (start <= parameters.size()) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        std::string_view name = parameters.substr(start, end - start);
        while (!name.empty() && (name.back() == '*' || name.back() == ' ')) name.remove_suffix(1);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        sha256 = sha256 || SameLetters(name, "SHA-256");
        sha1 = sha1 || SameLetters(name, "SHA-1");
        start = end + 1;
    }
    std::vector<std::string> hashes;
    if (sha256) hashes.push_back("SHA-256");
    if (sha1) hashes.push_back("SHA-1");
    return hashes;
}

namespace {

// A time "YYYYMMDDHHMMSS" (the start of an MLST modify fact or an MDTM
// reply) in UTC, read by hand: parsing it as text asks the local time zone
// each time, which a listing of thousands of files feels.
std::optional<std::int64_t> UtcSecondsOf(std::string_view stamp) {
    // Only the first 14 characters count, so a fraction of a second after them is ignored.
    if (stamp.size() < 14 ||
        !std::all_of(stamp.begin(), stamp.begin() + 14, [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Reads digits by position: in "20240101120000" number(4, 2) is the month, 1. The digit test
    // above is what makes the subtraction of '0' valid.
    const auto number = [stamp](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (stamp[i] - '0');
        return value;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    const QTime time(number(8, 2), number(10, 2), number(12, 2));
    // Digits alone make no time: month 13 or hour 25 ends here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

// An MLST fact line " type=file;size=6;modify=20240101120000; name".
std::optional<RemoteFileInfo> FromFacts(const std::string& factLine) {
    // Leading blanks are skipped, so the space found is the one before the name. Cutting there
    // keeps a name that holds ";" or "=" from being read as facts.
    const std::size_t space = factLine.find(' ', factLine.find_first_not_of(' '));
    std::istringstream facts(factLine.substr(0, space));
    RemoteFileInfo info;
    bool typed = false;
    for (std::string fact; std::getline(facts, fact, ';');) {
        const std::size_t equals = fact.find('=');
        if (equals == std::string::npos) continue;
        std::string name = fact.substr(0, equals);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        const std::string value = fact.substr(equals + 1);
        if (SameLetters(name, "type")) {
            typed = true;
            info.directory = SameLetters(value, "dir") || SameLetters(value, "cdir") || SameLetters(value, "pdir");
        } else if (SameLetters(name, "size") && !value.empty() &&
                   std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
            info.size = std::stoll(value);
        } else if (SameLetters(name, "modify")) {
            info.modifyTimeUtc = UtcSecondsOf(value);
        }
    }
    // A type or a size is enough for a usable answer; a line with neither is taken for something
    // other than facts.
    if (!typed && !info.size) return std::nullopt;
    return info;
}

// A listing bigger than this is not read: its files are asked one by one.
constexpr std::int64_t kListingLimit = 16 << 20;

}  // namespace

std::optional<std::vector<ListedEntry>> EntriesOfMlsd(const std::string& listing) {
    std::vector<ListedEntry> entries;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // getline takes off only the line feed of a CR LF pair.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // "facts; name": the name is all after the first space, blanks kept.
        const std::size_t space = line.find(' ');
        const std::optional<RemoteFileInfo> info = FromFacts(line);
        // One line that cannot be read makes the whole listing unusable, so that no name is
        // silently missing; FolderListings then finds nothing in the folder.
        if (space == std::string::npos || space + 1 == line.size() || !info) return std::nullopt;
        std::string name = line.substr(space + 1);
        if (name == "." || name == "..") continue;
        entries.push_back({std::move(name), *info});
    }
    return entries;
}

std::optional<std::int64_t> TimeOfMdtmReply(const std::string& replyLine) {
    return UtcSecondsOf(ftp::WithoutReplyCode(replyLine));
}

std::optional<PeerIdentity> UntrustedCertificate(const ftp::TCustomFtpCli& client) {
    const net::TlsCertificate& certificate = client.TlsPeerCertificate;
    // Nothing to ask when the certificate has no problems, has no fingerprint to remember, or is
    // the one already trusted. The last case keeps a log-in after a yes from asking again.
    if (client.TlsCertificateProblems.empty() || certificate.fingerprint.empty() ||
        certificate.fingerprint == client.TlsTrustedFingerprint)
        return std::nullopt;
    PeerIdentity identity;
    identity.kind = PeerIdentity::Kind::Certificate;
    identity.server = client.HostName + ":" + client.Port;
    identity.fingerprint = certificate.fingerprint;
    identity.subject = certificate.subject;
    identity.issuer = certificate.issuer;
    identity.validFrom = certificate.validFrom;
    identity.validUntil = certificate.validUntil;
    identity.problems = client.TlsCertificateProblems;
    // The trusted fingerprint was compared above, so one that is set here belongs to another
    // certificate than the one shown now.
    identity.changed = !client.TlsTrustedFingerprint.empty();
    return identity;
}

// Takes "213 SHA-256 0-3000000 AB12 c.bin" apart into the range 0 to 3000000 and the hash "ab12";
// the file name is not looked at. Another code, another algorithm or a range that is not two
// numbers gives nothing.
std::optional<RemoteHash> HashOfReply(const std::string& line, const std::string& algorithm) {
    std::istringstream words(line);
    std::string code, name, range, hex;
    if (!(words >> code >> name >> range >> hex) || code != "213" || !SameLetters(name, algorithm)) return std::nullopt;
    const std::size_t dash = range.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (dash == std::string::npos || !digits(range.substr(0, dash)) || !digits(range.substr(dash + 1)))
        return std::nullopt;
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) return std::nullopt;
    // Hashes are compared as text later, so the letters need one case.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
    return RemoteHash{name, std::stoll(range.substr(0, dash)), std::stoll(range.substr(dash + 1)), hex};
}

namespace {

bool UnsendableName(const std::string& name) {
    // The length 3 is needed, as the literal alone would end at its zero byte. A CR or LF inside a
    // name would end the command line early, and the rest would reach the server as a command of
    // its own.
    return name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// The client's events as the store found them.
struct FtpStore::SavedEvents {
    ftp::TFtpDisplay display;
    ftp::TFtpProgress progress;
    ftp::TFtpRequestDone requestDone;
    ftp::TFtpDisplay requestError;
    ftp::TFtpNotify response;
    ftp::TFtpConfirm tlsRefused;
    ftp::TFtpFileBytes fileBytesRead;
    bool askFeatures;
};

// The client stays the caller's and has to outlive the store, whose destructor still writes to it.
FtpStore::FtpStore(ftp::TCustomFtpCli& client, Options options) : client_(client), options_(options) {
    TakeEvents();
}

// `client_` refers to what `owned_` holds, so `owned_` has to be declared before it in the class.
FtpStore::FtpStore(std::unique_ptr<ftp::TCustomFtpCli> client, Options options)
    : owned_(std::move(client)), client_(*owned_), options_(options) {
    TakeEvents();
}

// Copies the model's settings into a new client, not its connection or its log-in: Connect has to
// be called on the result. A certificate trusted on the model is trusted here too.
std::unique_ptr<FtpStore> FtpStore::Sibling(const ftp::TCustomFtpCli& model, Options options) {
    auto client = std::make_unique<ftp::TCustomFtpCli>();
    client->HostName = model.HostName;
    client->Port = model.Port;
    client->UserName = model.UserName;
    client->PassWord = model.PassWord;
    client->PassiveMode = model.PassiveMode;
    client->AskFeatures = model.AskFeatures;
    client->Options = model.Options;
    client->SendChunkSize = model.SendChunkSize;
    client->SetBinary(model.Binary());
    client->SetShareMode(model.ShareMode());
    client->TlsMode = model.TlsMode;
    client->TlsTrustedFingerprint = model.TlsTrustedFingerprint;
    client->TlsTrustStore = model.TlsTrustStore;
    client->TlsResumeFrom = model.ControlTlsResumption();
    return std::make_unique<FtpStore>(std::move(client), options);
}

// Takes the store off the client. The abort comes before the old handlers go back, so what it
// reports at once still goes to the store's own handlers and not to those of the client's owner.
FtpStore::~FtpStore() {
    *alive_ = false;
    OnLog = nullptr;
    silence_.stop();
    // Only a request of the store's own is cut off; an idle connection stays open for the client's
    // owner.
    if (client_.ControlConnectionOpen() && then_) client_.AbortNow();
    client_.OnDisplay = saved_->display;
    client_.OnProgress = saved_->progress;
    client_.OnRequestDone = saved_->requestDone;
    client_.OnRequestError = saved_->requestError;
    client_.OnResponse = saved_->response;
    client_.OnTlsRefused = saved_->tlsRefused;
    client_.OnFileBytesRead = saved_->fileBytesRead;
    client_.AskFeatures = saved_->askFeatures;
}

void FtpStore::TakeEvents() {
    saved_ = std::make_unique<SavedEvents>(SavedEvents{client_.OnDisplay, client_.OnProgress, client_.OnRequestDone,
                                                       client_.OnRequestError, client_.OnResponse, client_.OnTlsRefused,
                                                       client_.OnFileBytesRead, client_.AskFeatures});
    // FEAT tells what the store offers.
    client_.AskFeatures = true;
    client_.OnDisplay = [this](ftp::TCustomFtpCli&, std::string& line) {
        // Counted before the log is looked at, so lines count as signs of life for CheckSilence
        // even when nobody logs them.
        ++activity_;
        static const std::string kPass = "> PASS ";
        if (!OnLog) return;
        if (line.compare(0, kPass.size(), kPass) == 0) {
            OnLog("> PASS (hidden)");
            return;
        }
        // A note of the client's own carries no server code, whatever its
        // error text begins with.
        OnLog(line.rfind("! ", 0) == 0 ? "! " + std::string(ftp::WithoutReplyCode(line.substr(2))) : line);
    };
    client_.OnResponse = [this](ftp::TCustomFtpCli&) { ++activity_; };
    client_.OnProgress = [this](ftp::TCustomFtpCli& sender, std::int64_t count, bool& abort) {
        ++activity_;
        // Once the server has taken the upload, a later failure is reported with bytesStored,
        // which tells the caller that the remote copy may have been touched.
        if (sender.View().UploadTaken) wrote_ = true;
        if (progress_) progress_(count);
        // The handler found on the client still sees each chunk and may end the transfer.
        if (saved_->progress) saved_->progress(sender, count, abort);
    };
    client_.OnRequestDone = [this](ftp::TCustomFtpCli&, ftp::TFtpRequest, std::uint16_t error) { RequestDone(error); };
    client_.OnRequestError = [this](ftp::TCustomFtpCli&, std::string& message) { refusal_ = message; };
    client_.OnTlsRefused = [this](ftp::TCustomFtpCli& sender, bool& agreed) {
        // After an earlier yes, or with no way to ask, the answer is known and no question is put.
        if (plainAgreed_ || !questions_.plainLogin) {
            agreed = plainAgreed_;
            return;
        }
        plainAnswered_ = false;
        // True while plainLogin is still running. The callback shares it to tell an answer given
        // at once, which this handler passes on itself, from a later one, which has to take up the
        // waiting log-in.
        const auto inside = std::make_shared<bool>(true);
        const std::weak_ptr<bool> alive = alive_;
        questions_.plainLogin(sender.HostName, [this, alive, inside](bool yes) {
            if (alive.expired()) return;
            plainAgreed_ = yes;
            plainAnswered_ = true;
            // The log-in failed meanwhile and waits for this answer.
            if (!*inside && afterPlainAnswer_) AfterPlainAnswer(std::exchange(afterPlainAnswer_, {}));
        });
        *inside = false;
        // LoggedIn needs this to tell a yes that this log-in already used from one that came after
        // it had ended.
        plainAgreedAtOnce_ = plainAnswered_ && plainAgreed_;
        // Answered at once: this log-in goes on (or ends) by the answer.
        // Later: it ends now, and the answer decides on a new one.
        plainAsked_ = true;
        agreed = plainAnswered_ && plainAgreed_;
    };
    // One tick a second, so that CheckSilence can count ticks as seconds.
    silence_.setInterval(1000);
    QObject::connect(&silence_, &QTimer::timeout, &context_, [this] { CheckSilence(); });
}

// Runs the work from the event loop, after the calling method has returned, so callers see `done`
// come later even where nothing was sent. With `context_` as its receiver, work still waiting is
// dropped when the store goes.
void FtpStore::Later(std::function<void()> work) {
    QTimer::singleShot(0, &context_, std::move(work));
}

// True means that the failure is already on its way to `done`, so the caller has to return at once
// and must not use `done` again.
bool FtpStore::RefusedName(const std::string& name, const Done& done) {
    if (!UnsendableName(name)) return false;
    Later([done] {
        done(StoreOutcome::Failure(FailureOrigin::Server, "A name with a line break cannot be sent to the server"));
    });
    return true;
}

// Starts one client request and keeps `then` for its end. The callback is stored only after the
// start has returned, so the client must report the end later than that, and no other request of
// the store may be running.
void FtpStore::Request(ftp::TCustomFtpCli::TStepRoutine start, Then then) {
    aborted_ = false;
    timedOut_ = false;
    refusal_.clear();
    // The serial is how a started request is told from a refused one: if it has not moved after
    // the call, no end will ever be reported.
    const std::uint32_t before = client_.View().RequestSerial;
    try {
        (client_.*start)();
    } catch (const ftp::FtpException& e) {
        refusal_ = e.what();
    }
    if (client_.View().RequestSerial == before) {
        // Refused by a guard: nothing runs, and the failure is told later.
        const std::string why = refusal_.empty() ? "FTP component not ready" : refusal_;
        Later([then = std::move(then), this, why] {
            // Set just before the callback, because FailureOf takes its text from the client's
            // ErrorMessage.
            client_.ErrorMessage = why;
            then(kRefusedStart);
        });
        return;
    }
    then_ = std::move(then);
    silentSeconds_ = 0;
    activitySeen_ = activity_;
    // A timeout of 0 or less switches the watch off, and a request may then stay silent without
    // end.
    if (options_.timeoutSeconds > 0) silence_.start();
}

// Sends the command as it stands, so names in it must have passed RefusedName or UnsendableName
// before.
void FtpStore::Quote(const std::string& command, Then then) {
    // The raw command travels in LocalFileName, the put's own field.
    client_.LocalFileName = command;
    Request(&ftp::TCustomFtpCli::StartQuote, std::move(then));
}

void FtpStore::RequestDone(std::uint16_t error) {
    silence_.stop();
    // Extra time belongs to one request; the next starts with none.
    allowedSeconds_ = 0;
    // `then_` is emptied before the call, since the callback may start a request that fills it
    // again.
    if (then_) std::exchange(then_, {})(error);
}

void FtpStore::CheckSilence() {
    if (activity_ != activitySeen_) {
        activitySeen_ = activity_;
        silentSeconds_ = 0;
        return;
    }
    // With a timeout of 30 and 2 allowed seconds, the 32nd quiet tick in a row ends the request.
    if (++silentSeconds_ < options_.timeoutSeconds + allowedSeconds_) return;
    silence_.stop();
    // Set before the abort, so that a failure reported from inside it already reads as a timeout.
    timedOut_ = true;
    // Kept for the message, because RequestDone clears the allowance before FailureOf runs.
    timedOutAfter_ = options_.timeoutSeconds + allowedSeconds_;
    client_.AbortNow();
}

// The order decides what the user reads: an abort or a timeout also breaks the request in the
// client, so both are looked at before the client's own error. The server's code is kept only
// where the error text is its reply line on an open connection.
StoreOutcome FtpStore::FailureOf(std::uint16_t error) const {
    if (aborted_) return StoreOutcome::Failure(FailureOrigin::Cancelled, "Cancelled");
    if (timedOut_) {
        StoreOutcome outcome = StoreOutcome::Failure(FailureOrigin::Connection,
                                                     "No answer within " + std::to_string(timedOutAfter_) + " s");
        outcome.timedOut = true;
        outcome.bytesStored = wrote_;
        return outcome;
    }
    const std::string text = ftp::FailureReason(client_.ErrorMessage);
    FailureOrigin origin = FailureOrigin::Server;
    int code = 0;
    if (error == net::TLS_E_UNTRUSTED)
        origin = FailureOrigin::Tls;
    else if (client_.FailureOrigin == ftp::ftpFailureLocalFile)
        origin = FailureOrigin::LocalFile;
    else if (client_.FailureOrigin == ftp::ftpFailureDataConnection || !client_.ControlConnectionOpen() ||
             client_.ErrorMessage != client_.ReplyLine)
        // One of the client's own lines: a data connection it could not make
        // or that was cut, whatever code the line begins with.
        origin = FailureOrigin::Connection;
    else
        code = client_.ReplyCode;  // the server's own reply
    StoreOutcome outcome = StoreOutcome::Failure(origin, text.empty() ? "Failed" : text, code);
    outcome.bytesStored = wrote_;
    return outcome;
}

// ---- Log-in.

void FtpStore::Connect(const LoginQuestions& questions, Done done) {
    questions_ = questions;
    loggedIn_ = false;
    // A connection the client holds open already (an earlier log-in of its
    // owner's) is used as it is.
    if (client_.ControlConnectionOpen() && client_.View().ClientState == ftp::stIdle && client_.View().SessionOpen) {
        // No log-in is sent, yet the features are still learned and `done` still comes later, as
        // with a real one.
        Later([this, done = std::move(done)] { LoggedIn(0, done); });
        return;
    }
    LogIn(std::move(done));
}

void FtpStore::LogIn(Done done) {
    // Cleared for each try, while a yes stays in `plainAgreed_`; a repeated log-in is therefore
    // answered in OnTlsRefused without a second question.
    plainAsked_ = false;
    Request(&ftp::TCustomFtpCli::StartLogIn,
            [this, done = std::move(done)](std::uint16_t error) mutable { LoggedIn(error, std::move(done)); });
}

// Ends a log-in or finds out what has to be asked before another one. `done` is either run here or
// handed to just one of the waiting steps, so each branch returns.
void FtpStore::LoggedIn(std::uint16_t error, Done done) {
    if (error == 0) {
        loggedIn_ = true;
        // The first log-in starts in the server's default type, ASCII, which
        // the client's own notion says unless it was changed; a new one is
        // told the type again.
        typeKnown_ = !everLoggedIn_ && !client_.Binary();
        everLoggedIn_ = true;
        LearnFeatures();
        done(StoreOutcome::Success());
        return;
    }
    // After a cancel or a timeout no question is put to the user.
    if (aborted_ || timedOut_) {
        done(FailureOf(error));
        return;
    }
    if (plainAsked_ && !plainAnswered_) {
        // The question is still open: its answer decides.
        afterPlainAnswer_ = std::move(done);
        return;
    }
    // A yes given at once is left out: that log-in already went on without TLS, so its failure is
    // a real one and repeating it would change nothing.
    if (plainAsked_ && !client_.ControlConnectionOpen() && (!plainAgreed_ || !plainAgreedAtOnce_)) {
        // A no, or a yes that came after the log-in had ended.
        AfterPlainAnswer(std::move(done));
        return;
    }
    if (questions_.trust) {
        if (std::optional<PeerIdentity> identity = UntrustedCertificate(client_)) {
            AskTrust(*identity, std::move(done));
            return;
        }
    }
    StoreOutcome failure = FailureOf(error);
    // The server said 421 and closed (too many connections at once): the
    // code stays with the broken connection, for the run to tell a limit.
    if (failure.origin == FailureOrigin::Connection && client_.ReplyCode == 421 &&
        client_.ErrorMessage == client_.ReplyLine)
        failure.serverCode = 421;
    done(failure);
}

// Comes only once the answer is known. A no ends in a TLS failure; a yes needs a whole new log-in,
// because the refused one is over.
void FtpStore::AfterPlainAnswer(Done done) {
    if (!plainAgreed_) {
        done(StoreOutcome::Failure(FailureOrigin::Tls, "The server offers no encryption (TLS)"));
        return;
    }
    LogIn(std::move(done));
}

void FtpStore::AskTrust(const PeerIdentity& identity, Done done) {
    // Taken now, because the answer may come much later, when the client's error text can be
    // another one.
    const StoreOutcome refused = FailureOf(net::TLS_E_UNTRUSTED);
    const std::weak_ptr<bool> alive = alive_;
    // Kept in the store and not in the callback, so that Abort can take it. An answer after that
    // finds it empty and does nothing.
    afterTrustAnswer_ = std::move(done);
    questions_.trust(identity, [this, alive, refused, fingerprint = identity.fingerprint](bool trusted) {
        if (alive.expired() || !afterTrustAnswer_) return;
        Done done = std::exchange(afterTrustAnswer_, {});
        if (!trusted) {
            done(refused);
            return;
        }
        // UntrustedCertificate passes this fingerprint from now on; if the server then shows
        // another certificate, the question is put again with `changed` set.
        client_.TlsTrustedFingerprint = fingerprint;
        LogIn(std::move(done));
    });
}

void FtpStore::LearnFeatures() {
    const ftp::TFtpFeatures& feat = client_.Features();
    // Starts from nothing, so a new log-in keeps no feature that the server no longer names.
    features_ = {};
    features_.resume = feat.RestartsStreams();
    features_.size = feat.Has("SIZE");
    features_.modifyTime = feat.Has("MLST") || feat.Has("MDTM");
    features_.setModifyTime = feat.Has("MFMT");
    features_.utf8 = feat.Has("UTF8");
    features_.asciiMode = true;
    // MLST in FEAT stands for MLSD too (RFC 3659).
    features_.listing = feat.Has("MLST");
    // Without HASH the list stays empty, and both DeliveryCheck and CompareHashes then do without
    // a hash.
    if (const auto hash = feat.Parameters("HASH")) features_.hashes = OfferedHashes(*hash);
}

// Both are needed: `loggedIn_` is false from the start of End or Abort, while the connection may
// still be open.
bool FtpStore::Connected() const {
    return loggedIn_ && client_.ControlConnectionOpen();
}

std::string FtpStore::Security() const {
    return client_.ControlEncrypted() ? "TLS" : std::string();
}

// ---- Directories and names.

void FtpStore::ChangeDirectory(const std::string& path, Done done) {
    if (RefusedName(path, done)) return;
    // ".." goes out as the request for the parent directory instead of as a name.
    const bool parent = path == "..";
    client_.HostDirName = path;
    Request(parent ? &ftp::TCustomFtpCli::StartParentDir : &ftp::TCustomFtpCli::StartChangeDir,
            [this, done = std::move(done)](std::uint16_t error) { done(OutcomeOf(error)); });
}

void FtpStore::MakeDirectory(const std::string& name, Done done) {
    if (RefusedName(name, done)) return;
    client_.HostFileName = name;
    Request(&ftp::TCustomFtpCli::StartMakeDir,
            [this, done = std::move(done)](std::uint16_t error) { done(OutcomeOf(error)); });
}

// Asks in the cheapest way the server knows: MLST gives all facts in one reply; otherwise SIZE,
// with MDTM sent along where the client takes it, or else after it. Success without facts means
// that there is no such file.
void FtpStore::Stat(const std::string& name,
                    std::function<void(const StoreOutcome&, const std::optional<RemoteFileInfo>&)> done) {
    if (RefusedName(name, [done](const StoreOutcome& outcome) { done(outcome, std::nullopt); })) return;
    const auto answered = [this, done](std::uint16_t error, bool mlst, bool mdtmAhead = false) {
        // Taken before the error is looked at, so that the command sent ahead is cleared on
        // failure as well.
        const std::optional<std::int64_t> aheadTime = mdtmAhead ? TakeMdtmAhead() : std::nullopt;
        if (error != 0) {
            // 550: nothing under that name.
            if (!aborted_ && !timedOut_ && client_.ControlConnectionOpen() && client_.ReplyCode == kNotFound) {
                done(StoreOutcome::Success(), std::nullopt);
                return;
            }
            done(FailureOf(error), std::nullopt);
            return;
        }
        if (mdtmAhead) {
            done(StoreOutcome::Success(), RemoteFileInfo{client_.SizeReplyValue, aheadTime, false});
            return;
        }
        if (!mlst) {
            AddModifyTime(RemoteFileInfo{client_.SizeReplyValue, std::nullopt, false}, done);
            return;
        }
        const std::optional<RemoteFileInfo> info = FromFacts(client_.MlstFactLine);
        if (!info) {
            done(StoreOutcome::Failure(FailureOrigin::Server, "MLST gave no facts"), std::nullopt);
            return;
        }
        done(StoreOutcome::Success(), info);
    };
    client_.HostFileName = name;
    if (client_.Features().Has("MLST")) {
        Request(&ftp::TCustomFtpCli::StartMlst, [answered](std::uint16_t error) { answered(error, true); });
        return;
    }
    // A size in ASCII type is not the file's.
    SetType(false, [this, answered, name](std::uint16_t error) {
        if (error != 0) {
            answered(error, false);
            return;
        }
        client_.HostFileName = name;
        // MDTM in the same write as SIZE: the time costs no round trip of its own.
        const bool mdtmAhead = client_.Features().Has("MDTM") && client_.SendAhead("MDTM " + name);
        Request(&ftp::TCustomFtpCli::StartSize,
                [answered, mdtmAhead](std::uint16_t error) { answered(error, false, mdtmAhead); });
    });
}

// Gives the time from the MDTM sent along with SIZE. One that was refused or not answered gives
// nothing, and Stat still reports the size.
std::optional<std::int64_t> FtpStore::TakeMdtmAhead() {
    const ftp::TFtpAheadCommand& ahead = client_.Ahead();
    std::optional<std::int64_t> time;
    if (ahead.Now() == ftp::TFtpAheadCommand::State::Answered && ahead.ReplyCode() == 213)
        time = TimeOfMdtmReply(ahead.ReplyLine());
    client_.ClearAhead();
    return time;
}

void FtpStore::AddModifyTime(RemoteFileInfo info,
                             std::function<void(const StoreOutcome&, const std::optional<RemoteFileInfo>&)> done) {
    if (!client_.Features().Has("MDTM")) {
        done(StoreOutcome::Success(), info);
        return;
    }
    // HostFileName still names the file SIZE asked about.
    Quote("MDTM " + client_.HostFileName, [this, info, done](std::uint16_t error) mutable {
        // A time refused leaves what SIZE found; a broken connection fails.
        if (error != 0 && !client_.ControlConnectionOpen()) {
            done(FailureOf(error), std::nullopt);
            return;
        }
        // Another reply leaves the time unsaid, and for a copy of the right size CompareByStat
        // then ends in Unknown.
        if (error == 0 && client_.ReplyCode == 213) info.modifyTimeUtc = TimeOfMdtmReply(client_.ReplyLine);
        done(StoreOutcome::Success(), info);
    });
}

// Has three endings: a failure, success with entries, and success with nothing for a listing that
// came but cannot be used.
void FtpStore::List(const std::string& path,
                    std::function<void(const StoreOutcome&, const std::optional<std::vector<ListedEntry>>&)> done) {
    if (RefusedName(path, [done](const StoreOutcome& outcome) { done(outcome, std::nullopt); })) return;
    // The listing lands in a file of its own and is read whole: a line may
    // come in two chunks.
    auto landed = std::make_shared<QTemporaryFile>();
    if (!landed->open()) {
        Later(
            [done] { done(StoreOutcome::Failure(FailureOrigin::LocalFile, "No file for the listing"), std::nullopt); });
        return;
    }
    // Closing leaves the file on disk under its name for the client to write to. It is removed
    // with the object, which is why the callback holds `landed`.
    landed->close();
    client_.HostFileName = path;
    client_.LocalFileName = landed->fileName().toStdString();
    // The client's own limit is kept and put back when the request ends, or it would hold for
    // other transfers too.
    const std::int64_t limit = std::exchange(client_.ReceiveLimit, kListingLimit);
    Request(&ftp::TCustomFtpCli::StartMachineList, [this, landed, limit, done](std::uint16_t error) {
        client_.ReceiveLimit = limit;
        const bool cut = client_.ReceiveCut;
        // A listing cut off at the limit ends with an error but is no failure while the connection
        // stands; it is reported as unusable.
        if (error != 0 && !(cut && client_.ControlConnectionOpen())) {
            done(FailureOf(error), std::nullopt);
            return;
        }
        if (cut || !landed->open()) {
            done(StoreOutcome::Success(), std::nullopt);
            return;
        }
        done(StoreOutcome::Success(), EntriesOfMlsd(landed->readAll().toStdString()));
    });
}

void FtpStore::Size(const std::string& name,
                    std::function<void(const StoreOutcome&, const std::optional<std::int64_t>&)> done) {
    if (RefusedName(name, [done](const StoreOutcome& outcome) { done(outcome, std::nullopt); })) return;
    // Some servers answer SIZE only in binary type, and an ASCII size is not the file's.
    SetType(false, [this, name, done](std::uint16_t error) {
        if (error != 0) {
            done(FailureOf(error), std::nullopt);
            return;
        }
        client_.HostFileName = name;
        Request(&ftp::TCustomFtpCli::StartSize, [this, done](std::uint16_t error) {
            if (error != 0)
                done(FailureOf(error), std::nullopt);
            else
                done(StoreOutcome::Success(), client_.SizeReplyValue);
        });
    });
}

// Makes sure of the transfer type before a SIZE or a put, and sends a command only if needed.
void FtpStore::SetType(bool ascii, Then then) {
    // The two flags are opposites, so unequal means right: ASCII wanted (true) and Binary() false
    // is already ASCII.
    if (typeKnown_ && ascii != client_.Binary()) {
        Later([then = std::move(then)] { then(0); });
        return;
    }
    Request(ascii ? &ftp::TCustomFtpCli::StartAsciiType : &ftp::TCustomFtpCli::StartBinaryType,
            [this, then = std::move(then)](std::uint16_t error) {
                // After a refusal the server's type is uncertain, so the next call sends the
                // command again.
                typeKnown_ = error == 0;
                then(error);
            });
}

// ---- Files.

void FtpStore::Put(const PutRequest& request, Done done) {
    if (RefusedName(request.remoteName, done)) return;
    SetType(request.ascii, [this, request, done = std::move(done)](std::uint16_t error) mutable {
        if (error != 0) {
            done(FailureOf(error));
            return;
        }
        // Starts clean for this put, since FailureOf reports it as bytesStored.
        wrote_ = false;
        client_.LocalFileName = request.localPath;
        client_.HostFileName = request.remoteName;
        client_.StoreRestartAt = request.from;
        progress_ = request.progress;
        bytesRead_ = request.bytesRead;
        // Cleared first, so that a put without a reader of its own feeds no other handler, such as
        // one found on the client.
        client_.OnFileBytesRead = nullptr;
        if (bytesRead_)
            client_.OnFileBytesRead = [this](ftp::TCustomFtpCli&, std::span<const char> bytes) {
                bytesRead_(bytes.data(), bytes.size());
            };
        Request(request.from > 0 ? &ftp::TCustomFtpCli::StartResumeStore : &ftp::TCustomFtpCli::StartStoreFile,
                [this, path = request.localPath, done = std::move(done)](std::uint16_t error) {
                    // The put's callbacks go before `done` runs, because `done` may start the next
                    // put and set its own.
                    client_.OnFileBytesRead = nullptr;
                    progress_ = nullptr;
                    bytesRead_ = nullptr;
                    StoreOutcome outcome = OutcomeOf(error);
                    // Readable, yet the client could not take it: another
                    // holder's sharing keeps it out.
                    if (outcome.origin == FailureOrigin::LocalFile && LocalFileProblem(path).empty() &&
                        !ftp::TFtpLocalFile::OpenForReading(path, client_.ShareMode()))
                        outcome.text = "in use by another upload";
                    // Cleared only after OutcomeOf has read it, and before `done`, so that a later
                    // request that is no put does not claim stored bytes.
                    wrote_ = false;
                    done(outcome);
                });
    });
}

// Renaming takes two commands. When the first is refused the second is not sent, and the client's
// step stays where it was, which Rename looks at to tell the two apart.
void FtpStore::RenameOnce(const std::string& from, const std::string& to, Then then) {
    client_.HostFileName = from;
    Request(&ftp::TCustomFtpCli::StartRenameFrom, [this, to, then = std::move(then)](std::uint16_t error) mutable {
        if (error != 0) {
            then(error);
            return;
        }
        // RNTO's name travels in LocalFileName.
        client_.LocalFileName = to;
        Request(&ftp::TCustomFtpCli::StartRenameTo, std::move(then));
    });
}

// A refused RNTO may mean that the target exists, so the target is deleted and the rename tried
// once more.
void FtpStore::Rename(const std::string& from, const std::string& to, Done done) {
    if (RefusedName(from, done) || RefusedName(to, done)) return;
    RenameOnce(from, to, [this, from, to, done = std::move(done)](std::uint16_t error) mutable {
        // RNFR refused: the file itself is the trouble, and the target stays.
        if (error == 0 || client_.View().CurrentStep != ftp::stepRnto || !client_.ControlConnectionOpen()) {
            done(OutcomeOf(error));
            return;
        }
        // Kept because the delete overwrites the client's reply. If the delete is refused as well,
        // the first refusal is the one that explains the trouble.
        const StoreOutcome refusal = FailureOf(error);
        client_.HostFileName = to;
        Request(&ftp::TCustomFtpCli::StartDelete, [this, from, to, refusal,
                                                   done = std::move(done)](std::uint16_t error) mutable {
            if (error != 0) {
                done(client_.ControlConnectionOpen() ? refusal : FailureOf(error));
                return;
            }
            // The target is gone by now, so the result of this second try is reported as it is,
            // with no third one.
            RenameOnce(from, to, [this, done = std::move(done)](std::uint16_t error) { done(OutcomeOf(error)); });
        });
    });
}

void FtpStore::Delete(const std::string& name, Done done) {
    if (RefusedName(name, done)) return;
    client_.HostFileName = name;
    Request(&ftp::TCustomFtpCli::StartDelete,
            [this, done = std::move(done)](std::uint16_t error) { done(OutcomeOf(error)); });
}

// Takes two commands: OPTS HASH chooses the algorithm, then HASH asks for the file. `to` does not
// reach the server; it only sets how long the answer may take.
void FtpStore::Hash(const std::string& name, const std::string& algorithm, std::int64_t from, std::int64_t to,
                    std::function<void(const StoreOutcome&, const std::optional<RemoteHash>&)> done) {
    if (RefusedName(name, [done](const StoreOutcome& outcome) { done(outcome, std::nullopt); })) return;
    if (from != 0 || UnsendableName(algorithm)) {
        Later([done] {
            done(StoreOutcome::Failure(FailureOrigin::Server, "Only a whole file's hash can be asked"), std::nullopt);
        });
        return;
    }
    // The choice holds for the connection.
    Quote("OPTS HASH " + algorithm, [this, name, algorithm, to, done](std::uint16_t error) {
        // A reply other than 200 is no agreement even when the client reports no error; asking on
        // could bring a hash of another kind. 500 stands in where there is no code.
        if (error == 0 && client_.ReplyCode != 200)
            error = static_cast<std::uint16_t>(client_.ReplyCode > 0 ? client_.ReplyCode : 500);
        if (error != 0) {
            done(FailureOf(error), std::nullopt);
            return;
        }
        // The server reads the whole file before it answers.
        Quote("HASH " + name, [this, algorithm, done](std::uint16_t error) {
            if (error != 0) {
                done(FailureOf(error), std::nullopt);
                return;
            }
            // HashOfReply checks the algorithm's name once more. A reply it cannot use becomes a
            // failure with the server's own words and code.
            const std::optional<RemoteHash> hash = HashOfReply(client_.ReplyLine, algorithm);
            if (!hash) {
                done(StoreOutcome::Failure(FailureOrigin::Server, std::string(ftp::WithoutReplyCode(client_.ReplyLine)),
                                           client_.ReplyCode),
                     std::nullopt);
                return;
            }
            done(StoreOutcome::Success(), hash);
        });
        // Set after the request has started, since the end of OPTS cleared it. 3,000,000,000 bytes
        // allow 150 s on top of the timeout.
        allowedSeconds_ = static_cast<int>(std::max<std::int64_t>(to, 0) / kSecondsPerHashedBytes);
    });
}

// Sends the time as UTC digits, so 0 becomes "19700101000000".
void FtpStore::SetModifyTime(const std::string& name, std::int64_t modifyTimeUtc, Done done) {
    if (RefusedName(name, done)) return;
    const std::string stamp =
        QDateTime::fromSecsSinceEpoch(modifyTimeUtc, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    // Without MFMT in FEAT, SITE UTIME in the form proftpd and pure-ftpd answer.
    const bool mfmt = client_.Features().Has("MFMT");
    // The name comes last, so blanks in it do not shift the stamp. Each command has one code that
    // means done, 213 for MFMT and 200 for SITE UTIME; another reply is reported as a failure
    // although the client saw none.
    Quote((mfmt ? "MFMT " : "SITE UTIME ") + stamp + " " + name, [this, mfmt,
                                                                  done = std::move(done)](std::uint16_t error) {
        if (error == 0 && client_.ReplyCode != (mfmt ? 213 : 200))
            done(StoreOutcome::Failure(FailureOrigin::Server, std::string(ftp::WithoutReplyCode(client_.ReplyLine)), client_.ReplyCode));
        else
            done(OutcomeOf(error));
    });
}

void FtpStore::End(Done done) {
    // Cleared before QUIT is sent, so Connected is false at once.
    loggedIn_ = false;
    Request(&ftp::TCustomFtpCli::StartQuit,
            [this, done = std::move(done)](std::uint16_t error) { done(OutcomeOf(error)); });
}

void FtpStore::Abort() {
    loggedIn_ = false;
    // Marked only when a request is running, and before the abort, so that its callback is told
    // "Cancelled" and not of a broken connection.
    aborted_ = then_ != nullptr;
    client_.AbortNow();
    // A log-in waiting for the user's answer ends too.
    for (Done* waiting : {&afterTrustAnswer_, &afterPlainAnswer_}) {
        if (!*waiting) continue;
        // The exchange empties the member, so a late answer from the user finds nothing to go on
        // with.
        Later([done = std::exchange(*waiting, {})] {
            done(StoreOutcome::Failure(FailureOrigin::Cancelled, "Cancelled"));
        });
    }
}

bool FtpStore::SizeAhead(const std::string& name) {
    // A size in ASCII type is not the file's.
    if (!client_.Features().Has("SIZE") || !client_.Binary() || !typeKnown_) return false;
    return client_.SendAhead("SIZE " + name);
}

// Collects what SizeAhead sent. `answered` without a size means that the server replied but gave
// none, which differs from no reply yet.
RemoteStore::AheadSize FtpStore::TakeSizeAhead() {
    const ftp::TFtpAheadCommand& ahead = client_.Ahead();
    AheadSize size;
    size.answered = ahead.Now() == ftp::TFtpAheadCommand::State::Answered;
    // A refused SIZE (500, 502, 550) says nothing of the copy.
    if (size.answered && ahead.ReplyCode() == 213) size.size = ftp::SizeOfReply(ahead.ReplyLine());
    // Comes last, because `ahead` refers to the client's own record, which this clears.
    client_.ClearAhead();
    return size;
}

}  // namespace transfer
