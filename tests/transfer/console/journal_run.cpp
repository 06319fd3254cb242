// A console program that runs the upload run with its journal, as a
// process that a test can kill at any point:
//
//     journal_run send PORT USER PASS DELAY_US FILE...   a new run, DELAY_US slept after each chunk
//     journal_run resume PORT USER PASS                  the newest stopped run finished
//
// The journal goes to $XDG_STATE_HOME/dravik. Every log line is printed at
// once (unbuffered). Exit status 0 when every file was sent, 1 when one was
// not, 2 on bad usage or no run to finish.

#include "tests/transfer/console/console_host.h"
#include "transfer/journal_resume.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string verb = argc > 1 ? argv[1] : "";
    if (argc < 5 || (verb == "send" && argc < 7) || (verb != "send" && verb != "resume")) {
        std::fprintf(stderr, "usage: journal_run send PORT USER PASS DELAY_US FILE... | resume PORT USER PASS\n");
        return 2;
    }
    const auto makeStore = testsupport::LoopbackStoreMaker(argv[2], argv[3], argv[4]);
    testsupport::PrintingHost host(
        {.agreePlainLogin = true, .delayUsPerChunk = verb == "send" ? std::atoi(argv[5]) : 0});
    int status = 1;
    const auto finished = testsupport::PrintOutcomeAndQuit(status);
    std::string problem;
    std::vector<std::string> setAside;
    if (verb == "resume") {
        std::optional<transfer::FinishingRun> finishing = transfer::FinishNewest(
            transfer::JournalFolder(), host, [&](const transfer::RunJournal&, std::string&) { return makeStore; },
            finished, setAside, problem);
        if (!finishing) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 2;
        }
        QCoreApplication::exec();
        return status;
    }
    transfer::RunInputs inputs;
    inputs.destinationName = "the server";
    inputs.serverName = "127.0.0.1";
    for (int i = 6; i < argc; ++i) inputs.items.push_back({argv[i], false, {}, {}, {}});
    inputs.makeStore = makeStore;
    const auto recorder = transfer::JournalRecorder::ForNewRun(inputs, transfer::JournalFolder(), problem);
    if (!recorder) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    inputs.observer = recorder.get();
    transfer::UploadRun run(std::move(inputs), host);
    run.Finished = finished;
    run.Start();
    QCoreApplication::exec();
    return status;
}
