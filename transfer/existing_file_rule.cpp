/*
 * Turns the run's choice for files the server already holds, or the user's answer, into the offset
 * a put starts from. Asks tells the caller whether a question is due, and the answer then goes to
 * StoreFrom.
 */
#include "transfer/existing_file_rule.h"

namespace transfer {
namespace {

using Choice = ExistingFileAnswer::Choice;

ExistingFiles ChoiceFor(Choice answer) {
    switch (answer) {
        case Choice::Skip: return ExistingFiles::Skip;
        case Choice::Resume: return ExistingFiles::Resume;
        case Choice::Replace: break;
    }
    return ExistingFiles::Replace;
}

// A directory of that name counts as no copy, so nothing is asked and the put starts at 0.
bool Present(const std::optional<RemoteFileInfo>& copy) {
    return copy && !copy->directory;
}

}  // namespace

bool ExistingFileRule::Asks(const std::optional<RemoteFileInfo>& copy) const {
    return choice_ == ExistingFiles::Ask && Present(copy);
}

bool ExistingFileRule::Resumable(const RemoteFileInfo& copy, std::int64_t localSize, bool ascii, bool storeResumes) {
    // An ASCII file's size on the server is not its size here.
    return !ascii && storeResumes && copy.size && *copy.size > 0 && *copy.size < localSize;
}

std::optional<std::int64_t> ExistingFileRule::StoreFrom(const std::optional<RemoteFileInfo>& copy, bool resumable,
                                                        const std::optional<ExistingFileAnswer>& answer) {
    if (!Present(copy)) return 0;
    ExistingFiles rule = choice_;
    if (choice_ == ExistingFiles::Ask) {
        const ExistingFileAnswer given = answer.value_or(ExistingFileAnswer{});
        rule = ChoiceFor(given.choice);
        // ChoiceFor never gives Ask, so Asks is false for the rest of the run.
        if (given.forTheRest) choice_ = rule;
    }
    switch (rule) {
        case ExistingFiles::Skip: return std::nullopt;
        // `resumable` must come from Resumable for this same copy, which makes sure that the size
        // is there.
        case ExistingFiles::Resume: return resumable ? *copy->size : 0;
        case ExistingFiles::Replace:
        case ExistingFiles::Ask: break;
    }
    return 0;
}

}  // namespace transfer
