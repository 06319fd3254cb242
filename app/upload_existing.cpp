// The upload run's look at what the server holds under a file's name before
// the file is stored.
#include "app/form1.h"

#include "app/shown_text.h"
#include "app/server_copy.h"
#include "ftp/ftpcli.h"
#include "settings/global_settings.h"

namespace app {

std::optional<std::int64_t> TForm1::StoreStartOf(const FileEntry& file) {
    if (!existingRule_->NeedsServerCopy()) return 0;
    const TServerCopy copy = LookUpServerCopy(*FTP, file.remoteName);
    if (copy.state == TServerCopy::State::Unknown)
        FTPDisplay(file.name + ": the server did not say whether it has this file (" + copy.reply +
                   "), so it is sent whole");
    // Under a temporary name the store goes to .NAME.part: the copy under the
    // name itself is no start for it.
    const bool resumes = FTP->Features().RestartsStreams() && !settings::GlobalSettings.TemporaryNames;
    const std::optional<std::int64_t> from = existingRule_->StoreFrom(file, copy, resumes);
    if (!from) {
        FTPDisplay("Skipped " + file.name + ": it exists on the server");
        SetRunStatus("Skipped " + ShownText(file.name));
        outcome_.Skipped(ShownText(file.name));
    }
    return from;
}

}  // namespace app
