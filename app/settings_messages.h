#pragma once

#include "platform/core/registry.h"

#include <string>
#include <vector>

namespace app {

// What went wrong with the settings file during one load, save or deletion.
// The messages are kept while an accessor has the file (and perhaps its lock)
// and shown only by Show, once the accessor is gone, so that a message box
// never keeps another running copy of the program waiting for the file.
class TSettingsMessages {
public:
    // fileProblemTold is the owner's flag: a problem of the file itself is
    // told once per program, however often it is met.
    explicit TSettingsMessages(bool& fileProblemTold) : fileProblemTold_(fileProblemTold) {}

    // Runs one step; a value of the wrong type or a failed write ends the
    // step, and its message is kept.
    template <typename Step>
    void Catching(Step&& step) {
        try {
            step();
        } catch (const platform::ERegistryException& error) {
            Add(error.what());
        }
    }

    void Add(std::string text);
    // `text` for a key the registry could not open or create, followed on a
    // line of its own by where and why the file could not be changed, when
    // that was the cause.
    void AddFailedChange(std::string text, const platform::TRegistry& registry);
    // The problem the accessor met in the file itself, if any and not told yet.
    void AddReadProblem(const platform::TRegistry& registry);

    // Plain message boxes, one per message in the order kept.
    void Show();

private:
    bool& fileProblemTold_;
    std::vector<std::string> texts_;
};

}  // namespace app
