#pragma once

// What the tests of whole upload runs share, over any store: the inputs for
// a list of files, and a run played to its end on the event loop.

#include "tests/support/event_loop_wait.h"
#include "transfer/upload_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A run of the files at `paths`, in that order and in binary, to `serverName`
// under the destination's name, its retries 10 ms apart. The store
// (makeStore) and any other choice are the test's to set.
inline transfer::RunInputs RunInputsFor(std::string destinationName, std::string serverName,
                                        std::vector<std::string> paths) {
    transfer::RunInputs inputs;
    inputs.destinationName = std::move(destinationName);
    inputs.serverName = std::move(serverName);
    for (std::string& path : paths) {
        transfer::RunItem item;
        item.localPath = std::move(path);
        inputs.items.push_back(std::move(item));
    }
    inputs.options.retryPausesMs = {10, 10, 10, 10, 10};
    return inputs;
}

// Starts the run with `host` and turns the event loop until it has finished;
// its outcome, or an empty one and a failure when none came within a minute.
inline transfer::RunOutcome RunToEnd(transfer::RunInputs inputs, transfer::RunHost& host) {
    transfer::UploadRun run(std::move(inputs), host);
    std::optional<transfer::RunOutcome> outcome;
    run.Finished = [&](const transfer::RunOutcome& result) { outcome = result; };
    run.Start();
    EXPECT_TRUE(ProcessUntil([&] { return outcome.has_value(); }, 60000)) << "no Finished";
    return outcome.value_or(transfer::RunOutcome{});
}

}  // namespace testsupport
