#include "cli/interruption.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

void Ignored(int) {}

TEST(Interruption, HandsTheFirstSignalToTheEventLoopAndGivesTheHandlersBack) {
    std::signal(SIGTERM, Ignored);
    int interrupted = 0;
    {
        cli::Interruption interruption([&] { ++interrupted; });
        EXPECT_NE(HandlerOf(SIGTERM), Ignored);
        raise(SIGTERM);
        EXPECT_EQ(interrupted, 0);  // never inside the signal
        EXPECT_TRUE(QTest::qWaitFor([&] { return interrupted == 1; }, 5000));
        EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);  // a second one ends the program
    }
    EXPECT_EQ(HandlerOf(SIGTERM), Ignored);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
