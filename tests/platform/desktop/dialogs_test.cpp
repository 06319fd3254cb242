#include "platform/desktop/dialogs.h"
#include "platform/core/message_loop.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(Dialogs, NoBoxOnceTheProgramIsEnding) {
    testsupport::RecordingDialogs dialogs;
    dialogs.answers = {true, true};
    EXPECT_TRUE(platform::AskYesNo("first?"));
    platform::SetTerminated(true);
    EXPECT_FALSE(platform::AskYesNo("second?"));
    platform::ShowMessage("gone");
    platform::SetTerminated(false);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"first?"});
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
