/*
 * Queues requests for a session and answers them in batches. Get only queues and posts Serve;
 * Serve hands out the open session or starts the single connect. Connected notes the new session
 * and passes the outcome to Deliver, which empties the queue in order and posts Serve again for
 * whoever is left.
 */
#include "ssh/sftp_session_source.h"

#include <QTimer>

#include <algorithm>

namespace ssh {

using transfer::StoreOutcome;

SftpSessionSource::SftpSessionSource(SftpStoreConfig config) : config_(std::move(config)) {}

SftpSessionSource::~SftpSessionSource() {
    waiting_.clear();
    connect_.reset();
}

void SftpSessionSource::Get(Asker asker, const transfer::LoginQuestions& questions, Log log, Done done) {
    waiting_.push_back({asker, questions, std::move(log), std::move(done), ++tickets_});
    QTimer::singleShot(0, &context_, [this] { Serve(); });
}

void SftpSessionSource::Forget(Asker asker) {
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.asker == asker; }),
                   waiting_.end());
    if (waiting_.empty()) retired_.Add(std::move(connect_));
}

void SftpSessionSource::Serve() {
    // Askers who come while a connect runs just stay queued: Connected answers them too.
    if (connect_ || waiting_.empty()) return;
    if (const std::shared_ptr<SftpSession> session = session_.lock(); session && session->Open()) {
        for (const Waiting& waiting : waiting_) waiting.log("! Joined the open SSH session: no new log-in");
        return Deliver(StoreOutcome::Success(), session);
    }
    connect_ = std::make_unique<SftpConnect>(
        config_, waiting_.front().questions, acceptedFingerprint_,
        [this](const std::string& line) {
            if (!waiting_.empty()) waiting_.front().log(line);
        },
        [this](const StoreOutcome& outcome, std::unique_ptr<SftpConnection> connection) {
            Connected(outcome, std::move(connection));
        });
}

void SftpSessionSource::Connected(const StoreOutcome& outcome, std::unique_ptr<SftpConnection> connection) {
    // This runs inside the connect's own callback, so the object is retired, not destroyed here;
    // the emptied connect_ lets Serve start another.
    retired_.Add(std::move(connect_));
    std::shared_ptr<SftpSession> session;
    if (outcome.Succeeded()) {
        session = std::make_shared<SftpSession>(std::move(connection));
        // Held weakly, so the source does not keep a session alive that its stores have let go.
        session_ = session;
    }
    Deliver(outcome, session);
}

// One at a time, so that a Done may forget others; one who asks again meanwhile waits for the next.
void SftpSessionSource::Deliver(const StoreOutcome& outcome, const std::shared_ptr<SftpSession>& session) {
    const std::weak_ptr<char> alive = life_;
    // With tickets 1 to 3 waiting, last is 3; a Done that calls Get again receives ticket 4, which
    // ends the loop and is left to the next Serve.
    const std::uint64_t last = tickets_;
    while (!waiting_.empty() && waiting_.front().ticket <= last) {
        const Waiting waiting = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waiting.done(outcome, session);
        if (alive.expired()) return;
        if (session && !session->Open()) break;  // the others connect anew
    }
    if (!waiting_.empty()) QTimer::singleShot(0, &context_, [this] { Serve(); });
}

}  // namespace ssh
