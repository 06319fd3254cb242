/*
 * Stands in for the user and the display during a run: what the run reports is kept in public
 * members, and each question is noted before its answer is given. Answers come from a queue for
 * folders, existing files and trying the rest, and from one fixed flag each for trust and plain
 * log-ins. Both ways end in Answer, which replies inside the call or, with answerLater, through a
 * timer that needs a running event loop. A test sets the answers first, lets the run go and then
 * reads what was recorded.
 */
#pragma once

// A run host for the tests: it records every log line, status, failure told
// and question, and answers the questions from queues set by the test, at
// once or (answerLater) from the event loop, as a dialog would.

#include "transfer/run_host.h"

#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace transfertest {

class RecordingHost : public transfer::RunHost {
public:
    std::vector<std::string> log, statuses, told, questions;
    // Used up from the front, one answer per question. An empty queue means no, or a default
    // ExistingFileAnswer.
    std::deque<bool> tryTheRest, makeDirectory;
    std::deque<transfer::ExistingFileAnswer> existing;
    std::vector<transfer::ExistingFileQuestion> existingAsked;
    bool trust = false, plainLogin = false;
    bool answerLater = false;
    transfer::RunProgress lastProgress;
    int progressCalls = 0;
    // Runs on each log line (a test's hook: cancel, change the server).
    std::function<void(const std::string&)> onLog;

    void Log(const std::string& line) override {
        log.push_back(line);
        // The line is already in log when the hook runs, so a hook that looks there finds it.
        if (onLog) onLog(line);
    }
    void Progress(const transfer::RunProgress& progress) override {
        lastProgress = progress;
        ++progressCalls;
    }
    void Status(const std::string& text) override { statuses.push_back(text); }
    void Tell(const std::string& failure) override { told.push_back(failure); }
    void AskMakeDirectory(const std::string& path, std::function<void(bool)> answer) override {
        questions.push_back("make " + path);
        Answer(std::move(answer), Next(makeDirectory, false));
    }
    void AskExistingFile(const transfer::ExistingFileQuestion& question,
                         std::function<void(transfer::ExistingFileAnswer)> answer) override {
        questions.push_back("existing " + question.shownName);
        existingAsked.push_back(question);
        Answer(std::move(answer), Next(existing, transfer::ExistingFileAnswer{}));
    }
    void AskTryTheRest(const std::string& failure, std::function<void(bool)> answer) override {
        questions.push_back(failure + ". Do you want to try the rest?");
        Answer(std::move(answer), Next(tryTheRest, false));
    }
    void AskTrust(const transfer::PeerIdentity& identity, std::function<void(bool)> answer) override {
        questions.push_back("trust " + identity.fingerprint);
        Answer(std::move(answer), trust);
    }
    void AskPlainLogin(const std::string& server, std::function<void(bool)> answer) override {
        questions.push_back("plain " + server);
        Answer(std::move(answer), plainLogin);
    }

    std::vector<std::string> LinesWith(const std::string& part) const {
        std::vector<std::string> lines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
        return lines;
    }
    // The commands sent that begin with one of `verbs`, without "> ".
    std::vector<std::string> CommandsOf(std::initializer_list<const char*> verbs) const {
        std::vector<std::string> commands;
        // rfind at 0 matches only the beginning: "> MFMT 2023 a.bin" gives "MFMT 2023 a.bin",
        // while a line with something before the "> " is passed over.
        for (const std::string& line : log)
            for (const char* verb : verbs)
                if (line.rfind(std::string("> ") + verb, 0) == 0) commands.push_back(line.substr(2));
        return commands;
    }

private:
    template <typename T>
    static T Next(std::deque<T>& answers, T otherwise) {
        if (answers.empty()) return otherwise;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
    template <typename T>
    void Answer(std::function<void(T)> answer, T value) {
        // The lambda owns both the function and the value, because the Ask call has long returned
        // when the 5 ms are over.
        if (answerLater)
            QTimer::singleShot(5, [answer = std::move(answer), value] { answer(value); });
        else
            answer(value);
    }
};

}  // namespace transfertest
