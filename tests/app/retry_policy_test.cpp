/*
 * Checks the decisions behind a retry: whether a failure deserves a new connection, how long to
 * pause before it, and which reply code an error text carries. The tests call the policy directly,
 * without window or server, and share no state.
 */
#include "app/retry_policy.h"

#include <gtest/gtest.h>

namespace {

using app::TRetryPolicy;
using app::TSendFailure;

TEST(RetryPolicy, WhatANewConnectionMayCure) {
    struct Case {
        TSendFailure failure;
        bool retryable;
    };
    // The braces fill TSendFailure by position, so a field added before the end would shift the
    // meaning of these rows. Flags outrank the code: 550 alone is final, but 550 with a failed
    // data connection is retryable, and a cancel or a local problem overrules both.
    const Case cases[] = {
        {{421, false, false, false}, true},     {{425, false, false, false}, true},
        {{426, false, false, false}, true},     {{500, true, false, false}, true},  // connection lost or reset
        {{530, false, false, false}, false},    {{550, false, false, false}, false},
        {{552, false, false, false}, false},    {{553, false, false, false}, false},
        {{451, false, false, false}, false},    {{426, false, true, false}, false},  // the local file's trouble
        {{426, true, false, true}, false},                                           // the user cancelled
        {{0, false, false, false, true}, true},                                      // the server's copy differs
        {{0, false, true, false, true}, false},  // differs, but the local file changed
        // The client's own "550 Unable to accept the data connection" and the like
        {{550, false, false, false, false, true}, true},  {{0, false, false, false, false, true}, true},
        {{550, false, true, false, false, true}, false},  {{550, false, false, true, false, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRetryPolicy::Retryable(c.failure), c.retryable)
            << c.failure.code << " lost=" << c.failure.connectionLost << " local=" << c.failure.localProblem
            << " data=" << c.failure.dataConnectionFailed;
}

TEST(RetryPolicy, PausesGrowAndRunOut) {
    // The argument counts from 1, and a default policy covers 1 to 5; 0 and 6 lie outside and give
    // no pause.
    const TRetryPolicy policy;
    EXPECT_EQ(policy.Retries(), 5);
    EXPECT_EQ(policy.PauseAfter(1), 1000);
    EXPECT_EQ(policy.PauseAfter(3), 4000);
    EXPECT_EQ(policy.PauseAfter(5), 16000);
    EXPECT_EQ(policy.PauseAfter(6), std::nullopt);
    EXPECT_EQ(policy.PauseAfter(0), std::nullopt);
}

TEST(RetryPolicy, ReplyCodeOfTheClientsError) {
    EXPECT_EQ(TRetryPolicy::ReplyCodeOf("426 Timeout"), 426);
    // A space or a dash may end the three digits, but a fourth digit, as in 4261, means there is
    // no code and gives 0.
    EXPECT_EQ(TRetryPolicy::ReplyCodeOf("553-Denied"), 553);
    EXPECT_EQ(TRetryPolicy::ReplyCodeOf("Unable to open"), 0);
    EXPECT_EQ(TRetryPolicy::ReplyCodeOf("4261 x"), 0);
    EXPECT_EQ(TRetryPolicy::ReplyCodeOf(""), 0);
}

}  // namespace
