/*
 * Queues message texts in one vector: Add appends, AddReadProblem alone inserts at the front, and
 * Show empties it, so the same object can gather a further round.
 */
#include "app/settings_messages.h"

#include "platform/desktop/dialogs.h"

namespace app {

void TSettingsMessages::Add(std::string text) {
    texts_.push_back(std::move(text));
}

void TSettingsMessages::AddFailedChange(std::string text, const platform::TRegistry& registry) {
    if (!registry.ChangeFailure().empty()) text += "\n" + registry.ChangeFailure();
    Add(std::move(text));
}

void TSettingsMessages::AddReadProblem(const platform::TRegistry& registry) {
    if (!registry.ReadProblem() || fileProblemTold_) return;
    fileProblemTold_ = true;
    // The file's own trouble explains whatever else went wrong: it comes first.
    texts_.insert(texts_.begin(), *registry.ReadProblem());
}

void TSettingsMessages::Show() {
    for (const std::string& text : texts_) platform::ShowMessage(text);
    // Without this a second Show would repeat the first one's boxes.
    texts_.clear();
}

}  // namespace app
