// Which failed tries a new connection may cure, judged by the store's typed
// outcome, never by a reply code parsed out of a text.
#include "transfer/retry_policy.h"

#include <gtest/gtest.h>

namespace {

using transfer::FailureOrigin;
using transfer::RetryPolicy;
using transfer::StoreOutcome;

TEST(RetryPolicy, WhatANewConnectionMayCure) {
    struct Case {
        FailureOrigin origin;
        int code;
        bool retryable;
    };
    const Case cases[] = {
        {FailureOrigin::Server, 421, true},     {FailureOrigin::Server, 425, true},
        {FailureOrigin::Server, 426, true},     {FailureOrigin::Server, 530, false},
        {FailureOrigin::Server, 550, false},    {FailureOrigin::Server, 552, false},
        {FailureOrigin::Server, 553, false},    {FailureOrigin::Server, 451, false},
        {FailureOrigin::Server, 0, false},      {FailureOrigin::Connection, 0, true},  // lost, reset, refused
        {FailureOrigin::Connection, 550, true},  // a refusal the connection's end cut short
        {FailureOrigin::LocalFile, 0, false},   {FailureOrigin::Tls, 0, false},
        {FailureOrigin::Cancelled, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetryPolicy::Retryable(StoreOutcome::Failure(c.origin, "why", c.code)), c.retryable)
            << static_cast<int>(c.origin) << " " << c.code;
    StoreOutcome silent = StoreOutcome::Failure(FailureOrigin::Connection, "No answer within 90 s");
    silent.timedOut = true;
    EXPECT_TRUE(RetryPolicy::Retryable(silent));
}

TEST(RetryPolicy, PausesGrowAndRunOut) {
    const RetryPolicy policy({1000, 2000, 4000, 8000, 16000});
    EXPECT_EQ(policy.Retries(), 5);
    EXPECT_EQ(policy.PauseAfter(1), 1000);
    EXPECT_EQ(policy.PauseAfter(3), 4000);
    EXPECT_EQ(policy.PauseAfter(5), 16000);
    EXPECT_EQ(policy.PauseAfter(6), std::nullopt);
    EXPECT_EQ(policy.PauseAfter(0), std::nullopt);
    EXPECT_EQ(RetryPolicy({}).PauseAfter(1), std::nullopt);
}

}  // namespace
