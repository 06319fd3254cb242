// The Debian package lists: ./run installs only what building and running
// need, and nothing set up for the tests is a system service.

#include <QMap>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The expectations are not fatal: after a failure the caller still gets whatever was printed,
// perhaps an empty list.
QStringList Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A set, so that the tests can intersect and unite sections.
QSet<QString> Section(const QString& name) {
    const QStringList packages = Output(DRAVIK_SOURCE_DIR "/scripts/packages", {name});
    return {packages.begin(), packages.end()};
}

// The virtual packages each real one provides, as Debian's lists say.
QMap<QString, QSet<QString>> Provided(const QSet<QString>& packages) {
    // A package without a Provides line gets no key here; looking it up with [] later gives an
    // empty set.
    QMap<QString, QSet<QString>> provided;
    QString package;
    for (const QString& line : Output("apt-cache", QStringList{"show", "--no-all-versions"} + packages.values())) {
        // Remembered for the Provides line further down the same record. "Provides: a (= 1), b"
        // then adds a and b, without the version.
        if (line.startsWith("Package: ")) package = line.mid(9).trimmed();
        if (!line.startsWith("Provides: ")) continue;
        for (const QString& entry : line.mid(10).split(u',')) provided[package] << entry.section(u'(', 0, 0).trimmed();
    }
    return provided;
}

TEST(PackageLists, RunInstallsNoServerNoOtherCompilerAndNoTestTool) {
    const QSet<QString> run = Section("run");
    // An empty list would pass every check below, so a package known to be needed must be there
    // first.
    ASSERT_TRUE(run.contains("g++"));
    for (const char* other : {"test", "servers", "file-managers", "fuzz", "bench"}) {
        // The intersection names the packages at fault in the failure message.
        const QSet<QString> shared = run & Section(other);
        EXPECT_TRUE(shared.isEmpty()) << other << ": " << shared.values().join(u' ').toStdString();
    }
    const QMap<QString, QSet<QString>> provided = Provided(run);
    for (const QString& package : run) {
        SCOPED_TRACE(package.toStdString());
        EXPECT_FALSE(provided[package].contains("ftp-server"));
        // Skipped only after the ftp-server check, which therefore covers g++ too.
        if (package == "g++") continue;  // the build's own compiler
        for (const char* compiler : {"c-compiler", "c++-compiler", "objc-compiler", "fortran-compiler"})
            EXPECT_FALSE(provided[package].contains(compiler)) << compiler;
    }
}

TEST(PackageLists, TestsInstallNoFtpServer) {
    const QSet<QString> test = Section("test");
    const QSet<QString> servers = Section("servers");
    // One query covers both sections. The last loop expects a match for each server, so with
    // servers listed, a lookup that returned nothing fails there instead of letting the test
    // packages pass unchecked.
    const QMap<QString, QSet<QString>> provided = Provided(test | servers);
    for (const QString& package : test) {
        EXPECT_FALSE(provided[package].contains("ftp-server")) << package.toStdString();
        EXPECT_FALSE(provided[package].contains("ssh-server")) << package.toStdString();
    }
    // The C servers are unpacked instead; they are FTP or SSH servers indeed.
    for (const QString& server : servers)
        EXPECT_TRUE(provided[server].contains("ftp-server") || provided[server].contains("ssh-server"))
            << server.toStdString();
}

}  // namespace
