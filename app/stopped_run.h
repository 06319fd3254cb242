#pragma once

// At start-up, before anything else: a run that stopped before its end
// (killed, logged out, power lost) is offered to be finished. The newest
// one is asked about; journals that cannot be trusted are told of, once.
//
//     auto resumed = app::StoppedRunToFinish(app::AskInBox);
//     if (resumed) ... a window on app::FilesToFinish(*resumed, files), then form.FinishStoppedRun(...)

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

// The stopped run to finish, claimed; null when there is none, the answer
// is No or "Forget it" (its journal then goes), or another Dravik has it.
std::unique_ptr<transfer::ResumedRun> StoppedRunToFinish(const StoppedRunQuestion& ask);

// The window's files: the stopped run's items, then those given that it does not hold.
std::vector<std::string> FilesToFinish(const transfer::ResumedRun& resumed, const std::vector<std::string>& given);

}  // namespace app
