/*
 * Runs the dialog functions in two ways. The first tests put a recorder in place of the boxes and
 * compare what it collected, while the RealDialogs tests open a real QMessageBox over a window.
 * For those, WatchTheBox queues a timer that fires inside the box's own event loop, so the box is
 * read and closed while the call that opened it still blocks. The dialog owner and the terminated
 * flag outlive a test, so the code that sets them also puts them back.
 */
#include "platform/desktop/dialogs.h"
#include "platform/core/message_loop.h"
#include "tests/support/recording_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Dialogs, NoBoxOnceTheProgramIsEnding) {
    testsupport::RecordingDialogs dialogs;
    // Both answers are yes, so the false expected for the second question can't come from the
    // recorder's answers.
    dialogs.answers = {true, true};
    EXPECT_TRUE(platform::AskYesNo("first?"));
    platform::SetTerminated(true);
    EXPECT_FALSE(platform::AskYesNo("second?"));
    platform::ShowMessage("gone");
    // The flag would otherwise stay set and suppress the boxes of the tests that follow in the
    // same process.
    platform::SetTerminated(false);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"first?"});
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(Dialogs, ABoxNamingNoWindowBelongsToTheOwnerOrTheModalWindowAbove) {
    testsupport::RecordingDialogs dialogs;
    QWidget window;
    platform::SetDialogOwner(&window);
    platform::ShowMessage("owned");
    QWidget other;
    platform::AskYesNo("named", &other);
    // Clears the pointer before the local window goes away, and sets up the third case: no owner
    // and no named window gives a null parent.
    platform::SetDialogOwner(nullptr);
    platform::ShowMessage("none");
    EXPECT_EQ(dialogs.parents, (std::vector<QWidget*>{&window, &other, nullptr}));
}

// The issuer holds <, > and & so that the escaping can be seen, and the 32 fingerprint bytes are
// enough to fill several lines.
const platform::TCertificateQuestion kChangedCertificate{
    "ftp.example.org:21",
    "CN=ftp.example.org",
    "CN=<Example & Co>",
    "Jan  1 00:00:00 2026 GMT",
    "Jan  1 00:00:00 2027 GMT",
    "3A:5F:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD",
    {"self-signed", "another host name"},
    true};

// This text is plain: the issuer keeps its raw < and &, and only the real box escapes them.
TEST(Dialogs, ACertificateIsToldOneFactALine) {
    EXPECT_EQ(platform::CertificateText(kChangedCertificate),
              "WARNING: THE CERTIFICATE OF THIS SERVER HAS CHANGED since you trusted it. Someone may be listening in "
              "on the connection. Trust the new certificate only if you know why it changed.\n\n"
              "The certificate of ftp.example.org:21 could not be verified: self-signed; another host name.\n\n"
              "Host: ftp.example.org:21\nSubject: CN=ftp.example.org\nIssuer: CN=<Example & Co>\n"
              "Valid from: Jan  1 00:00:00 2026 GMT\nValid until: Jan  1 00:00:00 2027 GMT\n"
              "SHA-256 fingerprint: " +
                  kChangedCertificate.fingerprint);
}

// The real box shown over a window: what it looks like when it opens, then
// closed by its escape button (or its only one).
struct ShownBox {
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags interaction;
    // True up to a Manhattan distance of 2, which leaves room for rounding. With the window's
    // centre at (549, 399), a box centred on (550, 400) is 2 away and counts, one on (551, 400) is
    // 3 away and doesn't.
    bool centred = false;
};

// show must open a modal box and block until it closes, because the queued lambda refers to the
// local variables here.
ShownBox WatchTheBox(QWidget& window, const std::function<void()>& show) {
    ShownBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // ASSERT_NE leaves only the lambda. It needs a function that returns void, so it couldn't
        // stand in WatchTheBox itself.
        ASSERT_NE(box, nullptr);
        // Copied before the click, which ends the box.
        seen = {box->parentWidget(),
                box->icon(),
                box->text(),
                box->textFormat(),
                box->textInteractionFlags(),
                (box->frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 2};
        // escapeButton() is null where none was set, and then the first button is clicked. For the
        // two questions this click has to count as a no.
        QAbstractButton* close = box->escapeButton();
        (close ? close : box->buttons().front())->click();
    });
    show();
    return seen;
}

class RealDialogs : public testing::Test {
protected:
    RealDialogs() {
        window.setGeometry(300, 200, 500, 400);
        window.show();
        platform::SetDialogOwner(&window);
    }
    // Runs before the member window is destroyed, so the owner never points to a dead widget.
    ~RealDialogs() override { platform::SetDialogOwner(nullptr); }
    QWidget window;
};

TEST_F(RealDialogs, EachBoxHasItsIconAndIsCentredOnItsWindow) {
    // The EXPECT_FALSE inside a case is checked after WatchTheBox has clicked the box away, so it
    // also shows that closing a question this way means no.
    const struct {
        std::function<void()> show;
        QMessageBox::Icon icon;
    } cases[] = {
        {[] { platform::ShowMessage("Cannot connect"); }, QMessageBox::Critical},
        {[] { EXPECT_FALSE(platform::AskYesNo("Go on?")); }, QMessageBox::Question},
        {[] { EXPECT_FALSE(platform::AskToTrust(kChangedCertificate)); }, QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        const ShownBox box = WatchTheBox(window, c.show);
        EXPECT_EQ(box.parent, &window);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_TRUE(box.centred);
    }
}

TEST_F(RealDialogs, TheCertificateIsSelectableRichTextWithEveryServerTextEscaped) {
    const ShownBox box = WatchTheBox(window, [] { platform::AskToTrust(kChangedCertificate); });
    EXPECT_EQ(box.format, Qt::RichText);
    EXPECT_TRUE(box.interaction & Qt::TextSelectableByMouse);
    EXPECT_TRUE(box.interaction & Qt::TextSelectableByKeyboard);
    EXPECT_TRUE(box.text.contains("CN=&lt;Example &amp; Co&gt;")) << box.text.toStdString();
    // Looks for a backslash followed by the letter n, two characters, not for a line break.
    EXPECT_FALSE(box.text.contains("\\n"));
    // The fingerprint is broken after every eighth byte, and the colon stays at the end of the
    // line.
    EXPECT_TRUE(box.text.contains("3A:5F:00:11:22:33:44:55:<br>66:77:88:99:AA:BB:CC:DD:<br>EE:FF"))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("font-family:"));
}

}  // namespace
