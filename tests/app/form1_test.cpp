/*
 * Opens the main window on files made for each test and reads its widgets back: the rows of the
 * file list, the extension list behind the ASCII ticks, the log, the status bar and the start
 * focus. A test makes its files first and hands their paths to Open, which leaves the window in
 * form, where the row helpers look it up. Beeps and messages are collected in dialogs, so a test
 * can check that the user was or was not disturbed. The folder count, the log's refresh and the
 * first focus come later through the event loop, so those results are awaited with ProcessUntil.
 */
#include "tests/app/window_fixture.h"

#include "app/elided_label.h"
#include "app/file_row.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QCheckBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

using apptest::ProcessUntil;
using apptest::WindowTest;

class FileListWindowTest : public WindowTest {
protected:
    // Reads through form, so Open has to come first. topLevelItem gives null for an index past the
    // last row, and the tests use the result unchecked.
    QTreeWidgetItem* Row(int i) { return form->ListView1->topLevelItem(i); }
    // A row without a box also reads as unticked, since Qt turns a missing check state into
    // Qt::Unchecked. To tell the two apart, ask for Qt::CheckStateRole, as the folder test does.
    bool Ticked(int i) { return Row(i)->checkState(0) == Qt::Checked; }
};

TEST_F(FileListWindowTest, ListsEveryArgumentInOrderAndRejectsWhatCannotBeSent) {
    const std::string notes = MakeFile("notes.txt", "hello\n");
    const std::string image = MakeFile("photo.PNG", std::string(1234, 'x'));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("folder"))));
    app::TForm1& window = Open({notes, PathOf("folder"), image, PathOf("missing.txt")});

    // Fatal on purpose: with fewer rows the loop below would go through a null item.
    ASSERT_EQ(window.ListView1->topLevelItemCount(), 4);
    const char* names[] = {"notes.txt", "folder", "photo.PNG", "missing.txt"};
    // "hello\n" is 6 bytes, and 1234 bytes round to 1.2 kB. The folder starts with its
    // placeholder, and the rejected path has no size at all.
    const char* sizes[] = {"6 bytes", "counting\u2026", "1.2 kB", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Row(i)->text(0).toStdString(), names[i]);
        EXPECT_EQ(Row(i)->text(1).toStdString(), sizes[i]);
        // The empty size doubles as the mark of the rejected row: a path that cannot be sent has
        // no date either, while the other three rows have one.
        EXPECT_EQ(Row(i)->text(2).isEmpty(), sizes[i][0] == '\0') << names[i];
        EXPECT_FALSE(Row(i)->icon(0).isNull()) << names[i];
    }
    // The tick follows the extension: .txt is in the list and .PNG is not. Rows 1 and 3 are left
    // out because a folder has no box and a rejected row does not count.
    EXPECT_TRUE(Ticked(0));
    EXPECT_FALSE(Ticked(2));
    // missing.txt alone accounts for the beep; the folder is an accepted argument.
    EXPECT_EQ(dialogs.beeps, 1) << "one beep per rejected argument";
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window.StatusBar1->PanelText(1), "File not found: missing.txt");
    EXPECT_TRUE(window.ListReady);
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt"})) << "building never touches it";
}

// A screen reader finds the main window as a window (a frame on the
// accessibility bus), and hears what each ASCII box says, ticked or not.
TEST_F(FileListWindowTest, TheWindowIsAFrameAndEachAsciiBoxIsToldTickedOrNot) {
    app::TForm1& window = Open({MakeFile("a.txt"), MakeFile("b.bin")});
    window.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(window.ListView1)->tableInterface();
    ASSERT_NE(table, nullptr);
    // Fetches the cell again at each call, so the check after the tick sees the present text and
    // not one read earlier.
    const auto description = [&](int row) { return table->cellAt(row, 0)->text(QAccessible::Description); };
    EXPECT_TRUE(table->cellAt(1, 0)->state().checkable);
    EXPECT_EQ(description(0), app::TFileRow::kTicked);
    EXPECT_EQ(description(1), app::TFileRow::kUnticked);
    // Row 1 is b.bin, unticked by its extension. Ticking it must change the spoken text without
    // the row being built anew.
    Row(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(description(1), app::TFileRow::kTicked) << "it follows the tick";
    EXPECT_TRUE(table->cellAt(1, 1)->text(QAccessible::Description).isEmpty()) << "only the name cell has the box";
}

// A file nobody may read still shows its size: the list tells what is there;
// the run says why it cannot be sent.
TEST_F(FileListWindowTest, AFileThatCannotBeReadShowsItsTrueSize) {
    const std::string locked = MakeFile("locked.bin", std::string(3'000'000, 'x'));
    // Mode 0 forbids opening the file, but its size belongs to the metadata, which can be had
    // without read permission. The mode is restored at the end of the test.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    Open({locked});
    // Units go by thousands: 3,000,000 / 1,000,000 gives 3.0, where steps of 1024 would give 2.9.
    EXPECT_EQ(Row(0)->text(1).toStdString(), "3.0 MB");
    EXPECT_EQ(Row(0)->toolTip(1).toStdString(), "3,000,000 bytes");
    ::chmod(locked.c_str(), 0600);
}

// The window opens with "counting…"; the walk runs on a thread of its own and
// its count arrives through the event loop, however many files there are.
TEST_F(FileListWindowTest, AFolderRowCountsItsTreeAfterTheWindowOpensAndHasNoAsciiBox) {
    // The folder is named like a text file, so a row judged by its name alone would wrongly get a
    // ticked box.
    const QDir site(QString::fromStdString(PathOf("site.txt")));
    ASSERT_TRUE(site.mkpath(QStringLiteral("many")));
    // 20,000 empty files add to the count but not to the bytes. With index.html, which holds 10
    // bytes, the total is 10 bytes in 20001 files; the folder "many" itself is not counted.
    for (int i = 0; i < 20000; ++i) MakeFile("site.txt/many/" + std::to_string(i) + ".txt", "");
    MakeFile("site.txt/index.html", "<p>hi</p>\n");
    app::TForm1& window = Open({PathOf("site.txt"), MakeFile("a.txt")});
    EXPECT_EQ(Row(0)->text(1).toStdString(), "counting\u2026");
    EXPECT_FALSE(Row(0)->data(0, Qt::CheckStateRole).isValid()) << "no ASCII box";
    EXPECT_EQ(window.StatusBar1->PanelText(1), "");
    EXPECT_EQ(dialogs.beeps, 0);

    // Waits for the text to change, not for the right text, so that a wrong count fails in the
    // next check with its value shown instead of running into the time limit.
    ASSERT_TRUE(ProcessUntil([&] { return Row(0)->text(1) != QStringLiteral("counting\u2026"); }));
    EXPECT_EQ(Row(0)->text(1).toStdString(), "10 bytes in 20001 files");
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt"})) << "the count is no tick of the user's";
}

// There is nothing to compare here: the test passes when destroying the window returns and the
// events handled afterwards do no harm.
TEST_F(FileListWindowTest, AWindowClosedWhileAFolderIsCountedStopsTheCount) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("big/a"))));
    for (int i = 0; i < 2000; ++i) MakeFile("big/a/" + std::to_string(i), "");
    Open({PathOf("big")});
    form.reset();  // waits for the walk, drops its result
    // Delivers what may still be queued from the walk; a result aimed at the destroyed window
    // would show itself here.
    QCoreApplication::processEvents();
}

// A server that talks without end fills neither the memory nor the log:
// the log keeps its latest lines.
TEST_F(FileListWindowTest, LogKeepsOnlyItsLatestLines) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    // Enough to overrun the limit twice, with 7 over so that the end does not fall on a multiple
    // of it.
    const int lines = app::TForm1::kMostLogLines * 2 + 7;
    for (int n = 0; n < lines; ++n) {
        window.FTPDisplay("< 250-line " + std::to_string(n));
        if (n % 1000 == 0) QCoreApplication::processEvents();  // some refreshes in between
    }
    // The display lags behind FTPDisplay, so the test waits for the last number, lines - 1, as
    // counting starts at 0.
    ASSERT_TRUE(ProcessUntil([&] {
        return window.DisplayMemo->toPlainText().endsWith(QString::fromStdString("line " + std::to_string(lines - 1)));
    }));
    EXPECT_LE(window.DisplayMemo->LineCount(), app::TForm1::kMostLogLines);
    // With a limit of 1000 there would be 2007 lines, 0 to 2006, and the first one kept would be
    // 2007 - 1000 = 1007. This shows that the oldest lines go, and no more of them than needed.
    EXPECT_TRUE(window.DisplayMemo->toPlainText().startsWith(
        QString::fromStdString("< 250-line " + std::to_string(lines - app::TForm1::kMostLogLines))));
}

TEST_F(FileListWindowTest, UserTicksKeepTheExtensionListInStep) {
    // Four cases: a plain .txt, the same extension in capitals, a name without an extension, and a
    // path that does not exist. The first two start ticked, so the extension is matched without
    // regard to case.
    app::TForm1& window = Open({MakeFile("a.txt"), MakeFile("b.TXT"), MakeFile("README"), PathOf("nothing.txt")});
    ASSERT_TRUE(Ticked(0) && Ticked(1));

    Row(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(window.txtlist, settings::TExtensionList{})
        << "unticking one .txt file drops .txt although another stays ticked";
    // Row 1 is still ticked, and making a ticked row current adds its extension to the list again,
    // in lower case.
    window.ListView1->setCurrentItem(Row(1));
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt"})) << "selecting the other puts it back";

    // A name without an extension is stored as the empty string, an entry like the others, added
    // at the end.
    Row(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt", ""}));
    window.ListView1->setCurrentItem(Row(3));
    // nothing.txt shares its extension with the first two rows. If a rejected row counted, this
    // call would take .txt out of the list.
    Row(3)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(window.txtlist, (settings::TExtensionList{".txt", ""})) << "a rejected row never counts";
}

TEST_F(FileListWindowTest, FocusGoesToTheProfileBoxWhenNoProfileIsShown) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    window.show();
    // The start focus is read once Timer1 has stopped; before that it may not be settled.
    ASSERT_TRUE(ProcessUntil([&] { return !window.Timer1->isActive(); }));
    // Asks the window, not the application, for its focus widget, so the answer does not depend on
    // the window being the active one.
    EXPECT_EQ(window.focusWidget(), window.hostcmbox);
}

TEST_F(FileListWindowTest, FocusGoesToOkWhenAProfileIsShown) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    // Set before the window is shown, so that the name is already there when the start focus is
    // chosen.
    window.hostcmbox->setEditText("home");
    window.show();
    ASSERT_TRUE(ProcessUntil([&] { return !window.Timer1->isActive(); }));
    EXPECT_EQ(window.focusWidget(), window.OKBn);
}

TEST_F(FileListWindowTest, StartsInTheReadyState) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    EXPECT_EQ(window.windowTitle(), "Dravik");
    EXPECT_EQ(window.size(), QSize(373, 423));
    EXPECT_TRUE(window.RB1->isChecked());
    // RB1 stands for the default login directory, so there is no sub-directory to enter until RB2
    // is chosen.
    EXPECT_FALSE(window.dircmbox->isEnabled());
    EXPECT_EQ(window.passedit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.ProgressBar1->maximum(), 100);
    EXPECT_TRUE(window.OKBn->isEnabled() && window.CancelBn->isEnabled());
}

TEST_F(FileListWindowTest, ControlsCarryTheirTextsAndHints) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    struct Control {
        QWidget* widget;
        QString text;
        QString hint;
    };
    // The text shown: a mnemonic's "&" is drawn as an underline.
    const auto textOf = [](QWidget* widget) {
        QString text;
        // Edit fields and combo boxes are neither labels nor buttons and give an empty text, which
        // is why their rows in the table rest on the hint.
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        return text.remove(QLatin1Char('&'));
    };
    const Control controls[] = {
        {window.Label1, "Send File(s):", ""},
        {window.Label5, "(File(s) checked will be sent in ascii mode)", ""},
        {window.Label2, "To Remote Host:", ""},
        {window.hostcmbox, "", "Enter a profile name here"},
        {window.newbn, "", "New profile"},
        {window.deletebn, "", "Delete profile"},
        {window.Label6, "Address:", ""},
        {window.addressedit, "", "FTP server address"},
        {window.Label3, "Username:", ""},
        {window.anonyckbox, "anonymous", ""},
        {window.Label4, "Password:", ""},
        {window.remckbox, "save password", ""},
        {window.RB1, "in default login directory", ""},
        {window.RB2, "in Sub-directory:", ""},
        {window.dircmbox, "", "Key in a directory or drop down to select from the remote host"},
        {window.OKBn, "OK", ""},
        {window.CancelBn, "Cancel", ""},
        {window.OptionsBn, "Options", ""},
        {window.AboutBn, "Help", ""},
        {window.ExitBn, "Exit", ""},
    };
    for (const Control& control : controls) {
        EXPECT_EQ(textOf(control.widget), control.text) << control.text.toStdString();
        EXPECT_EQ(control.widget->toolTip(), control.hint) << control.hint.toStdString();
    }
    const QWidget* buttons[] = {window.OKBn, window.CancelBn, window.OptionsBn, window.AboutBn, window.ExitBn};
    // Compares neighbours, so five buttons make four comparisons; x is comparable because it is
    // measured within their parent.
    for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(buttons[i]->x(), buttons[i + 1]->x()) << "left to right";
    const QTreeWidgetItem* header = window.ListView1->headerItem();
    EXPECT_EQ(header->text(0), "Name");
    EXPECT_EQ(header->text(1), "Size");
    EXPECT_EQ(header->text(2), "Date");
    EXPECT_EQ(window.ListView1->columnWidth(0), 123);
    EXPECT_GE(window.ListView1->columnWidth(1), 75);
    EXPECT_EQ(window.dircmbox->maxVisibleItems(), 10);
    EXPECT_TRUE(window.DisplayMemo->isReadOnly());
}

TEST_F(FileListWindowTest, StatusPanelsShowAWholeLineAndAFullPercentage) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    window.show();
    window.StatusBar1->SetPanelText(0, "100%");
    window.StatusBar1->SetPanelText(1, "Sending big.bin");
    QCoreApplication::processEvents();
    // findChildren returns hidden labels too, hence the filter below. What is left must be the two
    // text panels, and the check of their positions makes panels[0] the left one.
    QList<QLabel*> panels = window.StatusBar1->findChildren<QLabel*>();
    panels.removeIf([](const QLabel* label) { return !label->isVisible(); });  // the lock of TLS
    ASSERT_EQ(panels.size(), 2);
    ASSERT_TRUE(panels[0]->geometry().right() < panels[1]->geometry().left()) << "the panels lie side by side";
    for (const QLabel* panel : panels) {
        // contentsRect leaves out frame and margins, so this is the room the glyphs really have.
        EXPECT_GE(panel->contentsRect().height(), panel->fontMetrics().height()) << "descenders are not cut";
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
            << panel->text().toStdString();
        // The window is 423 high, so its rows of pixels run from 0 to 422. mapTo turns the panel's
        // place within the bar into one within the window.
        EXPECT_LE(window.StatusBar1->mapTo(&window, panel->geometry().bottomRight()).y(), 422);
    }
    // A text far longer than the bar: one line, cut, whole in the tooltip;
    // neither the bar nor the window changes its height.
    const QSize before = window.size();
    const int barHeight = window.StatusBar1->height();
    const std::string longText = "Sending " + std::string(300, 'x') + ".iso (3.3 MB/s, 0:06 left)";
    window.StatusBar1->SetPanelText(1, longText);
    // A size change would travel through the layouts by posted events, one level at a time; a
    // single round could miss a late one.
    for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
    EXPECT_EQ(window.StatusBar1->height(), barHeight);
    EXPECT_EQ(window.size(), before);
    // PanelText gives back the whole text even while the label shows a shortened one, so code
    // reading the panel is not affected by its width.
    EXPECT_EQ(window.StatusBar1->PanelText(1), longText);
    auto* status = dynamic_cast<app::TElidedLabel*>(panels[1]);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->ShownText().endsWith(QChar(0x2026))) << status->ShownText().toStdString();
    EXPECT_EQ(status->toolTip().toStdString(), longText);
    window.StatusBar1->SetEncrypted(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.StatusBar1->Encrypted());
    EXPECT_EQ(window.StatusBar1->findChildren<QLabel*>().size(), 3) << "the lock shows beside the panels";
}

}  // namespace
