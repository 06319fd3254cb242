// Reply-level cases of the uploads, with the scripted server.

#include "tests/ftp/data_fixture.h"

#include "platform/core/tick.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <functional>
#include <utility>

namespace datatest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;

// Uploads `bytes` as "up.bin" on a server that plays a script.
class UploadOnAScript {
protected:
    bool Upload(ProbeClient& uploader, FtpScript script, const std::string& bytes, bool passive) {
        server = std::make_unique<ScriptedFtpServer>(std::move(script));
        LogInTo(uploader, *server, passive);
        uploader.LocalFileName = local.Write("up.bin", bytes);
        uploader.HostFileName = "up.bin";
        return uploader.StoreFileSync();
    }
    std::string Received() const {
        const auto data = server->DataReceived();
        return data.size() == 1 ? data[0] : "<" + std::to_string(data.size()) + " data connections>";
    }

    std::unique_ptr<ScriptedFtpServer> server;
    ProbeClient client;
    LocalFolder local;
};

class ScriptedUpload : public ::testing::TestWithParam<bool>, protected UploadOnAScript {
protected:
    bool passive() const { return GetParam(); }

    bool Upload(FtpScript script, const std::string& bytes) { return Upload(client, std::move(script), bytes); }
    bool Upload(ProbeClient& uploader, FtpScript script, const std::string& bytes) {
        return UploadOnAScript::Upload(uploader, std::move(script), bytes, passive());
    }
};

class ScriptedPassiveUpload : public ::testing::Test, protected UploadOnAScript {
protected:
    bool Upload(ProbeClient& uploader, FtpScript script, const std::string& bytes) {
        return UploadOnAScript::Upload(uploader, std::move(script), bytes, true);
    }
};

TEST_P(ScriptedUpload, DataGoesOutWholeWhicheverOfConnectionAndReplyComesFirst) {
    const std::string bytes = RandomBytes(100000, 3);
    for (bool replyFirst : {true, false}) {
        FtpScript script;
        auto& stor = ScriptUpToTransfer(script, passive());
        if (replyFirst) {
            OpenData(stor.Send("150 Ok to send data\r\n").Pause(50), passive());
        } else {
            OpenData(stor, passive()).Pause(50).Send("150 Ok to send data\r\n");
        }
        stor.ReceiveData().Send("226 Transfer complete\r\n");
        ProbeClient fresh;
        ASSERT_TRUE(Upload(fresh, std::move(script), bytes)) << fresh.Transcript();
        EXPECT_TRUE(Received() == bytes) << "reply first: " << replyFirst;
        EXPECT_EQ(server->Commands().back(), "STOR up.bin");
    }
}

// A passive upload starts its data as soon as the connection stands: a file
// under 16 KiB goes whole before the server's first reply (here the server
// answers only once it has read it all, which a client waiting for the 150
// would never send), a larger one sends its first 16 KiB and the rest after
// the 150.
TEST_F(ScriptedPassiveUpload, SmallFileGoesOutBeforeTheServersFirstReply) {
    struct Case {
        std::size_t size;
        std::size_t chunk;
    };
    for (const Case c :
         {Case{8 * 1024, 1514}, Case{8 * 1024, 64 * 1024}, Case{16 * 1024 - 1, 1514}, Case{16 * 1024 - 1, 64 * 1024}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in chunks of " + std::to_string(c.chunk));
        const std::string bytes = RandomBytes(c.size, 5);
        FtpScript script;
        ScriptUpToTransfer(script, true).AcceptData().ReceiveData().Send("150 Ok\r\n226 Transfer complete\r\n");
        ProbeClient fresh;
        fresh.SendChunkSize = c.chunk;
        ASSERT_TRUE(Upload(fresh, std::move(script), bytes)) << fresh.Transcript();
        EXPECT_TRUE(Received() == bytes);
    }
}

// A change after the whole file went to the socket, but before the server
// read it, leaves the server a copy that is no longer the user's file: the
// upload fails. (The server reads only after its 150, by which time the
// client has handed over the whole small file and ended its side.)
TEST_F(ScriptedPassiveUpload, FileChangedBeforeTheServerReadItIsNoSuccess) {
    const std::string bytes = RandomBytes(8 * 1024, 30);
    FtpScript script;
    ScriptUpToTransfer(script, true)
        .AcceptData()
        .Pause(300)
        .Send("150 Ok\r\n")
        .Pause(300)
        .ReceiveData()
        .Send("226 Transfer complete\r\n");
    ProbeClient fresh;
    fresh.SendChunkSize = 64 * 1024;  // the whole file in one chunk
    fresh.OnDisplay = [&fresh, shown = fresh.OnDisplay, size = bytes.size()](TCustomFtpCli& sender, std::string& line) {
        shown(sender, line);
        if (line != "< 150 Ok") return;
        std::fstream file(fresh.LocalFileName, std::ios::in | std::ios::out | std::ios::binary);
        file << std::string(size, 'x');
    };
    EXPECT_FALSE(Upload(fresh, std::move(script), bytes)) << fresh.Transcript();
    EXPECT_EQ(fresh.ErrorMessage, "426 Local file changed while it was sent") << fresh.Transcript();
    EXPECT_EQ(fresh.FailureOrigin, ftpFailureLocalFile);
}

TEST_F(ScriptedPassiveUpload, LargeFileSendsOnlyItsStartBeforeTheServersFirstReply) {
    const std::string bytes = RandomBytes(1024 * 1024, 7);
    for (const std::size_t chunk : {std::size_t{1514}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        FtpScript script;
        // Time enough for the whole file to go out, were it not held.
        ScriptUpToTransfer(script, true)
            .AcceptData()
            .Pause(300)
            .Send("150 Ok\r\n")
            .ReceiveData()
            .Send("226 Transfer complete\r\n");
        ProbeClient fresh;
        fresh.SendChunkSize = chunk;
        std::int64_t sentBeforeTaken = 0;
        fresh.OnProgress = [&](TCustomFtpCli& sender, std::int64_t count, bool&) {
            EXPECT_EQ(sender.View().UploadTaken, fresh.Logged("< 150 Ok"));
            if (!sender.View().UploadTaken) sentBeforeTaken = std::max(sentBeforeTaken, count);
        };
        ASSERT_TRUE(Upload(fresh, std::move(script), bytes)) << fresh.Transcript();
        EXPECT_EQ(sentBeforeTaken, 16 * 1024) << "sent before the 150";
        EXPECT_TRUE(Received() == bytes);
    }
}

TEST_P(ScriptedUpload, AsciiModeSendsLineEndsAsCrLf) {
    struct Case {
        const char* what;
        std::string file;
        std::string wire;
    };
    std::vector<Case> cases;
    // Long enough that added CRs push bytes across many 1514-byte chunks.
    Case lines{"mixed lines", {}, {}};
    for (int i = 0; i < 2000; ++i) {
        lines.file += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
        lines.wire += "line " + std::to_string(i) + "\r\n";
    }
    cases.push_back(lines);
    std::string lineEnds;
    for (int i = 0; i < 5000; ++i) lineEnds += "\r\n";
    cases.push_back({"only line feeds", std::string(5000, '\n'), lineEnds});
    cases.push_back({"ending in CR", "a\nb\r", "a\r\nb\r"});
    // With small chunks the file is read ahead in blocks of 64 KiB: a CR ends
    // the fourth block and its LF begins the next.
    const std::size_t block = 256 * 1024;
    std::string split = std::string(block - 1, 'x') + "\r\n" + "y\n";
    cases.push_back({"CR LF across read-ahead blocks", split, split.substr(0, split.size() - 1) + "\r\n"});

    for (const Case& c : cases) {
        FtpScript script;
        OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive())
            .ReceiveData()
            .Send("226 Done\r\n");
        ProbeClient fresh;
        fresh.SetBinary(false);
        ASSERT_TRUE(Upload(fresh, std::move(script), c.file)) << c.what << fresh.Transcript();
        EXPECT_TRUE(Received() == c.wire) << c.what;
        EXPECT_TRUE(fresh.LoggedStartingWith("! " + std::to_string(c.file.size()) + " bytes received/sent in "))
            << c.what;
    }
}

// Each progress event comes before the next chunk is read, so the steps of
// its count are the file bytes of the chunks: a whole chunk in binary mode,
// half of one in ASCII mode for a file of line feeds, which each go out as
// CR LF.
TEST_P(ScriptedUpload, ChunksHoldAtMostTheChunkSizeInEitherMode) {
    // Long enough for whole chunks of every size after a passive upload's
    // 16 KiB start.
    const std::string lineFeeds(3 * 256 * 1024, '\n');
    std::string wire;
    for (std::size_t i = 0; i < lineFeeds.size(); ++i) wire += "\r\n";
    // 256 KiB: a chunk larger than the smallest read-ahead block is still whole.
    for (const std::size_t chunkSize :
         {TCustomFtpCli::kSendBufferSize, std::size_t{64 * 1024}, std::size_t{256 * 1024}}) {
        for (const bool binary : {true, false}) {
            FtpScript script;
            OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive())
                .ReceiveData()
                .Send("226 Done\r\n");
            ProbeClient fresh;
            // The default is left as the client comes.
            if (chunkSize != TCustomFtpCli::kSendBufferSize) fresh.SendChunkSize = chunkSize;
            fresh.SetBinary(binary);
            std::int64_t last = 0;
            std::int64_t largest = 0;
            fresh.OnProgress = [&](TCustomFtpCli&, std::int64_t count, bool&) {
                largest = std::max(largest, count - last);
                last = count;
            };
            const std::string what = std::to_string(chunkSize) + (binary ? " binary" : " ASCII");
            ASSERT_TRUE(Upload(fresh, std::move(script), lineFeeds)) << what << fresh.Transcript();
            EXPECT_TRUE(Received() == (binary ? lineFeeds : wire)) << what;
            EXPECT_EQ(last, static_cast<std::int64_t>(lineFeeds.size())) << what;
            EXPECT_EQ(largest, static_cast<std::int64_t>(binary ? chunkSize : chunkSize / 2)) << what;
        }
    }
}

TEST_P(ScriptedUpload, OnlyTheReplies226And250CompleteAnUpload) {
    for (const char* reply : {"250 Stored\r\n", "200 Fine\r\n", "451 Local error\r\n"}) {
        FtpScript script;
        OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive()).ReceiveData().Send(reply);
        ProbeClient fresh;
        const bool stored = Upload(fresh, std::move(script), "data");
        EXPECT_EQ(stored, reply[0] == '2' && reply[1] == '5') << reply << fresh.Transcript();
        if (!stored) {
            EXPECT_TRUE(fresh.Logged("! STOR Failed"));
            EXPECT_EQ(fresh.ErrorMessage + "\r\n", reply);
        }
    }
}

TEST_P(ScriptedUpload, ProgressHandlerThatAbortsFailsEvenIfTheServerSays226) {
    FtpScript script;
    OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive()).ReceiveData().Send("226 Done\r\n");
    client.OnProgress = [](TCustomFtpCli&, std::int64_t count, bool& abort) { abort = count > 3000; };
    EXPECT_FALSE(Upload(std::move(script), RandomBytes(50000, 5)));
    EXPECT_TRUE(client.Logged("! Abort requested")) << client.Transcript();
    EXPECT_EQ(client.ErrorMessage, "426 Abort requested");
    EXPECT_LT(Received().size(), 50000u);
}

TEST_P(ScriptedUpload, DataConnectionClosedByTheServerBeforeTheEndIsNoSuccess) {
    for (bool reset : {false, true}) {
        FtpScript script;
        auto& stor = OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive()).Pause(20);
        (reset ? stor.ResetData() : stor.CloseData()).Send("226 Done\r\n");
        ProbeClient fresh;
        EXPECT_FALSE(Upload(fresh, std::move(script), RandomBytes(16 * 1024 * 1024, 9)));
        // The close and the 226 come back to back: on a loaded machine the
        // client may read the 226 first, which fails the file as well.
        EXPECT_THAT(fresh.ErrorMessage, testing::AnyOf("426 Data connection closed before the end of the file",
                                                       "426 Upload reported complete before the end of the file"))
            << fresh.Transcript();
        EXPECT_TRUE(fresh.Logged("! " + fresh.ErrorMessage.substr(4))) << fresh.Transcript();
    }
}

TEST_P(ScriptedUpload, DataConnectionClosedBeforeTheFirstReplyIsNoSuccess) {
    struct Case {
        std::string replies;
        std::string errorMessage;
    };
    const std::vector<Case> cases = {
        {"553 Could not create file.\r\n", "553 Could not create file."},
        {"150 Ok\r\n226 Done\r\n", "426 Data connection closed before the end of the file"},
    };
    // More than a passive upload sends before the server's first reply.
    const std::string bytes = RandomBytes(1024 * 1024, 6);
    for (const auto& c : cases) {
        FtpScript script;
        OpenData(ScriptUpToTransfer(script, passive()), passive()).CloseData().Pause(100).Send(c.replies);
        ProbeClient fresh;
        EXPECT_FALSE(Upload(fresh, std::move(script), bytes)) << fresh.Transcript();
        EXPECT_EQ(fresh.ErrorMessage, c.errorMessage) << fresh.Transcript();
    }
}

// A small file may go out whole before the server closes the data connection
// unread: the server never had it, whatever it answers.
TEST_F(ScriptedPassiveUpload, FileSentWholeIntoAConnectionClosedUnreadIsNoSuccess) {
    for (const char* replies : {"553 Could not create file.\r\n", "150 Ok\r\n226 Done\r\n"}) {
        FtpScript script;
        ScriptUpToTransfer(script, true).AcceptData().Pause(100).CloseData().Pause(50).Send(replies);
        ProbeClient fresh;
        EXPECT_FALSE(Upload(fresh, std::move(script), "data")) << fresh.Transcript();
        if (replies[0] == '5') {
            EXPECT_EQ(fresh.ErrorMessage, "553 Could not create file.") << fresh.Transcript();
        } else {
            EXPECT_EQ(fresh.ErrorMessage, "426 Data connection ended before the server had the whole file")
                << fresh.Transcript();
        }
    }
}

TEST_P(ScriptedUpload, ControlConnectionLostBeforeTheFinalReplyFails) {
    FtpScript script;
    OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive()).ReceiveData().Close();
    const std::uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(Upload(std::move(script), RandomBytes(10000, 4))) << client.Transcript();
    EXPECT_LT(platform::GetTickCount() - start, 30000u) << "ends at once, not by the time-out";
    EXPECT_EQ(client.View().ClientState, stIdle);
}

TEST_P(ScriptedUpload, CancelInOnReadyToTransmitSendsNoStor) {
    FtpScript script;
    ScriptUpToTransfer(script, passive());
    client.OnReadyToTransmit = [](TCustomFtpCli&, bool& cancel) { cancel = true; };
    EXPECT_FALSE(Upload(std::move(script), "data"));
    EXPECT_EQ(client.ErrorMessage, "426 Transmit cancelled by application");
    EXPECT_TRUE(client.Logged("! 426 Transmit cancelled by application"));
    EXPECT_EQ(server->Commands().size(), 3u) << "USER, PASS and the port step only";
    EXPECT_EQ(client.View().DataSocketState, net::wsClosed);
}

TEST_P(ScriptedUpload, LocalFileThatCannotBeOpenedSendsNoStor) {
    const std::string held = local.Write("held.bin", "held");
    const std::string shorter = local.Write("short.bin", "four");
    const std::string longer = local.Write("long.bin", "fives");
    const auto otherCopy = TFtpLocalFile::OpenForReading(held, ftpShareExclusive);
    struct Case {
        std::string path;
        bool resumeBeyondTheEnd;
    };
    // A resume beyond the end of the file has nothing of it to send.
    for (const Case& c : {Case{local.Path("missing.bin"), false}, Case{held, false}, Case{shorter, true}}) {
        const std::string& path = c.path;
        FtpScript script;
        script.Accept().Send("220 Scripted server ready\r\n");
        script.Command().Send("331 Password required\r\n");
        script.Command().Send("230 Logged in\r\n");
        if (c.resumeBeyondTheEnd) script.Command().Send("350 Restarting at 5\r\n");
        if (passive()) {
            script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
        } else {
            script.Command().Send("200 PORT command successful\r\n");
        }
        server = std::make_unique<ScriptedFtpServer>(std::move(script));
        ProbeClient fresh;
        LogInTo(fresh, *server, passive());
        if (c.resumeBeyondTheEnd) {
            fresh.LocalFileName = longer;
            ASSERT_TRUE(fresh.ExecuteBlocking(&TCustomFtpCli::StartRestart)) << fresh.Transcript();
            ASSERT_EQ(fresh.View().RestartOffset, 5);
        }
        const std::size_t commandsBefore = server->Commands().size();
        fresh.LocalFileName = path;
        fresh.HostFileName = "up.bin";
        EXPECT_FALSE(fresh.StoreFileSync());
        EXPECT_EQ(fresh.ErrorMessage, "426 Unable to open local file " + path);
        EXPECT_EQ(fresh.FailureOrigin, ftpFailureLocalFile);
        EXPECT_TRUE(fresh.Logged("! 426 Unable to open local file " + path));
        EXPECT_EQ(server->Commands().size(), commandsBefore + 1) << "the port step only";
    }
}

// In stream mode only the close of the data connection ends the file: a
// server that reports the upload complete before that has not got it all.
TEST_P(ScriptedUpload, FinalReplyBeforeTheEndOfTheFileIsNoSuccess) {
    FtpScript script;
    OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n226 Done\r\n"), passive()).ReceiveData();
    EXPECT_FALSE(Upload(std::move(script), RandomBytes(4 * 1024 * 1024, 10))) << client.Transcript();
    EXPECT_EQ(client.ErrorMessage, "426 Upload reported complete before the end of the file") << client.Transcript();
    EXPECT_EQ(client.View().ClientState, stIdle);
}

// A file is delivered only when the data connection ended in order from both
// sides with every byte acknowledged. A server that reads part of the file and
// then closes (a close with unread data resets) or resets has not got it,
// whether its 226 comes before that end or after it. The file fits in the
// socket buffers: all of it is handed to the system before the server stops.
TEST_P(ScriptedUpload, ServerThatStopsReadingPartWayIsNoSuccess) {
    const std::string bytes = RandomBytes(1536 * 1024, 22);
    for (int round = 0; round < 6; ++round) {
        for (const bool replyFirst : {true, false}) {
            for (const bool reset : {false, true}) {
                const std::string what = "round " + std::to_string(round) +
                                         (replyFirst ? ", 226 first" : ", close first") +
                                         (reset ? ", reset" : ", close");
                FtpScript script;
                auto& stor = OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive());
                if (replyFirst) stor.Send("226 Done\r\n");
                stor.ReceiveDataUpTo(1024 * 1024);
                if (reset) {
                    stor.ResetData();
                } else {
                    stor.CloseData();
                }
                if (!replyFirst) stor.Send("226 Done\r\n");
                ProbeClient fresh;
                EXPECT_FALSE(Upload(fresh, std::move(script), bytes)) << what << fresh.Transcript();
                EXPECT_TRUE(fresh.ErrorMessage.starts_with("426 ")) << what << ": " << fresh.ErrorMessage;
                EXPECT_EQ(fresh.FailureOrigin, ftpFailureDataConnection) << what;
                EXPECT_EQ(fresh.View().ClientState, stIdle) << what;
            }
        }
    }
}

// The counterpart: a server that has read the whole file may say 226 before
// it closes; the upload then completes with the close.
TEST_P(ScriptedUpload, WholeFileReadThen226BeforeTheCloseIsSuccess) {
    const std::string bytes = RandomBytes(1536 * 1024, 23);
    FtpScript script;
    OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive())
        .ReceiveDataUpTo(bytes.size())
        .Pause(100)  // the client has seen the end of its file
        .Send("226 Done\r\n")
        .Pause(200)
        .CloseData();
    ASSERT_TRUE(Upload(std::move(script), bytes)) << client.ErrorMessage << client.Transcript();
    EXPECT_TRUE(Received() == bytes);
}

// Whatever the server then holds is neither the file as it was nor as it is.
TEST_P(ScriptedUpload, LocalFileChangedWhileItIsSentIsNoSuccess) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"cut short", [](const std::string& path) { std::filesystem::resize_file(path, 100000); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }},
    };
    for (const auto& [what, change] : changes) {
        FtpScript script;
        OpenData(ScriptUpToTransfer(script, passive()).Send("150 Ok\r\n"), passive())
            .ReceiveData()
            .Send("226 Done\r\n");
        ProbeClient fresh;
        bool changed = false;
        fresh.OnProgress = [&, change = change](TCustomFtpCli&, std::int64_t count, bool&) {
            if (changed || count < 300000) return;
            changed = true;
            change(fresh.LocalFileName);
        };
        EXPECT_FALSE(Upload(fresh, std::move(script), RandomBytes(3 * 1024 * 1024, 16))) << what;
        EXPECT_EQ(fresh.ErrorMessage, "426 Local file changed while it was sent") << what << fresh.Transcript();
        EXPECT_EQ(fresh.FailureOrigin, ftpFailureLocalFile) << what;
    }
}

// A resume that ends before its data moves leaves no offset behind: the next
// STOR sends its file from the first byte.
TEST_P(ScriptedUpload, FailedResumeLeavesNoOffsetForTheNextUpload) {
    const std::string held = local.Write("held.bin", RandomBytes(5000, 8));
    const std::string bytes = RandomBytes(20000, 9);
    for (bool restRefused : {true, false}) {
        FtpScript script;
        auto& rest = ScriptUpToTransfer(script, passive());
        std::unique_ptr<TFtpLocalFile> otherCopy;
        if (restRefused) {
            rest.Send("502 REST not implemented\r\n");
        } else {
            rest.Send("350 Restarting at 5000\r\n");
            otherCopy = TFtpLocalFile::OpenForReading(held, ftpShareExclusive);
        }
        if (passive()) {
            script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
        } else {
            script.Command().Send("200 PORT command successful\r\n");
        }
        OpenData(script.Command().Send("150 Ok\r\n"), passive()).ReceiveData().Send("226 Done\r\n");
        server = std::make_unique<ScriptedFtpServer>(std::move(script));
        ProbeClient fresh;
        LogInTo(fresh, *server, passive());
        fresh.LocalFileName = held;
        fresh.HostFileName = "remote.bin";
        EXPECT_FALSE(fresh.ExecuteBlocking(&TCustomFtpCli::StartResumeFetch)) << fresh.Transcript();
        EXPECT_EQ(fresh.View().RestartOffset, 0) << "REST refused: " << restRefused;
        fresh.LocalFileName = local.Write("up.bin", bytes);
        fresh.HostFileName = "up.bin";
        ASSERT_TRUE(fresh.StoreFileSync()) << fresh.Transcript();
        EXPECT_TRUE(Received() == bytes) << "REST refused: " << restRefused << ", " << Received().size() << " bytes";
    }
}

// A resumed upload sends from the restart offset only when REST was answered
// 350; any other answer leaves the server writing from its first byte.
TEST_P(ScriptedUpload, ResumedUploadSendsItsTailOnlyAfterRest350) {
    const std::string bytes = RandomBytes(20000, 12);
    for (const char* restReply : {"350 Restarting at 5000\r\n", "200 REST ignored\r\n"}) {
        const bool accepted = restReply[0] == '3';
        FtpScript script;
        ScriptUpToTransfer(script, passive()).Send(restReply);
        OpenData(script.Command().Send("150 Ok\r\n"), passive()).ReceiveData().Send("226 Done\r\n");
        server = std::make_unique<ScriptedFtpServer>(std::move(script));
        ProbeClient fresh;
        LogInTo(fresh, *server, passive());
        fresh.LocalFileName = local.Write("up.bin", bytes);
        fresh.HostFileName = "up.bin";
        fresh.StoreRestartAt = 5000;
        ASSERT_TRUE(fresh.ExecuteBlocking(&TCustomFtpCli::StartResumeStore))
            << fresh.ErrorMessage << fresh.Transcript();
        EXPECT_EQ(server->Commands().back(), "STOR up.bin");
        EXPECT_TRUE(Received() == (accepted ? bytes.substr(5000) : bytes))
            << restReply << Received().size() << " bytes";
    }
}

// A final reply to STOR before any 125 or 150 is the server's answer: a 2xx
// after the whole file went and the data connection ended in order is a
// success, anything else a failure, at once either way.
TEST_P(ScriptedUpload, FinalReplyWithoutAPreliminaryOneIsTheAnswer) {
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(FtpScript::Step&)> play;
        bool dataFirst;  // the server reads data before it answers: passive only
        bool stored;
        std::string errorMessage;
    };
    const std::vector<Case> cases = {
        {"226 after the whole file", "data",
         [](FtpScript::Step& stor) { stor.ReceiveData().Pause(50).Send("226 Done\r\n"); }, true, true, ""},
        {"226 before the end of the file", RandomBytes(1024 * 1024, 31),
         [](FtpScript::Step& stor) { stor.Pause(50).Send("226 Done\r\n").Pause(500).CloseData(); }, false, false,
         "426 Upload reported complete before the end of the file"},
        // Its close comes in order, but only after the reply that answered.
        {"226 while the data connection stands", "data",
         [](FtpScript::Step& stor) { stor.ReceiveDataUpTo(4).Pause(100).Send("226 Done\r\n").Pause(2000).CloseData(); },
         true, false, "426 Upload reported complete before its data connection ended"},
        {"451 at once", RandomBytes(1024 * 1024, 32),
         [](FtpScript::Step& stor) { stor.Pause(50).Send("451 Local error\r\n").Pause(500).CloseData(); }, false, false,
         "451 Local error"},
    };
    for (const Case& c : cases) {
        if (c.dataFirst && !passive()) continue;  // active: no byte goes before the 150
        FtpScript script;
        c.play(OpenData(ScriptUpToTransfer(script, passive()), passive()));
        ProbeClient fresh;
        EXPECT_EQ(Upload(fresh, std::move(script), c.bytes), c.stored) << c.what << fresh.Transcript();
        EXPECT_EQ(fresh.ErrorMessage, c.errorMessage) << c.what << fresh.Transcript();
        if (c.stored) EXPECT_TRUE(Received() == c.bytes) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScriptedUpload, ::testing::Bool(), ModeName);

// A peer at 127.0.0.2 that connects to the data port of the client's PORT
// command once the server has seen a command beginning with `comesAt`, and
// reads what it gets: "" when closed unread, "<reset: ...>" when reset.
class StrangerOnTheDataPort {
public:
    StrangerOnTheDataPort(const ScriptedFtpServer& server, std::string comesAt)
        : thread_([this, &server, comesAt] { Connect(server, comesAt); }) {}
    // What the stranger read; waits for it.
    std::string Read() {
        thread_.join();
        return read_;
    }

private:
    void Connect(const ScriptedFtpServer& server, const std::string& comesAt) {
        const auto seen = [&]() -> std::string {
            for (const std::string& command : server.Commands())
                if (command.rfind(comesAt, 0) == 0) return command;
            return {};
        };
        const std::uint32_t start = platform::GetTickCount();
        while (seen().empty() && platform::GetTickCount() - start < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string port;
        for (const std::string& command : server.Commands())
            if (command.rfind("PORT ", 0) == 0) port = command;
        unsigned h1, h2, h3, h4, p1, p2;
        if (std::sscanf(port.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6) return;
        try {
            const auto fd = testsupport::ConnectTo(static_cast<std::uint16_t>(p1 * 256 + p2), "127.0.0.2");
            read_ = testsupport::ReadToEnd(fd.Get());
        } catch (const std::exception& e) {
            read_ = std::string("<reset: ") + e.what() + ">";
        }
    }

    std::string read_ = "<never connected>";
    std::thread thread_;
};

// The log-in and PORT of an active upload; the STOR step is the caller's.
FtpScript::Step& ScriptUpToActiveStor(FtpScript& script) {
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    script.Command().Pause(300).Send("200 PORT command successful\r\n");
    return script.Command().Pause(300);
}

// In active mode only the server may connect, from the control connection's
// peer address: a connection from anywhere else, even one that comes first
// (during the port step or while STOR waits), is closed unread and the
// listener waits on for the server's.
TEST(ScriptedActiveUpload, DataConnectionFromAnotherAddressIsClosed) {
    const std::string bytes = RandomBytes(200000, 21);
    for (const char* comesAt : {"PORT", "STOR"}) {
        SCOPED_TRACE(comesAt);
        FtpScript script;
        ScriptUpToActiveStor(script).ConnectData().Send("150 Ok\r\n").ReceiveData().Send("226 Done\r\n");
        ScriptedFtpServer server(std::move(script));
        ProbeClient client;
        LogInTo(client, server, false);
        LocalFolder local;
        client.LocalFileName = local.Write("up.bin", bytes);
        client.HostFileName = "up.bin";

        StrangerOnTheDataPort stranger(server, comesAt);
        const bool sent = client.StoreFileSync();
        const std::string read = stranger.Read();
        EXPECT_TRUE(sent) << client.Transcript();
        const auto received = server.DataReceived();
        EXPECT_TRUE(received.size() == 1 && received[0] == bytes);
        EXPECT_TRUE(read.empty() || read.starts_with("<reset")) << read.substr(0, 40);
    }
}

// A server whose own connection comes from another address (behind a NAT
// router, say) reports the upload done although no byte went: the refusal
// is the reason, and the statistics line's time is the transfer's own.
TEST(ScriptedActiveUpload, RefusedConnectionFromAnotherAddressIsTheReason) {
    FtpScript script;
    ScriptUpToActiveStor(script).Pause(300).Send("150 Ok\r\n226 Done\r\n");
    ScriptedFtpServer server(std::move(script));
    ProbeClient client;
    LogInTo(client, server, false);
    LocalFolder local;
    client.LocalFileName = local.Write("up.bin", RandomBytes(200000, 24));
    client.HostFileName = "up.bin";

    StrangerOnTheDataPort stranger(server, "STOR");
    EXPECT_FALSE(client.StoreFileSync());
    stranger.Read();
    const std::string reason = "Data connection from 127.0.0.2 refused: not the server's address";
    EXPECT_EQ(client.ErrorMessage, "426 " + reason) << client.Transcript();
    EXPECT_TRUE(client.Logged("! " + reason));
    EXPECT_TRUE(client.Logged("! 0 bytes received/sent in 0 seconds")) << client.Transcript();
}

}  // namespace
}  // namespace datatest
