/*
 * Carries out file operations as SFTP requests on a session that other stores may share, and
 * expects one operation at a time. Begin puts the operation's callback in running_ and starts the
 * silence timer, Ask sends a request and passes its reply to the next step, and Take or Finish
 * gives the callback out once. Connect must come first: Joined sets the session, directory_ and
 * features_ the operations build on. A break, a time-out, Abort and End lead to Retire, whose new
 * epoch_ makes replies still on their way go unheard.
 */
#include "ssh/sftp_store.h"

#include "ssh/sftp_failure.h"

#include <libssh2.h>

#include <sys/stat.h>

namespace ssh {
namespace {

using transfer::FailureOrigin;
using transfer::StoreOutcome;

bool SendableName(const std::string& name) {
    // The explicit length of 3 keeps the NUL in the set; made from the bare literal, the string
    // would end before it and a name holding a NUL would pass.
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// check-file's names of the run's hash algorithms, best first.
struct HashName {
    const char* run;
    const char* sftp;
};
constexpr HashName kHashNames[] = {{"SHA-256", "sha256"}, {"SHA-1", "sha1"}};

// The match is exact: "SHA-256" gives "sha256", while "sha-256" gives null, which Hash turns into
// a refusal.
const char* SftpHashName(const std::string& runName) {
    for (const HashName& name : kHashNames)
        if (runName == name.run) return name.sftp;
    return nullptr;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Read as unsigned, so that the shift stays within 0 to 15: the byte 0xA7 gives digits 10 and
    // 7, "a7". As a signed char it would be negative and index before the table.
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

bool IsOk(const sftp::Reply& reply) {
    return reply.type == sftp::Type::Status && reply.status == sftp::Status::Ok;
}

}  // namespace

SftpStore::SftpStore(SftpStoreConfig config) : SftpStore(std::make_shared<SftpSessionSource>(std::move(config))) {}

SftpStore::SftpStore(std::shared_ptr<SftpSessionSource> source) : source_(std::move(source)) {
    silence_.setSingleShot(true);
    QObject::connect(&silence_, &QTimer::timeout, &context_, [this] { Silent(); });
}

// running_ is dropped first, so that nothing below can call it. The put goes while session_ still
// keeps its channel alive, because it may have a handle to close there. Leave is needed because
// the session holds a callback with a bare pointer to this store.
SftpStore::~SftpStore() {
    running_ = nullptr;
    source_->Forget(this);
    retired_.Bury();
    put_.reset();
    if (session_) session_->Leave(this);
    session_.reset();
}

std::function<std::unique_ptr<transfer::RemoteStore>()> SftpStore::Siblings(SftpStoreConfig config) {
    // The source is made once, when Siblings is called, and kept by the returned function: all
    // stores made by that function share it, while a second call to Siblings starts a separate
    // one.
    return [source = std::make_shared<SftpSessionSource>(std::move(config))] {
        return std::make_unique<SftpStore>(source);
    };
}

std::string SftpStore::Security() const {
    return session_ ? session_->Connection().security : std::string();
}

void SftpStore::Log(const std::string& line) {
    if (OnLog) OnLog(line);
}

// With directory_ "/home/u", "a.txt" becomes "/home/u/a.txt", "/tmp/x" stays as it is and an empty
// name gives the directory itself. The root is a case of its own, so that "a.txt" there becomes
// "/a.txt" and not "//a.txt".
std::string SftpStore::PathOf(const std::string& name) const {
    if (name.empty()) return directory_;
    if (name.front() == '/') return name;
    return directory_ == "/" ? "/" + name : directory_ + "/" + name;
}

void SftpStore::Later(Done done, const StoreOutcome& outcome) {
    // Posted, so the caller is not called back from inside its own call; the answer is dropped if
    // context_ is destroyed first.
    QTimer::singleShot(0, &context_, [done = std::move(done), outcome] { done(outcome); });
}

// On false the failure is already posted and the caller must only return. On true the callback
// sits in running_ with the timer going, and every path of the operation must end in Finish or
// Take.
bool SftpStore::Begin(Done fail, std::initializer_list<const std::string*> names) {
    for (const std::string* name : names) {
        if (!SendableName(*name)) {
            Later(std::move(fail),
                  StoreOutcome::Failure(FailureOrigin::Server, "A name with a line break or NUL cannot be sent"));
            return false;
        }
    }
    if (!session_) {
        Later(std::move(fail), StoreOutcome::Failure(FailureOrigin::Connection, "Not connected"));
        return false;
    }
    running_ = std::move(fail);
    Watch();
    return true;
}

SftpStore::Done SftpStore::Take() {
    silence_.stop();
    Done running = std::move(running_);
    // A moved-from std::function need not be empty, and Finish and Abort take an empty running_ to
    // mean that nothing runs. Clearing it before the callback is called also lets that callback
    // start the next operation.
    running_ = nullptr;
    return running;
}

void SftpStore::Watch() {
    silence_.start(source_->Config().timeoutMs);
}

// The server answered nobody on the session for the whole time-out: it is
// gone for every store on it.
void SftpStore::Silent() {
    const auto timeout = std::chrono::milliseconds(source_->Config().timeoutMs);
    if (session_) {
        const auto quiet = std::chrono::steady_clock::now() - session_->Channel().LastReply();
        if (quiet < timeout) {
            // Waits out the rest only: with a time-out of 30000 ms and the last reply 12000 ms
            // ago, the timer starts again with 18001 ms. The extra millisecond makes up for the
            // fraction the cast cuts off, so it does not fire just short of the limit.
            silence_.start(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout - quiet).count() + 1));
            return;
        }
    }
    StoreOutcome outcome = StoreOutcome::Failure(FailureOrigin::Connection, "The server did not answer in time");
    outcome.timedOut = true;
    if (!session_) return Broken(outcome);
    // This store is a member too, so Break comes back to it through the callback given in Joined,
    // and Broken answers the running operation.
    session_->Break(outcome);
}

void SftpStore::Ask(const std::function<void(sftp::RequestWriter&, std::uint32_t)>& write, OnReply onReply) {
    // epoch_ is captured at sending: a request sent in epoch 5 finds 6 after a Retire, and its
    // reply goes nowhere. The life check must stay first, since epoch_ itself is read from the
    // store.
    session_->Channel().Request(write, [this, alive = std::weak_ptr<char>(life_), epoch = epoch_,
                                        onReply = std::move(onReply)](const sftp::Reply& reply) {
        if (alive.expired() || epoch != epoch_) return;  // a reply that came after Abort
        Watch();
        onReply(reply);
    });
    session_->Link().Kick();
}

void SftpStore::Finish(const StoreOutcome& outcome) {
    if (Done done = Take()) done(outcome);
}

// Lets go of the put and the session but leaves running_ alone, so a caller with an operation
// under way must still answer it. Both objects are retired, not destroyed, because this can run
// inside their own callbacks.
void SftpStore::Retire() {
    ++epoch_;
    retired_.Add(std::move(put_));
    if (!session_) return;
    session_->Leave(this);
    retired_.Add(std::move(session_));
}

void SftpStore::Broken(StoreOutcome outcome) {
    // Has to be read before Retire moves put_ away. The outcome is this store's own copy, so the
    // siblings are not told of its bytes.
    outcome.bytesStored = put_ && put_->MayHaveStored();
    Retire();
    Finish(outcome);
}

void SftpStore::Connect(const transfer::LoginQuestions& questions, Done done) {
    Retire();
    source_->Forget(this);
    // A copy, so that Abort has a callback to answer while the connect runs; Joined clears it and
    // calls the one it was handed.
    running_ = done;
    const unsigned attempt = ++connectAttempt_;
    source_->Get(
        this, questions, [this](const std::string& line) { Log(line); },
        [this, attempt, done](const StoreOutcome& outcome, std::shared_ptr<SftpSession> session) {
            // Connect and Abort both raise connectAttempt_, so only the newest attempt can still
            // join.
            if (attempt != connectAttempt_) return;  // aborted
            Joined(outcome, std::move(session), done);
        });
}

void SftpStore::Joined(const StoreOutcome& outcome, std::shared_ptr<SftpSession> session, Done done) {
    // Cleared before done is called, on failure as well, so that done may connect again at once.
    running_ = nullptr;
    if (!outcome.Succeeded()) return done(outcome);
    session_ = std::move(session);
    ++epoch_;
    session_->Join(this, [this](const StoreOutcome& broken) { Broken(broken); });
    const SftpConnection& connection = session_->Connection();
    directory_ = connection.home;
    features_ = {};
    features_.resume = true;
    features_.size = true;
    features_.modifyTime = true;
    features_.setModifyTime = true;
    features_.atomicRename = connection.version.Offers("posix-rename@openssh.com");
    features_.asciiMode = false;
    // The offer does not say which algorithms the server knows, so both are listed; Hash learns
    // from the reply which one was used.
    if (connection.version.Offers("check-file") || connection.version.Offers("check-file-name"))
        for (const HashName& name : kHashNames) features_.hashes.push_back(name.run);
    done(StoreOutcome::Success());
}

void SftpStore::ChangeDirectory(const std::string& path, Done done) {
    if (!Begin(done, {&path})) return;
    // The server resolves the path first, then Stat shows whether a folder is there. From
    // "/home/u", "../web" goes out as "/home/u/../web" and may come back as "/home/web".
    // directory_ changes only after both steps, so a failure leaves the old one in force.
    const std::string target = PathOf(path);
    Ask([target](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Realpath, id, target); },
        [this, target](const sftp::Reply& resolved) {
            if (resolved.type != sftp::Type::Name) return Finish(ServerFailure(resolved, "No folder " + target));
            const std::string absolute = resolved.name;
            Ask([absolute](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Stat, id, absolute); },
                [this, absolute](const sftp::Reply& reply) {
                    Done done = Take();
                    if (reply.type != sftp::Type::Attrs) return done(ServerFailure(reply, "No folder " + absolute));
                    // A reply without permissions counts as no folder, since its type cannot be
                    // told.
                    if (!S_ISDIR(reply.attributes.permissions.value_or(0)))
                        return done(StoreOutcome::Failure(FailureOrigin::Server, absolute + " is not a folder"));
                    directory_ = absolute;
                    done(StoreOutcome::Success());
                });
        });
}

void SftpStore::MakeDirectory(const std::string& name, Done done) {
    if (!Begin(done, {&name})) return;
    const std::string path = PathOf(name);
    Ask([path](sftp::RequestWriter& w, std::uint32_t id) { w.Mkdir(id, path); },
        [this, path](const sftp::Reply& made) {
            if (IsOk(made)) return Finish(StoreOutcome::Success());
            // SFTP version 3 has no "it exists" status: a folder already there is used as it is.
            Ask([path](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Stat, id, path); },
                [this, path, made](const sftp::Reply& reply) {
                    const bool folder =
                        reply.type == sftp::Type::Attrs && S_ISDIR(reply.attributes.permissions.value_or(0));
                    // On failure the answer to Mkdir is reported, not that of the Stat, as it
                    // holds the reason the folder was not made.
                    Finish(folder ? StoreOutcome::Success() : ServerFailure(made, "Cannot make the folder " + path));
                });
        });
}

void SftpStore::Stat(const std::string& name,
                     std::function<void(const StoreOutcome&, const std::optional<transfer::RemoteFileInfo>&)> done) {
    // Wrapped to fit running_, so that a break, a time-out or Abort reaches the caller too, with
    // no file info.
    if (!Begin([done](const StoreOutcome& o) { done(o, std::nullopt); }, {&name})) return;
    const std::string path = PathOf(name);
    Ask([path](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Stat, id, path); },
        [this, path, done](const sftp::Reply& reply) {
            // The callback taken is only tested: it passes on nothing but an outcome, so the
            // answer goes through done, which can carry the file info.
            if (!Take()) return;
            // A missing file is an answer, not a failure: success without info. Other statuses,
            // such as a denied permission, are reported as failures.
            if (reply.type == sftp::Type::Status && reply.status == sftp::Status::NoSuchFile)
                return done(StoreOutcome::Success(), std::nullopt);
            if (reply.type != sftp::Type::Attrs)
                return done(ServerFailure(reply, "Cannot look at " + path), std::nullopt);
            transfer::RemoteFileInfo info;
            if (reply.attributes.size) info.size = static_cast<std::int64_t>(*reply.attributes.size);
            if (reply.attributes.modifyTime) info.modifyTimeUtc = *reply.attributes.modifyTime;
            info.directory = S_ISDIR(reply.attributes.permissions.value_or(0));
            done(StoreOutcome::Success(), info);
        });
}

void SftpStore::Put(const transfer::PutRequest& request, Done done) {
    if (!Begin(done, {&request.remoteName})) return;
    if (request.ascii) {
        // Begin has already stored the callback and started the timer, so it is taken back here;
        // otherwise the store would seem busy and time out later.
        return Later(Take(),
                     StoreOutcome::Failure(FailureOrigin::Server, "SFTP has no ASCII mode: files go as they are"));
    }
    transfer::PutRequest watched = request;
    const std::uint64_t epoch = epoch_;
    // The put sends its requests itself and not through Ask, so its progress is what restarts the
    // silence timer.
    watched.progress = [this, epoch, progress = request.progress](std::int64_t sent) {
        if (epoch != epoch_) return;  // aborted
        Watch();
        if (progress) progress(sent);
    };
    SshLink& link = session_->Link();
    put_ = std::make_unique<SftpPut>(
        session_->Channel(), [&link] { link.Kick(); }, watched, PathOf(request.remoteName),
        session_->Connection().chunkSize,
        [this, epoch](const StoreOutcome& outcome) {
            if (epoch != epoch_) return;
            // The put is calling from within, so it is retired and not destroyed here; doing so
            // before Finish leaves put_ free for a callback that starts the next file.
            retired_.Add(std::move(put_));
            Finish(outcome);
        });
    // A refusal comes back from Start directly and the put's own callback stays silent, so
    // running_ is answered here, posted like the other early failures.
    if (const auto refused = put_->Start()) {
        put_.reset();
        Later(Take(), *refused);
    }
}

void SftpStore::PlainRename(const std::string& from, const std::string& to,
                            std::function<void(const sftp::Reply&)> then) {
    Ask([from, to](sftp::RequestWriter& w, std::uint32_t id) { w.Rename(id, from, to); }, std::move(then));
}

void SftpStore::Rename(const std::string& from, const std::string& to, Done done) {
    if (!Begin(done, {&from, &to})) return;
    const std::string source = PathOf(from);
    const std::string target = PathOf(to);
    // The extension replaces a file already under the target in one step, so its refusal is final.
    // The plain rename below may first need the target removed.
    if (features_.atomicRename) {
        return Ask(
            [source, target](sftp::RequestWriter& w, std::uint32_t id) {
                w.Extended(id, "posix-rename@openssh.com", {source, target});
            },
            [this, source, target](const sftp::Reply& reply) {
                Finish(IsOk(reply) ? StoreOutcome::Success()
                                   : ServerFailure(reply, "Cannot rename " + source + " to " + target));
            });
    }
    PlainRename(source, target, [this, source, target](const sftp::Reply& refused) {
        if (IsOk(refused)) return Finish(StoreOutcome::Success());
        RenameAfterRemoving(source, target, refused);
    });
}

// SFTP version 3's rename never replaces: the file under the name goes first,
// then the rename is asked again; never when the source itself is missing.
void SftpStore::RenameAfterRemoving(const std::string& source, const std::string& target, const sftp::Reply& refused) {
    // Built once and carried through the steps below, so that the caller learns why the rename
    // itself was refused.
    const StoreOutcome refusal = ServerFailure(refused, "Cannot rename " + source + " to " + target);
    // Lstat looks at the name itself: a symbolic link whose target is missing still counts as a
    // source, since a rename moves the link.
    Ask([source](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Lstat, id, source); },
        [this, source, target, refusal](const sftp::Reply& found) {
            if (found.type != sftp::Type::Attrs) return Finish(refusal);
            Ask([target](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Remove, id, target); },
                [this, source, target, refusal](const sftp::Reply& removed) {
                    // Nothing under the name: the rename was refused for another reason.
                    if (removed.type == sftp::Type::Status && removed.status == sftp::Status::NoSuchFile)
                        return Finish(refusal);
                    if (!IsOk(removed)) return Finish(ServerFailure(removed, "Cannot replace " + target));
                    Log("! " + target + " was there: removed it to put " + source + " in its place");
                    PlainRename(source, target, [this, refusal](const sftp::Reply& reply) {
                        Finish(IsOk(reply) ? StoreOutcome::Success() : refusal);
                    });
                });
        });
}

void SftpStore::Delete(const std::string& name, Done done) {
    if (!Begin(done, {&name})) return;
    const std::string path = PathOf(name);
    Ask([path](sftp::RequestWriter& w, std::uint32_t id) { w.PathRequest(sftp::Type::Remove, id, path); },
        [this, path](const sftp::Reply& reply) {
            // A file that is not there makes this a failure, unlike in Stat.
            Finish(IsOk(reply) ? StoreOutcome::Success() : ServerFailure(reply, "Cannot delete " + path));
        });
}

void SftpStore::Hash(const std::string& name, const std::string& algorithm, std::int64_t from, std::int64_t to,
                     std::function<void(const StoreOutcome&, const std::optional<transfer::RemoteHash>&)> done) {
    const auto fail = [done](const StoreOutcome& o) { done(o, std::nullopt); };
    if (!Begin(fail, {&name})) return;
    const char* sftpName = SftpHashName(algorithm);
    // Refused before anything is sent; Begin has stored the callback by now, so it is taken back
    // for the answer.
    if (features_.hashes.empty() || !sftpName)
        return Later(Take(), StoreOutcome::Failure(FailureOrigin::Server, "The server offers no " + algorithm));
    const std::string path = PathOf(name);
    // The range runs from `from` up to but not including `to`: 100 to 400 gives 300 bytes. An
    // empty or reversed range gives 0 instead of wrapping to a huge unsigned number.
    const std::uint64_t length = to > from ? static_cast<std::uint64_t>(to - from) : 0;
    Ask([=](sftp::RequestWriter& w,
            std::uint32_t id) { w.CheckFileName(id, path, sftpName, static_cast<std::uint64_t>(from), length); },
        [this, path, algorithm, sftpName, from, to, done](const sftp::Reply& reply) {
            if (!Take()) return;
            // Parsed before the type is known; the result is used only if the reply is an
            // ExtendedReply as well.
            const auto answer = sftp::ParseCheckFileReply(reply.extended);
            if (reply.type != sftp::Type::ExtendedReply || !answer)
                return done(ServerFailure(reply, "The server did not hash " + path), std::nullopt);
            // Another algorithm than asked for checks nothing that was asked.
            if (answer->algorithm != sftpName)
                return done(StoreOutcome::Failure(FailureOrigin::Server, "The server hashed " + path + " with " +
                                                                             answer->algorithm + ", not " + algorithm),
                            std::nullopt);
            // The hash goes back under the caller's own name for the algorithm and with the range
            // as asked, so that it can be matched to the request.
            done(StoreOutcome::Success(), transfer::RemoteHash{algorithm, from, to, Hex(answer->hash)});
        });
}

void SftpStore::SetModifyTime(const std::string& name, std::int64_t modifyTimeUtc, Done done) {
    if (!Begin(done, {&name})) return;
    const std::string path = PathOf(name);
    sftp::Attributes times;
    times.modifyTime = static_cast<std::uint32_t>(modifyTimeUtc);
    // SFTP version 3 sends both times under one flag, so the modify time cannot go alone; the
    // access time gets the same value.
    times.accessTime = times.modifyTime;
    Ask([path, times](sftp::RequestWriter& w, std::uint32_t id) { w.Setstat(id, path, times); },
        [this, path](const sftp::Reply& reply) {
            Finish(IsOk(reply) ? StoreOutcome::Success() : ServerFailure(reply, "Cannot set the time of " + path));
        });
}

void SftpStore::End(Done done) {
    if (!Begin(done, {})) return;
    // Siblings still send on the session: it is theirs.
    if (session_->Members() > 1) {
        // Retire leaves running_ in place, so Take still finds the callback afterwards.
        Retire();
        return Later(Take(), StoreOutcome::Success());
    }
    // The timer started in Begin keeps running: if the server stays silent during the log-out,
    // Silent breaks the session and End fails with the time-out.
    session_->LogOut([this, alive = std::weak_ptr<char>(life_)] {
        if (alive.expired()) return;
        Log("! Logged out");
        Retire();
        Finish(StoreOutcome::Success());
    });
}

void SftpStore::Abort() {
    // Both counters move on, epoch_ within Retire, before the callback is taken, so neither a late
    // session nor a late reply can answer it as well. With nothing running no callback is made,
    // but the session is left all the same and a new Connect is needed.
    ++connectAttempt_;
    source_->Forget(this);
    Retire();
    if (Done running = Take()) Later(std::move(running), StoreOutcome::Failure(FailureOrigin::Cancelled, "Cancelled"));
}

}  // namespace ssh
