#pragma once

#include "app/form1.h"
#include "app/log_view.h"
#include "platform/core/message_loop.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temporary_folder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

using testsupport::ProcessUntil;

// A main window over real files in a temporary folder, with its own settings
// file (XDG_CONFIG_HOME) and the message boxes answered by the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files_.isValid() && config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        // Every run writes its journal: here, never in the user's own folder.
        qputenv("XDG_STATE_HOME", states_.path().toUtf8());
        platform::SetTerminated(false);
    }
    void TearDown() override {
        form.reset();
        platform::SetTerminated(false);
    }

    // Writes a file of the given bytes in the temporary folder; returns its path.
    std::string MakeFile(const std::string& name, const std::string& bytes = "text\n") {
        const QString path = files_.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    std::string PathOf(const std::string& name) const {
        return files_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string ConfigDir() const { return config_.path().toStdString(); }
    std::string JournalDir() const { return states_.filePath("dravik").toStdString(); }

    app::TForm1& Open(std::vector<std::string> arguments) {
        form = std::make_unique<app::TForm1>(std::move(arguments));
        return *form;
    }

    testsupport::RecordingDialogs dialogs;
    std::unique_ptr<app::TForm1> form;

private:
    testsupport::TemporaryFolder files_;  // may hold names that are not UTF-8
    testsupport::TemporaryFolder config_;
    testsupport::TemporaryFolder states_;
};

}  // namespace apptest
