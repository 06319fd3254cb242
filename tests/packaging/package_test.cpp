// The Debian package as a distribution and a desktop take it: built from this
// build and unpacked into a throw-away root by the dravik_deb fixture.

#include "app/about/readme_location.h"
#include "desktop_exec.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Constants of one source file are initialised from top to bottom, so PackageTest has to stay
// above Root, and Root above Share; in another order the paths would be built from empty strings.
const QString PackageTest = DRAVIK_PACKAGE_TEST_DIR;
const QString Root = PackageTest + "/root";
const QString Share = Root + "/usr/share";

// Gives a path when exactly one package lies in the folder. With none, or with two left by
// different builds, the result is empty rather than an arbitrary pick, and the first test reports
// that through its ASSERT.
QString Deb() {
    const QStringList debs = QDir(PackageTest + "/debs").entryList({"dravik_*.deb"}, QDir::Files);
    return debs.size() == 1 ? PackageTest + "/debs/" + debs.first() : QString();
}

// A status of -1 means there is no exit code to judge: the program could not be started, ran out
// of time or crashed. Checks against 0 therefore cover those cases too.
struct Finished {
    int status = -1;
    QString output;  // standard output and error together
};

Finished Finish(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also gives false when the program could not be started, so a tool that is
    // not installed ends here at once, not after the two minutes. A process still running is
    // killed by the QProcess destructor.
    if (!process.waitForFinished(120000)) return {-1, program + " did not finish"};
    // After a crash exitCode() means nothing, hence the look at exitStatus() first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

TEST(Package, IsLintianClean) {
    ASSERT_FALSE(Deb().isEmpty());
    // Lintian leaves a file of its ELF cache behind in its temporary folder.
    testsupport::TemporaryFolder temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary.path());
    const Finished lintian =
        Finish("lintian", {"--fail-on", "error,warning", "--tag-display-limit", "0", Deb()}, environment);
    EXPECT_EQ(lintian.status, 0) << lintian.output.toStdString();
    for (const QString& line : lintian.output.split(u'\n'))
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line.toStdString();
}

TEST(Package, CarriesADebianRevisionAndRecommendsWayland) {
    const Finished fields = Finish("dpkg-deb", {"-f", Deb(), "Version", "Recommends"});
    ASSERT_EQ(fields.status, 0) << fields.output.toStdString();
    // Asked for more than one field, dpkg-deb puts the name before each value, which is why the
    // text starts with "Version: " and not with the number.
    EXPECT_TRUE(fields.output.startsWith("Version: 2.0-1\n")) << fields.output.toStdString();
    // The name must stand alone in the list: "Recommends: a, qt6-wayland, b" matches, while a
    // longer name such as qt6-wayland-x does not, because a comma or line end has to follow.
    EXPECT_TRUE(fields.output.contains(QRegularExpression("Recommends: (.*, )?qt6-wayland(,|\n)")))
        << fields.output.toStdString();
}

// Every piece where the desktop looks for it, with the mode it needs: a
// service menu owned by root is trusted by Dolphin without the executable bit
// (which lintian refuses on a file that is not a program).
TEST(Package, HoldsEveryPieceOwnedByRootWithItsMode) {
    const Finished listing = Finish("dpkg-deb", {"--contents", Deb()});
    ASSERT_EQ(listing.status, 0) << listing.output.toStdString();
    QStringList expected = {
        "-rwxr-xr-x root/root ./usr/bin/dravik",
        "-rwxr-xr-x root/root ./usr/libexec/dravik/dravik-window",
        "-rw-r--r-- root/root ./usr/share/applications/dravik.desktop",
        "-rw-r--r-- root/root ./usr/share/kio/servicemenus/dravik-send.desktop",
        "-rw-r--r-- root/root ./usr/share/nemo/actions/dravik-send.nemo_action",
        "-rw-r--r-- root/root ./usr/share/Thunar/sendto/dravik-sendto.desktop",
        "-rwxr-xr-x root/root ./usr/share/dravik/file-managers/nautilus/Send to Dravik",
        "-rw-r--r-- root/root ./usr/share/dravik/file-managers/thunar/uca.xml",
        "-rw-r--r-- root/root ./usr/share/doc/dravik/Readme.txt",
        "-rw-r--r-- root/root ./usr/share/doc/dravik/copyright",
        "-rw-r--r-- root/root ./usr/share/doc/dravik/changelog.Debian.gz",
        "-rw-r--r-- root/root ./usr/share/man/man1/dravik.1.gz",
        "-rw-r--r-- root/root ./usr/share/metainfo/dravik.metainfo.xml",
        "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/dravik.svg",
    };
    const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    for (const int size : sizes)
        expected << QStringLiteral("-rw-r--r-- root/root ./usr/share/icons/hicolor/%1x%1/apps/dravik.png").arg(size);
    QStringList listed;  // mode, owner and path of each entry
    for (const QString& line : listing.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 6) listed << fields[0] + u' ' + fields[1] + u' ' + fields.mid(5).join(u' ');
    }
    for (const QString& entry : expected) EXPECT_TRUE(listed.contains(entry)) << entry.toStdString();
    // Whatever modes the source tree has (a `git archive` gives 0664 and 0775).
    for (const QString& entry : listed) {
        const QString mode = entry.section(u' ', 0, 0);
        EXPECT_TRUE(mode == "drwxr-xr-x" || mode == "-rw-r--r--" || mode == "-rwxr-xr-x") << entry.toStdString();
    }

    for (const int size : sizes) {
        const QImage icon(Share + QStringLiteral("/icons/hicolor/%1x%1/apps/dravik.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

TEST(InstalledPackage, HelpWindowFindsTheReadmeInTheDocumentationFolder) {
    // Both variables point to a folder that does not exist, so that a Readme installed on the
    // build machine cannot be found through them in place of the unpacked one.
    qputenv("XDG_DATA_DIRS", (PackageTest + "/no such folder").toUtf8());
    qputenv("XDG_DATA_HOME", (PackageTest + "/no such folder").toUtf8());
    EXPECT_EQ(app::FindReadme(Root + "/usr/bin"), QFileInfo(Share + "/doc/dravik/Readme.txt").absoluteFilePath());
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_DATA_HOME");
}

TEST(InstalledPackage, DesktopEntriesAndAppStreamMetadataValidate) {
    for (const QString& entry :
         {Share + "/applications/dravik.desktop", Share + "/Thunar/sendto/dravik-sendto.desktop"}) {
        const Finished validation = Finish("desktop-file-validate", {entry});
        EXPECT_EQ(validation.status, 0) << validation.output.toStdString();
        // The validator can print warnings and still exit with 0, so silence is asked for as well.
        EXPECT_EQ(validation.output, "") << entry.toStdString();
    }
    // Without --no-net the result would depend on whether the addresses in the metadata can be
    // reached at the time.
    const Finished metainfo = Finish("appstreamcli", {"validate", "--no-net", Share + "/metainfo/dravik.metainfo.xml"});
    EXPECT_EQ(metainfo.status, 0) << metainfo.output.toStdString();
    for (const QString& line : metainfo.output.split(u'\n'))
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line.toStdString();
}

// On a desktop where Dravik is the only program, it still opens no file type
// by default, through the generic lookup and GNOME's (GLib, which Nautilus,
// Nemo and Thunar use). A MimeType key would also make KDE prefer it.
TEST(InstalledPackage, IsNeverTheDefaultOpener) {
    const QString entry = Share + "/applications/dravik.desktop";
    EXPECT_EQ(testsupport::DesktopEntryValue(entry, "Desktop Entry", "MimeType"), "");

    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    // This writes the MIME cache into the unpacked root, the file in which the look-ups below
    // would find Dravik if it claimed a type.
    ASSERT_EQ(Finish("update-desktop-database", {Share + "/applications"}).status, 0);  // as dpkg's trigger does
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    // The variables are replaced, not extended: programs and user defaults of the build machine
    // would otherwise answer the queries and hide a wrong answer from this package.
    desktop.insert("XDG_DATA_DIRS", Share);
    desktop.insert("XDG_DATA_HOME", user.filePath("data"));
    desktop.insert("XDG_CONFIG_HOME", user.filePath("config"));
    desktop.insert("XDG_CONFIG_DIRS", user.filePath("system config"));
    desktop.insert("PATH", Root + "/usr/bin:" + desktop.value("PATH"));  // GLib lists only entries it can start
    for (const char* type : {"text/plain", "image/png", "application/pdf", "application/octet-stream"}) {
        SCOPED_TRACE(type);
        for (const char* session : {"", "GNOME"}) {
            desktop.insert("XDG_CURRENT_DESKTOP", session);
            const Finished query = Finish("xdg-mime", {"query", "default", type}, desktop);
            EXPECT_FALSE(query.output.contains("dravik")) << session << ": " << query.output.toStdString();
        }
        // The session is still "GNOME" here, left by the last pass of the inner loop.
        const Finished gio = Finish("gio", {"mime", type}, desktop);
        EXPECT_FALSE(gio.output.contains("dravik")) << gio.output.toStdString();
    }
}

}  // namespace
