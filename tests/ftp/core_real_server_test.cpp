// The requests of the control connection against real servers (pyftpdlib and
// vsftpd on loopback), with their effect checked on the server's disk.

#include "tests/ftp/core_fixture.h"
#include "tests/support/real_servers/real_ftp_server.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ftptest {
namespace {

// Drives a client through requests against a live server and checks each result in up to three
// places: the recorded completion, the client's reply fields and the files under the server's
// root. A parameterised test starts its server in SetUp and then sends requests through Run, which
// returns only when a further completion has been recorded. Requests take their arguments from
// client fields such as HostFileName, HostDirName and LocalFileName, which keep their values until
// overwritten, so the order of the statements matters. The Server value picks the server to start
// and the form in which its paths are expected.
enum class Server { Pyftpdlib, Vsftpd };

class RealServerCommands : public testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        server = GetParam() == Server::Vsftpd ? testsupport::StartVsftpd() : testsupport::StartPyftpdlib();
        client->HostName = "127.0.0.1";
        client->Port = std::to_string(server->Port());
        client->UserName = server->UserName();
        client->PassWord = server->PassWord();
    }

    // Runs one request to its end and returns its OnRequestDone.
    Done Run(void (TCustomFtpCli::*start)()) {
        (client.cli.get()->*start)();
        // The count is read after start has returned, so the completion has to come out of the
        // event loop. One recorded inside start would already be counted, and the wait would run
        // on for another until it timed out.
        return client.WaitDone(client.records->done.size() + 1);
    }

    // A path as the server names it: vsftpd runs without chroot and names the
    // whole path on the local disk.
    std::string Named(const std::string& path) const {
        if (GetParam() != Server::Vsftpd) return path;
        // With a root of /tmp/r, "/sub dir" becomes "/tmp/r/sub dir". The bare "/" is handled
        // apart because appending it would give "/tmp/r/", with a slash the server doesn't print.
        return path == "/" ? server->Root() : server->Root() + path;
    }

    static void WriteLocal(const std::string& path, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before a request opens the file. Binary mode keeps line ends untranslated.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadLocal(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as an empty string, so a missing download shows up as
        // a failed comparison and not as an exception.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool OnServer(const std::string& name) const { return std::filesystem::exists(server->PathOf(name)); }

    // Declared before the client and therefore destroyed after it: the client goes away while its
    // server still exists.
    std::unique_ptr<testsupport::RealFtpServer> server;
    Client client;
};

TEST_P(RealServerCommands, SessionOfSingleCommands) {
    // Asserted, not just expected, because the later steps all use this one logged-in session.
    ASSERT_EQ(Run(&TCustomFtpCli::StartLogIn), Done(ftpReqLogIn, 0)) << server->Log();
    EXPECT_EQ(client->ReplyCode, 230);

    EXPECT_EQ(Run(&TCustomFtpCli::StartPrintDir), Done(ftpReqPrintDir, 0));
    EXPECT_EQ(client->DirReplyPath, Named("/"));

    client->HostFileName = "sub dir";
    EXPECT_EQ(Run(&TCustomFtpCli::StartMakeDir), Done(ftpReqMakeDir, 0));
    EXPECT_EQ(client->DirReplyPath, Named("/sub dir"));
    EXPECT_TRUE(std::filesystem::is_directory(server->PathOf("sub dir")));

    client->HostDirName = "sub dir";
    EXPECT_EQ(Run(&TCustomFtpCli::StartChangeDir), Done(ftpReqChangeDir, 0));
    EXPECT_EQ(Run(&TCustomFtpCli::StartPrintDir), Done(ftpReqPrintDir, 0));
    EXPECT_EQ(client->DirReplyPath, Named("/sub dir"));
    // Returns to the root, since a.txt is written there next and the requests name it relative to
    // the current directory.
    EXPECT_EQ(Run(&TCustomFtpCli::StartParentDir), Done(ftpReqParentDir, 0));

    server->WriteFile("a.txt", "hello");
    // SIZE depends on the transfer type, and a server may refuse it in ASCII, so binary is set
    // first.
    EXPECT_EQ(Run(&TCustomFtpCli::StartBinaryType), Done(ftpReqSetType, 0));
    client->HostFileName = "a.txt";
    EXPECT_EQ(Run(&TCustomFtpCli::StartSize), Done(ftpReqSize, 0));
    EXPECT_EQ(client->SizeReplyValue, 5);

    // For a rename this holds the new name on the server, while HostFileName is still the old one;
    // no local file takes part.
    client->LocalFileName = "b.txt";
    EXPECT_EQ(Run(&TCustomFtpCli::StartRename), Done(ftpReqRename, 0));
    EXPECT_FALSE(OnServer("a.txt"));
    EXPECT_EQ(server->ReadFile("b.txt"), "hello");

    client->HostFileName = "b.txt";
    EXPECT_EQ(Run(&TCustomFtpCli::StartDelete), Done(ftpReqDelete, 0));
    EXPECT_FALSE(OnServer("b.txt"));
    // A refused command completes with the server's reply code as its error, and the session
    // carries on with the next request.
    EXPECT_EQ(Run(&TCustomFtpCli::StartDelete), Done(ftpReqDelete, 550)) << "already gone";

    client->HostFileName = "sub dir";
    EXPECT_EQ(Run(&TCustomFtpCli::StartRemoveDir), Done(ftpReqRemoveDir, 0));
    EXPECT_FALSE(OnServer("sub dir"));

    EXPECT_EQ(Run(&TCustomFtpCli::StartSyst), Done(ftpReqSyst, 0));
    EXPECT_EQ(client->ReplyLine, "215 UNIX Type: L8");

    // StartQuote takes the command text to send from LocalFileName.
    client->LocalFileName = "NOOP";
    EXPECT_EQ(Run(&TCustomFtpCli::StartQuote), Done(ftpReqQuote, 0));
    EXPECT_EQ(client->ReplyCode, 200);

    EXPECT_EQ(Run(&TCustomFtpCli::StartQuit), Done(ftpReqQuit, 0));
    EXPECT_EQ(client->ReplyCode, 221);
    // Checked without a further wait, so the connection must already be down when the QUIT request
    // reports its completion.
    EXPECT_FALSE(client->View().SessionOpen);
    EXPECT_FALSE(client->ControlConnectionOpen());
}

// A refused log-in ends the request with the reply code 530 but doesn't drop the control
// connection.
TEST(RealServer, WrongPasswordIsRefused) {
    const auto server = testsupport::StartPyftpdlib();  // vsftpd's anonymous log-in takes any password
    Client client;
    client->Port = std::to_string(server->Port());
    client->UserName = server->UserName();
    client->PassWord = "wrong";
    client->StartLogIn();
    EXPECT_EQ(client.WaitDone(), Done(ftpReqLogIn, 530));
    EXPECT_EQ(client->ErrorMessage.substr(0, 4), "530 ");
    EXPECT_TRUE(client->ControlConnectionOpen());
}

TEST_P(RealServerCommands, FullRequestEndsWithItsQuit) {
    std::filesystem::create_directory(server->PathOf("in"));
    std::filesystem::permissions(server->PathOf("in"), std::filesystem::perms::all);  // vsftpd runs as another user
    client->HostDirName = "in";
    client->HostFileName = "made";
    // No log-in comes before this: the full request connects, logs in and changes into HostDirName
    // itself.
    EXPECT_EQ(Run(&TCustomFtpCli::StartFullMakeDir), Done(ftpReqFullMakeDir, 0));
    EXPECT_TRUE(std::filesystem::is_directory(server->PathOf("in/made")));
    // A QUIT sent by StartQuit leaves 221 here; the one that closes a full request must leave the
    // reply of the actual command in place.
    EXPECT_EQ(client->ReplyCode, 257) << "the MKD reply, not QUIT's";
    EXPECT_EQ(client->DirReplyPath, Named("/in/made"));
    EXPECT_FALSE(client->View().SessionOpen);
    EXPECT_TRUE(client.records->Logged("> QUIT"));
}

// Every full transfer request opens, logs in, changes into HostDirName, moves
// its data and ends with its QUIT.
TEST_P(RealServerCommands, FullTransferRequests) {
    QTemporaryDir local;
    const auto localPath = [&](const char* name) { return local.filePath(name).toStdString(); };
    std::filesystem::create_directory(server->PathOf("in"));
    std::filesystem::permissions(server->PathOf("in"), std::filesystem::perms::all);
    server->WriteFile("in/remote.bin", std::string("0123456789"));
    // Holds the first four bytes of remote.bin, so the resumed fetch has to add just "456789" to
    // reach the expected ten.
    WriteLocal(localPath("partial.bin"), "0123");
    WriteLocal(localPath("up.bin"), "upload");
    client->HostDirName = "in";
    client->PassiveMode = true;

    struct Case {
        void (TCustomFtpCli::*start)();
        TFtpRequest kind;
        std::string hostFile;
        std::string localFile;
        std::function<void()> check;
    };
    // The order counts: the append case needs the "upload" left by the store case to arrive at
    // "uploadupload". Both report the same kind, ftpReqFullUpload. The two listings leave the host
    // file empty and look for remote.bin in the listing of HostDirName.
    const std::vector<Case> cases = {
        {&TCustomFtpCli::StartFullStore, ftpReqFullUpload, "stored.bin", localPath("up.bin"),
         [&] { EXPECT_EQ(server->ReadFile("in/stored.bin"), "upload"); }},
        {&TCustomFtpCli::StartFullAppend, ftpReqFullUpload, "stored.bin", localPath("up.bin"),
         [&] { EXPECT_EQ(server->ReadFile("in/stored.bin"), "uploadupload"); }},
        {&TCustomFtpCli::StartFullFetch, ftpReqFullFetch, "remote.bin", localPath("fetched.bin"),
         [&] { EXPECT_EQ(ReadLocal(localPath("fetched.bin")), "0123456789"); }},
        {&TCustomFtpCli::StartFullResumeFetch, ftpReqFullResumeFetch, "remote.bin", localPath("partial.bin"),
         [&] { EXPECT_EQ(ReadLocal(localPath("partial.bin")), "0123456789"); }},
        {&TCustomFtpCli::StartFullList, ftpReqFullList, "", localPath("list.txt"),
         [&] { EXPECT_NE(ReadLocal(localPath("list.txt")).find("remote.bin"), std::string::npos); }},
        {&TCustomFtpCli::StartFullNameList, ftpReqFullNameList, "", localPath("names.txt"),
         [&] { EXPECT_NE(ReadLocal(localPath("names.txt")).find("remote.bin"), std::string::npos); }},
    };
    // One client serves all the cases, so each request must be able to connect again after the
    // QUIT of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localFile + " " + c.hostFile);
        client->HostFileName = c.hostFile;
        client->LocalFileName = c.localFile;
        EXPECT_EQ(Run(c.start), Done(c.kind, 0)) << client->ErrorMessage;
        c.check();
        EXPECT_FALSE(client->View().SessionOpen) << "ended with its QUIT";
        // Received lines are logged behind "< " and sent ones behind "> "; the goodbye must be the
        // last thing logged.
        EXPECT_EQ(client.records->log.back().substr(0, 6), "< 221 ");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerCommands, testing::Values(Server::Pyftpdlib, Server::Vsftpd),
                         [](const testing::TestParamInfo<Server>& info) {
                             // The result becomes part of the test's name, where gtest takes only
                             // letters, digits and underscores.
                             return info.param == Server::Vsftpd ? "vsftpd" : "pyftpdlib";
                         });

}  // namespace
}  // namespace ftptest
