// The C servers' programs, unpacked from their Debian packages into the
// build folder, are there and load with the libraries this machine has.

#include "tests/support/real_servers/real_ftp_server.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct UnpackedProgram {
    const char* package;
    const char* path;
    const char* harmlessArgument;  // prints a version or the usage, then exits 0
};

TEST(ServerPrograms, EachUnpackedServerStartsAndEnds) {
    for (const UnpackedProgram& program : {UnpackedProgram{"vsftpd", "usr/sbin/vsftpd", "-v"},
                                           UnpackedProgram{"pure-ftpd", "usr/sbin/pure-ftpd", "--help"},
                                           UnpackedProgram{"proftpd-core", "usr/sbin/proftpd", "-v"}}) {
        SCOPED_TRACE(program.package);
        QProcess process;
        process.start(QString::fromStdString(testsupport::ServerProgram(program.package, program.path)),
                      {program.harmlessArgument});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}

// vsftpd loads its certificate before it listens: without one it ends at
// once, and the error holds what it said.
TEST(ServerPrograms, AServerThatEndsAtItsStartFailsWithItsOwnWords) {
    const testsupport::ServerTls missing{"/nonexistent/dravik-cert.pem", "/nonexistent/dravik-key.pem"};
    try {
        testsupport::StartVsftpd(&missing);
        FAIL() << "vsftpd started without its certificate";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("vsftpd: ended before it listened"), std::string::npos) << what;
        EXPECT_NE(what.find("500 OOPS"), std::string::npos) << what;
    }
}

TEST(ServerPrograms, AMissingServerIsAnErrorThatSaysHowToGetIt) {
    try {
        testsupport::ServerProgram("no-such-ftpd", "usr/sbin/no-such-ftpd");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("scripts/fetch-test-servers"), std::string::npos) << error.what();
    }
}

}  // namespace
