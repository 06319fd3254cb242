/*
 * Decides where the store of a file begins, or that the file is skipped. StoreFrom works out
 * whether a resume is possible and takes the answer from choice_ or, under Ask, from ask_; Apply
 * turns that answer into an offset. An answer for the rest of the run overwrites choice_ and so
 * governs the files that follow.
 */
#include "app/existing_file_rule.h"

#include <utility>

namespace app {
namespace {

using settings::TExistingFiles;

TExistingFiles ChoiceFor(TExistingFileRule::TAnswer answer) {
    switch (answer) {
        case TExistingFileRule::TAnswer::Skip: return TExistingFiles::Skip;
        case TExistingFileRule::TAnswer::Resume: return TExistingFiles::ResumeShorter;
        case TExistingFileRule::TAnswer::Replace: break;
    }
    return TExistingFiles::Replace;
}

}  // namespace

TExistingFileRule::TExistingFileRule(settings::TExistingFiles choice, TAsk ask)
    : choice_(choice), ask_(std::move(ask)) {}

std::optional<std::int64_t> TExistingFileRule::StoreFrom(const FileEntry& file, const TServerCopy& copy,
                                                         bool restStream) {
    // In any state but Present the whole file is stored, with no question.
    if (copy.state != TServerCopy::State::Present) return 0;
    // An ASCII file's size on the server is not its size here.
    const bool resumable = !file.ascii && restStream && copy.size > 0 && copy.size < file.size;
    switch (choice_) {
        case TExistingFiles::Replace: return Apply(TAnswer::Replace, copy, resumable);
        case TExistingFiles::Skip: return Apply(TAnswer::Skip, copy, resumable);
        case TExistingFiles::ResumeShorter: return Apply(TAnswer::Resume, copy, resumable);
        case TExistingFiles::Ask: break;
    }
    const TReply reply = ask_({file, copy, resumable});
    // ChoiceFor never returns Ask, so later files bring up no question.
    if (reply.forTheRest) choice_ = ChoiceFor(reply.answer);
    return Apply(reply.answer, copy, resumable);
}

std::optional<std::int64_t> TExistingFileRule::Apply(TAnswer answer, const TServerCopy& copy, bool resumable) const {
    switch (answer) {
        case TAnswer::Skip: return std::nullopt;
        // With 400 of 1000 bytes on the server the store begins at 400; with all 1000 there,
        // resumable is false and it begins at 0.
        case TAnswer::Resume: return resumable ? copy.size : 0;
        case TAnswer::Replace: break;
    }
    return 0;
}

}  // namespace app
