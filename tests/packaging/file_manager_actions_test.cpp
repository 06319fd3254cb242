#include "desktop_exec.h"
#include "tests/support/temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// As the package installs them (the dravik_deb fixture's root).
const QString Share = DRAVIK_PACKAGE_TEST_DIR "/root/usr/share";
const QString ApplicationEntry = Share + "/applications/dravik.desktop";
const QString CopiedByTheUser = Share + "/dravik/file-managers";

// Names that break a careless command line: blanks, both quotes, shell
// characters, field-code look-alikes, a leading dash, letters beyond ASCII,
// bytes that are not UTF-8 at all.
const QByteArrayList TrickyNames = {
    "two  words.txt",
    " leading blank.txt",
    "it's \"quoted\".txt",
    "Gr\xC3\xBC\xC3\x9F" "e, \xC3\x86r\xC3\xB8 & \xE6\x9D\xB1\xE4\xBA\xAC.txt",
    "$HOME `id` \\back;slash|pipe.txt",
    "%F and %% percent.txt",
    "-starts with a dash",
    "r\xE9sum\xE9 latin-1.txt",
};
// Folders, sent whole: one with a blank, one whose name is not UTF-8.
const QByteArrayList TrickyFolders = {"a folder", "caf\xE9 folder"};

class FileManagerActions : public testing::Test {
protected:
    // The selection, files and folders mixed, made by bytes: Qt's own file
    // calls would change the bytes that are not UTF-8.
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        const QDir root(scratch.path());
        ASSERT_TRUE(root.mkpath("bin"));
        ASSERT_TRUE(QFile::link(DRAVIK_ARGV_RECORDER, root.filePath("bin/dravik")));
        ASSERT_TRUE(root.mkpath(selectionFolder()));
        const std::filesystem::path folder = QFile::encodeName(selectionFolder()).toStdString();
        for (const QByteArray& name : TrickyNames) {
            std::ofstream(folder / name.toStdString()) << "x";
            files << QFile::encodeName(selectionFolder()) + '/' + name;
        }
        for (const QByteArray& name : TrickyFolders) {
            ASSERT_TRUE(std::filesystem::create_directory(folder / name.toStdString()));
            files << QFile::encodeName(selectionFolder()) + '/' + name;
        }
    }

    QString selectionFolder() const { return scratch.filePath("sent files \u00FC"); }
    QString binFolder() const { return scratch.filePath("bin"); }

    // Runs a shell script as the file manager would start the command, and
    // returns the arguments the stand-in received. The script is a file, so
    // names reach the shell as bytes.
    QByteArrayList RunScript(const QByteArray& script, const QString& workingFolder = {}) {
        const QString record = scratch.filePath("argv.record");
        QFile::remove(record);
        QFile launch(scratch.filePath("launch.sh"));
        if (!launch.open(QIODevice::WriteOnly) || launch.write(script) != script.size()) return {"<no script>"};
        launch.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", binFolder() + ":" + environment.value("PATH"));
        environment.insert("DRAVIK_ARGV_RECORD", record);
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
        process.start("/bin/sh", {launch.fileName()});
        EXPECT_TRUE(process.waitForFinished(60000)) << script.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // A launcher may hand the program to the session and return first.
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 60000)) return {"<not started>"};
        QFile recorded(record);
        if (!recorded.open(QIODevice::ReadOnly)) return {"<unreadable record>"};
        QByteArrayList received = recorded.readAll().split('\0');
        received.removeLast();  // after the last NUL
        return received;
    }

    // Starts a program with exactly these arguments.
    QByteArrayList Run(const QByteArray& program, const QByteArrayList& arguments, const QString& workingFolder = {}) {
        QByteArray script = "exec " + testsupport::ShellQuoted(program);
        for (const QByteArray& argument : arguments) script += ' ' + testsupport::ShellQuoted(argument);
        return RunScript(script + '\n', workingFolder);
    }

    // A command line the way Thunar and Nemo build it: %F replaced by the
    // paths, each quoted for the shell, then parsed with the shell's rules.
    QByteArrayList RunCommandLine(const QString& command) {
        QByteArrayList quoted;
        for (const QByteArray& file : files) quoted << testsupport::ShellQuoted(file);
        return RunScript(command.toUtf8().replace("%F", quoted.join(' ')) + '\n');
    }

    QByteArrayList RunDesktopExec(const QString& exec) {
        const QByteArrayList command = testsupport::ExpandExec(exec, files);
        if (command.isEmpty() || command.first() != "dravik") return {"<Exec does not start dravik>"};
        return Run(QFile::encodeName(QStandardPaths::findExecutable("dravik", {binFolder()})), command.mid(1));
    }

    testsupport::TemporaryFolder scratch;  // holds names that are not UTF-8
    QByteArrayList files;  // the selection's full paths, files then folders
};

// The values of a key that lists several, "a;b;".
QStringList ListValue(const QString& file, const QString& group, const QString& key) {
    return testsupport::DesktopEntryValue(file, group, key).split(u';', Qt::SkipEmptyParts);
}

TEST_F(FileManagerActions, ApplicationEntryGivesEveryFileAndFolderAnArgumentOfItsOwn) {
    EXPECT_EQ(RunDesktopExec(testsupport::DesktopEntryValue(ApplicationEntry, "Desktop Entry", "Exec")), files);
}

// GLib starts desktop entries for Nautilus, Nemo and Thunar: the application
// entry under Open With, and Thunar's Send To entry.
TEST_F(FileManagerActions, GioLaunchesTheApplicationAndSendToEntriesWithEveryFileAndFolder) {
    const QString gio = QStandardPaths::findExecutable("gio");
    ASSERT_FALSE(gio.isEmpty()) << "gio is missing (libglib2.0-bin, in the [test] packages)";
    for (const QString& entry : {ApplicationEntry, Share + "/Thunar/sendto/dravik-sendto.desktop"}) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(Run(QFile::encodeName(gio), QByteArrayList{"launch", QFile::encodeName(entry)} + files), files);
    }
}

// all/all: files and folders alike (all/allfiles would be files only).
TEST_F(FileManagerActions, DolphinServiceMenuGivesEveryFileAndFolderAnArgumentOfItsOwn) {
    const QString menu = Share + "/kio/servicemenus/dravik-send.desktop";
    EXPECT_EQ(testsupport::DesktopEntryValue(menu, "Desktop Entry", "Actions"), "sendToDravik;");
    EXPECT_EQ(ListValue(menu, "Desktop Entry", "MimeType"), QStringList{"all/all"});
    EXPECT_EQ(RunDesktopExec(testsupport::DesktopEntryValue(menu, "Desktop Action sendToDravik", "Exec")), files);
}

// Extensions=any: every file and folder ("nodirs" would leave folders out).
TEST_F(FileManagerActions, NemoActionGivesEveryFileAndFolderAnArgumentOfItsOwn) {
    const QString action = Share + "/nemo/actions/dravik-send.nemo_action";
    EXPECT_EQ(ListValue(action, "Nemo Action", "Extensions"), QStringList{"any"});
    EXPECT_EQ(testsupport::DesktopEntryValue(action, "Nemo Action", "Selection"), "notnone");
    // Nemo escapes each path itself; a Quote key would wrap the escaped path again.
    ASSERT_EQ(testsupport::DesktopEntryValue(action, "Nemo Action", "Quote"), "");
    EXPECT_EQ(RunCommandLine(testsupport::DesktopEntryValue(action, "Nemo Action", "Exec")), files);
}

// Thunar offers a custom action on the kinds its conditions name: every
// kind of file, and <directories/> for folders.
TEST_F(FileManagerActions, ThunarActionGivesEveryFileAndFolderAnArgumentOfItsOwn) {
    QFile actions(CopiedByTheUser + "/thunar/uca.xml");
    ASSERT_TRUE(actions.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&actions);
    QString command;
    QStringList conditions;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"command") command = xml.readElementText();
        if (xml.name().endsWith(u"-files") || xml.name() == u"directories") conditions << xml.name().toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(conditions, QStringList({"audio-files", "image-files", "other-files", "text-files", "video-files",
                                       "directories"}));
    EXPECT_EQ(RunCommandLine(command), files);
}

TEST_F(FileManagerActions, NautilusScriptGivesEveryFileAndFolderItsFullPath) {
    QByteArrayList given;  // names relative to the folder shown, and one full path
    for (const QByteArray& file : files) given << file.mid(file.lastIndexOf('/') + 1);
    given.last() = files.last();
    EXPECT_EQ(Run(QFile::encodeName(CopiedByTheUser + "/nautilus/Send to Dravik"), given, selectionFolder()), files);
}

}  // namespace
