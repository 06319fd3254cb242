/*
 * Logs a user in over an SshLink, trying one method at a time. The constructor fetches the
 * server's method list; from then on Next reads stage_, moves it forward and starts an attempt. A
 * refused attempt comes back to Next, while success or a broken link goes through Answered to
 * Finish, which hands over the outcome. The link and the configuration are held by reference and
 * must outlive the login.
 */
#include "ssh/ssh_login.h"

#include "ssh/key_file.h"

#include <libssh2.h>

#include <QFileInfo>

#include <cstdlib>
#include <cstring>

namespace ssh {
namespace {

using transfer::FailureOrigin;
using transfer::StoreOutcome;

// keyboard-interactive: every hidden prompt gets the password, a shown one
// (a user name, a question) nothing.
void AnswerPrompts(const char*, int, const char*, int, int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                   LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract) {
    // The constructor stored the login in the session's abstract pointer, which libssh2 passes on
    // to this callback.
    const auto* login = static_cast<const SshLogin*>(*abstract);
    for (int i = 0; i < count; ++i) {
        const std::string answer = prompts[i].echo ? std::string() : login->Password();
        // libssh2 frees the text with the session's allocator, by default the C one, so it has to
        // come from malloc.
        responses[i].text = static_cast<char*>(std::malloc(answer.size() + 1));
        if (!responses[i].text) {
            // Out of memory, the prompt is answered with nothing, and the length must agree with
            // the null text.
            responses[i].length = 0;
            continue;
        }
        std::memcpy(responses[i].text, answer.c_str(), answer.size() + 1);
        // The length leaves out the terminator: a password of 6 characters takes 7 bytes and is
        // sent as 6.
        responses[i].length = static_cast<unsigned>(answer.size());
    }
}

// Tells answers that rule out one key or method from those that end the login. A key file that
// cannot be used is among the former, since the next key may still work; kTimedOut and socket
// errors are not listed and so end it.
bool Refused(int result) {
    return result == LIBSSH2_ERROR_AUTHENTICATION_FAILED || result == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED ||
           result == LIBSSH2_ERROR_FILE || result == LIBSSH2_ERROR_METHOD_NOT_SUPPORTED ||
           result == LIBSSH2_ERROR_AGENT_PROTOCOL || result == LIBSSH2_ERROR_PUBLICKEY_PROTOCOL;
}

}  // namespace

SshLogin::SshLogin(SshLink& link, const SftpStoreConfig& config, Log log, Done done)
    : link_(link), config_(config), log_(std::move(log)), done_(std::move(done)) {
    if (config_.password) {
        password_ = *config_.password;
        // Kept apart from password_ because an empty configured password counts as known and is
        // not asked for.
        passwordKnown_ = true;
    }
    *libssh2_session_abstract(link_.Session()) = this;
    ListMethods();
}

SshLogin::~SshLogin() {
    // The running call captures this login and may use agent_, so it is stopped before the agent
    // is freed.
    link_.Stop();
    *libssh2_session_abstract(link_.Session()) = nullptr;
    if (agent_) {
        libssh2_agent_disconnect(agent_);
        libssh2_agent_free(agent_);
    }
}

std::string SshLogin::Server() const {
    return config_.user + "@" + config_.host + ":" + std::to_string(config_.port);
}

void SshLogin::ListMethods() {
    link_.Repeat(
        [this] {
            const char* list = libssh2_userauth_list(link_.Session(), config_.user.c_str(),
                                                     static_cast<unsigned>(config_.user.size()));
            if (list) methods_ = list;
            // libssh2 gets the list by asking for a log-in with no method. If the server grants
            // that, there is no list but the session is authenticated, which is success; otherwise
            // the error number tells EAGAIN, which repeats the call, from a real failure.
            if (list || libssh2_userauth_authenticated(link_.Session())) return 0;
            return libssh2_session_last_errno(link_.Session());
        },
        [this](int result) {
            if (result != 0) {
                // Without a list there is nothing to try, so a failure here ends the login.
                Answered(result, "");
                return;
            }
            if (libssh2_userauth_authenticated(link_.Session())) {
                log_("! Logged in as " + config_.user + " without authentication (the server asked for none)");
                Finish(StoreOutcome::Success());
                return;
            }
            log_("! The server offers: " + methods_);
            Next();
        });
}

// Compares whole names between commas, so a name that is part of a longer one does not match. With
// "publickey,password" and "password" wanted, the first pass compares characters 0 to 8, the comma
// at 9 moves start to 10, and the second pass matches.
bool SshLogin::Offered(const char* method) const {
    const std::string wanted(method);
    std::size_t start = 0;
    while (start <= methods_.size()) {
        const std::size_t comma = methods_.find(',', start);
        const std::size_t end = comma == std::string::npos ? methods_.size() : comma;
        if (methods_.compare(start, end - start, wanted) == 0) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

// stage_ is the case the next call enters, so it is advanced before an attempt starts. KeyFiles is
// the exception: it stays until keyFile_ has passed the last file. Methods not offered fall
// through within the same call: if the server lists just "password", the first call runs down to
// TryPassword with stage_ at Password, and a refusal then ends in the failure below.
void SshLogin::Next() {
    switch (stage_) {
        case Stage::Agent:
            stage_ = Stage::KeyFiles;
            if (Offered("publickey") && !config_.agentSocket.empty()) return TryAgent();
            [[fallthrough]];
        case Stage::KeyFiles:
            if (Offered("publickey") && keyFile_ < config_.identityFiles.size()) return TryKeyFile();
            stage_ = Stage::KeyboardInteractive;
            if (Offered("keyboard-interactive")) return WithPassword([this] { TryKeyboardInteractive(); });
            [[fallthrough]];
        case Stage::KeyboardInteractive:
            stage_ = Stage::Password;
            if (Offered("password")) return WithPassword([this] { TryPassword(); });
            [[fallthrough]];
        case Stage::Password:
        case Stage::Exhausted:
            stage_ = Stage::Exhausted;
            Finish(StoreOutcome::Failure(FailureOrigin::Server, "The server accepted none of the ways to log in as " +
                                                                    config_.user + " (it offers " + methods_ + ")"));
    }
}

void SshLogin::TryAgent() {
    agent_ = libssh2_agent_init(link_.Session());
    if (!agent_) return Next();
    libssh2_agent_set_identity_path(agent_, config_.agentSocket.c_str());
    // The agent is a local socket: connecting and listing do not wait on the server.
    if (libssh2_agent_connect(agent_) != 0 || libssh2_agent_list_identities(agent_) != 0) {
        log_("! The SSH agent at " + config_.agentSocket + " does not answer");
        return Next();
    }
    TryAgentIdentity();
}

void SshLogin::TryAgentIdentity() {
    // identity_ is the cursor: null asks for the agent's first key, a key for the one after it.
    // The end of the list and an error both lead on to the key files, as stage_ is already
    // KeyFiles.
    if (libssh2_agent_get_identity(agent_, &identity_, identity_) != 0) return Next();
    const std::string comment = identity_->comment ? identity_->comment : "";
    link_.Repeat([this] { return libssh2_agent_userauth(agent_, config_.user.c_str(), identity_); },
                 [this, comment](int result) {
                     if (result == 0 || !Refused(result)) return Answered(result, "the SSH agent's key " + comment);
                     // Refused, so the agent's next key is tried without going through Next.
                     TryAgentIdentity();
                 });
}

void SshLogin::TryKeyFile() {
    // The index moves on before anything can fail, so each Next from here reaches the following
    // file and never this one again.
    const std::string path = config_.identityFiles[keyFile_++];
    if (!QFileInfo::exists(QString::fromStdString(path))) return Next();
    if (!KeyFileHasPassphrase(path)) return TryKeyFileWith(path, "");
    if (!config_.askSecret) {
        log_("! " + path + " needs its passphrase, and none can be asked for");
        return Next();
    }
    const std::weak_ptr<char> alive = life_;
    // No call runs on the link while the user is asked, so its time-out does not run either. The
    // answer may come after the login is gone, which `alive` detects.
    config_.askSecret({SecretQuestion::Kind::Passphrase, Server(), path},
                      [this, alive, path](std::optional<std::string> passphrase) {
                          if (alive.expired()) return;
                          if (!passphrase) return Next();
                          TryKeyFileWith(path, *passphrase);
                      });
}

void SshLogin::TryKeyFileWith(const std::string& path, const std::string& passphrase) {
    link_.Repeat(
        [this, path, passphrase] {
            // The null stands for the public key file; libssh2 then derives the public key from
            // the private one.
            return libssh2_userauth_publickey_fromfile_ex(link_.Session(), config_.user.c_str(),
                                                          static_cast<unsigned>(config_.user.size()), nullptr,
                                                          path.c_str(), passphrase.c_str());
        },
        [this, path](int result) {
            if (result == LIBSSH2_ERROR_FILE) log_("! The key " + path + " cannot be used: " + link_.LastErrorText());
            if (result == 0 || !Refused(result)) return Answered(result, "the key " + path);
            Next();
        });
}

// Runs `then` at once when the password is known, else after the user gave it. The answer is kept,
// so a password asked for keyboard-interactive serves the password method too.
void SshLogin::WithPassword(std::function<void()> then) {
    if (passwordKnown_) return then();
    if (!config_.askSecret) return Next();
    const std::weak_ptr<char> alive = life_;
    config_.askSecret({SecretQuestion::Kind::Password, Server(), {}},
                      [this, alive, then](std::optional<std::string> password) {
                          if (alive.expired()) return;
                          if (!password) {
                              // Without this, a user who declined at keyboard-interactive would be
                              // asked again at once for the password method.
                              stage_ = Stage::Password;  // no password: neither method can go on
                              return Next();
                          }
                          password_ = *password;
                          passwordKnown_ = true;
                          then();
                      });
}

void SshLogin::TryKeyboardInteractive() {
    link_.Repeat(
        [this] {
            // AnswerPrompts runs inside this call and cannot wait for the user, so the password
            // must be known by now.
            return libssh2_userauth_keyboard_interactive_ex(link_.Session(), config_.user.c_str(),
                                                            static_cast<unsigned>(config_.user.size()), &AnswerPrompts);
        },
        [this](int result) {
            if (result == 0 || !Refused(result)) return Answered(result, "keyboard-interactive");
            Next();
        });
}

void SshLogin::TryPassword() {
    link_.Repeat(
        [this] {
            // After EAGAIN the call is repeated with the same arguments; password_ is a member and
            // stays in place meanwhile.
            return libssh2_userauth_password_ex(link_.Session(), config_.user.c_str(),
                                                static_cast<unsigned>(config_.user.size()), password_.c_str(),
                                                static_cast<unsigned>(password_.size()), nullptr);
        },
        [this](int result) {
            if (result == 0 || !Refused(result)) return Answered(result, "a password");
            Next();
        });
}

// Reached with success or with an error that Refused does not list; refusals go to Next instead.
// `method` is used for the success line alone.
void SshLogin::Answered(int result, const std::string& method) {
    if (result == 0) {
        log_("! Logged in as " + config_.user + " with " + method);
        return Finish(StoreOutcome::Success());
    }
    StoreOutcome outcome = StoreOutcome::Failure(
        FailureOrigin::Connection, result == SshLink::kTimedOut
                                       ? "The server did not answer in time"
                                       : "The connection broke while logging in: " + link_.LastErrorText());
    // kTimedOut is the link's own code, for which libssh2 has no text, so the outcome carries it
    // as a flag.
    outcome.timedOut = result == SshLink::kTimedOut;
    Finish(outcome);
}

void SshLogin::Finish(const StoreOutcome& outcome) {
    // Moved to a local because the callback may destroy this login, and the function must outlive
    // its own call. No member is touched afterwards.
    Done done = std::move(done_);
    if (done) done(outcome);
}

}  // namespace ssh
