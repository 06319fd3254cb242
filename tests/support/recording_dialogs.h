#pragma once

#include "platform/desktop/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Stands in for the message boxes while it lives: records every box and beep
// and the window each box belonged to, and answers questions from a queue
// (No once the queue is empty).
class RecordingDialogs final : public platform::UserDialogs {
public:
    RecordingDialogs() { platform::SetUserDialogs(this); }
    ~RecordingDialogs() override { platform::SetUserDialogs(nullptr); }

    void ShowMessage(const std::string& text, QWidget* parent) override {
        parents.push_back(parent);
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    bool AskYesNo(const std::string& text, QWidget* parent) override {
        parents.push_back(parent);
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> AskSecret(const std::string& text, QWidget* parent) override {
        parents.push_back(parent);
        questions.push_back(text);
        if (secrets.empty()) return std::nullopt;
        const std::string secret = secrets.front();
        secrets.pop_front();
        return secret;
    }
    void Beep() override { ++beeps; }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<QWidget*> parents;  // of the messages and questions, in the order shown
    std::deque<bool> answers;
    std::deque<std::string> secrets;                    // AskSecret's answers; nothing once empty
    std::function<void(const std::string&)> onMessage;  // runs while the box would be open
    int beeps = 0;
};

}  // namespace testsupport
