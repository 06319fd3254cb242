#include "app/about/about_form.h"

#include "app/about/help_links.h"
#include "app/about/link_label.h"
#include "recording_shell_opener.h"
#include "tests/support/recording_dialogs.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace app {
namespace {

const QString ProgramIcon = ":/dravik/dravik.svg";

// A Help window on screen, with the desktop and the message boxes stood in.
class HelpWindow : public testing::Test {
protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    TAboutFm window;
    testsupport::RecordingShellOpener desktop;
    testsupport::RecordingDialogs dialogs;
};

TEST_F(HelpWindow, IsLaidOutAsAFixedTooltipColouredBox) {
    EXPECT_EQ(window.windowTitle(), "Help");
    EXPECT_GE(window.width(), 300);
    EXPECT_GE(window.height(), 239);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    EXPECT_LE((window.geometry().center() - screenCentre).manhattanLength(), 4);  // rounding of odd sizes
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.Image1->size(), QSize(37, 37));
    EXPECT_EQ(window.Label1->text(), "Dravik");
    EXPECT_TRUE(window.Label1->font().bold());
    EXPECT_GT(window.Label1->font().pointSizeF(), window.Label3->font().pointSizeF());
    EXPECT_EQ(window.Label2->text(), "2.0 ");
    EXPECT_TRUE(window.Label2->alignment() & Qt::AlignRight);
    EXPECT_GT(window.Label2->x(), window.Label1->x());
    EXPECT_FALSE(window.Label3->text().isEmpty());
    EXPECT_EQ(window.OKBn->text(), "Close");
    EXPECT_TRUE(window.OKBn->isFlat());
    EXPECT_EQ(window.OKBn->parentWidget(), window.Bevel6);

    const QList<QList<QLabel*>> rows = {
        {window.Label5, window.Label4},
        {window.Label18, window.Label19, window.Label21},
        {window.Label13, window.Label14, window.Label15},
        {window.Label8, window.Label9, window.Label10},
        {window.Label11, window.Label7},
    };
    const QList<QStringList> texts = {
        {"See", "Readme.txt"},
        {"Get", "Help", "online"},
        {"Read", "Frequently Asked Questions (FAQ)", "online"},
        {"Visit", help_links::HomePage, "for update"},
        {"Any comments please send to", help_links::MailAddress},
    };
    int above = window.Label3->geometry().bottom();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        int left = 0;
        for (qsizetype column = 0; column < rows[row].size(); ++column) {
            const QLabel* label = rows[row][column];
            EXPECT_EQ(label->text(), texts[row][column]);
            EXPECT_GT(label->y(), above) << "row " << row << " lies below the one before";
            EXPECT_GE(label->x(), left) << "row " << row << " reads left to right";
            left = label->geometry().right();
        }
        above = rows[row].first()->geometry().bottom();
    }
    EXPECT_GT(window.Bevel6->y(), above);
}

TEST_F(HelpWindow, ShowsEveryTextWhole) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label == window.Image1) continue;
        const std::string text = label->text().toStdString();
        EXPECT_GE(label->width(), label->sizeHint().width()) << text;
        EXPECT_TRUE(window.rect().contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size()))) << text;
    }
    EXPECT_GE(window.OKBn->width(), window.OKBn->sizeHint().width());
    EXPECT_TRUE(window.rect().contains(window.Bevel6->geometry()));
}

TEST_F(HelpWindow, LinksTakeTheLinkColourWithTheHandPointer) {
    for (const TLinkLabel* link : {window.Label4, window.Label19, window.Label14, window.Label9, window.Label7}) {
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Link))
            << link->text().toStdString();
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    for (const QLabel* word : {window.Label5, window.Label18, window.Label21, window.Label11})
        EXPECT_EQ(word->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::ToolTipText));
}

TEST_F(HelpWindow, WebAndMailLinksOpenTheirTargets) {
    const struct {
        TLinkLabel* link;
        QString target;
    } links[] = {
        {window.Label19, help_links::OnlineHelp},
        {window.Label14, help_links::Faq},
        {window.Label9, help_links::HomePage},
        {window.Label7, help_links::MailLink},
    };
    for (const auto& [link, target] : links) {
        desktop.opened.clear();
        QTest::mouseClick(link, Qt::RightButton);
        EXPECT_TRUE(desktop.opened.isEmpty());
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(target)}) << link->text().toStdString();
    }
    EXPECT_EQ(QUrl(help_links::MailLink).scheme(), "mailto");
    EXPECT_EQ(QUrl(help_links::MailLink).path(), window.Label7->text());
    EXPECT_EQ(QUrl(help_links::HomePage).toString(), window.Label9->text());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Tab reaches every link in the order on screen, and Enter or Space opens it;
// a screen reader finds each as a link it can press.
TEST_F(HelpWindow, LinksAreReachedByKeyboardAndReadAsLinks) {
    const QList<TLinkLabel*> links = {window.Label19, window.Label14, window.Label9, window.Label7};
    const QList<QString> targets = {help_links::OnlineHelp, help_links::Faq, help_links::HomePage,
                                    help_links::MailLink};
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), window.OKBn) << "Close has the focus when it opens";
    window.Label4->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(window.Label4->font().underline()) << "the focus shows";
    for (qsizetype i = 0; i < links.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), links[i]) << i;
        desktop.opened.clear();
        QTest::keyClick(links[i], i % 2 ? Qt::Key_Space : Qt::Key_Return);
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(targets[i])}) << links[i]->text().toStdString();

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(links[i]);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), links[i]->text());
        QAccessibleActionInterface* action = accessible->actionInterface();
        ASSERT_NE(action, nullptr);
        desktop.opened.clear();
        action->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(targets[i])});
    }
    EXPECT_FALSE(window.Label4->font().underline());
}

// The read-me installed in a data folder whose path holds a blank and letters
// beyond ASCII, looked up from an unrelated current folder.
TEST_F(HelpWindow, ReadmeLinkOpensTheReadmeOrSaysItIsMissing) {
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(data.isValid() && elsewhere.isValid());
    const QString dataHome = data.filePath("données partagées");
    ASSERT_TRUE(QDir().mkpath(dataHome + "/doc/dravik"));
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
    const QString readme = dataHome + "/doc/dravik/Readme.txt";
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString startFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    QTest::mouseClick(window.Label4, Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(readme)});
    EXPECT_TRUE(dialogs.messages.empty());

    ASSERT_TRUE(QFile::rename(readme, readme + ".old"));
    QTest::mouseClick(window.Label4, Qt::LeftButton);
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Readme.txt file is missing"});
    EXPECT_TRUE(window.isVisible());

    QDir::setCurrent(startFolder);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

TEST_F(HelpWindow, CloseButtonEndsItWithOk) {
    window.OKBn->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// Presses Help with steps acting on the modal window; the steps close it.
void PressHelp(QWidget& owner, const std::function<void(TAboutFm&)>& steps) {
    QTimer::singleShot(0, &owner, [&] {
        auto* window = dynamic_cast<TAboutFm*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        steps(*window);
        if (window->isVisible()) {
            ADD_FAILURE() << "the help window was left open";
            window->reject();
        }
    });
    ShowHelpWindow(&owner);
}

TEST(HelpButton, ShowsAFreshWindowWithTheProgramIconEachTime) {
    QApplication::setWindowIcon(QIcon(ProgramIcon));
    QWidget owner;
    QPointer<TAboutFm> first;
    PressHelp(owner, [&](TAboutFm& window) {
        first = &window;
        EXPECT_EQ(window.parentWidget(), &owner);
        EXPECT_FALSE(window.Image1->pixmap().isNull());
        window.OKBn->click();
    });
    EXPECT_TRUE(first.isNull()) << "the window outlived its press";
    PressHelp(owner, [&](TAboutFm& window) {
        EXPECT_FALSE(window.Image1->pixmap().isNull());
        window.close();  // the frame's close box
    });
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());
    QApplication::setWindowIcon(QIcon());
}

TEST(ProgramIcon, IsBuiltIntoTheProgram) {
    const QIcon icon(ProgramIcon);
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(QSize(37, 37)).toImage();
    EXPECT_EQ(image.size(), QSize(37, 37));
    EXPECT_GT(qAlpha(image.pixel(18, 18)), 0);
}

}  // namespace
}  // namespace app
