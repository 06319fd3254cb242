// The windows read whole under the desktop's font, scale and palette: no text
// cut, the default size at the default font, the room of a larger window given
// to the list and the log. With DRAVIK_SCREENSHOT_DIR set, every state shown
// here is saved there as a PNG to be looked at.
#include "tests/app/desktop_look.h"
#include "tests/app/window_fixture.h"

#include "app/about/about_form.h"
#include "app/existing_file_dialog.h"
#include "app/status_bar.h"
#include "settings/options/options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

using apptest::Look;
using apptest::ScopedLook;

std::string Describe(const QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// Less room than the text needs, in either direction.
bool Short(QSize size, QSize needed) {
    return size.width() < needed.width() || size.height() < needed.height();
}

// A push button needs its caption and the style's margins; the style's own
// minimum width is not a text's need.
QSize CaptionNeed(const QPushButton& button) {
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    return {text.width() + 2 * margin, button.sizeHint().height()};
}

// Every visible control of the window whose text does not fit, or that lies
// outside the window.
std::vector<std::string> CutControls(const QWidget& window) {
    std::vector<std::string> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A box's own edit field is the box's concern.
        if (!widget->isVisibleTo(&window) || qobject_cast<const QComboBox*>(widget->parentWidget())) continue;
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (!window.rect().contains(inWindow)) cut.push_back(Describe(widget) + " lies outside the window");
        QSize needed;
        auto* label = qobject_cast<const QLabel*>(widget);
        if (auto* button = qobject_cast<const QPushButton*>(widget))
            needed = CaptionNeed(*button);
        else if (label && label->wordWrap())
            needed = QSize(0, label->heightForWidth(label->width()));
        else if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget))
            needed = widget->sizeHint();
        else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget))
            needed = QSize(0, widget->sizeHint().height());
        if (needed.isValid() && Short(widget->size(), needed))
            cut.push_back(Describe(widget) + " is " + std::to_string(widget->width()) + "x" +
                          std::to_string(widget->height()) + ", needs " + std::to_string(needed.width()) + "x" +
                          std::to_string(needed.height()));
    }
    return cut;
}

std::string ScaleName() {
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? "100" : std::to_string(qRound(scale.toDouble() * 100));
}

// Settles the window on screen, checks that nothing is cut and keeps a
// screenshot when asked to.
void CheckState(QWidget& window, Look look, const std::string& state) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A text change reaches the window's layout one posted request at a time.
    for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("DRAVIK_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const std::string name = apptest::LookName(look) + "-" + ScaleName() + "-" + state + ".png";
        EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QString::fromStdString(name))));
    }
    for (const std::string& cut : CutControls(window))
        ADD_FAILURE() << apptest::LookName(look) << " " << state << ": " << cut;
}

class LayoutTest : public apptest::WindowTest, public ::testing::WithParamInterface<Look> {
protected:
    app::TForm1& OpenWithFiles() {
        QDir().mkpath(QString::fromStdString(PathOf("folder")));
        return Open(
            {MakeFile("notes.txt"), MakeFile("a rather long file name with spaces.pdf", "%PDF"), PathOf("folder")});
    }

    void FillProfile(app::TForm1& window) {
        window.hostcmbox->setEditText("home server");
        window.addressedit->setText("ftp.example.org");
        window.useredit->setText("someone");
        window.passedit->setText("secret");
        window.RB2->setChecked(true);
        window.dircmbox->setEditText("pub/incoming");
        for (const char* line : {"220 Welcome", "> USER someone", "331 Password required", "> PASS secret",
                                 "230 Logged in", "> CWD pub/incoming", "250 Directory changed"})
            window.FTPDisplay(line);
        // The log shows its lines a few times a second.
        ASSERT_TRUE(apptest::ProcessUntil([&] { return window.DisplayMemo->toPlainText().endsWith("changed"); }));
    }
};

TEST_P(LayoutTest, MainWindowReadsWholeInEveryState) {
    ScopedLook look(GetParam());
    app::TForm1& window = OpenWithFiles();
    window.show();
    ASSERT_TRUE(apptest::ProcessUntil([&] { return !window.Timer1->isActive(); }));
    CheckState(window, GetParam(), "main-start");

    FillProfile(window);
    window.StatusBar1->SetPanelText(1, "Getting directories from remote host");
    CheckState(window, GetParam(), "main-profile");

    window.OKBn->setEnabled(false);
    window.ProgressBar1->setValue(40);
    window.StatusBar1->SetPanelText(0, "100%");
    window.StatusBar1->SetPanelText(1, "Sending a rather long file name with spaces.pdf");
    CheckState(window, GetParam(), "main-running");

    window.resize(900, 650);
    CheckState(window, GetParam(), "main-wide");
}

TEST_P(LayoutTest, OptionsDialogReadsWholeWithTheFirewallOffAndOn) {
    ScopedLook look(GetParam());
    settings::TOptionsFm dialog;
    settings::TGlobalSettings options;
    options.FirewallHost = "firewall.example.org";
    options.FirewallPort = "2121";
    dialog.CopyIn(options, {".txt", ".html", ".c"});
    CheckState(dialog, GetParam(), "options-firewall-off");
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
    question.localSize = 3'000'000'000;
    question.serverSize = 1'250'000'000;
    question.serverModifyTimeUtc = QDateTime(QDate(2026, 12, 20), QTime(10, 0, 4), Qt::UTC).toSecsSinceEpoch();
    question.resumable = true;
    app::TExistingFileDialog resumable(question);
    CheckState(resumable, GetParam(), "existing-file");
    question.serverModifyTimeUtc = std::nullopt;
    question.resumable = false;
    app::TExistingFileDialog sizeOnly(question);
    CheckState(sizeOnly, GetParam(), "existing-file-size-only");
}

TEST_P(LayoutTest, HelpWindowReadsWhole) {
    ScopedLook look(GetParam());
    app::TAboutFm help;
    help.Image1->setPixmap(QApplication::windowIcon().pixmap(QSize(37, 37)));
    CheckState(help, GetParam(), "help");
}

INSTANTIATE_TEST_SUITE_P(Looks, LayoutTest, ::testing::Values(Look::Plain, Look::LargeFont, Look::Dark),
                         [](const auto& info) { return apptest::LookName(info.param); });

class MainWindowSizeTest : public apptest::WindowTest {};

TEST_F(MainWindowSizeTest, OpensAtTheClassicSizeAndCanBeMadeLarger) {
    app::TForm1& window = Open({MakeFile("a.txt")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(373, 423));
    EXPECT_LE(window.minimumSize().width(), 373);
    EXPECT_LE(window.minimumSizeHint().width(), 373);
    EXPECT_LE(window.minimumSizeHint().height(), 423);
    EXPECT_GT(window.maximumSize().width(), 1000);

    const int listHeight = window.ListView1->height();
    const int logHeight = window.DisplayMemo->height();
    const int buttonHeight = window.OKBn->height();
    window.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(window.ListView1->height(), listHeight);
    EXPECT_GT(window.DisplayMemo->height(), logHeight);
    EXPECT_EQ(window.OKBn->height(), buttonHeight);
    EXPECT_GT(window.ListView1->width(), 700);
}

TEST_F(MainWindowSizeTest, NameAndDateShowInFullWhenThereIsRoom) {
    app::TForm1& window = Open({MakeFile("a file name long enough to need more than the usual width.txt")});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& list = *window.ListView1;
    const QTreeWidgetItem* row = list.topLevelItem(0);
    const auto needs = [&](int column) {
        return list.fontMetrics().horizontalAdvance(row->text(column)) + list.iconSize().width();
    };
    EXPECT_GE(list.columnWidth(0), 123);

    window.resize(1000, 500);
    QCoreApplication::processEvents();
    EXPECT_GE(list.columnWidth(0), needs(0));
    EXPECT_GE(list.columnWidth(2), list.fontMetrics().horizontalAdvance(row->text(2)));
    EXPECT_GE(list.columnWidth(1), 75);
}

}  // namespace
