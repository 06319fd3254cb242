// Saved passwords in the desktop's keyring through QtKeychain.

#include "settings/password_keyring.h"

#include <qt6keychain/keychain.h>

#include <QObject>
#include <QString>

namespace settings {
namespace {

// QtKeychain shows its service name as the entry's label, so the label is the
// service; the profile name, folded, is the key within it.
template <typename Job>
Job* MakeJob(const TKeyringEntry& entry) {
    auto* job = new Job(QString::fromStdString(entry.label));
    job->setKey(QString::fromStdString(entry.profile).toCaseFolded());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    return job;
}

class TDesktopKeyring final : public TPasswordKeyring {
public:
    void Read(const TKeyringEntry& entry, TReadDone done) override {
        auto* job = MakeJob<QKeychain::ReadPasswordJob>(entry);
        Start(job, [done = std::move(done)](QKeychain::Job* finished) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            switch (read->error()) {
                case QKeychain::NoError: done(TKeyringAnswer::kaFound, read->textData().toStdString()); return;
                case QKeychain::EntryNotFound: done(TKeyringAnswer::kaMissing, {}); return;
                default: done(TKeyringAnswer::kaFailed, {});
            }
        });
    }

    void Store(const TKeyringEntry& entry, const std::string& password, TStoreDone done) override {
        auto* job = MakeJob<QKeychain::WritePasswordJob>(entry);
        job->setTextData(QString::fromStdString(password));
        Start(job,
              [done = std::move(done)](QKeychain::Job* finished) { done(finished->error() == QKeychain::NoError); });
    }

    void Remove(const TKeyringEntry& entry) override {
        Start(MakeJob<QKeychain::DeletePasswordJob>(entry), [](QKeychain::Job*) {});
    }

    int Pending() const override { return pending_; }

private:
    // A job runs to its end and deletes itself even when the keyring goes
    // first; its answer is tied to answers_, so it is dropped then.
    template <typename Answer>
    void Start(QKeychain::Job* job, Answer answer) {
        ++pending_;
        QObject::connect(job, &QKeychain::Job::finished, &answers_,
                         [this, answer = std::move(answer)](QKeychain::Job* finished) {
                             --pending_;
                             answer(finished);
                         });
        job->start();
    }

    QObject answers_;
    int pending_ = 0;
};

}  // namespace

std::string KeyringLabel(const std::string& profile, const std::string& user, const std::string& address) {
    return "Dravik: " + profile + " (" + user + "@" + address + ")";
}

std::unique_ptr<TPasswordKeyring> MakeDesktopKeyring() {
    return std::make_unique<TDesktopKeyring>();
}

}  // namespace settings
