/*
 * Drives a connected SFTP store against a real sshd and checks each result twice: by the outcome
 * the store hands back, and by the files found in the server's folder. The fixture starts a server
 * and logs in before each test. A test then starts an operation through Do or the session's own
 * Put, which wait for the done callback and return its outcome. Cut connections, aborts and a
 * store destroyed in mid-transfer are covered as well. The IPv6 test sets up a server and session
 * of its own.
 */
#include "tests/ssh/store_session.h"
#include "tests/support/random_bytes.h"
#include "tests/support/ssh_server/cutting_relay.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ssh {
namespace {

using testsupport::SshServer;
using transfer::FailureOrigin;
using transfer::StoreOutcome;

using testsupport::RandomBytes;

class SftpOperations : public testing::Test {
protected:
    // A fatal failure in here keeps the test's body from running, so the tests may take a
    // logged-in session for granted. The current directory must equal the server's root, because
    // they name remote files relative to it and look for them there with ReadFile.
    void SetUp() override {
        server = testsupport::StartSshd();
        config = ConfigFor(*server);
        config.password = SshServer::Password();
        session = std::make_unique<StoreSession>(config);
        const StoreOutcome connected = session->Connect();
        ASSERT_TRUE(connected.Succeeded()) << connected.text << session->Log() << server->Log();
        ASSERT_EQ(session->store.CurrentDirectory(), server->Root());
    }

    std::string LocalFile(const std::string& name, const std::string& bytes) {
        return WriteLocalFile(local, name, bytes);
    }

    // Starts one operation on the session's store and returns the outcome it passes to done. Put,
    // Rename, Delete and the others differ in their arguments, so the caller wraps the call in a
    // lambda and passes done on as the last argument.
    StoreOutcome Do(const std::function<void(SftpStore&, transfer::RemoteStore::Done)>& start) {
        return session->Wait([&](transfer::RemoteStore::Done done) { start(session->store, done); });
    }

    // Members are destroyed from the last to the first, so the session goes while the server it
    // talks to still exists. Keep the server declared before the session.
    std::unique_ptr<SshServer> server;
    SftpStoreConfig config;
    std::unique_ptr<StoreSession> session;
    QTemporaryDir local;
};

TEST_F(SftpOperations, PutsEveryByteAndHandsEachToTheCallerOnce) {
    EXPECT_TRUE(session->store.Features().resume);
    EXPECT_FALSE(session->store.Features().asciiMode);
    EXPECT_TRUE(session->store.Features().hashes.empty());  // OpenSSH offers no check-file
    // The sizes run from an empty file over a single byte to 3 * 1048576 + 7 = 3145735 bytes,
    // which is no multiple of 32768 and so ends in an odd piece. The size also seeds the random
    // bytes, which makes a failure repeatable.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32768}, std::size_t{(3 << 20) + 7}}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        transfer::PutRequest request;
        request.localPath = LocalFile("f", bytes);
        request.remoteName = "f.bin";
        std::string read;
        // Starting at -1 lets a first report of 0 pass the check that progress never falls.
        std::int64_t progress = -1;
        // Appending the pieces as they come makes the later comparison strict: a piece handed over
        // twice, left out or out of order changes the string.
        request.bytesRead = [&read](const char* data, std::size_t n) { read.append(data, n); };
        request.progress = [&progress](std::int64_t sent) {
            EXPECT_GE(sent, progress);
            progress = sent;
        };
        const StoreOutcome outcome = Do([&](SftpStore& s, auto done) { s.Put(request, done); });
        ASSERT_TRUE(outcome.Succeeded()) << outcome.text;
        EXPECT_EQ(server->ReadFile("f.bin"), bytes);
        EXPECT_EQ(read, bytes);
        // An empty file need not report any progress, so the final value is checked just for files
        // with bytes in them.
        if (size > 0) {
            EXPECT_EQ(progress, static_cast<std::int64_t>(size));
        }
        EXPECT_EQ(session->Stat("f.bin")->size, static_cast<std::int64_t>(size));
    }
    EXPECT_FALSE(session->Stat("missing"));
}

TEST_F(SftpOperations, ResumesWhereTheServersCopyEnds) {
    const std::string bytes = RandomBytes(1 << 20, 7);
    // The server holds the first 300000 of 1048576 bytes. The put starts at the size Stat reports,
    // leaving 748576 bytes to send, and a wrong starting point would show in the comparison of the
    // whole file.
    server->WriteFile("r.bin", bytes.substr(0, 300000));
    const std::int64_t from = *session->Stat("r.bin")->size;
    const StoreOutcome outcome = session->Put(LocalFile("r", bytes), "r.bin", from);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.text;
    EXPECT_EQ(server->ReadFile("r.bin"), bytes);
}

TEST_F(SftpOperations, AConnectionCutInAPutIsAConnectionFailureAndTheNextConnectionResumes) {
    testsupport::CuttingRelay relay(server->Address(), server->Port());
    // The cut comes after 3 MiB and the file has 12 MiB, so it falls while the put is under way.
    relay.CutAfter(3 << 20);
    SftpStoreConfig viaRelay = config;
    viaRelay.port = relay.Port();
    // The store asks this callback which host key to trust. It ignores its argument and answers
    // with the real server's fingerprint, as the relay only stands in between.
    viaRelay.trustedHostKey = [fingerprint = server->HostKeyFingerprint()](const std::string&) { return fingerprint; };
    StoreSession cut(viaRelay);
    ASSERT_TRUE(cut.Connect().Succeeded()) << cut.Log();
    const std::string bytes = RandomBytes(12 << 20, 11);
    const std::string path = LocalFile("big", bytes);
    const StoreOutcome broken = cut.Put(path, "big.bin");
    EXPECT_EQ(broken.origin, FailureOrigin::Connection) << broken.text;
    EXPECT_TRUE(broken.bytesStored);
    EXPECT_EQ(relay.Cuts(), 1);
    EXPECT_FALSE(cut.store.Connected());

    // The same store connects again after its failure, and the relay has to let this second
    // connection live for the rest of the file.
    ASSERT_TRUE(cut.Connect().Succeeded()) << cut.Log();
    // A missing file and a missing size both become 0 here, so the check below fails with a
    // message instead of an empty optional being read.
    const std::int64_t held = cut.Stat("big.bin").value_or(transfer::RemoteFileInfo{}).size.value_or(0);
    EXPECT_GT(held, 0);
    EXPECT_LT(held, static_cast<std::int64_t>(bytes.size()));
    const StoreOutcome resumed = cut.Put(path, "big.bin", held);
    ASSERT_TRUE(resumed.Succeeded()) << resumed.text;
    EXPECT_EQ(server->ReadFile("big.bin"), bytes);
}

TEST_F(SftpOperations, APutWhoseCopyOnTheServerDiffersInSizeFails) {
    // Continuing after byte 50 of a copy longer than the file leaves its tail: never "sent".
    server->WriteFile("d.bin", std::string(100, 'x'));
    // From offset 50 the put writes the last 10 of its 60 bytes, at 50 to 59. The old bytes 60 to
    // 99 stay, so the copy has 100 bytes and the size check turns the put into a failure, though
    // bytes were stored.
    const StoreOutcome outcome = session->Put(LocalFile("d", std::string(60, 'y')), "d.bin", 50);
    EXPECT_EQ(outcome.origin, FailureOrigin::Server);
    EXPECT_EQ(outcome.text, "The server's copy has 100 bytes, not 60");
    EXPECT_TRUE(outcome.bytesStored);
}

TEST_F(SftpOperations, ATemporaryNameTakesTheFinalNameInOneStep) {
    EXPECT_TRUE(session->store.Features().atomicRename);
    server->WriteFile("page.html", "old");
    ASSERT_TRUE(session->Put(LocalFile("p", "new page"), ".page.html.part").Succeeded());
    // The final name is taken already, so the rename must replace the old page itself. Nothing in
    // the test deletes it first.
    const StoreOutcome renamed = Do([](SftpStore& s, auto done) { s.Rename(".page.html.part", "page.html", done); });
    ASSERT_TRUE(renamed.Succeeded()) << renamed.text;
    EXPECT_EQ(server->ReadFile("page.html"), "new page");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(server->PathOf(".page.html.part"))));
}

TEST_F(SftpOperations, MakesEntersAndLeavesFolders) {
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.MakeDirectory("www", done); }).Succeeded());
    // A folder that is there already is used as it is.
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.MakeDirectory("www", done); }).Succeeded());
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.ChangeDirectory("www", done); }).Succeeded());
    EXPECT_EQ(session->store.CurrentDirectory(), server->PathOf("www"));
    ASSERT_TRUE(session->Put(LocalFile("i", "index"), "index.html").Succeeded());
    EXPECT_EQ(server->ReadFile("www/index.html"), "index");
    EXPECT_TRUE(session->Stat("..")->directory);
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.ChangeDirectory("..", done); }).Succeeded());
    EXPECT_EQ(session->store.CurrentDirectory(), server->Root());

    // A plain file under a wanted name serves two of the refusals: it cannot be entered, and
    // making a folder over it must fail, unlike making a folder that exists.
    server->WriteFile("plain", "x");
    struct Refused {
        std::function<void(SftpStore&, transfer::RemoteStore::Done)> start;
        // Just a part of the message, looked for with find, so the wording around it may change.
        std::string text;
    };
    const Refused refusals[] = {
        {[](SftpStore& s, auto done) { s.ChangeDirectory("missing", done); }, "No folder"},
        {[](SftpStore& s, auto done) { s.ChangeDirectory("plain", done); }, "is not a folder"},
        {[](SftpStore& s, auto done) { s.MakeDirectory("plain", done); }, "Cannot make the folder"},
        {[](SftpStore& s, auto done) { s.MakeDirectory("missing/deeper", done); }, "Cannot make the folder"},
    };
    for (const Refused& refused : refusals) {
        const StoreOutcome outcome = Do(refused.start);
        EXPECT_EQ(outcome.origin, FailureOrigin::Server);
        EXPECT_NE(outcome.text.find(refused.text), std::string::npos) << outcome.text;
    }
    // Four refusals later the store is still where it was: a failed ChangeDirectory must not move
    // it.
    EXPECT_EQ(session->store.CurrentDirectory(), server->Root());
}

TEST_F(SftpOperations, SetsModificationTimesAndDeletes) {
    server->WriteFile("t.txt", "t");
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.SetModifyTime("t.txt", 1700000000, done); }).Succeeded());
    EXPECT_EQ(session->Stat("t.txt")->modifyTimeUtc, 1700000000);
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.Delete("t.txt", done); }).Succeeded());
    EXPECT_FALSE(session->Stat("t.txt"));
    EXPECT_EQ(Do([](SftpStore& s, auto done) { s.Delete("t.txt", done); }).origin, FailureOrigin::Server);
}

TEST_F(SftpOperations, RefusesWhatCannotBeSentAndSendsNothingOfIt) {
    const std::string file = LocalFile("n", "n");
    // A line break in a name is refused with the origin Server, while the local file that cannot
    // be read below gives LocalFile. Callers can tell the two apart by the origin.
    const StoreOutcome lineBreak = session->Put(file, "a\r\nDELE b");
    EXPECT_EQ(lineBreak.origin, FailureOrigin::Server);
    const StoreOutcome missing = session->Put(local.filePath("missing").toStdString(), "m");
    EXPECT_EQ(missing.origin, FailureOrigin::LocalFile);
    EXPECT_FALSE(missing.bytesStored);
    EXPECT_FALSE(session->Stat("m"));
    transfer::PutRequest ascii;
    ascii.localPath = file;
    ascii.remoteName = "a.txt";
    ascii.ascii = true;
    EXPECT_EQ(Do([&](SftpStore& s, auto done) { s.Put(ascii, done); }).origin, FailureOrigin::Server);
    EXPECT_FALSE(session->Stat("a.txt"));
    // No visible entry in the root means that none of the three puts left a file under some other
    // name either.
    EXPECT_EQ(QDir(QString::fromStdString(server->Root())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
}

TEST_F(SftpOperations, AbortEndsAPutAtOnceAsCancelled) {
    transfer::PutRequest request;
    request.localPath = LocalFile("a", RandomBytes(32 << 20, 3));
    request.remoteName = "a.bin";
    bool aborted = false;
    request.progress = [&](std::int64_t sent) {
        // Abort is called from inside the store's own progress callback, once more than 1 of the
        // 32 MiB is reported. The flag keeps a later report from calling it a second time.
        if (sent > (1 << 20) && !aborted) {
            aborted = true;
            session->store.Abort();
        }
    };
    const StoreOutcome outcome = Do([&](SftpStore& s, auto done) { s.Put(request, done); });
    EXPECT_EQ(outcome.origin, FailureOrigin::Cancelled);
    EXPECT_FALSE(session->store.Connected());
    ASSERT_TRUE(session->Connect().Succeeded());  // and the store connects again
}

TEST_F(SftpOperations, AStoreDestroyedInsideItsOwnCallbackCallsNothingMore) {
    transfer::PutRequest request;
    request.localPath = LocalFile("a", RandomBytes(8 << 20, 5));
    request.remoteName = "a.bin";
    int progressAfter = 0;
    bool done = false;
    request.progress = [&](std::int64_t sent) {
        // reset() clears the pointer before it deletes the session, so a report made during the
        // destruction is counted here too.
        if (!session) {
            ++progressAfter;
            return;
        }
        if (sent > (1 << 20)) session.reset();
    };
    // Put is called directly, not through Do: Do waits inside the session, and that is the object
    // destroyed here.
    session->store.Put(request, [&](const StoreOutcome&) { done = true; });
    ASSERT_TRUE(TurnUntil([&] { return !session; }));
    // The condition is never true, so the event loop turns for the whole limit and gives any late
    // callback its chance to arrive.
    TurnUntil([] { return false; }, 300);
    EXPECT_EQ(progressAfter, 0);
    EXPECT_FALSE(done);
}

TEST_F(SftpOperations, EndsPolitely) {
    ASSERT_TRUE(Do([](SftpStore& s, auto done) { s.End(done); }).Succeeded());
    EXPECT_FALSE(session->store.Connected());
    EXPECT_TRUE(session->Logged("Logged out"));
}

TEST(SftpAddresses, ReachesAServerOverIPv6) {
    testsupport::SshdOptions options;
    options.address = "::1";
    const auto server = testsupport::StartSshd(options);
    SftpStoreConfig config = ConfigFor(*server);
    config.password = SshServer::Password();
    StoreSession session(config);
    ASSERT_TRUE(session.Connect().Succeeded()) << session.Log() << server->Log();
    // The log line shows that the connection went to the IPv6 loopback address itself. The machine
    // running the test needs that address.
    EXPECT_TRUE(session.Logged("Connected to ::1 port"));
}

}  // namespace
}  // namespace ssh
