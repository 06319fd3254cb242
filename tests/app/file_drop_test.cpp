// Files dropped on the list from a file manager join it as command-line
// files do, and are sent with the rest; never while a run is going.
#include "app/file_drop.h"
#include "tests/app/upload_fixture.h"
#include "tests/support/scripted_server/plain_peer.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

using apptest::UploadTest;
using Strings = std::vector<std::string>;

// Plays a file manager's part with made-up Qt events. The events hold a bare pointer to the mime
// data, so the caller has to keep it alive until Drop returns.
class FileDropTest : public UploadTest {
protected:
    // What a file manager's drag carries: file URLs, here with a web link too.
    static std::unique_ptr<QMimeData> DragOf(const std::vector<std::string>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& path : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        // Added to every drag, so each drop also shows that a web link makes no row. DragOf({}) is
        // then a drag that has URLs but no local file.
        urls.append(QUrl(QStringLiteral("https://example.org/page.html")));
        data->setUrls(urls);
        return data;
    }
    // Enters, moves and drops as a drag does; true when the list took it.
    bool Drop(app::TForm1& window, const QMimeData& data) {
        // An item view takes its drag events through the viewport, so they are sent there and not
        // to the list itself.
        QWidget* target = window.ListView1->viewport();
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // As in a real drag, a refused enter means that no drop follows.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    Strings Names() const {
        Strings names;
        for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i)
            names.push_back(form->ListView1->topLevelItem(i)->text(0).toStdString());
        return names;
    }
};

TEST(DroppedFiles, AreTheLocalFilesOfTheDrag) {
    QMimeData data;
    // The web link between the two files drops out, the order of the others stays, and the blank
    // in the first path comes back as a blank.
    data.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/c")});
    EXPECT_EQ(app::DroppedFiles(data), (Strings{"/tmp/a b.txt", "/tmp/c"}));
    data.setText("not a file");
    data.setUrls({});
    EXPECT_TRUE(app::DroppedFiles(data).empty());
}

TEST_F(FileDropTest, DroppedFilesJoinTheListAndAreSent) {
    // One file is in the list beforehand, so the order checked below also shows that dropped rows
    // go to the end.
    app::TForm1& window = OpenWithProfile({MakeFile("first.bin", "1")});
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("folder"))));
    const auto data = DragOf({MakeFile("notes.txt", "one\ntwo\n"), PathOf("folder"), MakeFile("b c.bin", "bytes")});
    // Cleared so that the count below holds the beeps of the drop alone.
    dialogs.beeps = 0;
    ASSERT_TRUE(Drop(window, *data));

    EXPECT_EQ(Names(), (Strings{"first.bin", "notes.txt", "folder", "b c.bin"}));
    const QTreeWidget& list = *window.ListView1;
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Checked) << "a .txt file is marked for ascii";
    EXPECT_EQ(list.topLevelItem(3)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(list.topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(list.topLevelItem(3)->text(1), "5 bytes");
    EXPECT_FALSE(list.topLevelItem(2)->text(1).isEmpty()) << "a folder is a row, as on the command line";
    EXPECT_EQ(dialogs.beeps, 0);
    // Qt reports a tick set by code just as it reports one set by the user, so filling the rows
    // could have changed the extension list.
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt"})) << "adding ticks nothing of the list";

    window.OKBnClick();
    // Rows are sent from top to bottom; the dropped folder is empty, so its MKD stands alone.
    EXPECT_EQ(CommandsOf({"MKD", "STOR"}), (Strings{"STOR first.bin", "STOR notes.txt", "MKD folder", "STOR b c.bin"}));
    EXPECT_EQ(server->ReadFile("notes.txt"), "one\ntwo\n");
    EXPECT_EQ(server->ReadFile("b c.bin"), "bytes");
    EXPECT_FALSE(Drop(window, *DragOf({MakeFile("late.txt")}))) << "the window's files were sent";
}

TEST_F(FileDropTest, NothingJoinsWhileARunIsGoing) {
    const testsupport::PlainListener silent;  // the log-in waits for a welcome that never comes
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    // Set before OKBnClick, so that the log-in goes to the silent listener.
    settings::GlobalSettings.FirewallPort = silent.PortText();
    window.FTP->Timeout = 2;
    const auto data = DragOf({MakeFile("b.txt")});
    // Starts as true, so the test also fails if the timer never fires during the run.
    bool taken = true;
    // OKBnClick does not return until the log-in has failed, so the drop has to come from a timer:
    // 300 ms lies well inside the 2 s wait.
    QTimer::singleShot(300, &window, [&] { taken = Drop(window, *data); });
    window.OKBnClick();
    EXPECT_FALSE(taken);
    EXPECT_EQ(Names(), Strings{"a.txt"});
    EXPECT_TRUE(Drop(window, *data)) << "after the failed log-in OK is back, and so are drops";
    EXPECT_EQ(Names(), (Strings{"a.txt", "b.txt"}));
}

TEST_F(FileDropTest, ADragWithoutLocalFilesIsNotTaken) {
    app::TForm1& window = OpenWithProfile({MakeFile("a.txt")});
    QMimeData text;
    // Text that reads like a path is still not a file URL.
    text.setText("/etc/passwd");
    EXPECT_FALSE(Drop(window, text));
    EXPECT_FALSE(Drop(window, *DragOf({})));
    EXPECT_EQ(Names(), Strings{"a.txt"});
}

}  // namespace
