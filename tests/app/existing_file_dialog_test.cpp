// The question about a file that the server holds already, on its own.
#include "app/existing_file_dialog.h"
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
using app::TExistingFileRule;
using Answer = TExistingFileRule::TAnswer;

class ExistingFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        file.path = folder.filePath("c.bin").toStdString();
        file.name = "c.bin";
        file.remoteName = "c.bin";
        file.size = 3'000'000;
        QFile local(QString::fromStdString(file.path));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        ASSERT_TRUE(local.setFileTime(modifiedHere, QFileDevice::FileModificationTime));
        copy.state = app::TServerCopy::State::Present;
        copy.size = 1'000;
        copy.modified = QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC);
    }
    void TearDown() override {
        app::SetExistingFileDialogHook(nullptr);
        platform::SetTerminated(false);
    }

    // The answer the dialog gives when `act` is done to it once it is up.
    TExistingFileRule::TReply Ask(bool resumable, const std::function<void(TExistingFileDialog&)>& act) {
        app::SetExistingFileDialogHook([act](TExistingFileDialog& dialog) {
            act(dialog);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog.reject();
            }
        });
        return app::AskAboutExistingFile(nullptr, {file, copy, resumable});
    }

    QTemporaryDir folder;
    app::FileEntry file;
    app::TServerCopy copy;
    const QDateTime modifiedHere{QDate(2026, 12, 21), QTime(4, 50, 2)};
};

TEST_F(ExistingFileDialog, ShowsTheNameAndBothCopiesSizesAndDates) {
    const TExistingFileDialog dialog({file, copy, true});
    EXPECT_EQ(dialog.windowTitle(), "File exists on the server");
    EXPECT_EQ(dialog.messagelabel->text(), "c.bin exists on the server already.");
    EXPECT_EQ(dialog.localsizelabel->text(), QLocale().toString(3'000'000) + " bytes");
    EXPECT_EQ(dialog.serversizelabel->text(), QLocale().toString(1'000) + " bytes");
    EXPECT_EQ(dialog.localdatelabel->text().toStdString(), app::DateText(modifiedHere));
    EXPECT_EQ(dialog.serverdatelabel->text().toStdString(), app::DateText(copy.modified));
    EXPECT_TRUE(dialog.ReplaceBn->isDefault());
    ASSERT_NE(dialog.ResumeBn, nullptr);

    copy.size = -1;
    copy.modified = {};
    const TExistingFileDialog sizeOnly({file, copy, false});
    EXPECT_EQ(sizeOnly.serversizelabel->text(), "size unknown");
    EXPECT_EQ(sizeOnly.serverdatelabel->text(), "date unknown");
    EXPECT_EQ(sizeOnly.ResumeBn, nullptr);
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
             d.restckbox->setFocus();
             QTest::keyClick(d.restckbox, Qt::Key_Enter, Qt::KeypadModifier);
         },
         Answer::Replace},
        {"Escape", [](TExistingFileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, Answer::Skip},
        {"the close box", [](TExistingFileDialog& d) { d.close(); }, Answer::Skip},
    };
    for (const Case& c : cases) {
        for (const bool forTheRest : {false, true}) {
            const TExistingFileRule::TReply reply = Ask(true, [&](TExistingFileDialog& dialog) {
                dialog.restckbox->setChecked(forTheRest);
                c.act(dialog);
            });
            EXPECT_EQ(reply.answer, c.answer) << c.name;
            EXPECT_EQ(reply.forTheRest, forTheRest) << c.name;
        }
    }
}

TEST_F(ExistingFileDialog, AnEndingProgramShowsNoQuestionAndSkips) {
    platform::SetTerminated(true);
    bool shown = false;
    const TExistingFileRule::TReply reply = Ask(true, [&](TExistingFileDialog& dialog) {
        shown = true;
        dialog.ReplaceBn->click();
    });
    EXPECT_FALSE(shown);
    EXPECT_EQ(reply.answer, Answer::Skip);
}

}  // namespace
