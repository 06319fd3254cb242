// Stores that share one SSH session (SftpStore siblings) against the tests'
// sshd: one log-in, a folder each, puts side by side, and one sibling's abort
// or end leaving the others' transfers alone.
#include "tests/ssh/store_session.h"

#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace ssh {
namespace {

using testsupport::SshServer;
using transfer::FailureOrigin;
using transfer::StoreOutcome;

// The seed alone decides the bytes, so seeds 0, 1 and 2 give three different contents, each the
// same on every run.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Each test gets its own sshd and three stores on one source, already connected when its body
// starts.
class SftpSiblings : public testing::Test {
protected:
    void SetUp() override {
        server = testsupport::StartSshd();
        SftpStoreConfig config = ConfigFor(*server);
        config.password = SshServer::Password();
        // The fingerprint is captured by value, so the callback needs nothing from the server
        // object later.
        config.trustedHostKey = [fingerprint = server->HostKeyFingerprint()](const std::string&) {
            return fingerprint;
        };
        source = std::make_shared<SftpSessionSource>(config);
        for (int i = 0; i < 3; ++i) stores.push_back(std::make_unique<StoreSession>(source));
        // Asked at once: the first connect is every store's.
        std::vector<std::optional<StoreOutcome>> connected(stores.size());
        // The vector has its full size before the first callback can write to it, so each index
        // stays valid.
        for (std::size_t i = 0; i < stores.size(); ++i)
            stores[i]->store.Connect(stores[i]->questions,
                                     [&connected, i](const StoreOutcome& o) { connected[i] = o; });
        // This waits for an answer of either kind; success is checked below, where a failure can
        // show its text. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(
            TurnUntil([&] { return std::all_of(connected.begin(), connected.end(), [](auto& o) { return o; }); }));
        for (const auto& outcome : connected) ASSERT_TRUE(outcome->Succeeded()) << outcome->text << server->Log();
    }

    std::string LocalFile(const std::string& name, const std::string& bytes) {
        return WriteLocalFile(local, name, bytes);
    }
    // Runs one store operation to its end: Wait makes the Done, `start` hands it to the operation,
    // and the event loop turns until it is called.
    StoreOutcome Do(StoreSession& session, const std::function<void(SftpStore&, transfer::RemoteStore::Done)>& start) {
        return session.Wait([&](transfer::RemoteStore::Done done) { start(session.store, done); });
    }

    // Members are destroyed in reverse order, so the stores and the source pointer go while the
    // server still exists.
    std::unique_ptr<SshServer> server;
    std::shared_ptr<SftpSessionSource> source;
    std::vector<std::unique_ptr<StoreSession>> stores;
    QTemporaryDir local;
};

TEST_F(SftpSiblings, ShareOneLogInEachInAFolderOfItsOwnAndOutliveAnAbortedSibling) {
    EXPECT_EQ(server->AcceptedLogIns(), 1) << server->Log();
    for (const char* folder : {"one", "two"}) {
        StoreSession& session = *stores[folder[0] == 'o' ? 0 : 1];
        EXPECT_TRUE(Do(session, [&](SftpStore& s, auto done) { s.MakeDirectory(folder, done); }).Succeeded());
        EXPECT_TRUE(Do(session, [&](SftpStore& s, auto done) { s.ChangeDirectory(folder, done); }).Succeeded());
    }
    EXPECT_EQ(stores[0]->store.CurrentDirectory(), server->PathOf("one"));
    EXPECT_EQ(stores[1]->store.CurrentDirectory(), server->PathOf("two"));
    // The third store changed no directory: its siblings' moves must not show here.
    EXPECT_EQ(stores[2]->store.CurrentDirectory(), server->Root());

    // Three puts side by side; the third is aborted at its first acknowledged
    // bytes, while the others still send.
    std::vector<std::string> bytes;
    std::vector<std::optional<StoreOutcome>> outcomes(3);
    // Empty if the third put never reported progress, false if another put had already ended; both
    // fail the check below.
    std::optional<bool> othersSending;  // when the third was aborted
    for (std::size_t i = 0; i < 3; ++i) {
        bytes.push_back(RandomBytes(6 << 20, static_cast<unsigned>(i)));
        transfer::PutRequest request;
        request.localPath = LocalFile("f" + std::to_string(i), bytes.back());
        // One name for all three: it is taken relative to each store's directory, giving one/f.bin
        // and two/f.bin.
        request.remoteName = "f.bin";
        if (i == 2)
            request.progress = [&](std::int64_t) {
                // Progress can be reported again; only the first report samples the others and
                // aborts.
                if (othersSending) return;
                othersSending = !outcomes[0] && !outcomes[1];
                stores[2]->store.Abort();
            };
        stores[i]->store.Put(request, [&outcomes, i](const StoreOutcome& o) { outcomes[i] = o; });
    }
    ASSERT_TRUE(TurnUntil([&] { return outcomes[0] && outcomes[1] && outcomes[2]; }));
    EXPECT_TRUE(outcomes[0]->Succeeded()) << outcomes[0]->text;
    EXPECT_TRUE(outcomes[1]->Succeeded()) << outcomes[1]->text;
    // An aborted put still calls its Done, so the wait above ends for it too.
    EXPECT_EQ(outcomes[2]->origin, FailureOrigin::Cancelled);
    EXPECT_EQ(othersSending, true) << "the puts did not go side by side";
    // With a different seed per file, bytes mixed up between the siblings' transfers would show
    // here.
    EXPECT_EQ(server->ReadFile("one/f.bin"), bytes[0]);
    EXPECT_EQ(server->ReadFile("two/f.bin"), bytes[1]);

    // The aborted store joins the session again; the last to end logs out.
    EXPECT_TRUE(stores[2]->Connect().Succeeded());
    EXPECT_TRUE(stores[2]->Logged("! Joined the open SSH session: no new log-in"));
    // Each End is waited for before the next starts, so store 2 is surely the last one on the
    // session.
    for (const auto& session : stores)
        EXPECT_TRUE(Do(*session, [](SftpStore& s, auto done) { s.End(done); }).Succeeded());
    EXPECT_FALSE(stores[0]->Logged("! Logged out"));
    EXPECT_TRUE(stores[2]->Logged("! Logged out"));
    // Still one after the rejoin: the second Connect of store 2 cost no log-in.
    EXPECT_EQ(server->AcceptedLogIns(), 1) << server->Log();
}

}  // namespace
}  // namespace ssh
