// The question about a file that the server holds already, on its own.
#include "app/existing_file_dialog.h"
#include "app/file_list.h"
#include "platform/core/message_loop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using app::TExistingFileDialog;
using Answer = transfer::ExistingFileAnswer::Choice;

// Holds one question about c.bin, 3,000,000 bytes here and 1,000 on the server, which the tests
// adjust and put to the dialog, either built directly or through AskAboutExistingFile.
class ExistingFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        question.localPath = folder.filePath("c.bin").toStdString();
        question.shownName = "c.bin";
        question.localSize = 3'000'000;
        // The file stays empty, as the size shown comes from the question. It exists for its
        // modification time, which the question does not carry and the dialog takes from the disk.
        QFile local(QString::fromStdString(question.localPath));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        ASSERT_TRUE(local.setFileTime(modifiedHere, QFileDevice::FileModificationTime));
        question.serverSize = 1'000;
        question.serverModifyTimeUtc = serverModified.toSecsSinceEpoch();
    }
    // The hook and the flag belong to the whole program, and the hook holds a callback into the
    // finished test, so both are reset.
    void TearDown() override {
        app::SetExistingFileDialogHook(nullptr);
        platform::SetTerminated(false);
    }

    // The answer the dialog gives when `act` is done to it once it is up.
    transfer::ExistingFileAnswer Ask(bool resumable, const std::function<void(TExistingFileDialog&)>& act) {
        // Has to be set before the question is asked, because the call below returns only with an
        // answer.
        app::SetExistingFileDialogHook([act](TExistingFileDialog& dialog) {
            act(dialog);
            // If the action did not close the dialog, the test fails here and closes it, instead
            // of waiting for a user who is not there.
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog.reject();
            }
        });
        question.resumable = resumable;
        return app::AskAboutExistingFile(nullptr, question);
    }

    QTemporaryDir folder;
    transfer::ExistingFileQuestion question;
    // The server's time is given in UTC and the local file's in local time, as each side supplies
    // it.
    const QDateTime serverModified{QDate(2026, 12, 20), QTime(10, 0), Qt::UTC};
    const QDateTime modifiedHere{QDate(2026, 12, 21), QTime(4, 50, 2)};
};

TEST_F(ExistingFileDialog, ShowsTheNameAndBothCopiesSizesAndDates) {
    question.resumable = true;
    const TExistingFileDialog dialog(question);
    EXPECT_EQ(dialog.windowTitle(), "File exists on the server");
    EXPECT_EQ(dialog.messagelabel->text(), "c.bin exists on the server already.");
    // The expected number is formatted with the same locale, so the test holds whatever digit
    // grouping the machine uses.
    EXPECT_EQ(dialog.localsizelabel->text(), QLocale().toString(3'000'000) + " bytes");
    EXPECT_EQ(dialog.serversizelabel->text(), QLocale().toString(1'000) + " bytes");
    EXPECT_EQ(dialog.localdatelabel->text().toStdString(), app::DateText(modifiedHere));
    EXPECT_EQ(dialog.serverdatelabel->text().toStdString(), app::DateText(serverModified));
    EXPECT_TRUE(dialog.ReplaceBn->isDefault());
    ASSERT_NE(dialog.ResumeBn, nullptr);

    // The server told neither size nor date: both have to read as unknown, not as zero or 1970.
    question.serverSize = std::nullopt;
    question.serverModifyTimeUtc = std::nullopt;
    question.resumable = false;
    const TExistingFileDialog sizeOnly(question);
    EXPECT_EQ(sizeOnly.serversizelabel->text(), "size unknown");
    EXPECT_EQ(sizeOnly.serverdatelabel->text(), "date unknown");
    EXPECT_EQ(sizeOnly.ResumeBn, nullptr);
    // Replace and Skip only; a Resume button left in the box without its pointer would make it
    // three.
    EXPECT_EQ(sizeOnly.findChild<QDialogButtonBox*>()->buttons().size(), 2);
}

TEST_F(ExistingFileDialog, ButtonsKeysAndTheCloseBoxAnswer) {
    struct Case {
        const char* name;
        std::function<void(TExistingFileDialog&)> act;
        Answer answer;
    };
    const Case cases[] = {
        {"Replace", [](TExistingFileDialog& d) { d.ReplaceBn->click(); }, Answer::Replace},
        {"Skip", [](TExistingFileDialog& d) { d.SkipBn->click(); }, Answer::Skip},
        {"Resume", [](TExistingFileDialog& d) { d.ResumeBn->click(); }, Answer::Resume},
        {"Enter", [](TExistingFileDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, Answer::Replace},
        {"Enter on the check box",
         [](TExistingFileDialog& d) {
             // With the focus on the check box, Enter must still answer Replace rather than be
             // swallowed there. This case also covers the keypad's Enter key, where the one above
             // uses Return.
             d.restckbox->setFocus();
             QTest::keyClick(d.restckbox, Qt::Key_Enter, Qt::KeypadModifier);
         },
         Answer::Replace},
        {"Escape", [](TExistingFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, Answer::Skip},
        {"the close box", [](TExistingFileDialog& d) { d.close(); }, Answer::Skip},
    };
    for (const Case& c : cases) {
        // Seven ways to answer, each with the box clear and ticked, make fourteen dialogs. The
        // tick is reported even when the answer comes from Escape or the close box.
        for (const bool forTheRest : {false, true}) {
            const transfer::ExistingFileAnswer reply = Ask(true, [&](TExistingFileDialog& dialog) {
                // Ticked before the action, which closes the dialog.
                dialog.restckbox->setChecked(forTheRest);
                c.act(dialog);
            });
            EXPECT_EQ(reply.choice, c.answer) << c.name;
            EXPECT_EQ(reply.forTheRest, forTheRest) << c.name;
        }
    }
}

// The callback would click Replace, so a Skip can only come from the call itself, without the
// dialog having been up.
TEST_F(ExistingFileDialog, AnEndingProgramShowsNoQuestionAndSkips) {
    platform::SetTerminated(true);
    bool shown = false;
    const transfer::ExistingFileAnswer reply = Ask(true, [&](TExistingFileDialog& dialog) {
        shown = true;
        dialog.ReplaceBn->click();
    });
    EXPECT_FALSE(shown);
    EXPECT_EQ(reply.choice, Answer::Skip);
}

}  // namespace
