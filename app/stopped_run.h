#pragma once

// At start-up, before anything else: the runs that stopped before their end
// (killed, logged out, power lost) are offered to be finished, each asked
// about in turn, newest first, before the window opens; the window then
// finishes those to be finished one after another. Journals that cannot be
// trusted are told of, once.
//
//     auto toFinish = app::StoppedRunsToFinish(app::AskInBox);
//     if (!toFinish.empty()) ... a window on app::FilesToFinish(*toFinish.front(), files),
//                            then form.FinishStoppedRuns(std::move(toFinish))

#include "transfer/journal_resume.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

enum class StoppedRunAnswer { Finish, Keep, Forget };
using StoppedRunQuestion = std::function<StoppedRunAnswer(const std::string& question)>;

// The question in a box: Yes (the default, Enter) finishes, No (Escape)
// keeps the journal for later, "Forget it" removes it.
StoppedRunAnswer AskInBox(const std::string& question);

// The stopped runs to finish, claimed, newest first: those answered Yes.
// No keeps a journal for a later start, "Forget it" removes it; a run that
// another Dravik claims meanwhile is told of and passed over.
std::vector<std::unique_ptr<transfer::ResumedRun>> StoppedRunsToFinish(const StoppedRunQuestion& ask);

// The window's files: the stopped run's items, then those given that it does not hold.
std::vector<std::string> FilesToFinish(const transfer::ResumedRun& resumed, const std::vector<std::string>& given);

}  // namespace app
