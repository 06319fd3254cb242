/*
 * Translates the choice for files already on the server to its settings text and back; both
 * functions must use the same words, since a word known only to the writer would read back as
 * Replace.
 */
#include "settings/existing_files_setting.h"

namespace settings {

std::string ExistingFilesText(TExistingFiles choice) {
    switch (choice) {
        case TExistingFiles::Ask: return "ask";
        case TExistingFiles::Skip: return "skip";
        case TExistingFiles::ResumeShorter: return "resume";
        case TExistingFiles::ReplaceChanged: return "changed";
        case TExistingFiles::Replace: break;
    }
    return "replace";
}

TExistingFiles ExistingFilesFromText(const std::string& text) {
    if (text == "ask") return TExistingFiles::Ask;
    if (text == "skip") return TExistingFiles::Skip;
    if (text == "resume") return TExistingFiles::ResumeShorter;
    if (text == "changed") return TExistingFiles::ReplaceChanged;
    return TExistingFiles::Replace;
}

}  // namespace settings
