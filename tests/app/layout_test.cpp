// The windows read whole under the desktop's font, scale and palette: no text
// cut, the default size at the default font, the room of a larger window given
// to the list and the log. With DRAVIK_SCREENSHOT_DIR set, every state shown
// here is saved there as a PNG to be looked at.
#include "tests/app/desktop_look.h"
#include "tests/app/window_fixture.h"

#include "app/about/about_form.h"
#include "app/elided_label.h"
#include "app/existing_file_dialog.h"
#include "app/status_bar.h"
#include "platform/desktop/dialogs.h"
#include "platform/core/registry.h"
#include "app/options/options_form.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using apptest::Look;
using apptest::ScopedLook;

// Names a control in a failure message by class and caption, as in QLabel "Address:". Widgets that
// are neither label nor button get empty quotes.
std::string Describe(const QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// Less room than the text needs, in either direction.
bool Short(QSize size, QSize needed) {
    // A needed width or height of 0 switches that direction off, which CutControls uses: 80x20
    // against 0x24 is short by its height alone.
    return size.width() < needed.width() || size.height() < needed.height();
}

// A push button needs its caption and the style's margins; the style's own
// minimum width is not a text's need.
QSize CaptionNeed(const QPushButton& button) {
    // The margin counts on both sides: a caption 60 wide with a margin of 6 needs 72.
    // TextShowMnemonic keeps the "&" out of the measured width.
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    return {text.width() + 2 * margin, button.sizeHint().height()};
}

// Every visible control of the window whose text does not fit, or that lies
// outside the window.
std::vector<std::string> CutControls(const QWidget& window) {
    // Gathers findings instead of stopping at the first, so one run reports everything that is
    // cut. One control can add several entries, for lying outside, for a missing tooltip and for
    // its size.
    std::vector<std::string> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A box's own edit field is the box's concern.
        if (!widget->isVisibleTo(&window) || qobject_cast<const QComboBox*>(widget->parentWidget()) ||
            qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        // A nested widget's own position is relative to its parent, so its corner is mapped to the
        // window before the two rectangles are compared.
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (!window.rect().contains(inWindow)) cut.push_back(Describe(widget) + " lies outside the window");
        // A default QSize is -1x-1 and not valid. Widgets that match none of the branches keep it
        // and skip the size check below.
        QSize needed;
        auto* label = qobject_cast<const QLabel*>(widget);
        auto* elided = dynamic_cast<const app::TElidedLabel*>(widget);
        // Shortening is allowed as long as the tooltip holds the full text; a label that shows
        // everything needs no tooltip.
        if (elided && elided->ShownText() != elided->text() && elided->toolTip() != elided->text())
            cut.push_back(Describe(widget) + " is cut without its whole text in the tooltip");
        // The order of the branches matters: special kinds come before the general ones they also
        // belong to, such as a push button before any button. Elided labels, edit fields and boxes
        // are judged by height alone, as their text may be longer than the field. A wrapping label
        // needs the height its text takes at the present width.
        if (elided)  // one line, cut with "…" where it must be
            needed = QSize(0, elided->sizeHint().height());
        else if (auto* button = qobject_cast<const QPushButton*>(widget))
            needed = CaptionNeed(*button);
        else if (label && label->wordWrap())
            needed = QSize(0, label->heightForWidth(label->width()));
        else if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget))
            needed = widget->sizeHint();
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
                 qobject_cast<const QAbstractSpinBox*>(widget))
            needed = QSize(0, widget->sizeHint().height());
        // In the message a 0 in the needed size means that this direction was not checked, as in
        // "is 90x20, needs 0x24".
        if (needed.isValid() && Short(widget->size(), needed))
            cut.push_back(Describe(widget) + " is " + std::to_string(widget->width()) + "x" +
                          std::to_string(widget->height()) + ", needs " + std::to_string(needed.width()) + "x" +
                          std::to_string(needed.height()));
    }
    return cut;
}

// A factor of 1.25 becomes "125", and an unset one "100", so pictures taken at different scales do
// not overwrite one another.
std::string ScaleName() {
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? "100" : std::to_string(qRound(scale.toDouble() * 100));
}

// Settles the window on screen, checks that nothing is cut and keeps a
// screenshot when asked to.
void CheckState(QWidget& window, Look look, const std::string& state) {
    // Called once for each state of a window; a window already on screen is settled and checked
    // again. A fatal failure here ends this helper but not the calling test.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A text change reaches the window's layout one posted request at a time.
    for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("DRAVIK_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const std::string name = apptest::LookName(look) + "-" + ScaleName() + "-" + state + ".png";
        // The picture is taken before the checks, so a state that fails them can still be looked
        // at.
        EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QString::fromStdString(name))));
    }
    for (const std::string& cut : CutControls(window))
        ADD_FAILURE() << apptest::LookName(look) << " " << state << ": " << cut;
}

// Each test of this suite runs once per look. Its body sets the look before it builds a window, so
// that fonts and palette are in force when the layout is first worked out.
class LayoutTest : public apptest::WindowTest, public ::testing::WithParamInterface<Look> {
protected:
    // Gives the three kinds of row in a fixed order: 0 is ticked, 1 has an unticked box and 2 is a
    // folder. The pixel test relies on these places.
    app::TForm1& OpenWithFiles() {
        QDir().mkpath(QString::fromStdString(PathOf("folder")));
        return Open(
            {MakeFile("notes.txt"), MakeFile("a rather long file name with spaces.pdf", "%PDF"), PathOf("folder")});
    }

    // Brings the window to the state of a logged-in profile without any connection: the fields are
    // filled by hand and the log gets a made-up exchange. It returns once the last line, ending in
    // "changed", is on display, so a picture taken next shows the full log.
    void FillProfile(app::TForm1& window) {
        window.hostcmbox->setEditText("home server");
        window.addressedit->setText("ftp.example.org");
        window.useredit->setText("someone");
        window.passedit->setText("secret");
        window.RB2->setChecked(true);
        window.dircmbox->setEditText("pub/incoming");
        window.weburledit->setText("https://example.org/files/");
        for (const char* line : {"220 Welcome", "> USER someone", "331 Password required", "> PASS secret",
                                 "230 Logged in", "> CWD pub/incoming", "250 Directory changed"})
            window.FTPDisplay(line);
        // The log shows its lines a few times a second.
        ASSERT_TRUE(apptest::ProcessUntil([&] { return window.DisplayMemo->toPlainText().endsWith("changed"); }));
    }
};

// The states follow one another on a single window, so each adds to what the one before left
// behind, such as the filled profile and log.
TEST_P(LayoutTest, MainWindowReadsWholeInEveryState) {
    ScopedLook look(GetParam());
    app::TForm1& window = OpenWithFiles();
    window.show();
    // Lets the start focus settle, so the first picture does not depend on timing.
    ASSERT_TRUE(apptest::ProcessUntil([&] { return !window.Timer1->isActive(); }));
    CheckState(window, GetParam(), "main-start");

    FillProfile(window);
    window.StatusBar1->SetPanelText(1, "Getting directories from remote host");
    CheckState(window, GetParam(), "main-profile");

    // Imitates a running transfer through the widgets alone; nothing is sent.
    window.OKBn->setEnabled(false);
    window.ProgressBar1->setValue(40);
    window.StatusBar1->SetPanelText(0, "100%");
    window.StatusBar1->SetPanelText(1, "Sending a rather long file name with spaces.pdf");
    CheckState(window, GetParam(), "main-running");

    // After a run that sent files with links.
    window.ProgressBar1->setValue(0);
    window.StatusBar1->SetPanelText(0, "");
    window.StatusBar1->SetPanelText(1, "File transfer completed");
    // No transfer ran here, so the button is shown by hand. CutControls skips hidden controls and
    // would otherwise not check its caption.
    window.CopyLinksBn->show();
    CheckState(window, GetParam(), "main-links");

    window.resize(900, 650);
    CheckState(window, GetParam(), "main-wide");
}

// Started with no files: the list says how to add them.
TEST_P(LayoutTest, AnEmptyWindowReadsWhole) {
    ScopedLook look(GetParam());
    app::TForm1& window = Open({});
    CheckState(window, GetParam(), "main-empty");
}

// The real message boxes over the main window: each checked and kept as it
// opens, then closed.
TEST_P(LayoutTest, MessageBoxesReadWhole) {
    ScopedLook look(GetParam());
    app::TForm1& window = OpenWithFiles();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Takes the fixture's recording dialogs out, so that the calls below open real message boxes.
    // They are put back at the end of the test.
    platform::SetUserDialogs(nullptr);
    const platform::TCertificateQuestion certificate{
        "ftp.example.org:21",
        "CN=ftp.example.org, O=Example",
        "CN=Example Root CA, O=Example",
        "Jan  1 00:00:00 2026 GMT",
        "Jan  1 00:00:00 2027 GMT",
        "3A:5F:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD",
        {"the certificate is self-signed"},
        true};
    // The state names the picture and appears in failures; show opens the box and does not return
    // before it is closed.
    const struct {
        const char* state;
        std::function<void()> show;
    } boxes[] = {
        {"box-error", [] { platform::ShowMessage("Cannot connect to ftp.example.org: Connection refused"); }},
        {"box-question",
         [] {
             platform::AskYesNo(
                 "The server ftp.example.org offers no encryption (TLS). If you log in, your password "
                 "and your files are sent unencrypted. Log in without encryption?");
         }},
        {"box-certificate", [&] { platform::AskToTrust(certificate); }},
    };
    for (const auto& box : boxes) {
        // Queued before the box opens, since box.show() blocks in a loop of its own and the timer
        // has to fire inside it. Holding box by reference is fine, as the call returns before the
        // loop moves on.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr) << box.state;
            CheckState(*shown, GetParam(), box.state);
            // Prefers the button that Escape would press; a box without one is closed by its first
            // button, so that box.show() can return.
            QAbstractButton* close = shown->escapeButton();
            (close ? close : shown->buttons().front())->click();
        });
        box.show();
    }
    platform::SetUserDialogs(&dialogs);
}

TEST_P(LayoutTest, OptionsDialogReadsWholeWithTheFirewallOffAndOn) {
    ScopedLook look(GetParam());
    app::TOptionsFm dialog;
    settings::TGlobalSettings options;
    options.FirewallHost = "firewall.example.org";
    options.FirewallPort = "2121";
    dialog.CopyIn(options, {".txt", ".html", ".c"});
    CheckState(dialog, GetParam(), "options-firewall-off");
    // The same dialog is filled a second time, so this also shows that CopyIn can switch the
    // firewall part on after it was off.
    options.UseFirewall = options.UsePassive = true;
    options.ExistingFiles = settings::TExistingFiles::ResumeShorter;  // the longest choice
    dialog.CopyIn(options, {".txt", ".html", ".c"});
    CheckState(dialog, GetParam(), "options-firewall-on");
}

TEST_P(LayoutTest, ExistingFileQuestionReadsWhole) {
    ScopedLook look(GetParam());
    transfer::ExistingFileQuestion question;
    question.shownName = "a rather long file name with spaces and more words than fit on one line.pdf";
    question.localPath = MakeFile("a.pdf");
    // Three billion bytes is more than a signed 32-bit number can hold (2,147,483,647), so the
    // size shown has to come through a wider type.
    question.localSize = 3'000'000'000;
    question.serverSize = 1'250'000'000;
    question.serverModifyTimeUtc = QDateTime(QDate(2026, 12, 20), QTime(10, 0, 4), Qt::UTC).toSecsSinceEpoch();
    question.resumable = true;
    app::TExistingFileDialog resumable(question);
    CheckState(resumable, GetParam(), "existing-file");
    // The second question lacks the server's file time and the chance to resume, which leaves the
    // sizes to compare.
    question.serverModifyTimeUtc = std::nullopt;
    question.resumable = false;
    app::TExistingFileDialog sizeOnly(question);
    CheckState(sizeOnly, GetParam(), "existing-file-size-only");
}

TEST_P(LayoutTest, HelpWindowReadsWhole) {
    ScopedLook look(GetParam());
    app::TAboutFm help;
    // The form is built directly here, so the test supplies the picture that takes up room in the
    // layout.
    help.Image1->setPixmap(QApplication::windowIcon().pixmap(QSize(37, 37)));
    CheckState(help, GetParam(), "help");
}

// How many pixels of the image differ from the colour by more than a
// glance tells apart.
int StandingOut(const QImage& image, const QColor& from) {
    // Compares lightness, on a scale of 0 to 255, and not hue. On a white ground of 255 a pixel of
    // 210 counts, being 45 away, and one of 220 does not. The absolute difference makes the same
    // rule work for light marks on a dark ground.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(QColor(image.pixel(x, y)).lightness() - from.lightness()) > 40) ++count;
    return count;
}

// An unticked ASCII box and the folder's icon stand out from the list's
// background in every look.
TEST_P(LayoutTest, UntickedBoxesAndTheFolderIconShowOnTheList) {
    ScopedLook look(GetParam());
    app::TForm1& window = OpenWithFiles();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& list = *window.ListView1;
    const QColor base = list.palette().color(QPalette::Base);
    // Grabs the viewport and not the whole list, because visualItemRect gives its places in
    // viewport coordinates; with the header included the rows would be off.
    const QImage shown = list.viewport()->grab().toImage();
    const auto firstPixels = [&](int row, int width) {
        const QRect cell = list.visualItemRect(list.topLevelItem(row));
        // The picture is in device pixels and the cell in logical ones. At a ratio of 2 a strip 24
        // wide is therefore 48 pixels of the image.
        const qreal scale = shown.devicePixelRatio();
        return shown.copy(QRect(cell.topLeft() * scale, QSize(width, cell.height()) * scale));
    };
    // Makes sure that row 1 really has the unticked state before its pixels are judged.
    ASSERT_EQ(list.topLevelItem(1)->checkState(0), Qt::Unchecked);
    // Looks at the left end of the row, where box and icon are drawn, so that the text further
    // right cannot make up for a faint mark. Twenty pixels suffice for a thin outline.
    EXPECT_GE(StandingOut(firstPixels(1, 24), base), 20) << apptest::LookName(GetParam()) << ": the unticked box";
    EXPECT_GE(StandingOut(firstPixels(2, 24), base), 20) << apptest::LookName(GetParam()) << ": the folder icon";
}

// The look's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Looks, LayoutTest, ::testing::Values(Look::Plain, Look::LargeFont, Look::Dark),
                         [](const auto& info) { return apptest::LookName(info.param); });

// Sets no look of its own, because the exact pixel sizes below hold for the default font.
class MainWindowSizeTest : public apptest::WindowTest {};

TEST_F(MainWindowSizeTest, OpensAtTheClassicSizeAndCanBeMadeLarger) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(373, 423));
    // The least size may not exceed the opening size, or the layout would push the window beyond
    // 373x423.
    EXPECT_LE(window.minimumSize().width(), 373);
    EXPECT_LE(window.minimumSizeHint().width(), 373);
    EXPECT_LE(window.minimumSizeHint().height(), 423);
    EXPECT_GT(window.maximumSize().width(), 1000);

    // Taken before the resize, as the checks below compare against these heights: list and log
    // must grow while the buttons stay as they are.
    const int listHeight = window.ListView1->height();
    const int logHeight = window.DisplayMemo->height();
    const int buttonHeight = window.OKBn->height();
    window.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(window.ListView1->height(), listHeight);
    EXPECT_GT(window.DisplayMemo->height(), logHeight);
    EXPECT_EQ(window.OKBn->height(), buttonHeight);
    EXPECT_GT(window.ListView1->width(), 700);
    for (const QPushButton* button : {window.OKBn, window.CancelBn, window.OptionsBn, window.AboutBn, window.ExitBn})
        EXPECT_LE(button->width(), std::max(button->sizeHint().width(), 100)) << "buttons do not stretch";
}

// The window opens where it was on the same screen, kept inside the screen;
// a settings file without the value (an older one) gives the classic size.
TEST_F(MainWindowSizeTest, SizeAndPlaceAreKeptPerScreen) {
    // Returns a pointer so that each call can stand for a new start of the program; the caller
    // destroys the old window first.
    const auto openShown = [&] {
        app::TForm1& window = Open({MakeFile("a.txt")});
        window.hostcmbox->setEditText("home");
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return &window;
    };
    app::TForm1* window = openShown();
    EXPECT_EQ(window->size(), QSize(373, 423));
    const QRect kept(120, 90, 640, 520);
    window->setGeometry(kept);
    QCoreApplication::processEvents();
    // Closing is what stores the place. The window is then destroyed and the terminated flag
    // cleared, so that the next one opens as in a fresh run.
    window->close();
    form.reset();
    platform::SetTerminated(false);
    const QScreen& screen = *QGuiApplication::primaryScreen();
    // Builds the name under which the place is stored: screen name, a space and the size, in the
    // form "HDMI-1 1920x1080". A screen whose resolution changes thus gets an entry of its own.
    const std::string screenName = screen.name().toStdString() + " " + std::to_string(screen.size().width()) + "x" +
                                   std::to_string(screen.size().height());
    platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Dravik\\Window", false));
    // The order is left, top, width, height, the same four numbers as in kept.
    EXPECT_EQ(registry.ReadString(screenName), "120,90,640,520");

    EXPECT_EQ(openShown()->geometry(), kept);
    form.reset();
    platform::SetTerminated(false);

    // A place partly off the screen comes back onto it.
    registry.OpenKey("Software\\Dravik\\Window", true);
    // Left and top are negative, so the stored window would begin outside the primary screen. The
    // entry after it belongs to a different screen and is not a place at all; it must not disturb
    // the reading of this one.
    registry.WriteString(screenName, "-500,-400,640,520");
    registry.WriteString("another screen 100x100", "not a place");
    registry.CloseKey();
    const QRect back = openShown()->geometry();
    EXPECT_TRUE(screen.availableGeometry().contains(back)) << back.x() << "," << back.y();
    // Only the position may be corrected: the 640x520 window moves onto the screen and keeps its
    // size.
    EXPECT_EQ(back.size(), kept.size());
}

// A little more room than the least: the name takes it before the date does.
TEST_F(MainWindowSizeTest, TheNameGetsTheRoomBeforeTheDate) {
    app::TForm1& window = Open({MakeFile("report 2026 of the year.pdf")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& list = *window.ListView1;
    // The 40 is an allowance for what the name column holds beside the text.
    const int nameNeeds = list.fontMetrics().horizontalAdvance(list.topLevelItem(0)->text(0)) + 40;
    window.resize(window.width() + 60, window.height());
    QCoreApplication::processEvents();
    // The name column starts at 123 and the window grew by 60, so more than 40 of the new pixels
    // must have gone to the name.
    EXPECT_GT(list.columnWidth(0), 123 + 40) << "the name took the room";
    // Applies as long as the name is still cut: the date must then stay at about 70, with one
    // pixel of tolerance. Once the name fits, the date may grow.
    if (list.columnWidth(0) < nameNeeds) EXPECT_LE(list.columnWidth(2), 70 + 1) << "the date waits for the name";
}

TEST_F(MainWindowSizeTest, NameAndDateShowInFullWhenThereIsRoom) {
    app::TForm1& window = Open({MakeFile("a file name long enough to need more than the usual width.txt")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& list = *window.ListView1;
    const QTreeWidgetItem* row = list.topLevelItem(0);
    // The icon's width is added because the name shares its column with it; the date check below
    // measures the text alone.
    const auto needs = [&](int column) {
        return list.fontMetrics().horizontalAdvance(row->text(column)) + list.iconSize().width();
    };
    EXPECT_GE(list.columnWidth(0), 123);

    // At 1000 pixels there is room for everything, so name and date must both fit while the size
    // column keeps at least its 75.
    window.resize(1000, 500);
    QCoreApplication::processEvents();
    EXPECT_GE(list.columnWidth(0), needs(0));
    EXPECT_GE(list.columnWidth(2), list.fontMetrics().horizontalAdvance(row->text(2)));
    EXPECT_GE(list.columnWidth(1), 75);
}

}  // namespace
