#include "desktop_exec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// As the package installs them (the dravik_deb fixture's root).
const QString Share = DRAVIK_PACKAGE_TEST_DIR "/root/usr/share";
const QString ApplicationEntry = Share + "/applications/dravik.desktop";
const QString CopiedByTheUser = Share + "/dravik/file-managers";

// Names that break a careless command line: blanks, both quotes, shell
// characters, field-code look-alikes, a leading dash, letters beyond ASCII.
const QStringList TrickyNames = {
    "two  words.txt",
    " leading blank.txt",
    "it's \"quoted\".txt",
    "Grüße, Ærø & 東京.txt",
    "$HOME `id` \\back;slash|pipe.txt",
    "%F and %% percent.txt",
    "-starts with a dash",
};

class FileManagerActions : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        const QDir root(scratch.path());
        ASSERT_TRUE(root.mkpath("bin"));
        ASSERT_TRUE(QFile::link(DRAVIK_ARGV_RECORDER, root.filePath("bin/dravik")));
        ASSERT_TRUE(root.mkpath(selectionFolder()));
        for (const QString& name : TrickyNames) {
            QFile file(QDir(selectionFolder()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
            files << file.fileName();
        }
    }

    QString selectionFolder() const { return scratch.filePath("sent files ü"); }
    QString binFolder() const { return scratch.filePath("bin"); }

    // Starts program as the file manager would and returns the arguments the
    // stand-in received.
    QStringList Run(const QString& program, const QStringList& arguments, const QString& workingFolder = {}) {
        const QString record = scratch.filePath("argv.record");
        QFile::remove(record);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", binFolder() + ":" + environment.value("PATH"));
        environment.insert("DRAVIK_ARGV_RECORD", record);
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // A launcher may hand the program to the session and return first.
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 60000)) return {"<not started>"};
        QFile recorded(record);
        if (!recorded.open(QIODevice::ReadOnly)) return {"<unreadable record>"};
        QStringList received;
        for (const QByteArray& argument : recorded.readAll().split('\0')) received << QString::fromUtf8(argument);
        received.removeLast();  // after the last NUL
        return received;
    }

    // A command line the way Thunar and Nemo build it: %F replaced by the
    // paths, each quoted for the shell, then parsed with the shell's rules.
    QStringList RunCommandLine(QString command) {
        QStringList quoted;
        for (const QString& file : files) quoted << testsupport::ShellQuoted(file);
        return Run("/bin/sh", {"-c", command.replace("%F", quoted.join(u' '))});
    }

    QStringList RunDesktopExec(const QString& exec) {
        const QStringList command = testsupport::ExpandExec(exec, files);
        if (command.isEmpty() || command.first() != "dravik") return {"<Exec does not start dravik>"};
        return Run(QStandardPaths::findExecutable("dravik", {binFolder()}), command.mid(1));
    }

    QTemporaryDir scratch;
    QStringList files;
};

TEST_F(FileManagerActions, ApplicationEntryGivesEveryFileAnArgumentOfItsOwn) {
    EXPECT_EQ(RunDesktopExec(testsupport::DesktopEntryValue(ApplicationEntry, "Desktop Entry", "Exec")), files);
}

// GLib starts desktop entries for Nautilus, Nemo and Thunar: the application
// entry under Open With, and Thunar's Send To entry.
TEST_F(FileManagerActions, GioLaunchesTheApplicationAndSendToEntriesWithEveryFile) {
    const QString gio = QStandardPaths::findExecutable("gio");
    ASSERT_FALSE(gio.isEmpty()) << "gio is missing (libglib2.0-bin, in the [test] packages)";
    for (const QString& entry : {ApplicationEntry, Share + "/Thunar/sendto/dravik-sendto.desktop"}) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(Run(gio, QStringList{"launch", entry} + files), files);
    }
}

TEST_F(FileManagerActions, DolphinServiceMenuGivesEveryFileAnArgumentOfItsOwn) {
    const QString menu = Share + "/kio/servicemenus/dravik-send.desktop";
    EXPECT_EQ(testsupport::DesktopEntryValue(menu, "Desktop Entry", "Actions"), "sendToDravik;");
    EXPECT_EQ(RunDesktopExec(testsupport::DesktopEntryValue(menu, "Desktop Action sendToDravik", "Exec")), files);
}

TEST_F(FileManagerActions, NemoActionGivesEveryFileAnArgumentOfItsOwn) {
    const QString action = Share + "/nemo/actions/dravik-send.nemo_action";
    // Nemo escapes each path itself; a Quote key would wrap the escaped path again.
    ASSERT_EQ(testsupport::DesktopEntryValue(action, "Nemo Action", "Quote"), "");
    EXPECT_EQ(RunCommandLine(testsupport::DesktopEntryValue(action, "Nemo Action", "Exec")), files);
}

TEST_F(FileManagerActions, ThunarActionGivesEveryFileAnArgumentOfItsOwn) {
    QFile actions(CopiedByTheUser + "/thunar/uca.xml");
    ASSERT_TRUE(actions.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&actions);
    QString command;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"command")
            command = xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(RunCommandLine(command), files);
}

TEST_F(FileManagerActions, NautilusScriptGivesEveryFileItsFullPath) {
    QStringList given;  // names relative to the folder shown, and one full path
    for (const QString& file : files) given << QFileInfo(file).fileName();
    given.last() = files.last();
    EXPECT_EQ(Run(CopiedByTheUser + "/nautilus/Send to Dravik", given, selectionFolder()), files);
}

}  // namespace
