/*
 * Maps the existing-file choice to its stored word and back; both functions must change together,
 * since a word the reader does not know comes back as Replace.
 */
#include "settings/existing_files_setting.h"

namespace settings {

std::string ExistingFilesText(TExistingFiles choice) {
    switch (choice) {
        case TExistingFiles::Ask: return "ask";
        case TExistingFiles::Skip: return "skip";
        case TExistingFiles::ResumeShorter: return "resume";
        // Shares the final return with any value outside the enum.
        case TExistingFiles::Replace: break;
    }
    return "replace";
}

TExistingFiles ExistingFilesFromText(const std::string& text) {
    if (text == "ask") return TExistingFiles::Ask;
    if (text == "skip") return TExistingFiles::Skip;
    if (text == "resume") return TExistingFiles::ResumeShorter;
    return TExistingFiles::Replace;
}

}  // namespace settings
