/*
 * Checks that a message given to Post reaches the handler only when the message loop turns, and in
 * the order posted. One test destroys the queue with messages still waiting and expects them to be
 * dropped.
 */
#include "platform/core/posted_messages.h"
#include "platform/core/message_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(PostedMessages, DeliversInOrderFromTheLoopNeverInsidePost) {
    std::vector<std::intptr_t> seen;
    platform::PostedMessages queue([&](unsigned, std::intptr_t w, std::intptr_t) { seen.push_back(w); });
    for (int i = 0; i < 5; ++i) queue.Post(1025, i, 0);
    EXPECT_TRUE(seen.empty());
    platform::ProcessMessages();
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{0, 1, 2, 3, 4}));
}

TEST(PostedMessages, MessagePostedWhileHandlingWaitsForTheNextTurn) {
    int delivered = 0;
    std::unique_ptr<platform::PostedMessages> queue;
    queue = std::make_unique<platform::PostedMessages>([&](unsigned msg, std::intptr_t, std::intptr_t lParam) {
        ++delivered;
        if (msg == 1) queue->Post(2, 0, lParam);
        // Had Post(2) called the handler at once, delivered would already be 2 when message 1 gets
        // here. The handler names queue, so the pointer is declared before the object is made.
        EXPECT_EQ(delivered, msg == 1 ? 1 : 2);
    });
    queue->Post(1);
    platform::ProcessMessages();
    platform::ProcessMessages();
    EXPECT_EQ(delivered, 2);
}

TEST(PostedMessages, DroppedWhenTheOwnerIsGone) {
    int delivered = 0;
    auto queue =
        std::make_unique<platform::PostedMessages>([&](unsigned, std::intptr_t, std::intptr_t) { ++delivered; });
    queue->Post(1025);
    queue->Post(1026);
    queue.reset();
    platform::ProcessMessages();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
